/*
 * Makes the application-data folder if needed, then tries to lock it.
 */
#include "SingleInstance.h"

#include <filesystem>
#include <system_error>

namespace mainwindow {

bool SingleInstanceLock::Acquire(const std::string& appDataFolder) {
  std::error_code ec;
  std::filesystem::create_directories(appDataFolder, ec);
  // Only Busy means another copy; a failed creation in ec doesn't decide.
  return lock_.Acquire(appDataFolder) != platform::LockFile::Result::Busy;
}

}  // namespace mainwindow
