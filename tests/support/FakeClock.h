#pragma once
// Clock double: time moves only when the test (or a SleepMs call) moves it.
#include <atomic>
#include <chrono>

#include "platform/Clock.h"
#include "support/ScopedService.h"

namespace testsupport {

class FakeClock : public platform::Clock {
 public:
  int64_t NowMs() const override { return ms_.load(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return wallStart_ + std::chrono::milliseconds(ms_.load());
  }
  void SleepMs(int64_t ms) override { Advance(ms); }
  void Advance(int64_t ms) { ms_ += ms; }
  // Sets the wall clock so that it reads `t` now.
  void SetWall(std::chrono::system_clock::time_point t) { wallStart_ = t - std::chrono::milliseconds(ms_.load()); }

 private:
  std::atomic<int64_t> ms_{1000};
  std::chrono::system_clock::time_point wallStart_{};
};

using ScopedClock = ScopedService<platform::Clock, platform::clock, platform::SetClock>;

}  // namespace testsupport
