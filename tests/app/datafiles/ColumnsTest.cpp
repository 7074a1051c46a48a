// The columnar decode gives, chunk by chunk, exactly the results that
// GetResult gives one by one: every field bit for bit, the range codes,
// the same damage warning, faults passed over the same way.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DataReaderDecode.h"
#include "datafiles/DecodeData.h"
#include "datafiles/ResultColumns.h"
#include "session/SessionBoosters.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using dftest::DatBuilder;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

struct Row {
  int32_t number = 0;  // result number in the file
  std::array<uint8_t, DecodedResultType::kSize> bytes{};
  int16_t voltageRange = 0, currentRange = 0;
  double seconds = 0;
  bool behindFault = false;  // GetResult failed once before giving it
};

std::array<uint8_t, DecodedResultType::kSize> Bytes(const DecodedResultType& d) {
  std::array<uint8_t, DecodedResultType::kSize> b{};
  d.Encode(b.data());
  return b;
}

datafiles::DataFileOptions Plain() {
  datafiles::DataFileOptions o = datafiles::ProgramDataFileOptions();
  o.Cache = false;
  o.CorruptWarning = true;
  return o;
}

// Every result by GetResult without the cache; a call that fails is asked
// once more, which decodes on behind the fault, as a caller would.
std::vector<Row> ByGetResult(const std::string& path, datafiles::DataFileOptions opt) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options = opt;
  r.Filename = path;
  if (!r.OpenFile()) return {};
  std::vector<Row> v;
  ResultClass o;
  for (int32_t n = 1;; ++n) {
    const bool first = r.GetResult(o, n, true);
    if (!first && !r.GetResult(o, n, true)) break;
    Row row;
    row.behindFault = !first;
    row.number = n;
    row.bytes = Bytes(DecodedResultType::From(o));
    row.voltageRange = o.VoltageRange7350;
    row.currentRange = o.CurrentRange7350;
    v.push_back(row);
  }
  return v;
}

// Every result an open reader's columns give from where it stands, a
// chunk at a time, as ByColumns below gathers them.
std::vector<Row> ColumnsOf(DataReaderClass& r, int32_t chunk, const ResultSelection& sel,
                           std::vector<ResultRun>* runs) {
  std::vector<Row> v;
  ResultColumns cols;
  int32_t lastGot = chunk;
  for (;;) {
    const int32_t got = r.DecodeNextColumns(cols, chunk, sel);
    EXPECT_LE(cols.Rows(), got);
    if (runs)
      for (ResultRun run : cols.ChannelRuns()) {
        run.Begin += static_cast<int32_t>(v.size());
        runs->push_back(run);
      }
    int32_t i = 0;
    cols.ForEachRecord([&](const DecodedResultType& d, const ResultRun& run) {
      Row row;
      const int32_t inRun = i - run.Begin;
      row.number = run.FirstResult + inRun;
      row.bytes = Bytes(d);
      row.voltageRange = run.VoltageRange7350;
      row.currentRange = run.CurrentRange7350;
      row.seconds = cols.Seconds()[static_cast<size_t>(i)];
      // The seconds column is the result's whole seconds plus its fraction.
      EXPECT_EQ(row.seconds, std::round((d.DateTime - r.ExperimentStartDate) * 86400.0) + d.FractionOfSecond);
      v.push_back(row);
      ++i;
    });
    if (got == 0 && lastGot < chunk) break;
    lastGot = got;
  }
  return v;
}

// Every result the columns give, a chunk at a time; a short chunk is
// followed by one more call, which decodes on behind a fault.
// threads > 0 decodes on that many threads (1: the single-threaded path)
// every call, however few results it asks for; runs gets each chunk's runs,
// their first rows counted from the file's first row.
std::vector<Row> ByColumns(const std::string& path, datafiles::DataFileOptions opt, int32_t chunk,
                           const ResultSelection& sel = ResultSelection(), int32_t* decoded = nullptr,
                           int threads = 0, std::vector<ResultRun>* runs = nullptr,
                           const std::vector<int64_t>& regionStarts = {}, int32_t window = 0) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options = opt;
  r.Filename = path;
  if (window > 0) r.WindowResults = window;
  if (threads > 0) {
    r.DecodeThreads = threads;
    r.ParallelFromResults = 1;
  }
  r.RegionStartsAt = regionStarts;
  if (!r.OpenFile()) return {};
  std::vector<Row> v = ColumnsOf(r, chunk, sel, runs);
  if (decoded) *decoded = r.ResultsDecoded();
  return v;
}

