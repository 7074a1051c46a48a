// The columnar decode gives, chunk by chunk, exactly the results that
// GetResult gives one by one: every field bit for bit, the range codes,
// the same damage warning, faults passed over the same way.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "ColumnsFixture.h"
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

using namespace columnstest;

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
  const auto selections = ThreadedSelections();
  for (const std::string& path : files)
    for (bool average : {false, true})
      for (const auto& [selName, sel] : selections) {
        if (average && !sel.All()) continue;  // the mean current only changes charge
        const datafiles::DataFileOptions opt = Quiet(average);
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
TEST(ResultColumns, ThreadedDecodeOfTheNextFileOpened) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const auto files = AlikeRuns(d);
  const std::string &first = files.first, &other = files.second;
  datafiles::DataFileOptions opt = Plain();
  opt.CorruptWarning = false;
  constexpr int32_t kChunk = 1000;
  // Chunks of the first file, then the results of the other one.
  auto decode = [&](int threads, int chunks) {
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Options = opt;
    r.DecodeThreads = threads;
    r.ThreadChoice = datafiles::EveryThreadOffered;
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
  const auto cases = EdgeCases();
  for (const auto& [name, middle] : cases) {
    std::vector<int64_t> edges;
    const std::string path = EdgeRun(d, name, middle, edges);
    for (bool average : {false, true}) {
      const datafiles::DataFileOptions opt = Quiet(average);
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
      const datafiles::DataFileOptions opt = Quiet(average);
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

// A reader that read part of one file and is then opened on another reads
// the other file's results from its first, as a fresh reader does: by
// number (a marked point of a graph whose trace file changed) and as
// columns.
TEST(ResultColumns, ReaderOpenedOnAnotherFileReadsItFromItsFirstResult) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const auto files = AlikeRuns(d);
  const std::string &first = files.first, &other = files.second;
  auto open = [](DataReaderClass& r, const std::string& path) {
    r.Options = Quiet(false);
    r.Filename = path;
    return r.OpenFile();
  };
  DataReaderClass fresh{datafiles::ProgramDataFileOptions()};
  ASSERT_TRUE(open(fresh, other));
  ResultClass want;
  ASSERT_TRUE(fresh.GetResult(want, 900, true));
  const std::vector<Row> wantRows = ByColumns(other, Quiet(false), 1000);

  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  ASSERT_TRUE(open(r, first));
  ResultClass o;
  for (int32_t n = 1; n <= 300; ++n) ASSERT_TRUE(r.GetResult(o, n, true));
  ASSERT_TRUE(open(r, other));
  ASSERT_TRUE(r.GetResult(o, 900, true));
  EXPECT_EQ(Bytes(DecodedResultType::From(o)), Bytes(DecodedResultType::From(want)));

  ASSERT_TRUE(open(r, first));
  ResultColumns cols;
  ASSERT_EQ(r.DecodeNextColumns(cols, 1000), 1000);
  ASSERT_TRUE(open(r, other));
  ExpectSame(ColumnsOf(r, 1000, ResultSelection(), nullptr), wantRows, "the other file");
  EXPECT_TRUE(ui.shown.empty());
}
