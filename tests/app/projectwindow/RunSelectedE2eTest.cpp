// Run Selected Experiment from the project tree, on the real engine and the
// simulated unit on 127.0.0.1: the experiment node's file starts in the
// first free slot through the program's run service, with the start
// controls locked while it starts, and runs to a whole data file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "experiment/SessionProject.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "projectwindow/ProjectCommands.h"
#include "projectwindow/ProjectFileCommands.h"
#include "projectwindow/ProjectTree.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunService.h"
#include "run/StartDialog.h"
#include "session/SessionServices.h"
#include "shared/FileIds.h"
#include "session/CurrentSettings.h"
#include "../run/RunE2eFixture.h"

namespace {

struct IdleRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return {}; }
  std::string DataFile() const override { return {}; }
};

struct StartCommand : run::StartCommandControls {
  void SetStartCommandEnabled(bool e) override { enabled.push_back(e); }
  std::vector<bool> enabled;
};

class RunSelectedE2e : public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    Project().SetLastSaveLocation(dir / "lab.gvp");
    // The unit runs the ten-minute rest it is sent in about two seconds.
    sim.Schedules().SetTimeScale(300);
  }
};

TEST_F(RunSelectedE2e, TheSelectedExperimentRunsInTheFirstFreeSlotToAWholeDataFile) {
  std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  Project().AddFile(exp, "", false, false, kIdExperiment);
  const std::vector<projectwindow::TreeNode> tree = projectwindow::BuildProjectTree(
      Project(), {}, projectwindow::ExpansionMemory{}, projectwindow::DiskFileFacts(platform::ui(), Project(), UserDecimalChar()));
  std::string key;
  for (const auto& n : tree)
    if (n.image == "experiment") key = n.key;
  ASSERT_FALSE(key.empty());
  const std::string path = projectwindow::SelectedFilePath(tree, key);
  ASSERT_EQ(path, dir / "cell.exp");

  // Slot 0 is taken by another run: the experiment goes to slot 1.
  Runs().Install(0, std::make_unique<IdleRun>());
  app::ScopedService<app::RunService> useRuns{&run::RunServices()};
  StartCommand command;
  ASSERT_EQ(projectwindow::RunExperimentFile(path, {Runs(), run::RunServices(), command, app::Windows(), Project(), platform::ui()}), 1);
  EXPECT_EQ(command.enabled, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Runs().ExperimentStartInProgress);
  EXPECT_EQ(Runs().DataFile(1), dir / "cell.dat");

  ASSERT_TRUE(RunUntilFree(1));
  EXPECT_TRUE(Runs().SlotInUse(0));
  const runtest::Summary summary = runtest::SummaryOf(dir / "cell.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_GT(summary.results, 0);
  EXPECT_EQ(runtest::Tail(dir / "cell.dat", 4), "TWKZ");
}

}  // namespace
