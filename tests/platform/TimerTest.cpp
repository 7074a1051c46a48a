// Timers on the fake clock: single-shot and repeating timers, stopping,
// restarting and destroying a timer inside its own tick, waits inside
// ticks, and the headless service that fires timers while a wait passes.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Timer.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScriptedUi.h"

using namespace testsupport;

namespace {

// Each tick as "<timer>@<ms since the test began>".
struct Log {
  explicit Log(FakeClock& c) : clock(c), start(c.NowMs()) {}
  FakeClock& clock;
  int64_t start;
  std::vector<std::string> lines;
  void Add(const std::string& what) { lines.push_back(what + "@" + std::to_string(clock.NowMs() - start)); }
};

struct Case {
  const char* name;
  // Sets up the timers (they live in `timers`) and moves the clock.
  void (*run)(FakeClock& clock, Log& log, std::vector<std::unique_ptr<platform::Timer>>& timers);
  std::vector<std::string> expected;
};

platform::Timer& Make(std::vector<std::unique_ptr<platform::Timer>>& timers, Log& log, const std::string& name) {
  timers.push_back(std::make_unique<platform::Timer>());
  timers.back()->OnTick([&log, name] { log.Add(name); });
  return *timers.back();
}

using Timers = std::vector<std::unique_ptr<platform::Timer>>;

const Case kCases[] = {
    {"single shot fires once and turns itself off",
     [](FakeClock& c, Log& log, Timers& t) {
       platform::Timer& a = Make(t, log, "a");
       a.SetSingleShot(true);
       a.Start(100);
       c.Advance(99);
       c.Advance(500);
       log.Add(a.Enabled() || a.Active() ? "still on" : "off");
     },
     {"a@100", "off@599"}},
    {"repeating timer fires once for every period that passes",
     [](FakeClock& c, Log& log, Timers& t) {
       Make(t, log, "a").Start(100);
       c.Advance(350);
       c.Advance(50);
     },
     {"a@100", "a@200", "a@300", "a@400"}},
    {"timers fire in time order, started order on a tie",
     [](FakeClock& c, Log& log, Timers& t) {
       Make(t, log, "slow").Start(70);
       Make(t, log, "fast").Start(30);
       Make(t, log, "tie").Start(60);
       c.Advance(140);
     },
     {"fast@30", "fast@60", "tie@60", "slow@70", "fast@90", "fast@120", "tie@120", "slow@140"}},
    {"an interval of 0 keeps the timer still; setting one starts it",
     [](FakeClock& c, Log& log, Timers& t) {
       platform::Timer& a = Make(t, log, "a");
       a.SetEnabled(true);
       c.Advance(1000);
       a.SetInterval(250);
       c.Advance(600);
     },
     {"a@1250", "a@1500"}},
    {"a disabled timer keeps its interval and counts afresh when enabled",
     [](FakeClock& c, Log& log, Timers& t) {
       platform::Timer& a = Make(t, log, "a");
       a.Start(100);
       c.Advance(90);
       a.SetEnabled(false);
       c.Advance(200);
       a.SetEnabled(true);
       a.SetEnabled(true);  // already on: the countdown goes on
       c.Advance(50);
       c.Advance(60);
     },
     {"a@390"}},
    {"changing the interval or starting again restarts the countdown",
     [](FakeClock& c, Log& log, Timers& t) {
       platform::Timer& a = Make(t, log, "a");
       a.Start(100);
       c.Advance(80);
       a.SetInterval(100);
       c.Advance(80);
       a.Start();
       c.Advance(100);
     },
     {"a@260"}},
    {"a repeating timer stopped inside its second tick fires no more",
     [](FakeClock& c, Log& log, Timers& t) {
       platform::Timer& a = Make(t, log, "a");
       int ticks = 0;
       a.OnTick([&log, &a, ticks]() mutable {
         log.Add("a");
         if (++ticks == 2) a.Stop();
       });
       a.Start(100);
       c.Advance(1000);
     },
     {"a@100", "a@200"}},
    {"a single shot that restarts itself inside its tick makes a chain",
     [](FakeClock& c, Log& log, Timers& t) {
       platform::Timer& a = Make(t, log, "a");
       a.SetSingleShot(true);
       int64_t next = 10;
       a.OnTick([&log, &a, next]() mutable {
         log.Add("a");
         next *= 2;
         if (next <= 80) a.Start(next);
       });
       a.Start(next);
       c.Advance(1000);
     },
     {"a@10", "a@30", "a@70", "a@150"}},
    {"a timer destroyed inside its own tick, and one it destroys, fire no more",
     [](FakeClock& c, Log& log, Timers& t) {
       Make(t, log, "b").Start(150);
       platform::Timer& a = Make(t, log, "a");
       a.OnTick([&log, &t] {
         log.Add("a");
         t.clear();  // both timers, the running one among them
         log.Add("cleared");
       });
       a.Start(100);
       c.Advance(1000);
     },
     {"a@100", "cleared@100"}},
    {"a tick that waits lets other timers fire but not itself",
     [](FakeClock& c, Log& log, Timers& t) {
       Make(t, log, "b").Start(100);
       platform::Timer& a = Make(t, log, "a");
       bool first = true;
       a.OnTick([&log, first]() mutable {
         log.Add("a");
         if (!first) return;
         first = false;
         platform::WaitDelay(250);
         log.Add("a done");
       });
       a.Start(100);
       c.Advance(400);
     },
     // a's ticks due at 200 and 300 passed inside its own first tick: it
     // fires once, late, and keeps its period from then.
     {"b@100", "a@100", "b@200", "b@300", "a done@350", "a@350", "b@400"}},
    {"a timer due while the clock slept fires once, late, at the next advance",
     [](FakeClock& c, Log& log, Timers& t) {
       Make(t, log, "a").Start(100);
       c.SleepMs(350);
       c.Advance(100);
     },
     {"a@350", "a@450"}},
};

class TimerCases : public ::testing::TestWithParam<Case> {};

// The fake clock and a scripted Ui installed, the fake clock serving the
// timers, and the log of their ticks.
struct Rig {
  FakeClock clock;
  ScopedClock scopedClock{&clock};
  ScriptedUi ui;
  ScopedUi scopedUi{&ui};
  FakeTimers fake{clock};
  Log log{clock};
};

}  // namespace

