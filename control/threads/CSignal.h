#pragma once
// A manual-reset event: Set wakes every waiter and stays set until Reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gctl {

class CSignal {
 public:
  void Set() {
    std::lock_guard<std::mutex> g(m_);
    set_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard<std::mutex> g(m_);
    return set_;
  }
  // True when the signal was (or became) set within timeoutMs.
  bool Wait(int64_t timeoutMs) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), [this] { return set_; });
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  bool set_ = false;
};

}  // namespace gctl
