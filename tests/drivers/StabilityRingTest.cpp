// The stability test on an injected clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CPP_ALL/StabilityRing.h"

namespace {

// Feeds readings one second apart from `start`; returns the index of the
// first stable answer, or -1.
int FirstStable(const std::vector<float>& readings, uint64_t start, int64_t period, float sd) {
  tc::StabilityRing ring;
  for (size_t i = 0; i < readings.size(); ++i)
    if (ring.AddAndTest(readings[i], period, sd, start + i)) return static_cast<int>(i);
  return -1;
}

TEST(StabilityRing, StableOnlyOnceAReadingIsOlderThanThePeriod) {
  std::vector<float> constant(40, 298.15f);
  const struct {
    const char* name;
    uint64_t start;
  } clocks[] = {
      {"just started", 0},
      {"after days", 400000},
      // Where seconds from a 32-bit millisecond tick wrap to 0: a 64-bit
      // clock goes on, and no sample looks old before its time.
      {"across 4294967 s", 4294967ull - 10},
      {"far beyond 32 bits", (1ull << 40)},
  };
  for (const auto& c : clocks) {
    SCOPED_TRACE(c.name);
    // The reading at index 21 is the first with one more than 20 s old.
    EXPECT_EQ(FirstStable(constant, c.start, 20, 1.414f), 21);
  }
}

TEST(StabilityRing, ScatterAgainstTheLargestDeviation) {
  // 1, 3, 5 with the oldest beyond the period: sd = 1.633.
  tc::StabilityRing a;
  EXPECT_FALSE(a.AddAndTest(1.0f, 1, 1.414f, 100));
  EXPECT_FALSE(a.AddAndTest(3.0f, 1, 1.414f, 101));
  EXPECT_FALSE(a.AddAndTest(5.0f, 1, 1.414f, 102));
  tc::StabilityRing b;
  b.AddAndTest(1.0f, 1, 2.0f, 100);
  b.AddAndTest(3.0f, 1, 2.0f, 101);
  EXPECT_TRUE(b.AddAndTest(5.0f, 1, 2.0f, 102));
}

TEST(StabilityRing, NeedsThreeSamplesAndForgetsWhenCleared) {
  tc::StabilityRing r;
  EXPECT_FALSE(r.AddAndTest(1.0f, 0, 1.0f, 10));
  EXPECT_FALSE(r.AddAndTest(1.0f, 0, 1.0f, 20));  // old sample, but only two
  EXPECT_TRUE(r.AddAndTest(1.0f, 0, 1.0f, 30));
  r.Clear();
  EXPECT_EQ(r.Count(), 0);
  EXPECT_FALSE(r.AddAndTest(1.0f, 0, 1.0f, 40));
}

TEST(StabilityRing, KeepsTheLastHundred) {
  tc::StabilityRing r;
  // 100 wild readings long ago, then 100 steady ones in the same second:
  // the ring holds only the steady ones, none older than the period.
  for (int i = 0; i < 100; ++i) r.AddAndTest(i % 2 ? 100.0f : 0.0f, 5, 1.0f, 0);
  for (int i = 0; i < 99; ++i) EXPECT_FALSE(r.AddAndTest(50.0f, 5, 1.0f, 1000));
  EXPECT_EQ(r.Count(), 100);
  EXPECT_FALSE(r.AddAndTest(50.0f, 5, 1.0f, 1000));
  EXPECT_TRUE(r.AddAndTest(50.0f, 5, 1.0f, 1006));
}

}  // namespace
