/*
 * Checks how RunExperimentFile picks a slot and guards the start controls while an experiment
 * starts. A recording run service takes the place of the engine: it notes the slot, the
 * in-progress flag and the lock at the moment of the start, then fills the slot with an idle run.
 * The expected path is lock, find a free slot, start, unlock, and the unlocking must also follow a
 * full table, a failed start and an exception. The slots belong to the session, so they are
 * emptied after each test.
 */
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "experiment/SessionProject.h"
#include "projectwindow/ProjectCommands.h"
#include "run/StartDialog.h"
#include "shared/FrameServices.h"
#include "shared/RunningExperiments.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionServices.h"

using namespace projectwindow;

namespace {

// Does nothing except occupy a slot, which is all that the search for a free one needs.
struct IdleRun : RunningExperiment {
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return {}; }
  std::string DataFile() const override { return {}; }
};

// The main window's start controls: every change in order.
struct RecordingControls : run::StartCommandControls {
  std::vector<bool> changes;
  void SetStartCommandEnabled(bool enabled) override { changes.push_back(enabled); }
  // Without a recorded change the controls count as unlocked; after that the last change decides.
  bool Locked() const { return !changes.empty() && !changes.back(); }
};

// Takes the slot as the run creator does and notes what the start saw.
struct RecordingRuns : app::RunService {
  struct Start {
    int slot;
    std::string path;
    bool flagged;
    bool locked;
  };
  std::vector<Start> started;
  RecordingControls* controls = nullptr;
  bool result = true;
  bool throws = false;
  std::function<void()> during;  // what the user does while the start processes messages
  bool StartExperimentInSlot(int slot, const std::string& path, const app::RunStartNames& = {}) override {
    // Noted before anything else happens, so the entry shows the state in which the start was
    // called.
    started.push_back({slot, path, Runs().ExperimentStartInProgress, controls->Locked()});
    Runs().Install(slot, std::make_unique<IdleRun>());
    // The action is cleared before it is called. It may start another experiment, which comes
    // through here again and would otherwise repeat the action without end.
    if (auto d = std::exchange(during, nullptr)) d();
    // The throw comes after the slot was filled, so the run stays installed. A plain failure on
    // the next line frees the slot again.
    if (throws) throw std::runtime_error("engine gone");
    if (!result) Runs().Remove(slot);
    return result;
  }
};

// Writes a 32-character header, the name padded with spaces, and 64 zero bytes, which is enough to
// be accepted as an experiment file.
std::string ExperimentFile(const testsupport::TempDir& dir) {
  std::string header = "Galvora_Experiment";
  header.resize(32, ' ');
  return dir.Write("a.exp", header + std::string(64, '\0'));
}

class RunSlots : public ::testing::Test {
 protected:
  // The run service reads the controls at each start, so the pointer has to be set before the
  // first one.
  void SetUp() override { runs.controls = &controls; }
  void TearDown() override { Runs().RemoveAll(); }
  void Take(std::initializer_list<int> slots) {
    for (int s : slots) Runs().Install(s, std::make_unique<IdleRun>());
  }
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
  RecordingControls controls;
  RecordingRuns runs;
  app::ScopedService<app::RunService> useRuns{&runs};
  int Run(const std::string& path) { return RunExperimentFile(path, {Runs(), runs, controls, app::Windows(), Project(), platform::ui()}); }
  // To be used after an attempt that reached the controls. It reads the last status text, and
  // there is none if no attempt has set one.
  void ExpectUnlocked() {
    EXPECT_FALSE(Runs().ExperimentStartInProgress);
    EXPECT_FALSE(controls.Locked());
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(ui.statusTexts.back(), "");
  }
};

TEST_F(RunSlots, FifteenTakenUsesTheFreeOneWhereverItLies) {
  // Tries the first, a middle and the last slot, so a search that stops one short would be noticed
  // at 15.
  for (int free : {0, 7, 15}) {
    // Also removes the run that the previous round's start put into the free slot.
    Runs().RemoveAll();
    for (int s = 0; s < kExperimentSlots; ++s)
      if (s != free) Take({s});
    EXPECT_EQ(Run(ExperimentFile(dir)), free);
    EXPECT_EQ(runs.started.back().slot, free);
    // The start ran flagged with the controls locked; they are free again after it.
    EXPECT_TRUE(runs.started.back().flagged);
    EXPECT_TRUE(runs.started.back().locked);
    ExpectUnlocked();
  }
}

TEST_F(RunSlots, SixteenTakenShowsTheMessageAndStartsNothing) {
  for (int s = 0; s < kExperimentSlots; ++s) Take({s});
  ui.ExpectMsg("You cannot run more than 16 experiments at the same time");
  EXPECT_EQ(Run(ExperimentFile(dir)), -1);
  EXPECT_TRUE(runs.started.empty());
  // The controls are locked before the search for a slot, so even this attempt locks and unlocks
  // them once.
  EXPECT_EQ(controls.changes, (std::vector<bool>{false, true}));
  ExpectUnlocked();
}

TEST_F(RunSlots, NotAnExperimentOrAFailedStart) {
  EXPECT_EQ(Run(dir.Write("notes.txt", "text")), -1);
  EXPECT_TRUE(runs.started.empty());
  EXPECT_TRUE(controls.changes.empty());  // not an experiment: the controls are never touched
  runs.result = false;
  EXPECT_EQ(Run(ExperimentFile(dir)), -1);
  EXPECT_EQ(runs.started.size(), 1u);
  // The slot taken during the failed start is free again.
  EXPECT_EQ(Runs().FirstFreeSlot(), 0);
  ExpectUnlocked();
  runs.throws = true;
  // The exception reaches the caller, and the flag, the controls and the busy state must still be
  // restored on the way out.
  EXPECT_THROW(Run(ExperimentFile(dir)), std::runtime_error);
  ExpectUnlocked();
}

TEST_F(RunSlots, ASecondClickDuringAStartTakesTheNextSlotAndLeavesTheLockToTheFirst) {
  const std::string exp = ExperimentFile(dir);
  // Neither a slot number nor the failure value -1, so it would show if the second start had not
  // happened.
  int second = -2;
  bool lockedAfterSecond = false, flaggedAfterSecond = false;
  // Runs inside the first start, when slot 0 is already filled, so the second start finds slot 1.
  runs.during = [&] {
    second = Run(exp);
    lockedAfterSecond = controls.Locked();
    flaggedAfterSecond = Runs().ExperimentStartInProgress;
  };
  EXPECT_EQ(Run(exp), 0);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(lockedAfterSecond);
  EXPECT_TRUE(flaggedAfterSecond);
  // Two changes for two starts: the inner one found the controls locked and left them so, and the
  // outer one released them.
  EXPECT_EQ(controls.changes, (std::vector<bool>{false, true}));
  ExpectUnlocked();
}

}  // namespace
