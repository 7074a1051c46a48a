/*
 * Keeps readings in a circular buffer and walks it backward from the newest on each add,
 * accumulating sums so that mean and variance need no second pass.
 */
#include "StabilityRing.h"

#include <cstddef>

namespace tc {

bool StabilityRing::AddAndTest(float value, int64_t periodSeconds, float largestSd, uint64_t now) {
  values_[static_cast<size_t>(position_)] = value;
  stamps_[static_cast<size_t>(position_)] = now;
  position_ = (position_ + 1) % kSize;
  if (count_ < kSize) ++count_;

  double sum = 0, sumSquares = 0;
  int pos = position_;
  for (int i = 1; i <= count_; ++i) {
    pos = (pos + kSize - 1) % kSize;
    double v = values_[static_cast<size_t>(pos)];
    sum += v;
    sumSquares += v * v;
    uint64_t stamp = stamps_[static_cast<size_t>(pos)];
    // A stamp from the future (never with a monotonic clock) is not old.
    bool old = stamp <= now && static_cast<int64_t>(now - stamp) > periodSeconds;
    // With a period of 60, readings aged 0, 30 and 61 seconds end the walk at i = 3; if none is
    // old enough, the answer is false.
    if (old && i >= 3) {
      double mean = sum / i;
      double variance = sumSquares / i - mean * mean;
      double sd = largestSd;
      return variance <= sd * sd;
    }
  }
  return false;
}

}  // namespace tc
