#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/DataReaderClass.h"
#include "platform/FileIdentity.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using datafiles::RepairChoices;
using datafiles::RepairDC;
using datafiles::RepairImped;
using datafiles::RepairProgress;
using datafiles::RepairResult;
using dftest::DatBuilder;
using dftest::ReadAll;
using dftest::SummaryOf;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

struct Lines {
  std::vector<std::string> all;
  RepairProgress progress() {
    RepairProgress p;
    p.AddLine = [this](const std::string& s, bool) { all.push_back(s); };
    return p;
  }
  bool Has(const std::string& s) const { return std::find(all.begin(), all.end(), s) != all.end(); }
};

RepairChoices NoBackup() {
  RepairChoices c;
  c.Backup = false;
  return c;
}

// A run over three channels with steps, pauses and measure-on-change.
DatBuilder Mixed(int n) {
  DatBuilder b;
  b.Chan(0, 0).H(0x24, 0).H(0x25, 1).H(0x23, 1).H(0x15, 3).Chan(0, 1).H(0x23, 1).H(0x15, 2);
  b.Chan(3, 7).H(0x23, 1).H(0x15, 4);
  for (int k = 0; k < n; ++k) {
    switch (k % 3) {
      case 0: b.Chan(0, 0); break;
      case 1: b.H(0xFE, 1); break;
      default: b.Chan(3, 7); break;
    }
    if (k % 25 == 24) b.H(0x23, 2 + k / 25).H(0x15, 3);
    if (k == 40) b.Stamp(2, 10.0f).Stamp(3, 12.0f);
    b.Reading(200 + k, -300 + k, true);
  }
  return b;
}

}  // namespace

TEST(RepairDC, FileCutInTheMiddleOfARunKeepsEveryCompleteResult) {
  TempDir d;
  DatBuilder full = Mixed(90);
  const std::string raw = full.Raw();
  std::vector<DecodedResultType> want;
  {
    ScriptedUi ui;
    ScopedUi su(&ui);
    DatBuilder ended = full;
    ended.End();
    want = ReadAll(d.Write("ref.dat", ended.Finish(dftest::Summary({{0, 0, 30}, {0, 1, 30}, {3, 7, 30}}))));
  }
  ASSERT_EQ(want.size(), 90u);
  for (size_t cut = raw.size() - 40; cut <= raw.size(); ++cut) {
    SCOPED_TRACE(cut);
    ScriptedUi ui;
    ui.ExpectMsg("File repaired successfully");
    ScopedUi su(&ui);
    const std::string p = d.Write("cell.dat", raw.substr(0, cut));
    Lines lines;
    ASSERT_EQ(RepairDC(ui, p, NoBackup(), lines.progress()), RepairResult::Repaired);
    EXPECT_TRUE(lines.Has("Writing new end of experiment marker"));
    std::vector<DecodedResultType> got = ReadAll(p);
    ASSERT_GE(got.size(), 87u);
    EXPECT_EQ(SummaryOf(p).CountResults(), static_cast<int64_t>(got.size()));
    for (size_t k = 0; k < got.size(); ++k)
      ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof got[k]), 0) << k;

    // Repairing the repaired file again adds two end headers before its
    // complete marker and keeps every result.
    const std::string once = TempDir::Read(p);
    ui.ExpectMsg("File repaired successfully");
    Lines again;
    ASSERT_EQ(RepairDC(ui, p, NoBackup(), again.progress()), RepairResult::Repaired);
    EXPECT_TRUE(again.Has("Found an experiment complete marker"));
    EXPECT_EQ(TempDir::Read(p).size(), once.size() + 8);
    EXPECT_EQ(ReadAll(p).size(), got.size());
  }
}

