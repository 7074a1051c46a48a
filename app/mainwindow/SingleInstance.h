#pragma once
// One copy of the program per application-data folder: an advisory lock on
// a file in the session's runtime folder, held while the program runs and
// removed when it ends. A copy that crashed leaves no stale lock (the
// system drops it with the process).
#include <string>

#include "platform/LockFile.h"

namespace mainwindow {

// The lock file of the program using `appDataFolder`: in $XDG_RUNTIME_DIR
// (named for that folder, so the try-out's program and the user's own do
// not exclude each other), else galvora.lock in the folder itself.
std::string InstanceLockPath(const std::string& appDataFolder);

class SingleInstanceLock {
 public:
  // True when this process now holds the lock; false when another holds it.
  // A lock file that cannot be created counts as no other instance.
  bool Acquire(const std::string& lockFile);
  bool Held() const { return lock_.Held(); }

 private:
  platform::LockFile lock_;
};

}  // namespace mainwindow