TEST_P(TimerCases, FireAsExpected) {
  Rig rig;
  Timers timers;
  GetParam().run(rig.clock, rig.log, timers);
  EXPECT_EQ(rig.log.lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Timer, TimerCases, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST(Timer, WaitDelayFiresWhatFallsDueAndYieldsThroughTheUi) {
  Rig rig;
  Log& log = rig.log;
  platform::Timer a([&] { log.Add("a"); }, 40);
  a.Start();
  platform::WaitDelay(100);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a@40", "a@80"}));
  EXPECT_EQ(rig.clock.NowMs() - log.start, 100);
  EXPECT_EQ(rig.ui.doEventsCalls, 1);
  // Nothing due and no time: the wait serves what is pending and returns.
  platform::WaitDelay(0);
  platform::WaitDelay(-5);
  EXPECT_EQ(rig.clock.NowMs() - log.start, 100);
  EXPECT_EQ(rig.ui.doEventsCalls, 3);
  EXPECT_EQ(rig.fake.waits, 3);
}

TEST(Timer, ATickThatThrowsLeavesItsTimerRunning) {
  FakeClock clock;
  ScopedClock scopedClock(&clock);
  FakeTimers fake(clock);
  int ticks = 0;
  platform::Timer a([&] {
    if (++ticks == 1) throw std::runtime_error("tick failed");
  }, 100);
  a.Start();
  EXPECT_THROW(clock.Advance(150), std::runtime_error);
  clock.Advance(100);
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(a.Active());
}

TEST(Timer, StoppedOnTheServiceItStartedOn) {
  FakeClock clock;
  ScopedClock scopedClock(&clock);
  FakeTimers outer(clock);
  int ticks = 0;
  platform::Timer a([&] { ++ticks; }, 100);
  a.Start();
  {
    // Another service installed meanwhile does not hold the running timer.
    FakeClock other;
    FakeTimers inner(other);
    a.Stop();
  }
  clock.Advance(500);
  EXPECT_EQ(ticks, 0);
}

// Without an installed service the timers fire while a wait passes on the
// installed clock, and the wait still yields once through the Ui (whose
// test doubles may pump a loop of their own).
TEST(Timer, HeadlessServiceFiresTimersDuringWaits) {
  FakeClock clock;
  ScopedClock scopedClock(&clock);
  ScriptedUi ui;
  ScopedUi scopedUi(&ui);
  Log log(clock);
  platform::Timer a([&] { log.Add("a"); }, 100);
  platform::Timer once([&] { log.Add("once"); }, 250, true);
  a.Start();
  once.Start();
  clock.Advance(150);  // a plain clock advance serves no timers here
  EXPECT_TRUE(log.lines.empty());
  platform::WaitDelay(200);
  // a, overdue at the start of the wait, fires at once and keeps its period.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a@150", "a@200", "once@250", "a@300"}));
  EXPECT_EQ(clock.NowMs() - log.start, 350);
  EXPECT_EQ(ui.doEventsCalls, 1);
  EXPECT_FALSE(once.Active());
}
