#pragma once
// While in scope, any write that would make a file longer than `bytes`
// fails with EFBIG. Unlike a read-only folder, no privilege gets past it,
// so a test running as root sees the failure too.
#include <csignal>

#include <sys/resource.h>

namespace testsupport {

class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes = 0) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Without this the process would be killed by the signal at the limit.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

}  // namespace testsupport
