// The experiment named on the program's command line, started by the
// program's start-up through the run service on the
// real engine and the simulated unit on 127.0.0.1. Its schedule and data
// file are named relative to its own folder: the run records into that
// folder, and the project files the run's data file by its full path under
// its experiment. Saved, once the run records, into another folder that
// holds files of the same names (the save dialog opens where the program
// was started) and opened again, the project lists the run's own data
// file under its own experiment, and the other folder's files keep their
// bytes. In a folder so deep that the entry of the two full paths is too
// long for the project's record, the data file is listed as its own file
// under no experiment. An experiment whose name holds brackets keeps its
// run under it through the tree and a save; so does a project without a
// folder saved into its files' folder.
#include <algorithm>
#include <filesystem>
#include <ostream>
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
#include "../projectwindow/ProjectFixture.h"
#include "projectwindow/ProjectTree.h"
#include "shared/TextHelpers.h"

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

// The experiment `name` and its schedule in `folder`, recording into
// `data` there (a name relative to the folder).
std::string WriteCellExperiment(const std::string& folder, const std::string& name,
                                const std::string& data = "\\Data\\cell.dat") {
  fs::create_directories(folder + "/Data");
  EXPECT_TRUE(runtest::WriteRestSchedule(folder + "/rest.tsc"));
  ExperimentClass e;
  runtest::SetUpChannelOneExperiment(e, "\\rest.tsc", data);
  const std::string exp = folder + "/" + name;
  EXPECT_TRUE(e.Save(platform::ui(), exp));
  return exp;
}

// The project's one data entry leads to `dat`, filed under `exp` (under
// no experiment when `exp` is empty).
void ExpectRunFiled(const std::string& dat, const std::string& exp) {
  ASSERT_EQ(Project().DataCount(), 1);
  Project().SetDataIndex(0);
  const std::string entry = TrimString(Project().Data());
  EXPECT_EQ(CreateAbsolutePath(TrimOffParentExperiment(entry)), dat) << entry;
  ASSERT_EQ(HasParentExperiment(entry), !exp.empty()) << entry;
  if (!exp.empty()) {
    EXPECT_EQ(CreateAbsolutePath(GetParentExperiment(entry)), exp) << entry;
  }
}

// The project tree lists the run's data file, leading to `dat`, under the
// experiment `exp` (under "Other Files" when `exp` is empty); listed under
// its experiment, its entry stays as it was.
void ExpectRunListed(const std::string& dat, const std::string& exp) {
  ASSERT_EQ(Project().DataCount(), 1);
  Project().SetDataIndex(0);
  const std::string entry = TrimString(Project().Data());
  const std::vector<projectwindow::TreeNode> tree =
      projectwindow::BuildProjectTree(Project(), {}, {}, projecttest::FakeFacts());
  const projectwindow::TreeNode* run = projectwindow::FindNode(tree, "dataitem0");
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(projectwindow::NodeFilePath(run->text), dat) << run->text;
  if (exp.empty()) {
    EXPECT_EQ(run->parent, "other");
    return;
  }
  const projectwindow::TreeNode* parent = projectwindow::FindNode(tree, run->parent);
  ASSERT_NE(parent, nullptr) << run->parent;
  EXPECT_EQ(projectwindow::NodeFilePath(parent->text), exp);
  Project().SetDataIndex(0);
  EXPECT_EQ(TrimString(Project().Data()), entry);
}

