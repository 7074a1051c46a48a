#pragma once
// The engine's only lock: re-entrant for the owning thread, always taken
// with a time-out. A time-out is a failure the caller traces and reports.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "control/interface/GalvoraTypes.h"

namespace gctl {

class CMutexLock {
 public:
  CMutexLock();
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;
  virtual ~CMutexLock() = default;

  // S_OK when taken within timeoutMs, E_FAIL on time-out.
  HRESULT Lock(int64_t timeoutMs);
  HRESULT Lock();  // with the lock's own time-out
  HRESULT Unlock();
  // The time-out of Lock() without one: the owner sets its engine's lock
  // time-out before the lock is shared with another thread.
  void SetTimeout(int64_t timeoutMs) { timeoutMs_.store(timeoutMs, std::memory_order_relaxed); }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::thread::id owner_{};
  unsigned count_ = 0;
  std::atomic<int64_t> timeoutMs_;
};

// Scope guard over CMutexLock: Held() tells whether the lock was taken.
class CLockScope {
 public:
  explicit CLockScope(CMutexLock& l) : l_(l), held_(SUCCEEDED(l.Lock())) {}
  CLockScope(CMutexLock& l, int64_t timeoutMs) : l_(l), held_(SUCCEEDED(l.Lock(timeoutMs))) {}
  ~CLockScope() { if (held_) l_.Unlock(); }
  CLockScope(const CLockScope&) = delete;
  CLockScope& operator=(const CLockScope&) = delete;
  bool Held() const { return held_; }
  void Release() { if (held_) { l_.Unlock(); held_ = false; } }

 private:
  CMutexLock& l_;
  bool held_;
};

}  // namespace gctl
