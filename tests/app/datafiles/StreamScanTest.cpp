// The stream scan over long runs of one channel's plain results: each
// result is counted and timed, across the points at which the user
// interface may run and the scan may be cancelled, and across the edge of
// a read piece.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/StreamScan.h"

namespace {

// Runs of plain results on unit 0 channel 0 (rate code 3: 10 readings a
// second), each run after the channel's headers and with one result of
// channel 1 between runs; the positions just past the first word of every
// 4096th item (where the scan asks about cancelling) are noted.
struct Stream {
  std::string bytes;
  std::vector<int64_t> asked;
  std::vector<int64_t> resultEnds;  // after each result of channel 0
};

Stream Build(const std::vector<int>& runs) {
  dftest::DatBuilder b;
  Stream s;
  int64_t items = 0;
  auto item = [&] {
    if (++items % 4096 == 0) s.asked.push_back(static_cast<int64_t>(b.Pos()) + 2);
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    if (r > 0) {
      for (int k = 0; k < 3; ++k) item();
      b.Chan(0, 1).H(0x15, 2);
      item();
      b.Reading(7, 8);
    }
    for (int k = 0; k < 3; ++k) item();
    b.Chan(0, 0).H(0x15, 3);
    for (int k = 0; k < runs[r]; ++k) {
      item();
      // Every kind of second word, the escape word among them.
      b.Reading(1000 + k % 50, k % 7 == 0 ? 0x8000 : k);
      s.resultEnds.push_back(static_cast<int64_t>(b.Pos()));
    }
  }
  b.End();
  s.bytes = b.Raw();
  return s;
}

int32_t FinishAfter(int results) {
  double elapsed = 0;
  for (int k = 0; k < results; ++k) elapsed += 1.0 / 10;
  return dftest::kStart + static_cast<int32_t>(std::floor(elapsed));
}

}  // namespace

TEST(StreamScan, LongRunsOfPlainResultsAreEachCounted) {
  struct Case {
    const char* name;
    std::vector<int> runs;
    bool cancelAtFirstAsk;
  };
  const Case cases[] = {
      {"one result", {1}, false},
      {"a run shorter than the pacing", {200}, false},
      {"runs across the pacing", {300, 255, 256, 257, 5000}, false},
      {"runs across a read piece's edge", {40000, 30000}, false},
      {"cancelled at the first ask", {5000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stream s = Build(c.runs);
    std::vector<int64_t> asked;
    datafiles::StreamScanRules rules;
    rules.progress = [&](int64_t pos, int64_t) { asked.push_back(pos); };
    rules.cancelled = [&] { return c.cancelAtFirstAsk; };
    const binio::ByteSource source = binio::ByteSource::Memory("run.dat", s.bytes.data(), s.bytes.size());
    const datafiles::StreamScanResult scan = datafiles::ScanDataStream(source, rules);

    if (c.cancelAtFirstAsk) {
      ASSERT_FALSE(s.asked.empty());
      EXPECT_TRUE(scan.cancelled);
      EXPECT_EQ(asked, std::vector<int64_t>{s.asked.front()});
      // The results before the 4096th item: 3 headers came first.
      const int before = 4096 - 3 - 1;
      EXPECT_EQ(scan.summary.ResultCount[0][0], before);
      EXPECT_EQ(scan.summary.FinishTime[0][0], FinishAfter(before));
      EXPECT_EQ(scan.lastComplete, s.resultEnds[before - 1]);
      continue;
    }
    int total = 0;
    for (const int n : c.runs) total += n;
    EXPECT_FALSE(scan.cancelled);
    EXPECT_TRUE(scan.endFound);
    EXPECT_EQ(asked, s.asked);
    EXPECT_EQ(scan.summary.ResultCount[0][0], total);
    EXPECT_EQ(scan.summary.FinishTime[0][0], FinishAfter(total));
    EXPECT_EQ(scan.summary.ResultCount[0][1], static_cast<int32_t>(c.runs.size()) - 1);
    EXPECT_EQ(scan.lastComplete, static_cast<int64_t>(s.bytes.size()));
  }
}