void ExpectSame(const std::vector<Row>& got, const std::vector<Row>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].number, want[k].number) << what << " row " << k;
    ASSERT_EQ(got[k].bytes, want[k].bytes) << what << " result " << want[k].number;
    ASSERT_EQ(got[k].voltageRange, want[k].voltageRange) << what << " result " << want[k].number;
    ASSERT_EQ(got[k].currentRange, want[k].currentRange) << what << " result " << want[k].number;
  }
}

// The mixed run of the data file tests, in the folder.
std::string MixedRun(const TempDir& d) { return d.Write("mixed.dat", dftest::MixedRunBytes({})); }

// Plain readings of 12 units x 8 channels in blocks, as a long run writes
// them: nearly every result through the fast path.
std::string BlockRun(const TempDir& d, int rounds) {
  DatBuilder b;
  int counts = 0;
  for (int round = 0; round < rounds; ++round)
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        b.Chan(u, c);
        if (round == 0) b.H(0x15, 4 + (u + c) % 5).H(0x10, 1).H(0x11, -2);
        if (round % 7 == 6) b.H(0x23, 2 + round % 30);
        for (int k = 0; k < 5; ++k) b.Reading(8000 + (round + k) % 4000, -2000 + (round * 7 + k) % 4000, true);
        counts += 5;
      }
  b.End();
  return d.Write("blocks.dat", b.Finish(dftest::Summary({{0, 0, counts}})));
}

// A decoding that leaves charge out gives no charge: the record's last 4
// bytes are left out of the comparison.
std::vector<Row> WithoutChargeUnlessAsked(std::vector<Row> rows, const ResultSelection& sel) {
  if (!sel.Charge)
    for (Row& row : rows) std::fill(row.bytes.end() - 4, row.bytes.end(), uint8_t{0});
  return rows;
}

// What a threaded decoding's regions meet, on request: several units, a
// channel's run going on across headers that choose it again, rate and
// step changes, its clock moved by a header, step-start stamps, and a
// damaged tail (an escape as a current word, a doubled escape, a unit
// beyond the last, stray words).
struct RegionForm {
  const char* name;
  int units = 12, channels = 8, rounds = 30;
  int readings = 5;          // per block; more makes long runs
  bool chooseAgain = false;  // the channel's headers again inside its run
  bool stamps = false;
  bool clockHeaders = false;
  bool damagedTail = false;
  int voltage = 8000;  // the first reading's voltage word
};

std::string RegionRun(const TempDir& d, const RegionForm& f) {
  DatBuilder b;
  int counts = 0;
  for (int round = 0; round < f.rounds; ++round)
    for (int u = 0; u < f.units; ++u)
      for (int c = 0; c < f.channels; ++c) {
        b.Chan(u, c);
        if (round == 0) b.H(0x15, 4 + (u + c) % 5).H(0x10, 1 + c % 2).H(0x11, -2).H(0x1A, u % 3).H(0x1B, 1);
        if (round % 11 == 5) b.H(0x23, 2 + round % 40);
        if (round % 13 == 7 && c == 1) b.H(0x15, 3 + round % 4);
        if (f.stamps && round % 17 == 3) b.Stamp(8, 20.0f * static_cast<float>(round));
        if (f.clockHeaders && round % 19 == 2) b.H(0x26, 0);
        const int n = f.readings + (round * 7 + u) % (f.readings + 1);
        for (int k = 0; k < n; ++k) {
          b.Reading(f.voltage + (round * 3 + k) % 4000, -2000 + (round * 7 + k) % 4000, k % 3 != 1);
          if (f.chooseAgain && k % 9 == 8) b.Chan(u, c);
        }
        counts += n;
      }
  if (f.damagedTail) {
    b.Chan(0, 1).Reading(100, 200, true).W(300).W(0x8000);
    b.W(0x8000).W(0x8000).H(0x30, 0).Reading(5, 6);
    uint32_t x = 12345;
    for (int k = 0; k < 3000; ++k) {
      x = x * 1103515245u + 12345u;
      b.W(static_cast<int>((x >> 8) & 0xFFFF) - 0x8000);
    }
    b.H(0xFF, 12).Reading(7, 7, true);
  }
  b.End();
  return d.Write(std::string(f.name) + ".dat", b.Finish(dftest::Summary({{0, 0, counts}})));
}

