// The decoders' crew as a machine without SSE2 (arm64) builds it: the
// header stands on its own there, and the crew runs every item once.
#undef __SSE2__
#include "datafiles/DecodeCrew.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(DecodeCrewWithoutSse2, RunsEveryItemOnce) {
  std::atomic<int> sum{0};
  auto add = [&](int i) { sum += i + 1; };
  {
    datareader_detail::DecodeCrew crew;
    crew.Run(3, 10, add);
  }
  EXPECT_EQ(sum.load(), 55);
}
