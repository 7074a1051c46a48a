#pragma once
// How the program works with its instruments: reading interval,
// calibration download, comms errors, address changes and the "Other"
// chamber driver.
// One area of the user's preferences (shared/Options.h); a source that
// needs only this area includes only this header.
#include <cstdint>
#include <string>

// Empty, 0 and false until LoadOptions.
struct InstrumentOptionsType {
  int16_t PerformanceIndex = 0;  // 0..3: 200, 500, 1000, 5000 ms
  int16_t CalDownload = 0;
  bool ShowCommsErrors = false;
  bool AllowIP = false;
  std::string OtherTempControlDll;
  std::string OtherTempControlSet;
};
