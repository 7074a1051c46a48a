#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <filesystem>
#include <functional>

#include "../datafiles/DatBuilder.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "datafiles/DataFileCodes.h"
#include "platform/ErrorReport.h"
#include "platform/FreshName.h"
#include "projectwindow/SnapshotCommand.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "support/OtherProject.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using namespace projectwindow;
namespace fs = std::filesystem;

namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(Snapshot, CopiesTheLengthMeasuredInBlocksAndReplacesOnlyWhenWhole) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  const size_t measured = 2 * kSnapshotBlockBytes + 12345;
  // The run has appended more since the length was measured.
  const std::string data = Pattern(measured + 999);
  const std::string source = dir.Write("run.dat", data);
  const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");

  EXPECT_TRUE(CopyPrefixInBlocks(platform::ui(), source, snap, measured));
  EXPECT_EQ(testsupport::TempDir::Read(snap), data.substr(0, measured));
  EXPECT_EQ(ui.progress, (std::vector<int>{int(kSnapshotBlockBytes * 80 / measured),
                                            int(2 * kSnapshotBlockBytes * 80 / measured), 80}));
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  // The file is shorter than asked (cut meanwhile): the old snapshot stays.
  const std::string before = testsupport::TempDir::Read(snap);
  EXPECT_FALSE(CopyPrefixInBlocks(platform::ui(), dir.Write("short.dat", "abc"), snap, 10));
  EXPECT_EQ(testsupport::TempDir::Read(snap), before);
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
}

TEST(Snapshot, NonExperimentFilesAreIgnoredSilently) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  EXPECT_EQ(TakeSnapshotOfExperiment(platform::ui(), dir.Write("notes.txt", "text"), Project()), "");
  EXPECT_TRUE(ui.statusTexts.empty());
}


TEST(Snapshot, ACompletionThatFailsLeavesTheOldSnapshotAndNoTemporaryFile) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  const std::string source = dir.Write("run.dat", Pattern(5000));
  const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");
  std::string completed;
  const auto refuse = [&](const std::string& copy) {
    completed = copy;
    return false;
  };
  const auto fail = [](const std::string&) -> bool { throw platform::AppError(5, "damaged"); };
  EXPECT_FALSE(CopyPrefixInBlocks(platform::ui(), source, snap, 5000, refuse));
  EXPECT_NE(completed, snap);  // completed under another name
  EXPECT_THROW(CopyPrefixInBlocks(platform::ui(), source, snap, 5000, fail), platform::AppError);
  EXPECT_EQ(testsupport::TempDir::Read(snap), "old snapshot");
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
}

TEST(Snapshot, ReplacesTheOldSnapshotOnlyWithACompletedOne) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");
  // A stream the summary cannot be completed from (a unit number past 11).
  dftest::DatBuilder bad("11");
  bad.Chan(0, 0).H(0x23, 1).H(0x15, 2).Reading(1, 2, true).H(0xFF, 12).Reading(3, 4, true);
  const std::string data = dir.Write("run.dat", bad.Raw());
  ui.ExpectMsg("An earlier snapshot of that name has been kept as it was.");
  EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), "");
  EXPECT_EQ(testsupport::TempDir::Read(snap), "old snapshot");
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  // A sound stream being recorded: the old snapshot gives way to a whole one.
  dftest::DatBuilder good;
  good.Chan(0, 0).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).W(7).W(8).H(0x30, 0);
  dir.Write("run.dat", good.Raw());
  EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), snap);
  const std::string made = testsupport::TempDir::Read(snap);
  EXPECT_EQ(made.substr(0, good.Raw().size()), good.Raw());
  EXPECT_EQ(dftest::SummaryOf(snap).Tag, "TWKZ");
  EXPECT_EQ(testsupport::TempDir::Read(data), good.Raw());
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());

  ui.ExpectMsg("could not be found, so no snapshot was made.");
  EXPECT_EQ(SnapshotOfDataFile(platform::ui(), dir / "gone.dat"), "");
  EXPECT_FALSE(fs::exists(dir / "gone_Snapshot.dat"));
}

