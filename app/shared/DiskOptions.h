#pragma once
// The watch on the data disk's free space (the options dialog's "Disk
// Space" page).
// One area of the user's preferences (shared/Options.h); a source that
// needs only this area includes only this header.
#include <string>

// Empty, 0 and false until LoadOptions.
struct DiskOptionsType {
  bool MonitorDiskSpace = false;
  std::string DriveToMonitor = " ";  // a mount point, or an older store's drive letter
  bool ShowRegularFreeSpaceMessage = false;
  float FreeSpaceLimit = 0;      // MB
  bool BeepBelowLimit = false;
};
