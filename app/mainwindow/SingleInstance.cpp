#include "SingleInstance.h"

namespace mainwindow {

std::string InstanceLockPath(const std::string& appDataFolder) {
  const std::string run = platform::PrivateRuntimeFolder();
  if (run.empty()) return appDataFolder + "/galvora.lock";
  return run + "/galvora-" + platform::PathTag(appDataFolder) + ".lock";
}

bool SingleInstanceLock::Acquire(const std::string& lockFile) {
  return lock_.Acquire(lockFile) != platform::LockFile::Result::Busy;
}

}  // namespace mainwindow