// The snapshot is made in a temporary file of its own, created afresh and
// never through a link planted beside it, and replaces an earlier snapshot
// only when whole: a disk that takes too few bytes leaves the earlier one,
// and the message says why.
TEST(Snapshot, AnEarlierSnapshotGivesWayOnlyToAWholeOne) {
  struct Case {
    const char* what;
    long long limit;  // bytes the disk takes; -1: no limit
    std::vector<std::string> links;  // names beside the snapshot made links to another file
  };
  const Case cases[] = {
      {"the disk takes no bytes", 0, {}},
      {"the disk fills part-way", 10, {}},
      {"links at temporary names of the old kind", -1,
       {".run_Snapshot.dat.1.tmp~", ".run_Snapshot.dat.4294967295.tmp~", "run_Snapshot.dat.tmp~"}},
  };
  dftest::DatBuilder good;
  good.Chan(0, 0).H(0x23, 1).H(0x15, 2).W(5).W(6).H(0x30, 0).W(7).W(8).H(0x30, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::ScriptedUi ui;
    testsupport::ScopedUi use(&ui);
    const std::string data = dir.Write("run.dat", good.Raw());
    const std::string snap = dir.Write("run_Snapshot.dat", "old snapshot");
    const std::string victim = dir.Write("private/victim.dat", "precious");
    for (const std::string& name : c.links) fs::create_symlink(victim, dir / name);
    if (c.limit >= 0) {
      ui.ExpectMsg("could not be written: ");
      testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(c.limit));
      EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), "");
      EXPECT_EQ(testsupport::TempDir::Read(snap), "old snapshot");
      EXPECT_NE(ui.shown.back().text.find("write error in "), std::string::npos) << ui.shown.back().text;
    } else {
      EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data), snap);
      EXPECT_EQ(dftest::SummaryOf(snap).Tag, "TWKZ");
    }
    EXPECT_EQ(testsupport::TempDir::Read(data), good.Raw());
    EXPECT_EQ(testsupport::TempDir::Read(victim), "precious");
    for (const std::string& name : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
      fs::remove(dir / name);
    }
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
  }
}

// A run of two channels as a unit sends its readings: each channel's step
// headers and start stamp, then `n` readings a channel, each after its
// exponent headers or not, with or without its delimiter, voltages and
// currents of 0 among them, and a step change half-way.
dftest::DatBuilder UnitShapedRun(int n, bool exponents, bool delimited) {
  dftest::DatBuilder b;
  for (int ch = 0; ch < 2; ++ch) {
    b.Chan(0, ch).H(0x15, 2).H(0x1A, 3).H(0x1B, 4).H(0x24, 0).H(0x25, 1).H(0x21, 0).H(0x22, 1).H(0x23, 1);
    b.Stamp(8, 0.0f);
  }
  for (int k = 0; k < n; ++k)
    for (int ch = 0; ch < 2; ++ch) {
      b.H(0xFE, ch);
      if (k == n / 2) b.H(0x23, 2).Stamp(8, static_cast<float>(k));
      if (exponents) b.H(0x10, 1).H(0x11, 0xFE);
      b.Reading(k % 5 == 0 ? 0 : 1000 + k, k % 3 == 0 ? 0 : 200 + k + ch, delimited);
    }
  return b;
}

struct ShapeCase {
  const char* what;
  bool exponents, delimited;
  bool mapsKnown;  // the running experiment's auxiliary maps are given
};
const ShapeCase kShapes[] = {
    {"exponent headers before each reading, no delimiter", true, false, false},
    {"a delimiter after each reading", false, true, false},
    {"exponent headers and a delimiter", true, true, false},
    {"bare pairs of words, the run's maps known", false, false, true},
};

// The maps of a run without auxiliary channels, where the case knows them.
SnapshotExperimentProvider MapsOf(const ShapeCase& c) {
  if (!c.mapsKnown) return {};
  return [](const std::string&) { return std::optional<SnapshotExperimentMaps>(SnapshotExperimentMaps{}); };
}

// One case's folder and prompts.
struct CaseFolder {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use{&ui};
};

// A snapshot taken while the run records counts every reading the file
// holds, whatever the readings' words are, and reads back all of them.
TEST(Snapshot, OfARunningRunCountsEveryReadingWritten) {
  const int n = 123;
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.what);
    CaseFolder f;
    const testsupport::TempDir& dir = f.dir;
    const std::string raw = UnitShapedRun(n, c.exponents, c.delimited).Raw();
    const std::string data = dir.Write("run.dat", raw);
    const std::string snap = SnapshotOfDataFile(platform::ui(), data, nullptr, MapsOf(c));
    ASSERT_EQ(snap, dir / "run_Snapshot.dat");
    const SummaryArrayType s = dftest::SummaryOf(snap);
    EXPECT_EQ(s.ResultCount[0][0], n);
    EXPECT_EQ(s.ResultCount[0][1], n);
    ASSERT_EQ(s.StepList[0][1].Steps.size(), 2u);
    EXPECT_EQ(dftest::ReadAll(snap).size(), static_cast<size_t>(2 * n));
    EXPECT_EQ(testsupport::TempDir::Read(data), raw);
  }
}

// A finished run's file is complete: its snapshot is the file as it is,
// byte for byte, summary and all.
TEST(Snapshot, OfAFinishedRunIsTheFileByteForByte) {
  const int n = 77;
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.what);
    CaseFolder f;
    const testsupport::TempDir& dir = f.dir;
    dftest::DatBuilder run = UnitShapedRun(n, c.exponents, c.delimited);
    run.End();
    const std::string whole = run.Finish(dftest::Summary({{0, 0, n}, {0, 1, n}}));
    const std::string data = dir.Write("run.dat", whole);
    dir.Write("run_Snapshot.dat", "an earlier snapshot");
    const std::string snap = SnapshotOfDataFile(platform::ui(), data, nullptr, MapsOf(c));
    ASSERT_EQ(snap, dir / "run_Snapshot.dat");
    EXPECT_EQ(testsupport::TempDir::Read(snap), whole);
    EXPECT_EQ(testsupport::TempDir::Read(data), whole);
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
  }
}

