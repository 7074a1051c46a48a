// The whole file decoded by regions, one region per thread, against the
// same call on one thread: every result bit for bit, its run's ids, the
// results decoded and the warnings, wherever the regions' edges fall.
#include <filesystem>
#include <thread>

#include "ColumnsFixture.h"
#include "platform/QuietUi.h"

namespace {

using namespace columnstest;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;

struct FileDecode {
  std::vector<Row> rows;
  std::vector<ResultRun> runs;  // first rows counted from the file's first row
  int32_t decoded = 0;
  int64_t byRegions = 0;
  int threadsTaken = 0;
};

struct Road {
  int threads = 1;
  size_t regionBytes = size_t{64} << 20;
  std::vector<int64_t> edges;
  // Every thread offered unless the road says how many pay.
  datafiles::DecodeThreadChoice choice = datafiles::EveryThreadOffered;
};

// A piece's rows and runs after those gathered before.
void Gather(FileDecode& got, const ResultColumns& cols) {
  const auto base = static_cast<int32_t>(got.rows.size());
  for (ResultRun run : cols.ChannelRuns()) {
    run.Begin += base;
    got.runs.push_back(run);
  }
  int32_t i = 0;
  cols.ForEachRecord([&](const DecodedResultType& d, const ResultRun& run) {
    Row row;
    row.number = run.FirstResult + (i - run.Begin);
    row.bytes = Bytes(d);
    row.voltageRange = run.VoltageRange7350;
    row.currentRange = run.CurrentRange7350;
    row.seconds = cols.Seconds()[static_cast<size_t>(i)];
    got.rows.push_back(row);
    ++i;
  });
}

FileDecode ByFileColumns(const std::string& path, datafiles::DataFileOptions opt, const Road& road,
                         const ResultSelection& sel = ResultSelection()) {
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options = opt;
  r.Filename = path;
  r.DecodeThreads = road.threads;
  r.ThreadChoice = road.choice;
  r.RegionBytes = road.regionBytes;
  r.RegionStartsAt = road.edges;
  FileDecode got;
  if (!r.OpenFile()) return got;
  const int64_t n = r.DecodeFileColumns(
      [&](const ResultColumns& cols) {
        Gather(got, cols);
        return true;
      },
      sel);
  got.decoded = r.ResultsDecoded();
  got.byRegions = r.ResultsByRegions();
  got.threadsTaken = r.ThreadsTaken();
  EXPECT_EQ(n, got.decoded);
  return got;
}

// The pieces of an open reader's file from where it stands, each call
// stopped after its first piece, until a call hands none; calls counts
// the calls, handed the results they handed.
FileDecode StoppedAfterEveryPiece(DataReaderClass& r, int& calls, int64_t& handed) {
  FileDecode got;
  for (int64_t n = 1; n > 0 && calls < 100000; ++calls) {
    n = r.DecodeFileColumns([&](const ResultColumns& cols) {
      Gather(got, cols);
      return false;
    });
    handed += n;
  }
  EXPECT_LT(calls, 100000);
  got.decoded = r.ResultsDecoded();
  return got;
}

void ExpectSameDecode(const FileDecode& got, const FileDecode& want, const ResultSelection& sel) {
  ExpectSame(WithoutChargeUnlessAsked(got.rows, sel), WithoutChargeUnlessAsked(want.rows, sel), "regions");
  EXPECT_EQ(got.decoded, want.decoded);
  for (size_t k = 0; k < got.rows.size() && k < want.rows.size(); ++k)
    ASSERT_EQ(std::bit_cast<uint64_t>(got.rows[k].seconds), std::bit_cast<uint64_t>(want.rows[k].seconds)) << k;
  // The runs' ids and where they begin: a run may be cut where a piece
  // ends, so each row's ids are compared.
  auto idsAt = [](const std::vector<ResultRun>& runs, size_t row) {
    const auto it = std::upper_bound(runs.begin(), runs.end(), static_cast<int32_t>(row),
                                     [](int32_t r, const ResultRun& run) { return r < run.Begin; });
    return *(it - 1);
  };
  for (size_t k = 0; k < got.rows.size() && k < want.rows.size(); ++k)
    ASSERT_TRUE(idsAt(got.runs, k).SameIds(idsAt(want.runs, k))) << "row " << k;
}

// Every fixture, under each option that changes values and each selection,
// cut into regions of several lengths on 3 and 8 threads, round after round.
TEST(RegionDecode, WholeFileAsOneThread) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  std::vector<std::string> files = {MixedRun(d),
                                    d.Write("spread.dat", dftest::MixedRunBytes({.oldStamps = true, .spread = true})),
                                    BlockRun(d, 40)};
  const RegionForm forms[] = {
      {"long runs", 2, 3, 12, 60, true, true, true, false},
      {"one channel", 1, 1, 40, 50, true, false, false, false},
      {"damaged tail", 3, 8, 20, 9, false, true, false, true},
      {"set-ups only", 12, 8, 30, 5, false, false, false, false},
  };
  for (const RegionForm& f : forms) files.push_back(RegionRun(d, f));
  const auto selections = ThreadedSelections();
  // The mixed runs come first: time stamps at nearly every block leave
  // them to one thread.
  const size_t mixedRuns = 2;
  for (size_t file = 0; file < files.size(); ++file)
    for (bool average : {false, true})
      for (const auto& [selName, sel] : selections) {
        if (average && !sel.All()) continue;  // the mean current only changes charge
        const std::string& path = files[file];
        const datafiles::DataFileOptions opt = Quiet(average);
        const FileDecode want = ByFileColumns(path, opt, {}, sel);
        int64_t byRegions = 0;
        for (int threads : {3, 8})
          for (size_t regionBytes : {size_t{300}, size_t{1000}, size_t{5000}}) {
            SCOPED_TRACE(path + (average ? " mean current " : " ") + selName + ", " + std::to_string(threads) +
                         " threads, regions of " + std::to_string(regionBytes) + " bytes");
            const FileDecode got = ByFileColumns(path, opt, {threads, regionBytes, {}}, sel);
            ExpectSameDecode(got, want, sel);
            byRegions += got.byRegions;
          }
        // The regions took results in every file but the mixed runs.
        EXPECT_TRUE(file < mixedRuns || byRegions > 0) << path;
      }
  EXPECT_TRUE(ui.shown.empty());
}

