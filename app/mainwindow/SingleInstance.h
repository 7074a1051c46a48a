#pragma once
// One copy of the program per application-data folder: a lock on that
// folder itself, held while the program runs. Every copy using the folder
// sees it, whatever its environment and by whatever name it reaches the
// folder; nothing is made beside it, and a copy that crashed leaves no
// stale lock (the system drops it with the process).
#include <string>

#include "platform/LockFile.h"

namespace mainwindow {

class SingleInstanceLock {
 public:
  // True when this process now holds the lock on `appDataFolder` (made
  // when missing); false when another holds it. A folder that cannot be
  // made or locked counts as no other instance.
  bool Acquire(const std::string& appDataFolder);
  bool Held() const { return lock_.Held(); }

 private:
  platform::FolderLock lock_;
};

}  // namespace mainwindow