TEST(RepairDC, RebuiltSummaryListsStepsMapsAndBoosters) {
  TempDir d;
  ScriptedUi ui;
  ui.ExpectMsg("File repaired successfully");
  ScopedUi su(&ui);
  DatBuilder b("11");
  // Channel 2 of unit 1 has an auxiliary voltage input: its readings run
  // up to their delimiter.
  b.Chan(0, 1).H(0x21, 1).H(0x22, 0x2C).H(0x23, 3).H(0x15, 2);
  b.W(10).W(11).W(12).H(0x30, 0).W(13).W(14).H(0x41, 1).W(15).H(0x30, 0);
  b.H(0x20, 1).Stamp(8, 3000000.0f).H(0x15, 8);
  for (int k = 0; k < 25000; ++k) b.W(1).W(2).W(3).H(0x30, 0);
  const std::string p = d.Write("aux.dat", b.Raw());
  RepairChoices c = NoBackup();
  std::array<int, 16> auxV{};
  auxV[1] = 2;
  c.SetManualAuxMaps({0, 0, 0, 0, 0, 0, 0, 3}, auxV);
  c.SetManualBoosters({0, 1, 0, 0, 0, 0, 0, 0});
  Lines lines;
  ASSERT_EQ(RepairDC(ui, p, c, lines.progress()), RepairResult::Repaired);
  EXPECT_TRUE(lines.Has("Updated to latest version"));
  EXPECT_TRUE(lines.Has("Found a step start marker : 3, unit 1, channel 2 at offset 137"));
  EXPECT_TRUE(lines.Has("Found an experiment control header : 8000 2001"));
  const std::string out = TempDir::Read(p);
  EXPECT_EQ(out.substr(32, 16), binio::EncodeFixed("12", 16));
  SummaryArrayType s = SummaryOf(p);
  EXPECT_EQ(s.UnitPresent[0], -1);
  EXPECT_EQ(s.ResultCount[0][1], 25002);
  // Elapsed time in double: 3000000 s plus 2.5 s of readings at 10 kHz.
  EXPECT_EQ(s.FinishTime[0][1], dftest::kStart + 3000002);
  ASSERT_EQ(s.StepList[0][1].Steps.size(), 1u);
  EXPECT_EQ(s.StepList[0][1].Steps[0], (SummaryStepType{3, 133, 0, dftest::kStart, 0, 8, 300}));
  EXPECT_EQ(s.AuxTMap[11][7], 3);
  EXPECT_EQ(s.AuxVMap[5][1], 2);
  EXPECT_EQ(s.PowerBoosterCode[4][1], 2.0f);
  EXPECT_EQ(s.PowerBoosterCode[4][0], 1.0f);
  EXPECT_EQ(s.Reserved[0][0], 1.0f);
}

