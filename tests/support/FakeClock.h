#pragma once
// Clock double: time moves only when the test (or a SleepMs call) moves it.
#include <atomic>
#include <chrono>
#include <functional>

#include "platform/Clock.h"
#include "support/ScopedService.h"

namespace testsupport {

class FakeClock : public platform::Clock {
 public:
  int64_t NowMs() const override { return ms_.load(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return wallStart_ + std::chrono::milliseconds(ms_.load());
  }
  // A sleep serves no timers, as a real one blocks the host loop: timers
  // that fall due meanwhile fire at the next Advance or wait.
  void SleepMs(int64_t ms) override { MoveTo(ms_.load() + ms); }
  // Moves time on by ms; with FakeTimers attached, firing the timers that
  // fall due on the way.
  void Advance(int64_t ms) {
    if (advance_)
      advance_(ms);
    else
      ms_ += ms;
  }
  // Sets the time, never backwards; no timer fires.
  void MoveTo(int64_t ms) {
    int64_t now = ms_.load();
    while (ms > now && !ms_.compare_exchange_weak(now, ms)) {
    }
  }
  // Sets the wall clock so that it reads `t` now.
  void SetWall(std::chrono::system_clock::time_point t) { wallStart_ = t - std::chrono::milliseconds(ms_.load()); }
  // What Advance does instead of moving time itself (FakeTimers).
  void SetAdvanceHandler(std::function<void(int64_t)> f) { advance_ = std::move(f); }

 private:
  std::atomic<int64_t> ms_{1000};
  std::chrono::system_clock::time_point wallStart_{};
  std::function<void(int64_t)> advance_;
};

using ScopedClock = ScopedInstall<platform::Clock, &platform::Services::clock>;

}  // namespace testsupport
