#pragma once
// Injectable time: the monotonic millisecond clock used for waits and
// time-outs, and the wall clock for time stamps.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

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

// Real milliseconds for `ms` on a clock `scale` times as fast as real time:
// at least 1 for any ms above 0, so that a short wait stays a wait.
inline int64_t RealMs(int64_t ms, double scale) {
  if (ms <= 0 || !(scale > 0) || scale == 1) return ms;
  return std::max<int64_t>(1, std::llround(static_cast<double>(ms) / scale));
}

// The system's clocks run `scale` times as fast: from its making, each real
// millisecond moves both clocks on by `scale` milliseconds, and a sleep of
// ms lasts ms / scale real milliseconds. A test runs a program or an engine
// on it together with simulated instruments on the same time scale, so that
// a long run takes seconds while its times still agree with the units'.
// Header-only, as the engine, which links no platform services, uses it.
class ScaledClock : public Clock {
 public:
  explicit ScaledClock(double scale)  // scale > 0
      : scale_(scale > 0 ? scale : 1),
        steadyOrigin_(std::chrono::steady_clock::now()),
        wallOrigin_(std::chrono::system_clock::now()) {}
  int64_t NowMs() const override {
    using namespace std::chrono;
    return duration_cast<milliseconds>((steadyOrigin_ + Elapsed()).time_since_epoch()).count();
  }
  std::chrono::system_clock::time_point WallNow() const override {
    return wallOrigin_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(Elapsed());
  }
  void SleepMs(int64_t ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(RealMs(ms, scale_)));
  }
  double Scale() const { return scale_; }

 private:
  std::chrono::steady_clock::duration Elapsed() const {
    const auto real = std::chrono::steady_clock::now() - steadyOrigin_;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(real * scale_);
  }

  double scale_;
  std::chrono::steady_clock::time_point steadyOrigin_;
  std::chrono::system_clock::time_point wallOrigin_;
};

// The current service set's clock; MissingPlatformService when it has none.
Clock& clock();

}  // namespace platform
