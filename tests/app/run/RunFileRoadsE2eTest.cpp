// A run of the program on the real engine and the simulated unit on
// 127.0.0.1, and the other roads to its data file: the project window's
// Copy and Rename onto it, by whatever spelling, are refused while the run
// records into it and while an ended run's file waits for the disk, and
// the run keeps every reading; a file deleted under the run is told to the
// user, naming it. A data file another program's run records into is
// refused by every road as this program's own run's file is.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "contexts/ProgramRunContext.h"
#include "control/datafiles/CDataFileDat.h"
#include "datafiles/DataFileRepair.h"
#include "datafiles/SessionDataFiles.h"
#include "experiment/SessionProject.h"
#include "platform/CurrentUi.h"
#include "platform/FileIdentity.h"
#include "projectwindow/ProjectFileCommands.h"
#include "projectwindow/ProjectTree.h"
#include "projectwindow/RenameCopy.h"
#include "run/RunCreator.h"
#include "session/CurrentSettings.h"
#include "session/SessionRuns.h"
#include "shared/FileIds.h"
#include "support/OtherProcessWriting.h"
#include "support/ScopedFileSizeLimit.h"
#include "RunE2eFixture.h"

namespace {

namespace fs = std::filesystem;
using projectwindow::FileAction;

class RunFileRoads : public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    Project().SetLastSaveLocation(dir / "lab.gvp");
    // As in the program: whether a run holds a file is asked of the engine.
    datafiles::dataFileHooks().IsFileOpenForRun = [this](const std::string& p) { return host.DataFileInUse(p); };
    fs::create_directory_symlink(dir.Path(), dir / "linked");
  }
  void TearDown() override {
    datafiles::dataFileHooks().IsFileOpenForRun = nullptr;
    RunE2e::TearDown();
  }
  std::vector<projectwindow::TreeNode> Tree() {
    return projectwindow::BuildProjectTree(
        Project(), {}, {}, projectwindow::DiskFileFacts(platform::ui(), Project(), UserDecimalChar()));
  }
  // The key of the node whose text names `name` ("" when none).
  static std::string NodeOf(const std::vector<projectwindow::TreeNode>& tree, const std::string& name) {
    for (const auto& n : tree)
      if (n.text.find(name) != std::string::npos) return n.key;
    return {};
  }
  // Copy and Rename of the filed schedule onto `name` by three spellings of
  // its folder: each refused, the file of that name still the file it was.
  void ExpectCopyAndRenameRefused(const std::string& name) {
    const auto tree = Tree();
    const std::string key = NodeOf(tree, "rest.tsc");
    ASSERT_FALSE(key.empty());
    const platform::FileIdentity target = platform::FileIdentity::OfPath(dir / name);
    ASSERT_TRUE(target.known);
    for (FileAction a : {FileAction::Copy, FileAction::Rename}) {
      for (const std::string& chosen : {dir / ("linked/" + name), dir.Path() + "/./" + name, dir.Path() + "//" + name}) {
        SCOPED_TRACE(chosen);
        ui.ExpectSave(chosen);
        ui.ExpectMsg("is being recorded by a running experiment and cannot be replaced");
        EXPECT_EQ(projectwindow::RenameOrCopySelected(platform::ui(), a, tree, key, Project(),
                                                      &datafiles::dataFileHooks()),
                  -1);
        ui.VerifyAllShown();
        EXPECT_TRUE(platform::FileIdentity::OfPath(dir / name).SameAs(target));
        EXPECT_TRUE(fs::exists(dir / "rest.tsc"));
      }
    }
  }
};

TEST_F(RunFileRoads, CopyOrRenameOntoTheRunningDataFileIsRefusedAndTheRunKeepsEveryReading) {
  std::string schedule = dir / "rest.tsc";
  Project().AddFile(schedule, "", false, false, kIdSchedule);
  sim.Schedules().SetTimeScale(10);
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  // The run knows the file the engine made for it.
  EXPECT_TRUE(Runs().Run(0)->DataFileIdentity().SameAs(platform::FileIdentity::OfPath(dir / "cell.dat")));

  ExpectCopyAndRenameRefused("cell.dat");

  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));
  const runtest::Summary summary = runtest::SummaryOf(dir / "cell.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_GT(summary.results, 0);
}

