#pragma once
// One copy of the program per user: an advisory lock on a file in the
// application-data folder, held while the program runs. A copy that
// crashed leaves no stale lock (the system drops it with the process).
#include <string>

namespace mainwindow {

class SingleInstanceLock {
 public:
  SingleInstanceLock() = default;
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  // True when this process now holds the lock; false when another holds it.
  // A lock file that cannot be created counts as no other instance.
  bool Acquire(const std::string& lockFile);
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace mainwindow
