#pragma once
// Traces an engine operation's entry and exit (level 3) and, when asked,
// holds a lock for the operation: " - Locked" and " - Unlocked" around it
// (level 3), or " - Failed to Lock" (level 2) when the lock timed out.
#include <optional>

#include "control/threads/CMutexLock.h"
#include "control/threads/COutputDebug.h"

namespace gctl {

class COperationScope {
 public:
  // `name` is "Class::Operation", without the parentheses.
  COperationScope(const COutputDebug& trace, CMutexLock& lock, const char* name, bool takeLock = true)
      : trace_(trace), name_(name) {
    trace_.Printf(3, "%s()\n", name_);
    if (takeLock) {
      lock_.emplace(lock);
      if (lock_->Held()) trace_.Printf(3, "%s() - Locked\n", name_);
      else trace_.Printf(2, "%s() - Failed to Lock\n", name_);
    }
  }
  ~COperationScope() {
    if (lock_ && lock_->Held()) trace_.Printf(3, "%s() - Unlocked\n", name_);
    lock_.reset();
    trace_.Printf(3, "%s() exit\n", name_);
  }
  COperationScope(const COperationScope&) = delete;
  COperationScope& operator=(const COperationScope&) = delete;
  bool Held() const { return !lock_ || lock_->Held(); }

 private:
  const COutputDebug& trace_;
  const char* name_;
  std::optional<CLockScope> lock_;
};

}  // namespace gctl
