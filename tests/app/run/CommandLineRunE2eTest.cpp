// The experiment named on the program's command line, with no project
// open, started by the program's start-up through the run service on the
// real engine and the simulated unit on 127.0.0.1. Its schedule and data
// file are named relative to its own folder: the run records into that
// folder, and the project files the run's data file by its full path under
// its experiment. Saved, once the run records, into another folder that
// holds files of the same names (the save dialog opens where the program
// was started) and opened again, the project lists the run's own data
// file under its own experiment, and the other folder's files keep their
// bytes.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contexts/ProgramRunContext.h"
#include "experiment/Exp.h"
#include "experiment/SessionProject.h"
#include "mainwindow/SessionStartup.h"
#include "mainwindow/Startup.h"
#include "run/ExperimentRun.h"
#include "run/RunService.h"
#include "session/SessionRuns.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "support/StartupHostStub.h"
#include "RunE2eFixture.h"

namespace {

namespace fs = std::filesystem;

// The program's start-up host as far as the command line's run goes: the
// experiment goes to the installed run service.
struct CommandLineHost : testsupport::StartupHostStub {
  bool StartExperiment(int slot, const std::string& path, const std::string& namesFolder) override {
    return app::Service<app::RunService>().StartExperimentInSlot(slot, path, {.namesFolder = namesFolder});
  }
};

class CommandLineRun : public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    // The unit runs the ten-minute rest in a minute: the run is stopped
    // long before.
    sim.Schedules().SetTimeScale(10);
  }
  // The start-up with `commandLine`, as the program runs it, keeping the
  // test's options.
  void StartUp(const std::string& commandLine) {
    CommandLineHost host;
    bool splashDone = false;
    mainwindow::StartupState state = mainwindow::SessionStartupState(splashDone);
    state.loadOptions = [] {};
    std::filesystem::create_directories(dir / "prog");
    mainwindow::StartupSequence startUp(host, state, {dir / "prog", dir / "data", dir / "galvora.log", {}}, 1, 6,
                                        0);
    startUp.Run(commandLine);
  }
};

TEST_F(CommandLineRun, TheProjectSavedElsewhereListsTheRunsOwnDataFileUnderItsOwnExperiment) {
  const std::string cells = dir / "cells", other = dir / "other";
  fs::create_directories(cells + "/Data");
  ASSERT_TRUE(runtest::WriteRestSchedule(cells + "/rest.tsc"));
  ExperimentClass e;
  runtest::SetUpChannelOneExperiment(e, "\\rest.tsc", "\\Data\\cell.dat");
  const std::string exp = cells + "/cell.exp";
  ASSERT_TRUE(e.Save(platform::ui(), exp));
  const std::string otherExp = dir.Write("other/cell.exp", "another experiment");
  const std::string otherDat = dir.Write("other/Data/cell.dat", "another run's readings");

  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  StartUp(exp);
  ASSERT_TRUE(Runs().SlotInUse(0));
  const std::string dat = cells + "/Data/cell.dat";
  EXPECT_EQ(Runs().DataFile(0), dat);
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));

  // File > Exit saves the project, which has no file, where the user says.
  ASSERT_TRUE(Project().SaveAs(other + "/lab.gvp"));
  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(runtest::Tail(dat, 4), "TWKZ");

  Project().CreateDefault(GetPathMyData());
  ASSERT_TRUE(Project().Load(other + "/lab.gvp"));
  ASSERT_EQ(Project().DataCount(), 1);
  Project().SetDataIndex(0);
  const std::string entry = Project().Data();
  EXPECT_EQ(CreateAbsolutePath(TrimOffParentExperiment(entry)), dat) << entry;
  EXPECT_EQ(CreateAbsolutePath(GetParentExperiment(entry)), exp) << entry;
  EXPECT_EQ(testsupport::TempDir::Read(otherDat), "another run's readings");
  EXPECT_EQ(testsupport::TempDir::Read(otherExp), "another experiment");
}

// The experiment named on the command line through a link (one on the
// desktop, in a folder of its own) with no project open: its names are
// read beside the file the link leads to, as when it is named directly.
// The run records into the experiment's own Data folder with its own
// schedule; a schedule of the same name and a Data folder beside the link
// are left as they were, and nothing is made there.
class CommandLineRunThroughALink : public CommandLineRun, public ::testing::WithParamInterface<bool> {};

TEST_P(CommandLineRunThroughALink, RunsTheExperimentsOwnScheduleAndRecordsBesideItsRealFile) {
  const bool decoys = GetParam();
  const std::string cells = dir / "cells", desk = dir / "desk";
  fs::create_directories(cells + "/Data");
  fs::create_directories(desk);
  ASSERT_TRUE(runtest::WriteRestSchedule(cells + "/rest.tsc"));
  ExperimentClass e;
  runtest::SetUpChannelOneExperiment(e, "\\rest.tsc", "\\Data\\cell.dat");
  const std::string exp = cells + "/cell.exp";
  ASSERT_TRUE(e.Save(platform::ui(), exp));
  const std::string link = desk + "/cell.exp";
  fs::create_symlink("../cells/cell.exp", link);
  std::string otherSchedule;
  if (decoys) {
    ASSERT_TRUE(runtest::WriteRestSchedule(desk + "/rest.tsc"));
    otherSchedule = runtest::FileBytes(desk + "/rest.tsc");
    fs::create_directories(desk + "/Data");
  }

  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  StartUp(link);
  ASSERT_TRUE(Runs().SlotInUse(0));
  const std::string dat = cells + "/Data/cell.dat";
  EXPECT_EQ(Runs().DataFile(0), dat);
  EXPECT_EQ(Runs().Run(0)->ExperimentFile(), exp);
  auto* run = dynamic_cast<run::ExperimentRun*>(Runs().Run(0));
  ASSERT_NE(run, nullptr);
  ExperimentClass& running = run->ExperimentBeingRun();
  EXPECT_EQ(running.FullPathOf(running.UnitAt(0).MainChannelAt(0).ScheduleFilename()), cells + "/rest.tsc");
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(runtest::Tail(dat, 4), "TWKZ");

  // The project files the run under the experiment's real file.
  ASSERT_EQ(Project().DataCount(), 1);
  Project().SetDataIndex(0);
  const std::string entry = Project().Data();
  EXPECT_EQ(CreateAbsolutePath(TrimOffParentExperiment(entry)), dat) << entry;
  EXPECT_EQ(CreateAbsolutePath(GetParentExperiment(entry)), exp) << entry;

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(desk + "/Data/cell.dat"));
  if (decoys) {
    EXPECT_EQ(runtest::FileBytes(desk + "/rest.tsc"), otherSchedule);
  }
  std::vector<std::string> left;
  for (const auto& f : fs::recursive_directory_iterator(desk)) left.push_back(f.path().filename().string());
  std::sort(left.begin(), left.end());
  const std::vector<std::string> beside =
      decoys ? std::vector<std::string>{"Data", "cell.exp", "rest.tsc"} : std::vector<std::string>{"cell.exp"};
  EXPECT_EQ(left, beside);
}

INSTANTIATE_TEST_SUITE_P(DecoysBesideTheLink, CommandLineRunThroughALink, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithDecoys") : std::string("Alone");
                         });

}  // namespace