// Region edges put inside a run, beside a step change and in a damaged
// stretch: the same results; the damage gives one warning, the one a
// single thread gives.
TEST(RegionDecode, RegionEdgesAnywhereAsOneThread) {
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
      const FileDecode want = ByFileColumns(path, opt, {});
      for (int threads : {3, 4}) {
        SCOPED_TRACE(std::string(name) + (average ? " mean current, " : ", ") + std::to_string(threads) + " threads");
        const FileDecode got = ByFileColumns(path, opt, {threads, size_t{64} << 20, edges});
        ExpectSameDecode(got, want, ResultSelection());
        EXPECT_GT(got.byRegions, 0);
      }
    }
  }
  EXPECT_TRUE(ui.shown.empty());

  std::vector<int64_t> edges;
  const std::string damaged = EdgeRun(d, "damaged", cases[2].second, edges);
  ui.ExpectMsg("corrupt data at result").ExpectMsg("corrupt data at result");
  ByFileColumns(damaged, Plain(), {});
  ByFileColumns(damaged, Plain(), {4, size_t{64} << 20, edges});
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, ui.shown[0].text);
}

// A file of one region, on more threads than it has regions; and more
// threads than the regions asked for by position.
TEST(RegionDecode, MoreThreadsThanRegions) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  // About 70 KB: one region of the least length, however many threads.
  const std::string path = BlockRun(d, 15);
  const FileDecode want = ByFileColumns(path, Plain(), {});
  ASSERT_EQ(want.byRegions, 0);
  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const FileDecode one = ByFileColumns(path, Plain(), {threads, size_t{64} << 20, {}});
    ExpectSameDecode(one, want, ResultSelection());
    EXPECT_EQ(one.byRegions, want.decoded);
    const FileDecode three = ByFileColumns(path, Plain(), {threads, size_t{64} << 20, {20000, 40000}});
    ExpectSameDecode(three, want, ResultSelection());
    EXPECT_EQ(three.byRegions, want.decoded);
  }
  EXPECT_TRUE(ui.shown.empty());
}

