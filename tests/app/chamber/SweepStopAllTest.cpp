// Stop All and a temperature sweep on a fake chamber driver, fake runs and
// fake timers: the moments a run could slip through the halt (the yield
// before a point's start, the start itself), the ramp back to the return
// temperature, and sweeps that have nothing left to halt.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SweepFixture.h"
#include "chamber/TemperatureSweep.h"
#include "hardware/SessionSystem.h"

namespace chambertest {
namespace {

const Ctl kA{0, "Chamber A", "UID-A", 0, -1, 1};
constexpr const char* kHalted = "Temperature Sweep Progress : sweep.exp (Halted by Stop All)";

// A Ui whose next yield runs `onYield` (once).
struct YieldingUi : testsupport::ScriptedUi {
  std::function<void()> onYield;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (auto f = std::exchange(onYield, nullptr)) f();
  }
};

class SweepStopAll : public SweepFixture {
 protected:
  void MakeSweep(bool ramp = false) {
    SweepSpec spec;
    spec.controllers = {kA};
    spec.temps = {298.15F, 310.65F};
    spec.ramp = ramp;
    spec.rate = 0.5F;
    spec.useReturn = true;
    spec.returnK = 273.15F;
    Make(spec);
  }
  // Moves the clock on a second at a time until `done`, at most `ms`.
  bool AdvanceUntil(const std::function<bool()>& done, int64_t ms) {
    for (int64_t t = 0; t < ms && !done(); t += 1000) clock.Advance(1000);
    return done();
  }
  // Two minutes of the sweep's timers start nothing and send nothing.
  void NothingMoreHappens() {
    const size_t started = runs.started.size();
    const size_t sent = chambers.setPoints.size();
    clock.Advance(120000);
    EXPECT_EQ(runs.started.size(), started);
    EXPECT_EQ(chambers.setPoints.size(), sent);
    EXPECT_FALSE(AnyTimerArmed());
  }

  YieldingUi yieldingUi;
  testsupport::ScopedUi useYieldingUi{&yieldingUi};
};

// The chambers are stable and the sweep yields before it starts the point's
// run: Stop All in that yield starts no run.
TEST_F(SweepStopAll, InTheYieldBeforeAPointsStartNoRunStarts) {
  MakeSweep();
  Start();
  yieldingUi.onYield = [&] { runs.stopAll->Emit(); };
  clock.Advance(5000);
  EXPECT_TRUE(runs.started.empty());
  EXPECT_EQ(sweep->Caption(), kHalted);
  EXPECT_EQ(sweep->Grid().Text(1, 3), "Halted");
  NothingMoreHappens();
  EXPECT_EQ(SetPointsOf("-1/1"), (std::vector<std::string>{"298.15", "298.15"}));
}

// Stop All while the point's run is being started passes that run by (it
// is no run of the program yet): the sweep stops it once its start has
// returned, and removes its point file once it has ended.
TEST_F(SweepStopAll, WhileAPointsRunStartsThatRunIsStoppedOnceStarted) {
  MakeSweep();
  Start();
  runs.duringStart = [&] { runs.stopAll->Emit(); };
  clock.Advance(5000);
  ASSERT_EQ(runs.started.size(), 1u);
  EXPECT_EQ(runs.stopped, std::vector<int>{0});
  EXPECT_EQ(sweep->Caption(), kHalted);
  clock.Advance(5000);
  EXPECT_TRUE(std::filesystem::exists(dir / "sweep.tmp")) << "its run still records from it";
  runs.End(0);
  clock.Advance(5000);
  EXPECT_FALSE(std::filesystem::exists(dir / "sweep.tmp"));
  NothingMoreHappens();
  EXPECT_EQ(runs.Run(0), nullptr);
}

// After the last point the ramp back to the return temperature halts too:
// the chamber holds the last step it was given, and the window stays
// open, saying why.
TEST_F(SweepStopAll, TheRampToTheReturnTemperatureHalts) {
  MakeSweep(true);
  RecordingView view;
  view.sweep = sweep.get();
  sweep->SetView(&view);
  Start();
  for (int point = 0; point < 2; ++point) {
    ASSERT_TRUE(AdvanceUntil([&] { return runs.Run(0) != nullptr; }, 120000));
    runs.End(0);
  }
  ASSERT_TRUE(AdvanceUntil([&] { return sweep->Returning() && sweep->RampPointIndex() >= 1; }, 60000));
  runs.stopAll->Emit();
  EXPECT_EQ(sweep->Caption(), kHalted);
  NothingMoreHappens();
  EXPECT_NE(SetPointsOf("-1/1").back(), "273.15");
  EXPECT_EQ(view.closes, 0);
  EXPECT_TRUE(Booked("UID-A"));
  sweep->btnClose_Click();
  EXPECT_FALSE(Booked("UID-A"));
}

// A sweep that has ended, halted by itself or been closed has nothing left
// to halt: Stop All leaves what it says as it was.
TEST_F(SweepStopAll, ASweepThatHasEndedKeepsItsOwnWords) {
  struct Case {
    const char* what;
    std::function<void()> end;
    const char* caption;
  };
  const std::vector<Case> cases = {
      {"finished",
       [this] {
         for (int point = 0; point < 2; ++point) {
           ASSERT_TRUE(AdvanceUntil([&] { return runs.Run(0) != nullptr; }, 120000));
           runs.End(0);
         }
         ASSERT_TRUE(AdvanceUntil([&] { return sweep->Finished(); }, 60000));
       },
       "Temperature Sweep Progress : sweep.exp (Finished)"},
      {"halted",
       [this] {
         runs.refuse = true;
         clock.Advance(5000);
       },
       "Temperature Sweep Progress : sweep.exp (Halted: the experiment did not start)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runs = FakeRuns{};
    ResetTheSystem();
    MakeSweep();
    Start();
    c.end();
    runs.stopAll->Emit();
    EXPECT_EQ(sweep->Caption(), c.caption);
    EXPECT_FALSE(sweep->HaltedByStopAll());
    sweep->btnClose_Click();
    EXPECT_EQ(runs.stopAll->ListenerCount(), 0u) << "a closed sweep listens no more";
  }
}

}  // namespace
}  // namespace chambertest
