#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ErrorReport.h"
#include "session/SessionRuns.h"
#include "session/SessionCommands.h"
#include "shared/ProjectPaths.h"
#include "shared/RunningExperiments.h"

namespace {

using Log = std::vector<std::string>;

// A run that can end itself: End() takes it out of its slot and then goes
// on using its own members, as a run's tidy-up does. Its destructor writes
// when it ran, so the log shows whether it was destroyed under itself.
struct SelfEndingRun : RunningExperiment {
  SelfEndingRun(RunControl& o, int s, Log& l) : owner(o), slot(s), log(l) {}
  ~SelfEndingRun() override { log.push_back(name() + " destroyed"); }

  std::string name() const { return "run" + std::to_string(slot); }
  void End() {
    owner.Remove(slot);
    log.push_back(name() + " removed, slot free: " + (owner.SlotInUse(slot) ? "no" : "yes"));
    ++tidiedUp;  // its own member, after the removal
    log.push_back(name() + " tidied up " + std::to_string(tidiedUp));
  }
  void StopExperiment() override {
    if (endsOnStop) End();
    else log.push_back(name() + " stop sent");
  }
  std::string ExperimentFile() const override { return experiment; }
  std::string DataFile() const override { return data; }

  RunControl& owner;
  int slot;
  Log& log;
  bool endsOnStop = true;
  int tidiedUp = 0;
  std::string experiment = "/p/cell.exp";
  std::string data;
};

struct Owner : testing::Test {
  Log log;  // outlives the runs, whose destructors write to it
  RunControl runs;
  SelfEndingRun& Start(int slot) {
    return static_cast<SelfEndingRun&>(runs.Install(slot, std::make_unique<SelfEndingRun>(runs, slot, log)));
  }
};

}  // namespace