// Repeat numbers come as a high-byte header and a low-byte header. The
// repair takes them as the data-file reader does: each low byte pairs with
// the high byte held last, however many low bytes follow one high byte, so
// a long run of them (a damaged or crafted file) cannot grow the number.
TEST(RepairDC, RepeatNumbersOfTheRebuiltStepsAreTheReadersOwn) {
  struct Header {
    int code, value;
  };
  struct Case {
    const char* what;
    std::vector<Header> headers;  // before the step's start header
    int32_t stepRepeat, scheduleRepeat;
  };
  std::vector<Header> longRun = {{0x21, 2}, {0x24, 3}};
  for (int k = 0; k < 40; ++k) longRun.push_back({k % 2 ? 0x22 : 0x25, 0xF0 + k % 16});
  longRun.push_back({0x22, 0x10});
  longRun.push_back({0x25, 0x07});
  std::vector<Header> lowOnly;
  for (int k = 0; k < 12; ++k) lowOnly.push_back({0x22, 0xFF});
  const std::vector<Case> cases = {
      {"a pair", {{0x21, 1}, {0x22, 0x2C}, {0x24, 0}, {0x25, 9}}, 300, 9},
      {"many low bytes after one high byte", longRun, 2 * 256 + 0x10, 3 * 256 + 0x07},
      {"low bytes alone keep the held high byte", lowOnly, 2 * 256 + 0xFF, 3 * 256 + 0x07},
      {"the largest the reader delivers", {{0x21, 0x7F}, {0x22, 0xFF}, {0x24, 0x7F}, {0x25, 0xFE}}, 32767, 32766},
      // Above 32767 the reader delivers no result; the numbers are still
      // the two bytes' value, never a sign-extended or overflowed one.
      {"the top bit set", {{0x21, 0x80}, {0x22, 0x00}, {0x24, 0xC1}, {0x25, 0x02}}, 32768, 0xC102},
      {"both bytes full", {{0x21, 0xFF}, {0x22, 0xFF}, {0x24, 0xFF}, {0x25, 0xFF}}, 65535, 65535},
  };
  DatBuilder b;
  b.Chan(0, 0).H(0x15, 2);
  for (size_t k = 0; k < cases.size(); ++k) {
    for (const Header& h : cases[k].headers) b.H(h.code, h.value);
    b.H(0x23, static_cast<int>(k + 1)).Reading(100, 200, true);
  }
  TempDir d;
  ScriptedUi ui;
  ui.ExpectMsg("File repaired successfully");
  ScopedUi su(&ui);
  const std::string p = d.Write("repeats.dat", b.Raw());
  Lines lines;
  ASSERT_EQ(RepairDC(ui, p, NoBackup(), lines.progress()), RepairResult::Repaired);
  const SummaryArrayType s = SummaryOf(p);
  const std::vector<DecodedResultType> read = ReadAll(p);
  ASSERT_EQ(s.StepList[0][0].Steps.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    const SummaryStepType& step = s.StepList[0][0].Steps[k];
    EXPECT_EQ(step.StepNumber, static_cast<int32_t>(k + 1));
    EXPECT_EQ(step.StepRepeat, c.stepRepeat);
    EXPECT_EQ(step.ScheduleRepeat, c.scheduleRepeat);
    // The reader's result of that step carries the same numbers.
    if (c.stepRepeat <= 32767 && c.scheduleRepeat <= 32767) {
      ASSERT_GT(read.size(), k);
      EXPECT_EQ(read[k].Step, static_cast<int16_t>(k + 1));
      EXPECT_EQ(read[k].StepRepeat, c.stepRepeat);
      EXPECT_EQ(read[k].ScheduleRepeat, c.scheduleRepeat);
    }
  }
}