struct FolderCase {
  const char* name;
  size_t length;                 // of the experiment's folder's full path (at least the test folder's)
  bool filedUnderItsExperiment;  // the entry of two full paths fits the project's record
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class CommandLineFolders : public CommandLineRun, public ::testing::WithParamInterface<FolderCase> {};

// A folder below the test's whose full path is `length` characters long,
// or just below the test's.
std::string FolderOfLength(const testsupport::TempDir& dir, size_t length) {
  std::string folder = dir / "cells";
  while (folder.size() < length) {
    const size_t left = length - folder.size();
    folder += left < 2 ? std::string(left, 'd') : "/" + std::string(std::min<size_t>(40, left - 1), 'd');
  }
  return folder;
}

TEST_P(CommandLineFolders, TheProjectSavedElsewhereListsTheRunsOwnDataFile) {
  const std::string cells = FolderOfLength(dir, GetParam().length), other = dir / "other";
  ASSERT_EQ(cells.size(), std::max(GetParam().length, (dir / "cells").size()));
  const std::string exp =
      WriteCellExperiment(cells, "Sample experiment.exp", "\\Data\\Sample experiment.dat");
  const std::string otherExp = dir.Write("other/Sample experiment.exp", "another experiment");
  const std::string otherDat = dir.Write("other/Data/Sample experiment.dat", "another run's readings");

  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  StartUp(exp);
  ASSERT_TRUE(Runs().SlotInUse(0));
  const std::string dat = cells + "/Data/Sample experiment.dat";
  EXPECT_EQ(Runs().DataFile(0), dat);
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));

  // File > Exit saves the project, which has no file, where the user says.
  ASSERT_TRUE(Project().SaveAs(other + "/lab.gvp"));
  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(runtest::Tail(dat, 4), "TWKZ");

  Project().CreateDefault(GetPathMyData());
  ASSERT_TRUE(Project().Load(other + "/lab.gvp"));
  ExpectRunFiled(dat, GetParam().filedUnderItsExperiment ? exp : std::string());
  // The project does not list the experiment: the tree lists the run as
  // its own file.
  ExpectRunListed(dat, {});
  EXPECT_EQ(testsupport::TempDir::Read(otherDat), "another run's readings");
  EXPECT_EQ(testsupport::TempDir::Read(otherExp), "another experiment");
}

INSTANTIATE_TEST_SUITE_P(Folders, CommandLineFolders,
                         ::testing::Values(FolderCase{"Near", 0, true}, FolderCase{"Deep", 110, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An experiment whose name holds brackets, run in a project with its
// folder: once the tree lists the run and the project is saved (F2), the
// project opened again lists the run under that experiment.
TEST_F(CommandLineRun, ARunOfAnExperimentWithBracketsInItsNameStaysUnderItThroughASave) {
  const std::string cells = dir / "lab";
  const std::string exp = WriteCellExperiment(cells, "Cell [A].exp");
  const std::string gvp = cells + "/lab.gvp";
  Project().SetLastSaveLocation(gvp);
  ASSERT_TRUE(Project().Save(gvp));
  std::string filed = exp;
  Project().AddFile(filed, "", false, false);
  ASSERT_TRUE(Project().Load(gvp));

  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  StartUp(exp);
  ASSERT_TRUE(Runs().SlotInUse(0));
  const std::string dat = cells + "/Data/cell.dat";
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  ExpectRunFiled(dat, exp);
  ExpectRunListed(dat, exp);
  // F2: the project saved where it was read from.
  ASSERT_TRUE(Project().Save(TrimString(Project().LastSaveLocation())));
  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));

  Project().CreateDefault(GetPathMyData());
  ASSERT_TRUE(Project().Load(gvp));
  ExpectRunFiled(dat, exp);
  ExpectRunListed(dat, exp);
}

// A project that has no folder (the experiment was named on the command
// line, then added to the project) saved into the folder of its files:
// opened again, the run stays under its experiment.
TEST_F(CommandLineRun, AProjectSavedIntoItsFilesFolderKeepsTheRunUnderItsExperiment) {
  const std::string cells = dir / "lab";
  const std::string exp = WriteCellExperiment(cells, "cl.exp");
  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  StartUp(exp);
  ASSERT_TRUE(Runs().SlotInUse(0));
  const std::string dat = cells + "/Data/cell.dat";
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  // File > Add Files: the experiment joins the project.
  std::string added = exp;
  Project().AddFile(added, "", false, true);
  ExpectRunListed(dat, exp);
  ASSERT_TRUE(Project().SaveAs(cells + "/lab.gvp"));
  Runs().StopExperiment(0);
  ASSERT_TRUE(RunUntilFree(0));

  Project().CreateDefault(GetPathMyData());
  ASSERT_TRUE(Project().Load(cells + "/lab.gvp"));
  ASSERT_EQ(Project().ExperimentCount(), 1);
  ExpectRunFiled(dat, exp);
  ExpectRunListed(dat, exp);
  // Saved and opened once more, it still does.
  ASSERT_TRUE(Project().Save(cells + "/lab.gvp"));
  Project().CreateDefault(GetPathMyData());
  ASSERT_TRUE(Project().Load(cells + "/lab.gvp"));
  ExpectRunListed(dat, exp);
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