// Three channels in blocks of readings before and after a middle that
// middle writes; it notes the file positions regions are to begin at.
std::string EdgeRun(const TempDir& d, const std::string& name,
                    const std::function<void(DatBuilder&, std::vector<int64_t>&)>& middle,
                    std::vector<int64_t>& edges) {
  DatBuilder b;
  auto blocks = [&](int from, int rounds) {
    for (int round = from; round < from + rounds; ++round)
      for (int c = 0; c < 3; ++c) {
        b.Chan(0, c);
        if (round == 0) b.H(0x15, 4 + c).H(0x10, 1).H(0x11, -2).H(0x23, 1);
        for (int k = 0; k < 6; ++k) b.Reading(8000 + round * 5 + k, -2000 + round * 3 - k * 7, true);
      }
  };
  blocks(0, 30);
  middle(b, edges);
  blocks(30, 30);
  b.End();
  return d.Write(name + ".dat", b.Finish(dftest::Summary({{0, 0, 540}, {0, 1, 540}, {0, 2, 540}})));
}

}  // namespace

// Decoded on threads, every fixture gives what the single-threaded
// decoding gives: every field of every result bit for bit, its run, the
// number of results decoded; at chunk sizes that put a chunk's edge and the
// regions' edges anywhere, and with selections that leave channels out.
TEST(ResultColumns, ThreadedDecodeAsSingleThreaded) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  std::vector<std::string> files = {MixedRun(d),
                                    d.Write("spread.dat", dftest::MixedRunBytes({.oldStamps = true, .spread = true}))};
  const RegionForm forms[] = {
      {"blocks"},
      {"long runs", 2, 3, 12, 60, true, true, true, false},
      {"one channel", 1, 1, 40, 50, true, false, false, false},
      {"damaged tail", 3, 8, 20, 9, false, true, false, true},
  };
  for (const RegionForm& f : forms) files.push_back(RegionRun(d, f));
  ResultSelection oneWithoutCharge = ResultSelection::OneChannel(2, 3);
  oneWithoutCharge.Charge = false;
  ResultSelection steps;
  steps.Steps.reset();
  steps.Steps.set(7);
  steps.Steps.set(13);
  const std::pair<const char*, ResultSelection> selections[] = {
      {"all", ResultSelection()}, {"unit 2 channel 3 without charge", oneWithoutCharge}, {"steps 7 and 13", steps}};
  for (const std::string& path : files)
    for (bool average : {false, true})
      for (const auto& [selName, sel] : selections) {
        if (average && !sel.All()) continue;  // the mean current only changes charge
        datafiles::DataFileOptions opt = Plain();
        opt.CorruptWarning = false;
        opt.AverageFilter = average;
        int32_t wantDecoded = 0;
        std::vector<ResultRun> wantRuns;
        const std::vector<Row> want = ByColumns(path, opt, 1 << 15, sel, &wantDecoded, 1, &wantRuns);
        for (int threads : {3, 8})
          for (int32_t chunk : {97, 1 << 15}) {
            SCOPED_TRACE(path + (average ? " mean current " : " ") + selName + ", " + std::to_string(threads) +
                         " threads, chunk " + std::to_string(chunk));
            int32_t decoded = 0;
            std::vector<ResultRun> runs;
            const std::vector<Row> got = ByColumns(path, opt, chunk, sel, &decoded, threads, &runs);
            ExpectSame(WithoutChargeUnlessAsked(got, sel), WithoutChargeUnlessAsked(want, sel), "threaded");
            EXPECT_EQ(decoded, wantDecoded);
            for (size_t k = 0; k < got.size(); ++k)
              ASSERT_EQ(std::bit_cast<uint64_t>(got[k].seconds), std::bit_cast<uint64_t>(want[k].seconds)) << k;
            if (chunk != 1 << 15) continue;  // a chunk's edge ends a run
            ASSERT_EQ(runs.size(), wantRuns.size());
            for (size_t k = 0; k < runs.size(); ++k) {
              EXPECT_EQ(runs[k].Begin, wantRuns[k].Begin) << k;
              EXPECT_TRUE(runs[k].SameIds(wantRuns[k])) << k;
            }
          }
      }
  EXPECT_TRUE(ui.shown.empty());

  // Damage gives the same one warning.
  ui.ExpectMsg("corrupt data at result").ExpectMsg("corrupt data at result");
  ByColumns(files[0], Plain(), 1 << 15, ResultSelection(), nullptr, 1);
  ByColumns(files[0], Plain(), 1 << 15, ResultSelection(), nullptr, 4);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, ui.shown[0].text);
}

