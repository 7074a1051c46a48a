/*
 * Table-driven checks of two string-keyed helpers: ScrollLimits moves a time window held in lo and
 * hi in place, and FilterStep turns a filter command into an optional decimation step. Both take
 * the command by its exact member name and report an unknown one through their result.
 */
#include <gtest/gtest.h>

#include "graphload/Navigation.h"

using graphload::FilterStep;
using graphload::ScrollLimits;

// At scale 0 the moved limits come out as whole seconds: 100.7 to 200.2 less 10 is 90.7 to 190.2,
// giving 90 to 190. If both land on the same second, as 8.2 and 8.9 do, the upper becomes one
// more.
TEST(GraphNavigation, ScrollArithmetic) {
  struct Case {
    const char* member;
    int16_t scale;
    double lo, hi;
    double newLo, newHi;
  } cases[] = {
      {"ScrollForwards1Second", 0, 100.5, 200.5, 101, 201},
      {"ScrollForwards1Hour", 0, 0, 3600, 3600, 7200},
      {"ScrollBackwards10Second", 0, 100.7, 200.2, 90, 190},
      {"ScrollBackwards1Minute", 0, 30, 130, 0, 100},  // clamped at the start, width kept
      {"ScrollForwardsBlock", 0, 100, 250, 250, 400},
      {"ScrollBackwardsBlock", 0, 100, 250, 0, 150},
      {"ScrollBackwardsBlock", 0, 300, 400, 200, 300},
      {"ScrollReset", 0, 500, 800, 0, 300},
      {"ScrollReset", 0, 5, 5, 0, 1},  // zero width gets 0 to 1
      {"ScrollForwards1Second", 0, 7.2, 7.9, 8, 9},
      // Hours-only: the window is hours and moves by the same time.
      {"ScrollForwards1Hour", 2, 1, 2, 2, 3},
      {"ScrollForwards30Minute", 2, 1, 2, 1.5, 2.5},
      {"ScrollForwardsBlock", 2, 1, 3, 3, 5},
      {"ScrollBackwards3Hour", 2, 1, 2, 0, 1},
  };
  for (const Case& c : cases) {
    double lo = c.lo, hi = c.hi;
    ASSERT_TRUE(ScrollLimits(c.member, lo, hi, c.scale)) << c.member;
    EXPECT_DOUBLE_EQ(lo, c.newLo) << c.member << " from " << c.lo;
    EXPECT_DOUBLE_EQ(hi, c.newHi) << c.member << " from " << c.lo;
  }
  // An unrecognised command must leave both limits unchanged.
  double lo = 1, hi = 2;
  EXPECT_FALSE(ScrollLimits("ZoomUpOneLevel", lo, hi, 0));
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
}

// The step is 100 divided by the percentage, so Filter25 gives 4; names match by case.
TEST(GraphNavigation, FilterSteps) {
  struct Case {
    const char* member;
    std::optional<int16_t> step;
  } cases[] = {{"FilterAll", 0}, {"Filter50", 2}, {"Filter25", 4}, {"Filter10", 10}, {"Filter1", 100},
               {"Filter5", std::nullopt}, {"filter50", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(FilterStep(c.member), c.step) << c.member;
}