TEST(RepairDC, RefusalsBackupAndFailures) {
  TempDir d;
  DatBuilder b = Mixed(10);
  const std::string raw = b.Raw();
  // Backup next to the file, named after it without its own extension.
  {
    ScriptedUi ui;
    ui.ExpectMsg("File repaired successfully");
    ScopedUi su(&ui);
    const std::string p = d.Write("Run.1/cell.v2.dat", raw);
    Lines lines;
    RepairChoices c;
    ASSERT_EQ(RepairDC(ui, p, c, lines.progress()), RepairResult::Repaired);
    EXPECT_EQ(datafiles::RepairBackupName(p, ".dat"), d / "Run.1/cell.v2.old");
    EXPECT_TRUE(lines.Has("Backing-up file to " + d / "Run.1/cell.v2.old"));
    EXPECT_EQ(TempDir::Read(d / "Run.1/cell.v2.old"), raw);
  }
  // A link planted at the backup's name is neither written through nor
  // replaced: the backup takes the next free name.
  {
    ScriptedUi ui;
    ui.ExpectMsg("File repaired successfully");
    ScopedUi su(&ui);
    const std::string p = d.Write("linked.dat", raw);
    const std::string outside = d.Write("elsewhere/kept.txt", "kept");
    std::filesystem::create_symlink(outside, d / "linked.old");
    Lines lines;
    ASSERT_EQ(RepairDC(ui, p, RepairChoices{}, lines.progress()), RepairResult::Repaired);
    EXPECT_EQ(TempDir::Read(outside), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(d / "linked.old"));
    EXPECT_EQ(TempDir::Read(d / "linked.2.old"), raw);
  }
  // A file a running experiment records into is refused untouched.
  {
    ScriptedUi ui;
    ui.ExpectMsg("still recording into it");
    ScopedUi su(&ui);
    const std::string p = d.Write("live.dat", raw);
    datafiles::dataFileHooks().IsFileOpenForRun = [&](const std::string& f) { return f == p; };
    Lines lines;
    EXPECT_EQ(RepairDC(ui, p, RepairChoices{}, lines.progress(), &datafiles::dataFileHooks()), RepairResult::Refused);
    EXPECT_EQ(TempDir::Read(p), raw);
    EXPECT_FALSE(std::filesystem::exists(d / "live.old"));
    datafiles::dataFileHooks() = {};
  }
  // Read-only: no one may write it, or its owner made it so (which holds
  // even for a user the system lets write anything).
  for (const mode_t mode : {0444u, 0464u, 0400u}) {
    SCOPED_TRACE(mode);
    ScriptedUi ui;
    ui.ExpectMsg("The specified data file cannot be repaired because it is Read-Only");
    ScopedUi su(&ui);
    const std::string p = d.Write("ro" + std::to_string(mode) + ".dat", raw);
    ::chmod(p.c_str(), mode);
    Lines lines;
    EXPECT_EQ(RepairDC(ui, p, NoBackup(), lines.progress()), RepairResult::Refused);
    EXPECT_EQ(TempDir::Read(p), raw);
  }
  // A unit word outside 0-11: the error message, the file as it was.
  {
    ScriptedUi ui;
    ui.ExpectMsg("An error occurred whilst trying to repair the file\r\n\r\nError 9 : ");
    ScopedUi su(&ui);
    DatBuilder bad = b;
    bad.H(0xFF, 12).Reading(1, 1, true);
    const std::string p = d.Write("bad.dat", bad.Raw());
    Lines lines;
    EXPECT_EQ(RepairDC(ui, p, NoBackup(), lines.progress()), RepairResult::Failed);
    EXPECT_EQ(TempDir::Read(p), bad.Raw());
  }
  // Header cut short.
  {
    ScriptedUi ui;
    ui.ExpectMsg("An error occurred whilst trying to repair the file");
    ScopedUi su(&ui);
    Lines lines;
    EXPECT_EQ(RepairDC(ui, d.Write("short.dat", raw.substr(0, 50)), NoBackup(), lines.progress()), RepairResult::Failed);
  }
  // Cancel: nothing written.
  {
    ScriptedUi ui;
    ScopedUi su(&ui);
    DatBuilder big = Mixed(9000);
    const std::string p = d.Write("big.dat", big.Raw());
    Lines lines;
    RepairProgress prog = lines.progress();
    prog.Cancelled = [] { return true; };
    EXPECT_EQ(RepairDC(ui, p, NoBackup(), prog), RepairResult::Cancelled);
    EXPECT_EQ(TempDir::Read(p), big.Raw());
  }
}

TEST(RepairImped, AppendsEndMarkerAfterTheLastCompletePointAndHonoursBackup) {
  TempDir d;
  const std::string whole = dftest::FraFile("5", {dftest::FraPoint{}, dftest::FraPoint{}}, false);
  for (bool backup : {false, true}) {
    ScriptedUi ui;
    ui.ExpectMsg("File repaired successfully");
    ScopedUi su(&ui);
    const std::string p = d.Write(backup ? "b.fra" : "n.fra", whole + std::string(30, 'x'));
    Lines lines;
    EXPECT_EQ(RepairImped(ui, p, backup, lines.progress()), RepairResult::Repaired);
    EXPECT_EQ(TempDir::Read(p), whole + "HTFN");
    EXPECT_EQ(std::filesystem::exists(d / (backup ? "b.old" : "n.old")), backup);
  }
  {
    ScriptedUi ui;
    ui.ExpectMsg("The file has a valid end marker and cannot be repaired");
    ScopedUi su(&ui);
    const std::string p = d.Write("ok.fra", whole + "HTFN");
    Lines lines;
    EXPECT_EQ(RepairImped(ui, p, true, lines.progress()), RepairResult::NothingToDo);
    EXPECT_EQ(TempDir::Read(p), whole + "HTFN");
    EXPECT_FALSE(std::filesystem::exists(d / "ok.old"));
  }
  {
    ScriptedUi ui;
    ui.ExpectMsg("An error occurred whilst trying to repair the file");
    ScopedUi su(&ui);
    Lines lines;
    EXPECT_EQ(RepairImped(ui, d.Write("tiny.fra", "ab"), false, lines.progress()), RepairResult::Failed);
  }
}