TEST_F(RunFileRoads, CopyRenameOrDeleteOfAFileThatWaitsForTheDiskIsRefused) {
  std::string schedule = dir / "rest.tsc";
  Project().AddFile(schedule, "", false, false, kIdSchedule);
  std::string data = dir / "linked/ended.dat";
  Project().AddFile(data, "", false, false, kIdData);
  // An ended run's file closed while the disk refused its kept block: the
  // engine keeps it, open, until the disk has room; the user keeps it.
  auto waiting = std::make_unique<gctl::CDataFileDat>(dir / "ended", "Galvora", "Exp5");
  ASSERT_EQ(waiting->Open(), gctl::datapath::kOk);
  const uint8_t words[4] = {0x00, 0x40, 0x00, 0x00};
  auto full = std::make_unique<testsupport::ScopedFileSizeLimit>(0);
  ASSERT_EQ(waiting->WriteData(0, 0, words, sizeof words, 1), gctl::datapath::kOk);
  ASSERT_EQ(waiting->Close(), gctl::datapath::kFalse);
  ctrl.KeepWaitingDataFile(std::move(waiting));
  ui.ExpectMsg("has ended, but the disk is full", platform::MsgResult::Yes);
  ASSERT_TRUE(loop.RunUntil([&] { return !ui.shown.empty(); }, 10000));
  ui.VerifyAllShown();

  ExpectCopyAndRenameRefused("ended.dat");
  const auto tree = Tree();
  const std::string key = NodeOf(tree, "ended.dat");
  ASSERT_FALSE(key.empty());
  ui.ExpectMsg("is being recorded by a running experiment and cannot be changed");
  EXPECT_EQ(projectwindow::DeleteSelected(platform::ui(), tree, key, Project(), false, &datafiles::dataFileHooks()), -1);
  EXPECT_TRUE(fs::exists(dir / "ended.dat"));

  // The disk has room again: the file is written whole and let go.
  full.reset();
  ASSERT_TRUE(loop.RunUntil([&] { return ctrl.WaitingDataFiles().empty(); }, 10000));
  EXPECT_EQ(runtest::Tail(dir / "ended.dat", 4), "TWKZ");
  EXPECT_FALSE(datafiles::FileOpenForRun(&datafiles::dataFileHooks(), dir / "linked/ended.dat"));
}

// Another program's run records into a data file of this project (its
// engine marks the file): every road of this program that would replace,
// rename, remove or rewrite the file refuses it with the message it gives
// for its own run's file, and the file keeps its bytes and stays the same
// file.
TEST_F(RunFileRoads, EveryRoadRefusesADataFileAnotherProgramRecordsInto) {
  std::string schedule = dir / "rest.tsc";
  Project().AddFile(schedule, "", false, false, kIdSchedule);
  const std::string theirs = dir.Write("theirs.dat", "the other program's readings");
  std::string entry = theirs;
  Project().AddFile(entry, "", false, false, kIdData);
  const platform::FileIdentity before = platform::FileIdentity::OfPath(theirs);
  testsupport::OtherProcessWriting other(theirs);
  ASSERT_TRUE(other.Marked());
  const auto expectUnchanged = [&](const char* road) {
    ui.VerifyAllShown();
    EXPECT_EQ(testsupport::TempDir::Read(theirs), "the other program's readings") << road;
    EXPECT_TRUE(platform::FileIdentity::OfPath(theirs).SameAs(before)) << road;
  };

  ExpectCopyAndRenameRefused("theirs.dat");
  expectUnchanged("a copy or a rename onto it");

  const auto tree = Tree();
  const std::string key = NodeOf(tree, "theirs.dat");
  ASSERT_FALSE(key.empty());
  ui.ExpectSave(dir / "renamed.dat");
  ui.ExpectMsg("is being recorded by a running experiment and cannot be renamed");
  EXPECT_EQ(projectwindow::RenameOrCopySelected(platform::ui(), FileAction::Rename, tree, key, Project(),
                                                &datafiles::dataFileHooks()),
            -1);
  expectUnchanged("its rename");
  EXPECT_FALSE(fs::exists(dir / "renamed.dat"));
  ui.ExpectMsg("is being recorded by a running experiment and cannot be changed");
  EXPECT_EQ(projectwindow::DeleteSelected(platform::ui(), tree, key, Project(), false, &datafiles::dataFileHooks()), -1);
  expectUnchanged("its deletion");

  ui.ExpectMsg("cannot be repaired because a running experiment is still recording into it");
  EXPECT_EQ(datafiles::RepairDC(platform::ui(), theirs, {}, {}, &datafiles::dataFileHooks()),
            datafiles::RepairResult::Refused);
  expectUnchanged("the repair");
  // The completion at the program's end, of a file it took for its own
  // run's: asked of no run of this program, the file itself refuses it.
  ui.ExpectMsg("cannot be repaired because a running experiment is still recording into it");
  EXPECT_EQ(datafiles::CompleteRunDataFile(platform::ui(), theirs, before), datafiles::RepairResult::Refused);
  expectUnchanged("the completion at the program's end");

  const std::string exp = WriteExperiment("cell.exp", theirs);
  ui.ExpectMsg("The data file that you have specified is being recorded by a running experiment.");
  ui.ExpectSave("");
  EXPECT_FALSE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  expectUnchanged("a run of this program");
}

TEST_F(RunFileRoads, ADataFileDeletedUnderTheRunIsToldNamingIt) {
  sim.Schedules().SetTimeScale(10);
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  ui.ExpectMsg("The data file " + dir / "cell.dat" + " has been deleted while the experiment records into it.");
  fs::remove(dir / "cell.dat");
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        return std::any_of(ui.shown.begin(), ui.shown.end(),
                           [](const auto& p) { return p.text.find(" has been deleted ") != std::string::npos; });
      },
      10000));
  ui.VerifyAllShown();
  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));
}

}  // namespace