// A take that asks to stop ends the decoding after its piece; the next
// call goes on with the piece after it (on the threads, first the rest of
// the round decoded already), so the pieces of calls stopped after every
// piece are those of one call. A reader stopped mid-round and closed opens
// and decodes its file again from the start.
TEST(RegionDecode, StoppedAfterAnyPieceAndGoneOnAsOneCall) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const RegionForm forms[] = {
      {"blocks", 12, 8, 40, 5, false, false, false, false},
      {"damaged tail", 3, 8, 20, 9, false, true, false, true},
  };
  for (const RegionForm& f : forms) {
    const std::string path = RegionRun(d, f);
    const FileDecode want = ByFileColumns(path, Quiet(false), {});
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(threads) + " threads");
      DataReaderClass r{datafiles::ProgramDataFileOptions()};
      r.Options = Quiet(false);
      r.Filename = path;
      r.DecodeThreads = threads;
      r.ThreadChoice = datafiles::EveryThreadOffered;
      r.RegionBytes = 1000;
      r.PieceResults = 700;
      ASSERT_TRUE(r.OpenFile());
      int64_t handed = 0;
      int calls = 0;
      const FileDecode got = StoppedAfterEveryPiece(r, calls, handed);
      ExpectSameDecode(got, want, ResultSelection());
      EXPECT_EQ(handed, want.decoded);
      EXPECT_GT(calls, 5);
      EXPECT_TRUE(threads == 1 || r.ResultsByRegions() > 0);

      // Stopped in the middle of a round, closed, opened again.
      r.CloseFile();
      ASSERT_TRUE(r.OpenFile());
      int pieces = 0;
      r.DecodeFileColumns([&](const ResultColumns&) { return ++pieces < 2; });
      r.CloseFile();
      ASSERT_TRUE(r.OpenFile());
      FileDecode again;
      r.DecodeFileColumns([&](const ResultColumns& cols) {
        Gather(again, cols);
        return true;
      });
      again.decoded = r.ResultsDecoded();
      ExpectSameDecode(again, want, ResultSelection());
    }
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Offered 8 threads, the reader takes as many as pay for the file on the
// machine as it stands: one for a file too short for two, whatever the
// machine (the regions then take nothing); on a machine as given, as many
// as its idle cores and the file's length allow, and one when it is busy.
// The results are one thread's every time.
TEST(RegionDecode, TheThreadsThatPayAsOneThread) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = RegionRun(d, {"blocks", 12, 8, 40, 5, false, false, false, false});
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  const FileDecode want = ByFileColumns(path, Plain(), {});
  ASSERT_EQ(want.threadsTaken, 1);

  Road own{8, size_t{4} << 10, {}};
  own.choice = datafiles::ThreadsThatPayNow;
  const FileDecode small = ByFileColumns(path, Plain(), own);
  ExpectSameDecode(small, want, ResultSelection());
  EXPECT_EQ(small.threadsTaken, 1);
  EXPECT_EQ(small.byRegions, 0);

  struct Machine {
    datafiles::MachineLoad load;
    int threads;
  };
  // A sixteenth of the file pays for a thread here.
  const Machine machines[] = {{{8, 0}, 8}, {{8, 5}, 3}, {{4, 0.2}, 4}, {{8, 7.5}, 1}, {{8, 40}, 1}};
  for (const Machine& m : machines) {
    SCOPED_TRACE(std::to_string(m.load.cores) + " cores, " + std::to_string(m.load.busy) + " busy");
    Road road = own;
    road.choice = [m, bytes](int most, int64_t left) {
      return datafiles::ThreadsThatPay(most, left, m.load, bytes / 16);
    };
    const FileDecode got = ByFileColumns(path, Plain(), road);
    ExpectSameDecode(got, want, ResultSelection());
    EXPECT_EQ(got.threadsTaken, m.threads);
    EXPECT_EQ(got.byRegions > 0, m.threads > 1);
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Calls stopped after every piece, taking the threads and one thread in
// turn as the machine changes: a call on one thread first hands the rest
// of the round the threads decoded, and goes on from where it ends.
TEST(RegionDecode, StoppedOnTheThreadsAndGoneOnOnOne) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = RegionRun(d, {"blocks", 12, 8, 40, 5, false, false, false, false});
  const FileDecode want = ByFileColumns(path, Quiet(false), {});
  for (int every : {2, 3}) {
    SCOPED_TRACE("the threads every " + std::to_string(every) + " calls");
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Options = Quiet(false);
    r.Filename = path;
    r.DecodeThreads = 4;
    int calls = 0;
    r.ThreadChoice = [&](int most, int64_t) { return calls % every == 0 ? most : 1; };
    r.RegionBytes = 1000;
    r.PieceResults = 700;
    ASSERT_TRUE(r.OpenFile());
    int64_t handed = 0;
    const FileDecode got = StoppedAfterEveryPiece(r, calls, handed);
    ExpectSameDecode(got, want, ResultSelection());
    EXPECT_EQ(handed, want.decoded);
    EXPECT_GT(r.ResultsByRegions(), 0);
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Readers decoding on two threads at once, each on threads of its own,
// one after another and side by side: the regions a reader is done with
// go to the next, and each gives one thread's results.
TEST(RegionDecode, ReadersOneAfterAnotherAndSideBySide) {
  LoadBoosterList();
  TempDir d;
  const std::string first = RegionRun(d, {"blocks", 12, 8, 40, 5, false, false, false, false});
  const std::string second = RegionRun(d, {"long runs", 2, 3, 12, 60, true, true, true, false});
  datafiles::DataFileOptions quiet = Quiet(false);
  platform::QuietUi quietUi;
  quiet.ui = [&quietUi]() -> platform::Ui& { return quietUi; };
  const FileDecode wantFirst = ByFileColumns(first, quiet, {});
  const FileDecode wantSecond = ByFileColumns(second, quiet, {});
  auto decode = [&](const std::string& path, const FileDecode& want, size_t regionBytes) {
    for (int k = 0; k < 5; ++k) {
      const FileDecode got = ByFileColumns(path, quiet, {4, regionBytes + static_cast<size_t>(k) * 300, {}});
      ExpectSameDecode(got, want, ResultSelection());
      EXPECT_GT(got.byRegions, 0);
    }
  };
  decode(first, wantFirst, 5000);
  decode(second, wantSecond, 700);
  std::thread other([&] { decode(first, wantFirst, 2000); });
  decode(second, wantSecond, 1000);
  other.join();
}

}  // namespace