// A run's file is completed only while its name leads to the file the
// engine created for the run: whatever took its name since, or nothing,
// is left as it is, with no backup made.
TEST(RepairDC, CompletingARunsFileOnlyWhileItIsTheFileTheRunCreated) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string raw = Mixed(10).Raw();
  const std::string p = d.Write("left.dat", raw);
  const platform::FileIdentity created = platform::FileIdentity::OfPath(p);
  std::filesystem::rename(d.Write("copy.tsc", "a schedule"), p);
  EXPECT_EQ(datafiles::CompleteRunDataFile(ui, p, created), RepairResult::NothingToDo);
  EXPECT_EQ(TempDir::Read(p), "a schedule");
  std::filesystem::remove(p);
  EXPECT_EQ(datafiles::CompleteRunDataFile(ui, p, created), RepairResult::NothingToDo);
  EXPECT_FALSE(std::filesystem::exists(p));
  d.Write("left.dat", raw);
  EXPECT_EQ(datafiles::CompleteRunDataFile(ui, p, {}), RepairResult::NothingToDo) << "no file was created for the run";
  EXPECT_FALSE(std::filesystem::exists(d / "left.old"));
  EXPECT_EQ(TempDir::Read(p), raw);
  // Through another spelling of its folder it is still the run's file.
  std::filesystem::create_directory_symlink(d.Path(), d / "linked");
  ui.ExpectMsg("File repaired successfully");
  EXPECT_EQ(datafiles::CompleteRunDataFile(ui, d / "linked/left.dat", platform::FileIdentity::OfPath(p)),
            RepairResult::Repaired);
  EXPECT_TRUE(datafiles::DataFileComplete(p));
}

// A run's file that holds no reading (the program ended while the run
// started, before the engine wrote even the file's header) is left as the
// start left it at the program's end: no backup beside it, no repair and
// no box about it.
TEST(RepairDC, CompletingARunsFileThatHoldsNoReadingLeavesItAsItIs) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  for (const std::string& bytes : {std::string(), std::string("Galvora_Data")}) {
    const std::string p = d.Write("started.dat", bytes);
    EXPECT_EQ(datafiles::CompleteRunDataFile(ui, p, platform::FileIdentity::OfPath(p)), RepairResult::NothingToDo);
    EXPECT_EQ(TempDir::Read(p), bytes);
    EXPECT_FALSE(std::filesystem::exists(d / "started.old"));
  }
  EXPECT_TRUE(ui.shown.empty());
}

TEST(RepairDC, CompletingADataFileALeftRunLeftWithoutItsSummary) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string raw = Mixed(10).Raw();
  const std::string p = d.Write("left.dat", raw);
  EXPECT_FALSE(datafiles::DataFileComplete(p));
  ui.ExpectMsg("File repaired successfully");
  EXPECT_EQ(datafiles::CompleteDataFile(ui, p), RepairResult::Repaired);
  EXPECT_TRUE(datafiles::DataFileComplete(p));
  EXPECT_EQ(TempDir::Read(d / "left.old"), raw);  // kept as it was left

  // Complete, missing or too short to hold the tag.
  const std::string repaired = TempDir::Read(p);
  EXPECT_EQ(datafiles::CompleteDataFile(ui, p), RepairResult::NothingToDo);
  EXPECT_EQ(TempDir::Read(p), repaired);
  EXPECT_EQ(datafiles::CompleteDataFile(ui, d / "gone.dat"), RepairResult::NothingToDo);
  EXPECT_FALSE(datafiles::DataFileComplete(d.Write("short.dat", std::string("TWKZ"))));
}