// A reader that opens another file after decoding part of one on threads
// (the threads read and parse the stretch after the one they decode, for
// the next call) decodes the other file's own readings, however alike the
// two files are laid out.
// The threads decode a window of chunks at once and serve the chunks from
// it: windows of one chunk, of a few and of the whole file give what one
// thread gives chunk by chunk, the runs of each chunk too.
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
      for (int32_t window : {1, 3 * chunk + 5, 1 << 21}) {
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

TEST(ResultColumns, ThreadedDecodeOfTheNextFileOpened) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  RegionForm second{"second"};
  second.voltage = 9000;
  const std::string first = RegionRun(d, {"first"});
  const std::string other = RegionRun(d, second);
  datafiles::DataFileOptions opt = Plain();
  opt.CorruptWarning = false;
  constexpr int32_t kChunk = 1000;
  // Chunks of the first file, then the results of the other one.
  auto decode = [&](int threads, int chunks) {
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Options = opt;
    r.DecodeThreads = threads;
    r.ParallelFromResults = 1;
    r.Filename = first;
    EXPECT_TRUE(r.OpenFile());
    ResultColumns cols;
    for (int k = 0; k < chunks; ++k) EXPECT_EQ(r.DecodeNextColumns(cols, kChunk), kChunk);
    r.Filename = other;
    EXPECT_TRUE(r.OpenFile());
    // One chunk on this thread, which stops where the threads stopped in
    // the first file; the rest on the threads again.
    r.ParallelFromResults = kChunk + 1;
    EXPECT_EQ(r.DecodeNextColumns(cols, kChunk), kChunk);
    r.ParallelFromResults = 1;
    return ColumnsOf(r, kChunk, ResultSelection(), nullptr);
  };
  for (int chunks : {1, 2}) {
    SCOPED_TRACE(std::to_string(chunks) + " chunks of the first file");
    const std::vector<Row> want = decode(1, chunks);
    ASSERT_GT(want.size(), size_t{2 * kChunk});
    ExpectSame(decode(3, chunks), want, "the other file");
  }
  EXPECT_TRUE(ui.shown.empty());
}

