/*
 * Builds small .dat runs in a temporary folder, decodes them into .res files or turns them into
 * snapshots, and checks the outcome both as raw bytes at fixed offsets and through the reader.
 * TwoChannelRun makes the stream and RunSummary the counts to match; Finish joins them into a
 * closed file, while Raw gives the stream alone, like a run still being written. The scripted UI
 * is installed before the calls under test, and an expected message is registered ahead of the
 * call that raises it. The data file hooks and the booster table outlive a single test.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "session/SessionBoosters.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "platform/ErrorReport.h"
#include "datafiles/DecodeData.h"
#include "datafiles/Snapshot.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using dftest::DatBuilder;
using dftest::ReadAll;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// Reads a little-endian 32-bit value; at + 4 must not pass the end of b. With at = size() - 8 it
// gives the summary's offset, which stands just before the 4-byte tag.
int32_t I32At(const std::string& b, size_t at) {
  return binio::FromLE<int32_t>(reinterpret_cast<const unsigned char*>(b.data()) + at);
}

// n results over two channels, each closed by a delimiter.
DatBuilder TwoChannelRun(int n, bool end = true) {
  // The file header takes 116 bytes and the channel set-up 32, so the first result starts at
  // offset 148. A result takes 16 bytes: 8 for the channel headers, 4 for the two words, 4 for the
  // delimiter. Tests that cut the stream depend on these sizes.
  DatBuilder b;
  b.Chan(0, 0).H(0x15, 3).H(0x23, 1).Chan(1, 2).H(0x15, 2).H(0x23, 1);
  for (int k = 0; k < n; ++k) {
    if (k % 2 == 0) b.Chan(0, 0);
    else b.Chan(1, 2);
    // k = 39 writes 2 and k = 79 writes 3. Such k are odd, so only the second channel gets them,
    // and runs of up to 39 results have none.
    if (k % 40 == 39) b.H(0x23, 2 + k / 40);
    // Both words grow with k, so a lost or swapped result cannot compare equal to its neighbour.
    b.Reading(100 + k, 50 + k, true);
  }
  if (end) b.End();
  return b;
}

// Even k go to the first channel, which therefore gets the odd result: n = 7 gives 4 and 3.
SummaryArrayType RunSummary(int n) { return dftest::Summary({{0, 0, (n + 1) / 2}, {1, 2, n / 2}}); }

// Compares without a tolerance, so a rounding difference between two ways of reading the same
// stored words counts as a mismatch.
bool SameValues(const DecodedResultType& a, const DecodedResultType& b) {
  return a.Unit == b.Unit && a.Channel == b.Channel && a.Step == b.Step && a.DateTime == b.DateTime &&
         a.FractionOfSecond == b.FractionOfSecond && a.Voltage == b.Voltage && a.Current == b.Current &&
         a.Charge == b.Charge;
}

}  // namespace

TEST(DecodeDataFile, GoldenLayoutFromA250ResultSource) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string src = d.Write("run.dat", TwoChannelRun(250).Finish(RunSummary(250)));
  std::string added;
  DecodeDataHooks hooks;
  hooks.AddToProject = [&](const std::string& p) { added = p; };
  ASSERT_EQ(DecodeDataFile(src, datafiles::ProgramDataFileOptions(), hooks), 0);
  EXPECT_EQ(added, d / "run.res");
  // Results 100 and 200 of 250 are 40 and 80 percent; the last report is 0.
  EXPECT_EQ(ui.progress, (std::vector<int>{40, 80, 0}));

  const std::string res = TempDir::Read(d / "run.res");
  const std::string dat = TempDir::Read(src);
  // The header fields take 32, 16, 8, 32 and 32 bytes, 120 in all, so bytes 88 to 119 are the
  // final, empty text.
  EXPECT_EQ(res.substr(0, 32), binio::EncodeFixed("Galvora_DecodedData", 32));
  EXPECT_EQ(res.substr(32, 16), binio::EncodeFixed("1", 16));
  EXPECT_EQ(res.substr(88, 32), std::string(32, '\0'));
  // 120 + 68 * 250 = 17120 is where the records end and the count stands. One lead byte follows at
  // 17124, and the summary starts at 17125.
  EXPECT_EQ(I32At(res, 17120), 250);
  // Both formats end with the summary's offset and the tag, 8 bytes together. The offset depends
  // on the file, so the byte comparison of the summaries stops before it.
  const int32_t S = I32At(dat, dat.size() - 8);
  EXPECT_EQ(res[17124], dat[S - 1]);
  EXPECT_EQ(res.substr(17125, dat.size() - 8 - S), dat.substr(S, dat.size() - 8 - S));
  EXPECT_EQ(I32At(res, res.size() - 8), 17125);
  EXPECT_EQ(res.substr(res.size() - 4), "TWKZ");
  EXPECT_EQ(res.size(), 17125 + dat.size() - S);
  EXPECT_EQ(dftest::SummaryOf(d / "run.res"), dftest::SummaryOf(src));

  // The .res reads back as the .dat does, record k at 120 + 68 (k - 1).
  std::vector<DecodedResultType> fromDat = ReadAll(src), fromRes = ReadAll(d / "run.res");
  ASSERT_EQ(fromDat.size(), 250u);
  ASSERT_EQ(fromRes.size(), 250u);
  for (size_t k = 0; k < 250; ++k) ASSERT_TRUE(SameValues(fromDat[k], fromRes[k])) << k;
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Filename = d / "run.res";
  ASSERT_TRUE(r.OpenFile());
  // -1 for both arguments counts over all channels. Units and channels are counted from 1 here, so
  // (2, 3) is the channel written with Chan(1, 2).
  EXPECT_EQ(r.GetResultCount(-1, -1), 250);
  EXPECT_EQ(r.GetResultCount(2, 3), 125);
  ResultClass o;
  EXPECT_FALSE(r.GetResult(o, 251, false));
  EXPECT_FALSE(r.GetResult(o, 0, false));
}

TEST(DecodeDataFile, NoResultsCancelAndUnreadableSource) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  // No results: header, count 0 at 120, lead byte at 124, summary from 125.
  DatBuilder empty;
  const std::string e = d.Write("e.dat", empty.Finish(dftest::Summary({})));
  ASSERT_EQ(DecodeDataFile(e, datafiles::ProgramDataFileOptions()), 0);
  std::string res = TempDir::Read(d / "e.res");
  EXPECT_EQ(I32At(res, 120), 0);
  EXPECT_EQ(I32At(res, res.size() - 8), 125);

  // A cancel leaves the older .res whole and no temporary file behind.
  const std::string src = d.Write("run.dat", TwoChannelRun(300).Finish(RunSummary(300)));
  ASSERT_EQ(DecodeDataFile(src, datafiles::ProgramDataFileOptions()), 0);
  const std::string before = TempDir::Read(d / "run.res");
  int polls = 0;
  DecodeDataHooks cancel;
  // True at the seventh poll only, so the decoding has to act on that one answer; a later poll
  // would say no again.
  cancel.Cancelled = [&] { return ++polls == 7; };
  EXPECT_EQ(DecodeDataFile(src, datafiles::ProgramDataFileOptions(), cancel), 1);
  EXPECT_EQ(TempDir::Read(d / "run.res"), before);
  // The four entries are e.dat, e.res, run.dat and run.res; a fifth would be a leftover temporary
  // file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.Path()), {}), 4);

  // A source the reader refuses: result 2, nothing written.
  ui.ExpectMsg("The data file is incomplete and cannot be opened");
  const std::string cut = d.Write("cut.dat", TwoChannelRun(10, false).Raw());
  EXPECT_EQ(DecodeDataFile(cut, datafiles::ProgramDataFileOptions()), 2);
  EXPECT_FALSE(std::filesystem::exists(d / "cut.res"));
  ui.ExpectMsg("This is not a valid Galvora data file");
  EXPECT_EQ(DecodeDataFile(d / "missing.dat", datafiles::ProgramDataFileOptions()), 2);

  // A dot in a folder name does not cut the path.
  const std::string dotted = d.Write("Run.1/cell.dat", empty.Finish(dftest::Summary({})));
  EXPECT_EQ(DecodedFileName(dotted), d / "Run.1/cell.res");
  ASSERT_EQ(DecodeDataFile(dotted, datafiles::ProgramDataFileOptions()), 0);
  EXPECT_TRUE(std::filesystem::exists(d / "Run.1/cell.res"));
}

// A source whose summary counts more results than its stream still holds
// (readings lost to damage) decodes into a .res that opens, with the
// results that could be decoded.
TEST(DecodeDataFile, SummaryCountingMoreThanTheStreamHoldsStillGivesAReadableFile) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  // The summary claims 6 and 6 results, the stream holds 5 and 5.
  const std::string src = d.Write("short.dat", TwoChannelRun(10).Finish(RunSummary(12)));
  ASSERT_EQ(ReadAll(src).size(), 10u);
  ASSERT_EQ(DecodeDataFile(src, datafiles::ProgramDataFileOptions()), 0);
  const std::string res = TempDir::Read(d / "short.res");
  // The count is what was decoded, not the summary's 12, and stands right behind the tenth record.
  // The reader refuses a file whose count disagrees with its layout, so 12 here would make it
  // unreadable.
  EXPECT_EQ(I32At(res, 120 + 68 * 10), 10);
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Filename = d / "short.res";
  ASSERT_TRUE(r.OpenFile());
  EXPECT_EQ(ReadAll(d / "short.res").size(), 10u);
}

TEST(DecodeDataFile, TruncatedAndCorruptedResFilesAreRefused) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string src = d.Write("run.dat", TwoChannelRun(20).Finish(RunSummary(20)));
  ASSERT_EQ(DecodeDataFile(src, datafiles::ProgramDataFileOptions()), 0);
  const std::string good = TempDir::Read(d / "run.res");
  // Takes the bytes by value, so each case damages its own copy and good stays whole.
  auto put32 = [](std::string b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const size_t E = good.size();
  // 1480 here, so the intact summary starts at 1485.
  const size_t countAt = 120 + 68 * 20;
  struct Case { const char* name; std::string bytes; };
  // 500 bytes end inside the sixth record, which spans 460 to 527. The offset between records is
  // 1488, three bytes past the real summary. The last case claims 1000000 records where the offset
  // leaves room for 20.
  const Case cases[] = {
      {"cut-in-records", good.substr(0, 500)},
      {"cut-before-tag", good.substr(0, E - 2)},
      {"header-only", good.substr(0, 120)},
      {"offset-huge", put32(good, E - 8, 0x7FFFFFF0)},
      {"offset-between-records", put32(good, E - 8, static_cast<int32_t>(countAt + 5 + 3))},
      {"offset-negative", put32(good, E - 8, -68)},
      {"count-disagrees", put32(good, countAt, 1000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.ExpectMsg("The data file is incomplete and cannot be opened");
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    // Loading into memory is requested too, so a false count or offset must be refused on that
    // path as well.
    r.Options.ResMem = true;
    r.Filename = d.Write(std::string(c.name) + ".res", c.bytes);
    EXPECT_FALSE(r.OpenFile());
    EXPECT_FALSE(r.IsOpen());
  }
}

TEST(DecodeDataFile, ResFileLoadedIntoMemoryWhenItFits) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string src = d.Write("run.dat", TwoChannelRun(3).Finish(RunSummary(3)));
  ASSERT_EQ(DecodeDataFile(src, datafiles::ProgramDataFileOptions()), 0);
  datafiles::dataFileHooks().FreePhysicalMemory = [] { return 50.0 * 1048576; };
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options.ResMem = true;
  r.Options.Cache = true;
  r.Filename = d / "run.res";
  ASSERT_TRUE(r.OpenFile());
  // All three results are in memory once the file is open, before the first GetResult.
  EXPECT_EQ(r.HighestCachedResult(), 3);
  ResultClass o;
  ASSERT_TRUE(r.GetResult(o, 1, false));
  EXPECT_EQ(o.Unit, 1);

  // 1048576 records do not fit into 50 MB: read from disk instead. The
  // records of this file are sparse zeros; only the layout matters.
  const std::string big = d / "big.res";
  {
    binio::BinFile f(big, binio::BinFile::Mode::Write);
    f.WriteText("Galvora_DecodedData", 32);
    f.WriteText("1", 16);
    f.WriteDate(40000);
    f.WriteText("Exp0", 32);
    f.WriteText("", 32);
    // Seeking past the end leaves a gap that reads as zeros. 68 * 1048576 bytes are exactly the
    // 68.00MB of the message below.
    f.Seek(120 + 68LL * 1048576);
    f.WriteI32(1048576);
    f.WriteU8(0);
    SummaryArrayType s = dftest::Summary({});
    WriteDataFileSummary(f, s);
  }
  ui.ExpectMsg("Memory required = 68.00MB, Physical memory available = 50.00MB");
  DataReaderClass b{datafiles::ProgramDataFileOptions()};
  b.Options.ResMem = true;
  b.Filename = big;
  EXPECT_TRUE(b.OpenFile());
  // Nothing was loaded, yet the file opened.
  EXPECT_EQ(b.HighestCachedResult(), 0);
  // The hooks are shared, so the made-up memory figure must not reach later tests.
  datafiles::dataFileHooks() = {};
}

TEST(Snapshot, WorkedExampleAndEndWordsAfterTheLastResult) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  DatBuilder b;
  // Four headers of 4 bytes, then two results of 8 bytes each: with the 116-byte file header the
  // stream ends at 148.
  b.H(0xFF, 0).H(0xFE, 2).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).W(7).W(8).H(0x30, 0);
  const std::string p = d.Write("run_Snapshot.dat", b.Raw());
  ASSERT_TRUE(BuildSnapshotSummary(ui, p));
  const std::string out = TempDir::Read(p);
  const size_t end = 116 + 16 + 16;
  EXPECT_EQ(out.substr(0, end), b.Raw());
  // The length is given because the text contains zero bytes, which would otherwise end it. These
  // are the words End() writes: code 0x20 with 5, 5 and 6.
  EXPECT_EQ(out.substr(end, 12), std::string("\x00\x80\x05\x20\x00\x80\x05\x20\x00\x80\x06\x20", 12));
  EXPECT_EQ(I32At(out, out.size() - 8), static_cast<int32_t>(end + 12));
  SummaryArrayType s = dftest::SummaryOf(p);
  EXPECT_EQ(s.UnitPresent[0], -1);
  EXPECT_EQ(s.ResultCount[0][2], 2);
  EXPECT_EQ(s.FinishTime[0][2], dftest::kStart + 2);
  ASSERT_EQ(s.StepList[0][2].Steps.size(), 1u);
  // 125 is the position, counted from 1, of the 0x23 header: 116 + 2 * 4 = 124 bytes come before
  // it.
  EXPECT_EQ(s.StepList[0][2].Steps[0], (SummaryStepType{1, 125, 0, dftest::kStart, 0, 2, 0}));
  EXPECT_EQ(s.Reserved[5][5], 1.0f);
  EXPECT_EQ(s.PowerBoosterCode[0][2], 0.0f);
  EXPECT_EQ(ReadAll(p).size(), 2u);

  // A copy that already ends with its end words gets them again from the
  // escape word of its end code on: five end headers, then the summary.
  DatBuilder ended;
  ended.Chan(0, 0).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).End();
  const std::string q = d.Write("q.dat", ended.Raw());
  ASSERT_TRUE(BuildSnapshotSummary(ui, q));
  const std::string qs = TempDir::Read(q);
  // The old header with value 6 starts at Pos() - 4 and is overwritten. Twelve bytes from there
  // end at Pos() + 8, leaving 5, 5 of the old words before the new 5, 5, 6.
  EXPECT_EQ(I32At(qs, qs.size() - 8), static_cast<int32_t>(ended.Pos() + 8));
  EXPECT_EQ(qs.substr(ended.Pos() - 12, 20),
            std::string("\x00\x80\x05\x20\x00\x80\x05\x20\x00\x80\x05\x20\x00\x80\x05\x20\x00\x80\x06\x20", 20));
}

TEST(Snapshot, CopyOfAFileBeingAppendedToKeepsEveryCompleteResult) {
  LoadBoosterList();  // the program loads the booster table at start-up
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  DatBuilder full = TwoChannelRun(30, false);
  const std::string raw = full.Raw();
  const std::vector<DecodedResultType> all = ReadAll(d.Write("full.dat", full.Finish(RunSummary(30))));
  ASSERT_EQ(all.size(), 30u);
  SnapshotExperimentMaps maps;
  // Indices count from 0, so this is unit 2, channel 3 of the results.
  maps.PowerBoosterCode[1][2] = 3.0f;
  int asked = 0;
  const SnapshotExperimentProvider provider = [&](const std::string&) {
    ++asked;
    return std::optional<SnapshotExperimentMaps>(maps);
  };
  // Every cut in the last few results, wherever the copy caught the writer.
  for (size_t cut = raw.size() - 60; cut <= raw.size(); ++cut) {
    const std::string p = d.Write("cell_Snapshot.dat", raw.substr(0, cut));
    ASSERT_TRUE(BuildSnapshotSummary(ui, p, provider)) << cut;
    std::vector<DecodedResultType> got = ReadAll(p);
    SummaryArrayType s = dftest::SummaryOf(p);
    // The rebuilt summary must count exactly what the reader delivers, also where the cut falls
    // inside a result.
    ASSERT_EQ(static_cast<int64_t>(got.size()), s.CountResults()) << cut;
    // At most 60 bytes are missing. At 16 bytes a result they reach into the last four, so 26 of
    // the 30 stay complete.
    ASSERT_GE(got.size(), 26u) << cut;
    for (size_t k = 0; k < got.size(); ++k) {
      // Booster code 3 on unit 2, channel 3 scales by 10 and 1000.
      DecodedResultType want = all[k];
      if (want.Unit == 2) {
        want.Voltage *= 10;
        want.Current *= 1000;
        // Takes the charge over from the result itself, which leaves it out of the comparison for
        // the scaled channel; unit 1 is still compared in full.
        want.Charge = got[k].Charge;
      }
      ASSERT_TRUE(SameValues(got[k], want)) << cut << " " << k;
    }
  }
  EXPECT_GT(asked, 0);
}

TEST(Snapshot, FailureLeavesTheFileAsItWas) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  for (int unit : {12, 0x80}) {
    // Starting from version "11" makes the byte comparison below also show that a failed build
    // does not leave the version raised. The bad unit comes after a good result, so the scan is
    // already under way when it meets it.
    DatBuilder b("11");
    b.Chan(0, 0).H(0x23, 1).H(0x15, 2).Reading(1, 2, true).H(0xFF, unit).Reading(3, 4, true);
    const std::string p = d.Write("bad.dat", b.Raw());
    EXPECT_THROW(BuildSnapshotSummary(ui, p), platform::AppError);
    EXPECT_EQ(TempDir::Read(p), b.Raw());
    // Only bad.dat itself may remain, with no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.Path()), {}), 1);
  }
  // Version "11" becomes "12".
  DatBuilder old("11");
  old.Chan(0, 0).H(0x23, 1).H(0x15, 2).Reading(1, 2, true);
  const std::string p = d.Write("old.dat", old.Raw());
  ASSERT_TRUE(BuildSnapshotSummary(ui, p));
  EXPECT_EQ(TempDir::Read(p).substr(32, 16), binio::EncodeFixed("12", 16));
  EXPECT_EQ(SnapshotFileName("/data/Run.1/cell.dat"), "/data/Run.1/cell_Snapshot.dat");

  // The running experiment's own file is copied, never touched.
  const std::string live = d.Write("live.dat", TwoChannelRun(7, false).Raw().substr(0, 200));
  const std::string snap = TakeSnapshotCopy(ui, live);
  EXPECT_EQ(snap, d / "live_Snapshot.dat");
  EXPECT_EQ(TempDir::Read(live), TwoChannelRun(7, false).Raw().substr(0, 200));
  EXPECT_EQ(dftest::SummaryOf(snap).Tag, "TWKZ");
}

// A link planted at the snapshot's name, to a file there or not yet, is
// replaced by the snapshot and never written through.
TEST(Snapshot, ALinkAtTheSnapshotsNameIsNeverWrittenThrough) {
  for (const bool victimThere : {true, false}) {
    SCOPED_TRACE(victimThere ? "link to a file" : "dangling link");
    TempDir d;
    ScriptedUi ui;
    ScopedUi su(&ui);
    const std::string live = d.Write("live.dat", TwoChannelRun(7, false).Raw().substr(0, 200));
    std::filesystem::create_directories(d / "private");
    const std::string victim = d / "private/victim.dat";
    if (victimThere) d.Write("private/victim.dat", "precious");
    // The link can be made without its target. Writing through a dangling link would create the
    // victim, which the check on its existence below would catch.
    std::filesystem::create_symlink(victim, d / "live_Snapshot.dat");

    const std::string snap = TakeSnapshotCopy(ui, live);

    EXPECT_EQ(snap, d / "live_Snapshot.dat");
    EXPECT_FALSE(std::filesystem::is_symlink(snap));
    EXPECT_EQ(dftest::SummaryOf(snap).Tag, "TWKZ");
    if (victimThere)
      EXPECT_EQ(TempDir::Read(victim), "precious");
    else
      EXPECT_FALSE(std::filesystem::exists(victim));
    // Replacing the link must not leave a temporary file of the save behind either.
    EXPECT_TRUE(TempDir::SaveLeftovers(d.Path()).empty());
  }
}

// Two data files whose names differ after a dot ("cell.dat" and
// "cell.v2.dat", or "cell 18.12" and "cell 18.13" named without their own
// extension) have a snapshot and a decoded .res each: making one leaves the
// other's whole.
TEST(DerivedFiles, TwoDataFilesNeverShareASnapshotOrADecodedFile) {
  for (const auto& [firstName, secondName] : {std::pair{"cell.dat", "cell.v2.dat"}, {"cell 18.12", "cell 18.13"}}) {
    SCOPED_TRACE(secondName);
    TempDir d;
    ScriptedUi ui;
    ScopedUi su(&ui);
    // The runs have 7 and 11 results, so a file overwritten by the other's output shows in its
    // count.
    const std::string first = d.Write(firstName, TwoChannelRun(7).Finish(RunSummary(7)));
    const std::string second = d.Write(secondName, TwoChannelRun(11).Finish(RunSummary(11)));
    const std::string snapFirst = TakeSnapshotCopy(ui, first);
    const std::string snapSecond = TakeSnapshotCopy(ui, second);
    EXPECT_NE(snapFirst, snapSecond);
    // A source that already ends with its summary is copied byte for byte; nothing is appended.
    EXPECT_EQ(TempDir::Read(snapFirst), TempDir::Read(first));
    EXPECT_EQ(TempDir::Read(snapSecond), TempDir::Read(second));

    ASSERT_EQ(DecodeDataFile(first, datafiles::ProgramDataFileOptions()), 0);
    ASSERT_EQ(DecodeDataFile(second, datafiles::ProgramDataFileOptions()), 0);
    // If ".12" and ".13" were cut off as extensions, both names would become "cell 18.res".
    ASSERT_NE(DecodedFileName(first), DecodedFileName(second));
    EXPECT_EQ(ReadAll(DecodedFileName(first)).size(), 7u);
    EXPECT_EQ(ReadAll(DecodedFileName(second)).size(), 11u);
  }
  EXPECT_EQ(SnapshotFileName("/data/Run.1/cell.v2.dat"), "/data/Run.1/cell.v2_Snapshot.dat");
  EXPECT_EQ(DecodedFileName("/data/Run.1/cell.v2.dat"), "/data/Run.1/cell.v2.res");
}