// Every backup a repair makes stays: a later repair of the same file, or of
// another file whose name cuts to the same backup name (cell.dat and
// cell.fra), takes the next free name, and the message says which.
TEST(RepairBackup, EveryEarlierBackupIsKeptAndTheNewOneNamed) {
  const std::string fraLeft = dftest::FraFile("5", {dftest::FraPoint{}, dftest::FraPoint{}}, false) + "xx";
  struct Repair {
    const char* file;
    bool impedance;
  };
  struct Case {
    const char* what;
    std::vector<Repair> repairs;
    std::vector<const char*> backups;  // the backup each repair makes, in order
  } cases[] = {
      {"two repairs of one data file", {{"cell.dat", false}, {"cell.dat", false}}, {"cell.old", "cell.2.old"}},
      {"a data file, then the impedance file of its name",
       {{"cell.dat", false}, {"cell.fra", true}},
       {"cell.old", "cell.2.old"}},
      {"an impedance file, then the data file, then the data file again",
       {{"cell.fra", true}, {"cell.dat", false}, {"cell.dat", false}},
       {"cell.old", "cell.2.old", "cell.3.old"}},
      // Its own extension (.dat) is what a backup's name leaves off: this
      // one's backup keeps its whole name and never takes the file's.
      {"a data file named like a backup", {{"cell.old", false}}, {"cell.old.old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    std::vector<std::string> kept;  // what each backup must hold
    for (size_t i = 0; i < c.repairs.size(); ++i) {
      const Repair& r = c.repairs[i];
      // Each repair finds the file left incomplete again (a run over it).
      const std::string before = r.impedance ? fraLeft : Mixed(10 + static_cast<int>(i)).Raw();
      const std::string p = d.Write(r.file, before);
      ScriptedUi ui;
      ScopedUi su(&ui);
      ui.ExpectMsg("has been kept as " + d / c.backups[i] + ".");
      Lines lines;
      const RepairResult result = r.impedance ? RepairImped(ui, p, true, lines.progress())
                                              : RepairDC(ui, p, RepairChoices{}, lines.progress());
      ASSERT_EQ(result, RepairResult::Repaired);
      EXPECT_TRUE(lines.Has("Backing-up file to " + d / c.backups[i]));
      kept.push_back(before);
      for (size_t k = 0; k <= i; ++k) EXPECT_EQ(TempDir::Read(d / c.backups[k]), kept[k]) << c.backups[k];
    }
  }
}

// A finished run's file holds its summary, and its stream need not end with
// the complete marker (each channel ends with its own completion): the
// repair reads the stream up to the summary and never the summary as
// readings.
TEST(RepairDC, AFinishedRunsFileIsReadUpToItsSummary) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  DatBuilder run;
  run.Chan(0, 0).H(0x23, 1).H(0x15, 2);
  for (int k = 0; k < 40; ++k) run.H(0x10, 1).H(0x11, 0xFE).Reading(1000 + k, k % 3 == 0 ? 0 : 200 + k);
  run.H(0x20, 4);
  const std::string stream = run.Raw();
  const std::string p = d.Write("done.dat", run.Finish(dftest::Summary({{0, 0, 40}})));
  ui.ExpectMsg("File repaired successfully");
  ASSERT_EQ(RepairDC(ui, p, NoBackup(), {}), RepairResult::Repaired);
  EXPECT_EQ(SummaryOf(p).ResultCount[0][0], 40);
  EXPECT_EQ(ReadAll(p).size(), 40u);
  const std::string repaired = TempDir::Read(p);
  EXPECT_EQ(repaired.substr(0, stream.size()), stream);
  EXPECT_EQ(repaired.substr(stream.size(), 12), std::string(reinterpret_cast<const char*>(datafiles::kEndWords), 12));
}