// A region may begin where the one-thread decoding is in the midst of
// something: a channel's run that goes on across its own headers chosen
// again, a step change right before or after the edge, a damaged stretch
// (a doubled escape, an escape as a current, stray words that look like
// headers). The threaded decoding gives what one thread gives, bit for bit,
// on whichever road it shares the work out (3 threads: a channel each;
// 4: stretches of rows), and the damage the same one warning.
TEST(ResultColumns, RegionEdgesAnywhereAsOneThread) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  using Middle = std::function<void(DatBuilder&, std::vector<int64_t>&)>;
  auto readings = [](DatBuilder& b, int n, int v) {
    for (int k = 0; k < n; ++k) b.Reading(v + k, 300 - 11 * k, k % 4 != 3);
  };
  const std::pair<const char*, Middle> cases[] = {
      {"inside a run",
       [&](DatBuilder& b, std::vector<int64_t>& e) {
         b.Chan(0, 1);
         readings(b, 9, 100);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 1);
         readings(b, 9, 200);
         e.push_back(static_cast<int64_t>(b.Pos()) + 2);  // moved on to the next header
         readings(b, 3, 250);
         b.H(0xFE, 1);
         readings(b, 9, 300);
       }},
      {"beside a step change",
       [&](DatBuilder& b, std::vector<int64_t>& e) {
         b.Chan(0, 2);
         readings(b, 7, 100);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 2).H(0x23, 7);
         readings(b, 7, 200);
         b.H(0x23, 8);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 2);
         readings(b, 7, 300);
         b.H(0x23, 9);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.H(0xFE, 0);
         readings(b, 7, 400);
       }},
      {"in a damaged stretch",
       [&](DatBuilder& b, std::vector<int64_t>& e) {
         // A stray word: the words that follow are paired the other way
         // round up to the next edge, which is not where that pairing ends.
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 1).W(77);
         for (int k = 0; k < 6; ++k) b.Reading(500 + k, 600 - k);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.Chan(0, 2);
         readings(b, 5, 100);
         b.W(0x8000);
         e.push_back(static_cast<int64_t>(b.Pos()));
         b.W(0x8000).H(0xFE, 1);
         readings(b, 5, 200);
         b.Reading(7, 0x8000).W(77);
         e.push_back(static_cast<int64_t>(b.Pos()));
         uint32_t x = 4321;
         for (int k = 0; k < 400; ++k) {
           x = x * 1103515245u + 12345u;
           if (k % 50 == 20) {
             e.push_back(static_cast<int64_t>(b.Pos()));
             b.H(0xFE, k % 3);
           }
           b.W(static_cast<int>((x >> 8) & 0xFFFF) - 0x8000);
         }
         b.Chan(0, 0);
         readings(b, 5, 300);
       }},
  };
  for (const auto& [name, middle] : cases) {
    std::vector<int64_t> edges;
    const std::string path = EdgeRun(d, name, middle, edges);
    for (bool average : {false, true}) {
      datafiles::DataFileOptions opt = Plain();
      opt.CorruptWarning = false;
      opt.AverageFilter = average;
      int32_t wantDecoded = 0;
      std::vector<ResultRun> wantRuns;
      const std::vector<Row> want = ByColumns(path, opt, 1 << 15, ResultSelection(), &wantDecoded, 1, &wantRuns);
      for (int threads : {3, 4}) {
        SCOPED_TRACE(std::string(name) + (average ? " mean current, " : ", ") + std::to_string(threads) + " threads");
        int32_t decoded = 0;
        std::vector<ResultRun> runs;
        const std::vector<Row> got = ByColumns(path, opt, 1 << 15, ResultSelection(), &decoded, threads, &runs, edges);
        ExpectSame(got, want, "regions");
        EXPECT_EQ(decoded, wantDecoded);
        for (size_t k = 0; k < got.size(); ++k)
          ASSERT_EQ(std::bit_cast<uint64_t>(got[k].seconds), std::bit_cast<uint64_t>(want[k].seconds)) << k;
        ASSERT_EQ(runs.size(), wantRuns.size());
        for (size_t k = 0; k < runs.size(); ++k) {
          EXPECT_EQ(runs[k].Begin, wantRuns[k].Begin) << k;
          EXPECT_TRUE(runs[k].SameIds(wantRuns[k])) << k;
        }
      }
    }
  }
  EXPECT_TRUE(ui.shown.empty());

  // The damage gives one warning, the one a single thread gives.
  std::vector<int64_t> edges;
  const std::string damaged = EdgeRun(d, "damaged", cases[2].second, edges);
  ui.ExpectMsg("corrupt data at result").ExpectMsg("corrupt data at result");
  ByColumns(damaged, Plain(), 1 << 15, ResultSelection(), nullptr, 1);
  ByColumns(damaged, Plain(), 1 << 15, ResultSelection(), nullptr, 4, nullptr, edges);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, ui.shown[0].text);
}

// Every result of each fixture, under each option that changes values, for
// chunk sizes that put the chunk's edge anywhere.
TEST(ResultColumns, AgreeWithGetResultAtEveryChunkSize) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string mixed = MixedRun(d);
  const std::string blocks = BlockRun(d, 40);
  struct OptionCase {
    const char* name;
    std::function<void(datafiles::DataFileOptions&)> set;
  };
  const OptionCase options[] = {
      {"defaults", [](auto&) {}},
      {"mean current", [](auto& o) { o.AverageFilter = true; }},
      {"old stamps", [](auto& o) { o.UseOldMOC = true; }},
  };
  for (const std::string& path : {mixed, blocks})
    for (const OptionCase& oc : options) {
      datafiles::DataFileOptions opt = Plain();
      opt.CorruptWarning = false;
      oc.set(opt);
      const std::vector<Row> want = ByGetResult(path, opt);
      ASSERT_GT(want.size(), 3000u);
      for (int32_t chunk : {1, 2, 3, 7, 64, 1021, 4096, 1 << 20}) {
        SCOPED_TRACE(path + " " + oc.name + " chunk " + std::to_string(chunk));
        int32_t decoded = 0;
        ExpectSame(ByColumns(path, opt, chunk, ResultSelection(), &decoded), want, "columns");
        EXPECT_EQ(decoded, want.back().number);
      }
    }
  EXPECT_TRUE(ui.shown.empty());
}

