/*
 * Builds a re-entrant lock with a time-out from a plain mutex, an owner id and a count. The mutex
 * guards only those two fields and is never kept while the lock is held.
 */
#include "control/threads/CMutexLock.h"

#include <chrono>

#include "control/interface/EngineClock.h"

namespace gctl {

CMutexLock::CMutexLock() : timeoutMs_(EngineTimings{}.lockTimeoutMs) {}

HRESULT CMutexLock::Lock(int64_t timeoutMs) {
  const auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> l(m_);
  if (count_ > 0 && owner_ == me) {
    ++count_;  // the owner may take it again; each take needs one release
    return S_OK;
  }
  // A negative time-out counts as 0: one try without waiting.
  if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] { return count_ == 0; }))
    return E_FAIL;
  owner_ = me;
  count_ = 1;
  return S_OK;
}

HRESULT CMutexLock::Lock() { return Lock(timeoutMs_.load(std::memory_order_relaxed)); }

HRESULT CMutexLock::Unlock() {
  std::lock_guard<std::mutex> g(m_);
  if (count_ == 0 || owner_ != std::this_thread::get_id()) return E_FAIL;
  if (--count_ == 0) {
    owner_ = std::thread::id{};
    // One waiter is enough, since only one can take the lock.
    cv_.notify_one();
  }
  return S_OK;
}

}  // namespace gctl
