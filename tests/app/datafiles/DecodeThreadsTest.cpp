// How many threads a decoding takes: as many as pay for the file's length
// on the cores the machine leaves idle, at most those offered, one when
// fewer than two would.
#include <gtest/gtest.h>

#include "datafiles/DecodeThreads.h"

namespace {

using datafiles::MachineLoad;
using datafiles::ThreadsThatPay;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kPerThread = datafiles::kBytesPerDecodeThread;

TEST(DecodeThreads, ThreadsThatPayByFileMachineAndMost) {
  struct Case {
    const char* name;
    int most;
    int64_t bytes;
    MachineLoad machine;
    int want;
  };
  const Case cases[] = {
      {"a long file on an idle machine takes every thread offered", 8, 800 * kMiB, {8, 0}, 8},
      {"no more than offered", 4, 800 * kMiB, {8, 0}, 4},
      {"one offered", 1, 800 * kMiB, {8, 0}, 1},
      {"none offered counts as one", 0, 800 * kMiB, {8, 0}, 1},
      {"no more than the machine's cores", 8, 800 * kMiB, {4, 0}, 4},
      {"a short file on one thread", 8, 2 * kMiB, {8, 0}, 1},
      {"a file too short for two threads", 8, 2 * kPerThread - 1, {8, 0}, 1},
      {"just long enough for two", 8, 2 * kPerThread, {8, 0}, 2},
      {"a thread for each share of the file", 8, 5 * kPerThread + 1, {8, 0}, 5},
      {"an empty stream", 8, 0, {8, 0}, 1},
      {"a busy machine falls back to one thread", 8, 800 * kMiB, {8, 8}, 1},
      {"busier than its cores", 8, 800 * kMiB, {8, 31.5}, 1},
      {"seven busy cores leave one: one thread", 8, 800 * kMiB, {8, 7}, 1},
      {"the idle cores only", 8, 800 * kMiB, {8, 3}, 5},
      {"a core counts as busy from half of it on", 8, 800 * kMiB, {8, 2.5}, 5},
      {"less than half a core is idle", 8, 800 * kMiB, {8, 2.4}, 6},
      {"the file and the idle cores, the fewer", 8, 3 * kPerThread, {8, 2}, 3},
      {"a load below nothing counts as none", 8, 800 * kMiB, {8, -1}, 8},
      {"one core", 8, 800 * kMiB, {1, 0}, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThreadsThatPay(c.most, c.bytes, c.machine), c.want) << c.name;
  // Another length a thread must have.
  EXPECT_EQ(ThreadsThatPay(8, 3 * kMiB, {8, 0}, kMiB), 3);
  EXPECT_EQ(ThreadsThatPay(8, 3 * kMiB, {8, 0}, 0), 8);
}

TEST(DecodeThreads, TheMachineAsItStands) {
  const MachineLoad m = datafiles::MeasureMachine();
  EXPECT_GE(m.cores, 1);
  EXPECT_GE(m.busy, 0);
  // Too short a file is not worth reading the machine for.
  EXPECT_EQ(datafiles::ThreadsThatPayNow(8, 2 * kMiB), 1);
  EXPECT_EQ(datafiles::ThreadsThatPayNow(1, 800 * kMiB), 1);
  const int now = datafiles::ThreadsThatPayNow(8, 800 * kMiB);
  EXPECT_GE(now, 1);
  EXPECT_LE(now, std::min(8, m.cores));
}

}  // namespace