TEST_F(Owner, ARunEndingInsideItsOwnOperationIsDestroyedAfterIt) {
  struct Case {
    const char* name;
    std::function<void(Owner&)> operation;
    Log expected;
  };
  const std::vector<Case> cases = {
      {"its StopExperiment ends it at once",
       [](Owner& o) { EXPECT_TRUE(o.runs.StopExperiment(5)); },
       {"run5 removed, slot free: yes", "run5 tidied up 1", "run5 destroyed"}},
      {"it ends inside its own event",
       [](Owner& o) {
         o.runs.Call(5, [&](RunningExperiment& r) {
           static_cast<SelfEndingRun&>(r).End();
           o.log.push_back("event handled");
         });
       },
       {"run5 removed, slot free: yes", "run5 tidied up 1", "event handled", "run5 destroyed"}},
      {"it ends inside an event of a run it started from",
       [](Owner& o) {
         o.runs.Call(5, [&](RunningExperiment&) {
           o.runs.StopExperiment(5);
           o.log.push_back("outer event goes on");
         });
       },
       {"run5 removed, slot free: yes", "run5 tidied up 1", "outer event goes on", "run5 destroyed"}},
      {"it is removed from outside any operation",
       [](Owner& o) {
         o.runs.Remove(5);
         o.log.push_back("after removal");
       },
       {"run5 destroyed", "after removal"}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    log.clear();
    Start(5);
    tc.operation(*this);
    EXPECT_EQ(log, tc.expected);
    EXPECT_FALSE(runs.SlotInUse(5));
  }
}

TEST_F(Owner, StopAllDestroysRunsThatEndedOnlyWhenItHasVisitedEverySlot) {
  Start(0);
  Start(2).endsOnStop = false;
  Start(15);
  runs.RunStarted();
  runs.RunStarted();
  runs.RunStarted();
  runs.StopAllExperiments(ProgramCommandHost());
  EXPECT_EQ(log, (Log{"run0 removed, slot free: yes", "run0 tidied up 1", "run2 stop sent",
                      "run15 removed, slot free: yes", "run15 tidied up 1", "run0 destroyed", "run15 destroyed"}));
  EXPECT_EQ(runs.Occupied(), 1);
  EXPECT_TRUE(runs.SlotInUse(2));
}

// A run still starting is no run of the program for the Stop Experiment
// menu, but Stop All reaches it: its start must not go on to start its
// channels. It ends there under the owner's guard, as an admitted run does.
TEST_F(Owner, StopAllReachesARunStillStartingAndTheStopMenuDoesNot) {
  auto& starting = static_cast<SelfEndingRun&>(runs.Reserve(3, std::make_unique<SelfEndingRun>(runs, 3, log)));
  starting.endsOnStop = false;
  EXPECT_FALSE(runs.StopExperiment(3));
  EXPECT_TRUE(log.empty());
  runs.StopAllExperiments(ProgramCommandHost());
  EXPECT_EQ(log, (Log{"run3 stop sent"}));

  starting.endsOnStop = true;
  runs.StopAllExperiments(ProgramCommandHost());
  EXPECT_EQ(log, (Log{"run3 stop sent", "run3 removed, slot free: yes", "run3 tidied up 1", "run3 destroyed"}));
  EXPECT_EQ(runs.Holder(3), nullptr);
}

TEST_F(Owner, AnEventThatFailsAfterTheRunEndedStillDestroysItOnce) {
  Start(1);
  EXPECT_THROW(runs.Call(1,
                         [](RunningExperiment& r) {
                           static_cast<SelfEndingRun&>(r).End();
                           throw platform::AppError(5, "Invalid procedure call or argument");
                         }),
               platform::AppError);
  EXPECT_EQ(log.back(), "run1 destroyed");
  EXPECT_EQ(std::count(log.begin(), log.end(), "run1 destroyed"), 1);
  // The owner is not left inside an operation: the next removal is at once.
  Start(1);
  log.clear();
  runs.Remove(1);
  EXPECT_EQ(log, Log{"run1 destroyed"});
}

TEST_F(Owner, SlotsAnswerWhatTheProgramAsks) {
  EXPECT_EQ(runs.FirstFreeSlot(), 0);
  EXPECT_FALSE(runs.Call(0, [](RunningExperiment&) { FAIL() << "a free slot is not called"; }));
  EXPECT_FALSE(runs.StopExperiment(0));
  EXPECT_EQ(runs.DataFile(0), "");

  Start(0).data = "/p/a.dat";
  Start(3).data = "";  // not recording yet
  Start(1).data = "/p/b.dat";
  EXPECT_EQ(runs.FirstFreeSlot(), 2);
  EXPECT_EQ(runs.Occupied(), 3);
  EXPECT_EQ(runs.DataFile(1), "/p/b.dat");
  EXPECT_EQ(runs.DataFiles(), (std::vector<std::string>{"/p/a.dat", "/p/b.dat"}));

  // A slot in use is not taken over; the run offered is not kept.
  EXPECT_THROW(runs.Install(3, std::make_unique<SelfEndingRun>(runs, 3, log)), platform::AppError);
  EXPECT_EQ(log, Log{"run3 destroyed"});
  EXPECT_TRUE(runs.SlotInUse(3));
  for (int bad : {-1, kExperimentSlots}) {
    try {
      runs.SlotInUse(bad);
      ADD_FAILURE() << "slot " << bad << " was accepted";
    } catch (const platform::AppError& e) {
      EXPECT_EQ(e.Number(), 9);
    }
  }
  for (int s = 0; s < kExperimentSlots; ++s)
    if (!runs.SlotInUse(s)) Start(s);
  EXPECT_EQ(runs.FirstFreeSlot(), -1);
}

TEST_F(Owner, RunsCountingNeverGoesBelowNothing) {
  runs.RunStarted();
  runs.RunStarted();
  runs.RunEnded();
  EXPECT_EQ(runs.RunningCount(), 1);
  // One run tidied up twice must not hide the other's run from Stop All.
  runs.RunEnded();
  runs.RunEnded();
  EXPECT_EQ(runs.RunningCount(), 0);
  runs.RunStarted();
  EXPECT_EQ(runs.RunningCount(), 1);
  Start(4);
  runs.RemoveAll();
  EXPECT_EQ(runs.RunningCount(), 0);
  EXPECT_EQ(runs.Occupied(), 0);
}

TEST(RunningExpCaption, FreeAndRunningSlots) {
  SetProjectFolderProvider([] { return std::string("/home/lab/proj"); });
  Log log;
  auto& run = static_cast<SelfEndingRun&>(Runs().Install(2, std::make_unique<SelfEndingRun>(Runs(), 2, log)));
  struct Case {
    std::string file;
    std::string caption;
  };
  for (const Case& c : std::vector<Case>{
           {"/home/lab/proj/Exp/cell.exp", "3) \\Exp\\cell.exp"},
           {"/home/lab/other/cell.exp", "3) /home/lab/other/cell.exp"},
           {"/home/lab/proj2/cell.exp", "3) /home/lab/proj2/cell.exp"},
       }) {
    run.experiment = c.file;
    EXPECT_EQ(RunningExpCaption(Runs(), 2), c.caption);
  }
  EXPECT_EQ(RunningExpCaption(Runs(), 0), "1) - Not Running - ");
  EXPECT_EQ(RunningExpCaption(Runs(), 15), "16) - Not Running - ");
  Runs().RemoveAll();
  EXPECT_EQ(RunningExpCaption(Runs(), 2), "3) - Not Running - ");
  SetProjectFolderProvider(nullptr);
}
