#pragma once
// The stability test both chamber drivers use: the last 100 readings of a
// quantity with their time stamps in whole seconds of a 64-bit monotonic
// clock. A quantity is stable when the readings from the newest back to,
// and including, the first one older than the period (at least three)
// scatter no more than the largest standard deviation. The stamps come
// from the driver's clock (DriverClock).
#include <array>
#include <cstdint>

namespace tc {

class StabilityRing {
 public:
  static constexpr int kSize = 100;

  // Stores the reading stamped `now` (whole seconds) and answers whether
  // the ring is stable.
  bool AddAndTest(float value, int64_t periodSeconds, float largestSd, uint64_t now);
  void Clear() {
    position_ = 0;
    count_ = 0;
  }
  int Count() const { return count_; }

 private:
  std::array<float, kSize> values_{};
  std::array<uint64_t, kSize> stamps_{};
  int position_ = 0;
  int count_ = 0;
};

}  // namespace tc