// The snapshot's name may lead to the data file itself (a link, a second
// name of it) or to a file a run records into: no snapshot is written
// there, and the file keeps every byte.
TEST(Snapshot, ANameThatLeadsToTheDataFileOrARunsFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const testsupport::TempDir&, const std::string& data)> plant;
    const char* says;
  } cases[] = {
      {"a link to the data file", [](auto& d, auto& data) { fs::create_symlink(data, d / "run_Snapshot.dat"); },
       "the data file"},
      {"a second name of the data file", [](auto& d, auto& data) { fs::create_hard_link(data, d / "run_Snapshot.dat"); },
       "the data file"},
      {"a file a run records into", [](auto& d, auto&) { d.Write("run_Snapshot.dat", "recorded by a run"); },
       "recording into"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaseFolder f;
    const testsupport::TempDir& dir = f.dir;
    testsupport::ScriptedUi& ui = f.ui;
    const std::string raw = UnitShapedRun(20, true, false).Raw();
    const std::string data = dir.Write("run.dat", raw);
    c.plant(dir, data);
    const std::string planted = testsupport::TempDir::Read(dir / "run_Snapshot.dat");
    datafiles::DataFileHooks hooks;
    hooks.IsFileOpenForRun = [&](const std::string& p) { return binio::SameFile(p, dir / "run_Snapshot.dat"); };
    ui.ExpectMsg("so no snapshot was made.");
    EXPECT_EQ(SnapshotOfDataFile(platform::ui(), data, &hooks), "");
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_NE(ui.shown.back().text.find(c.says), std::string::npos) << ui.shown.back().text;
    EXPECT_EQ(testsupport::TempDir::Read(data), raw);
    EXPECT_EQ(testsupport::TempDir::Read(dir / "run_Snapshot.dat"), planted);
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
  }
}

// A snapshot keeps the project it started in. Another project the user
// tries to open at one of its waits (before the copy, during the copy) is
// refused, saying why: the snapshot is of this project's run and filed in
// this project, and the other project keeps every byte, its project file
// included.
TEST(Snapshot, KeepsItsProjectWhateverTheUserOpensWhileItWaits) {
  for (int openAt : {1, 2}) {
    SCOPED_TRACE("another project opened at wait " + std::to_string(openAt));
    testsupport::TempDir dir;
    testsupport::OpensAtWaits<testsupport::ScriptedUi> ui;
    testsupport::ScopedUi use(&ui);
    ProjectClass& project = Project();
    testsupport::OtherProject other(project, dir / "B");
    other.Write("Data/run.dat", "the other project's own run");

    fs::create_directories(dir / "A/Data");
    project.CreateDefault(dir / "A");
    project.SetLastSaveLocation(dir / "A/A.gvp");
    ASSERT_TRUE(project.Save(dir / "A/A.gvp"));
    dftest::DatBuilder run = UnitShapedRun(9, true, true);
    run.End();
    const std::string whole = run.Finish(dftest::Summary({{0, 0, 9}, {0, 1, 9}}));
    dir.Write("A/Data/run.dat", whole);
    ExperimentClass e(project);
    e.SetFileId(kIdExperiment);
    e.SetDataFile("\\Data\\run.dat");
    std::string exp = dir / "A/cell.exp";
    ASSERT_TRUE(e.Save(ui, exp));
    project.AddFile(exp, "", false, false, kIdExperiment);
    const auto otherBefore = other.Contents();

    int waits = 0;
    ui.atWait = [&] {
      if (++waits != openAt) return;
      ui.ExpectMsg("The project cannot be changed while a snapshot is being generated.");
      EXPECT_FALSE(project.Load(other.File()));
    };
    const std::string snap = TakeSnapshotOfExperiment(ui, exp, project);
    ui.atWait = nullptr;
    ui.VerifyAllShown();
    EXPECT_GE(waits, 2);

    EXPECT_EQ(snap, dir / "A/Data/run_Snapshot.dat");
    EXPECT_EQ(testsupport::TempDir::Read(snap), whole);
    EXPECT_EQ(TrimString(project.LastSaveLocation()), dir / "A/A.gvp");
    EXPECT_TRUE(project.DoesFileExistInProject(snap, false));
    EXPECT_EQ(other.ChangedSince(otherBefore), std::vector<std::string>{});
    // Once the snapshot is made, the project is the user's to change.
    EXPECT_TRUE(project.Load(other.File()));
  }
}

}  // namespace
