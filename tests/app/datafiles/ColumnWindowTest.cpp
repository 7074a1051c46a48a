// Chunks of columns served from a window the threads decoded at once
// give what one thread gives chunk by chunk, and leave the decoder where
// one thread leaves it.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ColumnsFixture.h"

using namespace columnstest;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;

// The threads decode a window of chunks at once and serve the chunks from
// it: no window, windows of a few chunks and of the whole file give what
// one thread gives chunk by chunk, the runs of each chunk too.
TEST(ResultColumns, ThreadedWindowsAsSingleThreaded) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string files[] = {MixedRun(d), RegionRun(d, {"blocks"}),
                               RegionRun(d, {"damaged tail", 3, 8, 20, 9, false, true, false, true})};
  datafiles::DataFileOptions opt = Plain();
  opt.CorruptWarning = false;
  for (const std::string& path : files)
    for (int32_t chunk : {97, 1000}) {
      int32_t wantDecoded = 0;
      std::vector<ResultRun> wantRuns;
      const std::vector<Row> want = ByColumns(path, opt, chunk, ResultSelection(), &wantDecoded, 1, &wantRuns);
      for (int32_t window : {0, 3 * chunk + 5, 1 << 21}) {
        SCOPED_TRACE(path + ", chunk " + std::to_string(chunk) + ", window " + std::to_string(window));
        int32_t decoded = 0;
        std::vector<ResultRun> runs;
        ExpectSame(ByColumns(path, opt, chunk, ResultSelection(), &decoded, 3, &runs, {}, window), want, "window");
        EXPECT_EQ(decoded, wantDecoded);
        ASSERT_EQ(runs.size(), wantRuns.size());
        for (size_t k = 0; k < runs.size(); ++k) {
          EXPECT_EQ(runs[k].Begin, wantRuns[k].Begin) << k;
          EXPECT_EQ(runs[k].FirstResult, wantRuns[k].FirstResult) << k;
          EXPECT_TRUE(runs[k].SameIds(wantRuns[k])) << k;
        }
      }
    }
  EXPECT_TRUE(ui.shown.empty());
}

// A request of another kind, a chunk of another size or of other values
// after a chunk served from a window finds the decoder at the last result
// served, as one thread leaves it.
TEST(ResultColumns, OtherRequestsAfterAChunkOfAWindow) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = RegionRun(d, {"blocks"});
  constexpr int32_t kChunk = 300;
  using Then = std::function<std::vector<Row>(DataReaderClass&)>;
  const std::pair<const char*, Then> cases[] = {
      {"one result",
       [](DataReaderClass& r) {
         ResultClass o;
         EXPECT_TRUE(r.GetResult(o, kChunk + 1, true));
         Row row;
         row.bytes = Bytes(DecodedResultType::From(o));
         return std::vector<Row>{row};
       }},
      {"results as records",
       [](DataReaderClass& r) {
         std::vector<DecodedResultType> out(50);
         EXPECT_EQ(r.DecodeNextResults(out.data(), 50), 50);
         std::vector<Row> v;
         for (const DecodedResultType& x : out) {
           Row row;
           row.bytes = Bytes(x);
           v.push_back(row);
         }
         return v;
       }},
      {"a smaller chunk", [](DataReaderClass& r) { return ColumnsOf(r, 77, ResultSelection(), nullptr); }},
      {"the mean current",
       [](DataReaderClass& r) {
         r.Options.AverageFilter = true;
         return ColumnsOf(r, kChunk, ResultSelection(), nullptr);
       }},
  };
  for (const auto& [name, then] : cases) {
    SCOPED_TRACE(name);
    auto run = [&, &then = then](int threads) {
      DataReaderClass r{datafiles::ProgramDataFileOptions()};
      r.Options = Plain();
      r.DecodeThreads = threads;
      r.ThreadChoice = datafiles::EveryThreadOffered;
      r.ParallelFromResults = 1;
      r.WindowResults = 4 * kChunk;
      r.Filename = path;
      EXPECT_TRUE(r.OpenFile());
      ResultColumns cols;
      EXPECT_EQ(r.DecodeNextColumns(cols, kChunk), kChunk);
      EXPECT_EQ(r.ResultsDecoded(), kChunk);
      return then(r);
    };
    const std::vector<Row> want = run(1);
    ASSERT_FALSE(want.empty());
    const std::vector<Row> got = run(3);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k].bytes, want[k].bytes) << k;
  }
  EXPECT_TRUE(ui.shown.empty());
}
