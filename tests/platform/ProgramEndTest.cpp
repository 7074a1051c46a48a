// The program's end as the waits see it, on the fake clock: once the end
// has begun, a command's wait or yield gives up (ProgramEnding) before it
// waits, and so does one whose wait the end came in; the end's own work
// waits as asked, while what it hands on (a timer's tick) is no part of it;
// the program's timers tick no more; a guarded procedure passes the end
// on without an error report; and a wait in a destructor while the end
// unwinds returns instead of throwing again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ErrorReport.h"
#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/RecordingErrorReport.h"
#include "support/ScriptedUi.h"

using namespace testsupport;

namespace {

struct Rig {
  FakeClock clock;
  ScopedClock scopedClock{&clock};
  FakeTimers timers{clock};
  ScriptedUi ui;
  ScopedUi scopedUi{&ui};
};

TEST(ProgramEnd, EveryWaitGivesUpOnceTheProgramIsEnding) {
  Rig rig;
  platform::WaitDelay(10);
  rig.ui.DoEvents();
  EXPECT_FALSE(platform::ProgramIsEnding());

  platform::BeginProgramEnd(true);
  EXPECT_TRUE(platform::ProgramIsEnding());
  EXPECT_FALSE(platform::ProgramEndUnattended());
  const int64_t before = rig.clock.NowMs();
  EXPECT_THROW(platform::WaitDelay(1000), platform::ProgramEnding);
  EXPECT_THROW(platform::WaitDelay(0), platform::ProgramEnding);
  EXPECT_THROW(rig.ui.DoEvents(), platform::ProgramEnding);
  EXPECT_EQ(rig.clock.NowMs(), before) << "a wait that gives up does not wait first";
  // Given up again at each later wait: the end is never undone.
  EXPECT_THROW(platform::WaitDelay(10), platform::ProgramEnding);
}

TEST(ProgramEnd, AWaitTheEndCameInGivesUpOnceItHasHandedTheEndOn) {
  Rig rig;
  // The user's Exit is handled by a timer's tick inside the command's wait.
  int64_t waitedTo = 0;
  platform::Timer exit([&] { platform::BeginProgramEnd(false); }, 50, true);
  exit.Start();
  EXPECT_THROW(platform::WaitDelay(200), platform::ProgramEnding);
  waitedTo = rig.clock.NowMs();
  EXPECT_TRUE(platform::ProgramEndUnattended());
  EXPECT_THROW(platform::WaitDelay(200), platform::ProgramEnding);
  EXPECT_EQ(rig.clock.NowMs(), waitedTo);
}

TEST(ProgramEnd, TheEndsOwnWorkWaitsAndWhatItHandsOnGivesUp) {
  Rig rig;
  platform::BeginProgramEnd(false);
  std::vector<std::string> log;
  // A tick handed on during the end's own wait: its command's wait gives up.
  rig.timers.StartTimer(20, true, [&] {
    log.push_back("tick");
    platform::WaitDelay(10);
    log.push_back("tick waited");
  });
  {
    platform::ProgramEndWork own;
    const int64_t before = rig.clock.NowMs();
    EXPECT_NO_THROW(platform::WaitDelay(100));
    EXPECT_NO_THROW(rig.ui.DoEvents());
    EXPECT_EQ(rig.clock.NowMs() - before, 100);
  }
  EXPECT_EQ(log, std::vector<std::string>{"tick"});
  // Past the end's own work, a wait gives up again.
  EXPECT_THROW(platform::WaitDelay(10), platform::ProgramEnding);
  // The program's teardown is the end's own work to its last destructor.
  platform::ProgramEndWorkFromHere();
  EXPECT_NO_THROW(platform::WaitDelay(10));
}

TEST(ProgramEnd, TheProgramsTimersTickNoMoreOnceItIsEnding) {
  Rig rig;
  int ticks = 0;
  platform::Timer refresh([&] { ++ticks; }, 100);
  refresh.Start();
  rig.clock.Advance(250);
  EXPECT_EQ(ticks, 2);
  platform::BeginProgramEnd(true);
  platform::ProgramEndWork own;
  rig.clock.Advance(1000);
  EXPECT_EQ(ticks, 2);
}

TEST(ProgramEnd, AGuardedProcedureGivesUpWithoutAReport) {
  Rig rig;
  RecordingErrorReport errors;
  ScopedErrorReport scopedErrors{&errors};
  platform::BeginProgramEnd(true);
  bool after = false;
  // Not taken for the procedure's failure, which its caller would go on
  // from: the whole command gives up.
  EXPECT_THROW(platform::Guard("frmExpRunning", "TransmitSchedules",
                               [&] {
                                 platform::WaitDelay(100);
                                 after = true;
                               }),
               platform::ProgramEnding);
  EXPECT_FALSE(after);
  EXPECT_TRUE(errors.reports.empty());
  // A failure of its own is still reported.
  EXPECT_FALSE(platform::Guard("frmGo", "btnStart_Click", [] { throw platform::AppError(5, "failed"); }));
  EXPECT_EQ(errors.reports.size(), 1u);
}

// A destructor that yields while the end unwinds the command.
struct YieldsWhenGone {
  platform::Ui& ui;
  bool& yielded;
  ~YieldsWhenGone() {
    ui.DoEvents();
    platform::WaitDelay(10);
    yielded = true;
  }
};

TEST(ProgramEnd, AWaitInADestructorWhileTheEndUnwindsReturns) {
  Rig rig;
  bool yielded = false;
  auto command = [&] {
    YieldsWhenGone guard{rig.ui, yielded};
    platform::BeginProgramEnd(true);
    platform::WaitDelay(10);
  };
  EXPECT_THROW(command(), platform::ProgramEnding);
  EXPECT_TRUE(yielded);
}

// A guard that restores what its command changed and repaints on leaving,
// through a call of its own, as the main window's menus do: its
// destructor reaches a yield however deep it calls.
struct RestoresAndRepaints {
  platform::Ui& ui;
  std::vector<std::string>& log;
  void Repaint() {
    ui.DoEvents();
    platform::WaitDelay(0);
  }
  ~RestoresAndRepaints() {
    const platform::InDestructor inDestructor;
    log.push_back("restored");
    Repaint();
    log.push_back("repainted");
  }
};

TEST(ProgramEnd, ADestructorThatReachesAYieldOnceTheEndHasBegunReturns) {
  Rig rig;
  std::vector<std::string> log;
  // The end begins while the command's box is open; the command returns
  // normally and its guard's repaint sees the end.
  auto command = [&] {
    RestoresAndRepaints guard{rig.ui, log};
    platform::BeginProgramEnd(false);
  };
  EXPECT_NO_THROW(command());
  EXPECT_EQ(log, (std::vector<std::string>{"restored", "repainted"}));
  // The command it belonged to gives up at its next wait.
  EXPECT_THROW(platform::WaitDelay(10), platform::ProgramEnding);
  EXPECT_FALSE(platform::DestructorRuns());
}

TEST(ProgramEnd, WhatADestructorsWaitHandsOnStillGivesUp) {
  Rig rig;
  std::vector<std::string> log;
  // A tick the destructor's wait hands on: a command of its own, whose
  // wait gives up and is stopped where the tick was handed on.
  rig.timers.StartTimer(5, true, [&] {
    EXPECT_FALSE(platform::DestructorRuns());
    log.push_back("tick");
    platform::WaitDelay(10);
    log.push_back("tick waited");
  });
  platform::BeginProgramEnd(false);
  {
    const platform::InDestructor inDestructor;
    EXPECT_NO_THROW(platform::WaitDelay(20));
    // Past the handing-on, the destructor's own waits still return.
    EXPECT_TRUE(platform::DestructorRuns());
    EXPECT_NO_THROW(rig.ui.DoEvents());
  }
  EXPECT_EQ(log, std::vector<std::string>{"tick"});
  EXPECT_THROW(rig.ui.DoEvents(), platform::ProgramEnding);
}

}  // namespace

// A control's handler is a command's entry point: a command in it that
// gave up stops there, and never unwinds into the toolkit that called it.
TEST(ProgramEnd, AnEntryPointStopsACommandThatGaveUpAndPassesItsOtherErrors) {
  Rig rig;
  platform::BeginProgramEnd(true);
  bool after = false;
  EXPECT_NO_THROW(platform::AtEntryPoint("frmProg.CmdProgram_Click", [&] {
    platform::WaitDelay(100);
    after = true;
  }));
  EXPECT_FALSE(after);
  EXPECT_THROW(platform::AtEntryPoint("frmGo.btnStart_Click", [] { throw platform::AppError(5, "failed"); }),
               platform::AppError);
}
