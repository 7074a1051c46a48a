/*
 * Wraps a timed mutex so that locking and unlocking answer an HRESULT instead of throwing; a
 * negative timeout counts as 0, a single try.
 */
#include "control/CMutexLock.h"

#include <chrono>
#include <system_error>

#include "control/EngineClock.h"

namespace gctl {

HRESULT CMutexLock::Lock(int64_t timeoutMs) {
  try {
    if (m_.try_lock_for(std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))) return S_OK;
  } catch (const std::system_error&) {
  }
  return E_FAIL;
}

HRESULT CMutexLock::Lock() { return Lock(Timings().lockTimeoutMs); }

HRESULT CMutexLock::Unlock() {
  try {
    m_.unlock();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace gctl
