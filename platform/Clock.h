#pragma once
// Injectable time: the monotonic millisecond clock used for waits and
// time-outs, and the wall clock for time stamps.
#include <chrono>
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic milliseconds; 64-bit, never wraps.
  virtual int64_t NowMs() const = 0;
  // Wall-clock time.
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // Blocks for ms milliseconds (a fake clock advances instead).
  virtual void SleepMs(int64_t ms) = 0;
};

class SystemClock : public Clock {
 public:
  int64_t NowMs() const override;
  std::chrono::system_clock::time_point WallNow() const override;
  void SleepMs(int64_t ms) override;
};

// The current service set's clock; MissingPlatformService when it has none.
Clock& clock();

}  // namespace platform
