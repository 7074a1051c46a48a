#pragma once
// The clock a driver library runs on: the one its caller handed in through
// TC_SetClock, or the real monotonic clock.
#include <cstdint>

#include "TcDriver.h"

namespace tc {

class DriverClock {
 public:
  // The caller's clock; null (or a record without functions) goes back to
  // the real clock.
  void Set(const TcClock* clock);
  int64_t NowMs() const;
  // Whole seconds, as the stability test stamps its readings.
  uint64_t NowSeconds() const { return static_cast<uint64_t>(NowMs() / 1000); }
  void PauseMs(int32_t ms) const;

 private:
  TcClock clock_{nullptr, nullptr, nullptr};
};

}  // namespace tc
