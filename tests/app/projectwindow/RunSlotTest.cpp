#include <gtest/gtest.h>

#include <memory>

#include "projectwindow/ProjectCommands.h"
#include "shared/FrameServices.h"
#include "shared/RunningExperiments.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using namespace projectwindow;

namespace {

struct IdleRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return {}; }
  std::string DataFile() const override { return {}; }
};

struct RecordingRuns : app::RunService {
  std::vector<std::pair<int, std::string>> started;
  bool result = true;
  bool StartExperimentInSlot(int slot, const std::string& path) override {
    started.emplace_back(slot, path);
    return result;
  }
};

std::string ExperimentFile(const testsupport::TempDir& dir) {
  std::string header = "Galvora_Experiment";
  header.resize(32, ' ');
  return dir.Write("a.exp", header + std::string(64, '\0'));
}

class RunSlots : public ::testing::Test {
 protected:
  void TearDown() override { Runs().RemoveAll(); }
  void Take(std::initializer_list<int> slots) {
    for (int s : slots) Runs().Install(s, std::make_unique<IdleRun>());
  }
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
  RecordingRuns runs;
  app::ScopedService<app::RunService> useRuns{&runs};
};

TEST_F(RunSlots, FifteenTakenUsesTheFreeOneWhereverItLies) {
  for (int free : {0, 7, 15}) {
    Runs().RemoveAll();
    for (int s = 0; s < kExperimentSlots; ++s)
      if (s != free) Take({s});
    EXPECT_EQ(RunExperimentFile(ExperimentFile(dir)), free);
    EXPECT_EQ(runs.started.back().first, free);
  }
  EXPECT_EQ(ui.busyDepth, 0);
}

TEST_F(RunSlots, SixteenTakenShowsTheMessageAndStartsNothing) {
  for (int s = 0; s < kExperimentSlots; ++s) Take({s});
  ui.ExpectMsg("You cannot run more than 16 experiments at the same time");
  EXPECT_EQ(RunExperimentFile(ExperimentFile(dir)), -1);
  EXPECT_TRUE(runs.started.empty());
  EXPECT_EQ(ui.busyDepth, 0);
  EXPECT_EQ(ui.statusTexts.back(), "");
}

TEST_F(RunSlots, NotAnExperimentOrAFailedStart) {
  EXPECT_EQ(RunExperimentFile(dir.Write("notes.txt", "text")), -1);
  EXPECT_TRUE(runs.started.empty());
  runs.result = false;
  EXPECT_EQ(RunExperimentFile(ExperimentFile(dir)), -1);
  EXPECT_EQ(runs.started.size(), 1u);
  EXPECT_EQ(ui.busyDepth, 0);
}

}  // namespace