// A selection keeps the rows of its channels and steps with their result
// numbers; the others are still decoded, so charges and a GetResult call
// after a selective chunk are what they would have been.
TEST(ResultColumns, SelectionKeepsItsRowsAndTheDecoderState) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = BlockRun(d, 30);
  datafiles::DataFileOptions opt = Plain();
  const std::vector<Row> all = ByGetResult(path, opt);

  struct SelCase {
    const char* name;
    ResultSelection sel;
  };
  ResultSelection steps;
  steps.Steps.reset();
  steps.Steps.set(3);
  steps.Steps.set(5);
  ResultSelection none = ResultSelection::OneChannel(13, 1);
  const SelCase cases[] = {
      {"unit 3 channel 5", ResultSelection::OneChannel(3, 5)},
      {"steps 3 and 5", steps},
      {"nothing", none},
  };
  for (const SelCase& sc : cases)
    for (int32_t chunk : {1, 97, 1 << 16}) {
      SCOPED_TRACE(std::string(sc.name) + " chunk " + std::to_string(chunk));
      std::vector<Row> want;
      for (const Row& row : all) {
        DecodedResultType dr;
        binio::BinReader br(row.bytes.data(), row.bytes.size());
        dr.Read(br);
        if (sc.sel.Wants(dr.Unit, dr.Channel, dr.Step)) want.push_back(row);
      }
      ExpectSame(ByColumns(path, opt, chunk, sc.sel), want, sc.name);
    }

  // Part of the file through a selection, the rest result by result.
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options = opt;
  r.Filename = path;
  ASSERT_TRUE(r.OpenFile());
  ResultColumns cols;
  ASSERT_EQ(r.DecodeNextColumns(cols, 1000, ResultSelection::OneChannel(1, 1)), 1000);
  ResultClass o;
  for (int32_t n = 1001; n <= static_cast<int32_t>(all.size()); ++n) {
    ASSERT_TRUE(r.GetResult(o, n, true));
    ASSERT_EQ(Bytes(DecodedResultType::From(o)), all[static_cast<size_t>(n - 1)].bytes) << n;
  }
  EXPECT_EQ(r.DecodeNextColumns(cols, 10), 0);
  EXPECT_EQ(cols.Rows(), 0);
}

// A decode that leaves charge out gives every other field of every result
// as GetResult does, at any chunk size and under each option.
TEST(ResultColumns, WithoutChargeEveryOtherFieldAsResultByResult) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  // The charge is the record's last 4 bytes.
  auto withoutCharge = [](std::vector<Row> rows) {
    for (Row& row : rows) std::fill(row.bytes.end() - 4, row.bytes.end(), uint8_t{0});
    return rows;
  };
  ResultSelection noCharge;
  noCharge.Charge = false;
  for (const std::string& path : {MixedRun(d), BlockRun(d, 40)})
    for (bool average : {false, true}) {
      datafiles::DataFileOptions opt = Plain();
      opt.CorruptWarning = false;
      opt.AverageFilter = average;
      const std::vector<Row> want = withoutCharge(ByGetResult(path, opt));
      ASSERT_GT(want.size(), 3000u);
      for (int32_t chunk : {7, 4096}) {
        SCOPED_TRACE(path + (average ? " mean current" : "") + " chunk " + std::to_string(chunk));
        ExpectSame(withoutCharge(ByColumns(path, opt, chunk, noCharge)), want, "columns without charge");
      }
    }
}

// Damage gives the same one warning, at the same result and byte; a file
// the reader refuses gives nothing; a .res file is not decoded as words.
TEST(ResultColumns, DamagedAndRefusedFilesAsResultByResult) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string mixed = MixedRun(d);
  ui.ExpectMsg("corrupt data at result 1,");
  const std::vector<Row> want = ByGetResult(mixed, Plain());
  for (int32_t chunk : {1, 5000}) {
    ui.ExpectMsg("corrupt data at result 1,");
    ExpectSame(ByColumns(mixed, Plain(), chunk), want, "chunk " + std::to_string(chunk));
  }
  ASSERT_EQ(ui.shown.size(), 3u);
  for (const auto& p : ui.shown) EXPECT_EQ(p.text, ui.shown[0].text);

  // Cut before its end marker: refused as ever, and no results.
  const std::string full = TempDir::Read(mixed);
  const std::string cut = d.Write("cut.dat", full.substr(0, full.size() - 3));
  ui.ExpectMsg("The data file is incomplete and cannot be opened");
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Filename = cut;
  EXPECT_FALSE(r.OpenFile());
  ResultColumns cols;
  EXPECT_EQ(r.DecodeNextColumns(cols, 100), 0);
  EXPECT_EQ(cols.Rows(), 0);

  if (datafiles::ProgramDataFileOptions().CorruptWarning) ui.ExpectMsg("corrupt data at result 1,");
  ASSERT_EQ(DecodeDataFile(mixed, datafiles::ProgramDataFileOptions()), 0);
  DataReaderClass res{datafiles::ProgramDataFileOptions()};
  res.Options = Plain();
  res.Filename = DecodedFileName(mixed);
  ASSERT_TRUE(res.OpenFile());
  EXPECT_EQ(res.DecodeNextColumns(cols, 100), 0);
}

// Decoding to .res through the columns writes, record for record, the
// bytes of the results GetResult gives.
TEST(ResultColumns, DecodedFileHoldsTheRecordsOfGetResult) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  datafiles::DataFileOptions opt = datafiles::ProgramDataFileOptions();
  opt.Cache = false;
  opt.CorruptWarning = false;
  for (const std::string& path : {MixedRun(d), BlockRun(d, 200)}) {
    const std::vector<Row> want = ByGetResult(path, opt);
    if (path.find("mixed") != std::string::npos && datafiles::ProgramDataFileOptions().CorruptWarning)
      ui.ExpectMsg("corrupt data at result 1,");
    ASSERT_EQ(DecodeDataFile(path, datafiles::ProgramDataFileOptions()), 0);
    const std::string res = TempDir::Read(DecodedFileName(path));
    // Decoding stops at the first fault, as GetResult's callers do.
    size_t n = 0;
    while (n < want.size() && !want[n].behindFault) ++n;
    if (path.find("mixed") != std::string::npos) {
      EXPECT_LT(n, want.size());
    }
    ASSERT_GE(res.size(), 120 + n * DecodedResultType::kSize + 4) << n;
    for (size_t k = 0; k < n; ++k)
      ASSERT_EQ(std::memcmp(res.data() + 120 + k * DecodedResultType::kSize, want[k].bytes.data(),
                            DecodedResultType::kSize),
                0)
          << path << " record " << k + 1;
    EXPECT_EQ(binio::FromLE<int32_t>(reinterpret_cast<const unsigned char*>(res.data()) + 120 +
                                     n * DecodedResultType::kSize),
              static_cast<int32_t>(n));
  }
}

// The fraction of a second and the whole seconds, as the columns work
// them out without branches, are those of the reckoning row by row.
TEST(ResultColumns, ClockSplitWithoutBranchesAsRowByRow) {
  for (int k = 0; k <= 10000; ++k)
    ASSERT_EQ(datareader_detail::FourDecimals(k), static_cast<float>(k / 10000.0)) << k;
  const double clocks[] = {0.0,    -0.0,      0.99995, 0.99994999, 1.0,      -0.00001, -0.5,   -1.0,  -1.99996,
                           12.3456, 86399.9999, 1e11 + 0.25, -1e11 - 0.75, 1e12, -1e12, 2e12, NAN, 4503599.62737};
  for (double clock : clocks) {
    int64_t wholeSeconds;
    double whole, w;
    float f, g;
    datareader_detail::SplitTime(clock, wholeSeconds, whole, f);
    datareader_detail::SplitClock(clock, w, g);
    EXPECT_EQ(std::bit_cast<uint64_t>(w), std::bit_cast<uint64_t>(whole)) << clock;
    EXPECT_EQ(std::bit_cast<uint32_t>(g), std::bit_cast<uint32_t>(f)) << clock;
    EXPECT_EQ(static_cast<double>(wholeSeconds), w) << clock;
  }
}
