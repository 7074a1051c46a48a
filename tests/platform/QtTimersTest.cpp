// The Qt timer service under the offscreen platform: timers tick on the
// event loop, stop and go away inside their own ticks, and a wait serves
// the loop meanwhile without burning the processor, also while the
// application is quitting.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <memory>

#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "platform/qt/QtTimers.h"
#include "support/ProcessCpu.h"
#include "support/QtTestApp.h"

namespace {

class QtTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    previous_ = platform::CurrentServices().timers;
    platform::CurrentServices().timers = &service;
  }
  void TearDown() override { platform::CurrentServices().timers = previous_; }
  platform::TimerService* previous_ = nullptr;
  // Waits in short steps until `done`, for at most a generous time.
  template <class F>
  void WaitFor(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) platform::WaitDelay(10);
  }
  platform::QtTimerService service;
};

}  // namespace

TEST_F(QtTimers, TicksOnTheLoopAndStopsInsideItsOwnTick) {
  int repeats = 0, once = 0;
  platform::Timer repeating;
  repeating.OnTick([&] {
    if (++repeats == 3) repeating.Stop();
  });
  platform::Timer single([&] { ++once; }, 15, true);
  repeating.Start(5);
  single.Start();
  WaitFor([&] { return repeats >= 3 && once >= 1; });
  platform::WaitDelay(60);
  EXPECT_EQ(repeats, 3);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(repeating.Active());
  EXPECT_FALSE(single.Active());
  EXPECT_FALSE(single.Enabled());

  // Started again, the single shot fires again.
  single.Start();
  WaitFor([&] { return once >= 2; });
  EXPECT_EQ(once, 2);
}

TEST_F(QtTimers, ATimerDestroyedInsideItsTickFiresNoMore) {
  int ticks = 0;
  auto timer = std::make_unique<platform::Timer>();
  timer->OnTick([&] {
    ++ticks;
    timer.reset();
  });
  timer->Start(5);
  WaitFor([&] { return timer == nullptr; });
  platform::WaitDelay(50);
  EXPECT_EQ(ticks, 1);
}

TEST_F(QtTimers, WaitServesTheEventLoop) {
  int ticks = 0;
  bool posted = false;
  platform::Timer t([&] { ++ticks; }, 10);
  t.Start();
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
  // Qt fires timers in due order: the 10 ms timer before the wait's own.
  platform::WaitDelay(100);
  EXPECT_TRUE(posted);
  EXPECT_GE(ticks, 1);
}

// A wait never spins: not in the loop, and not once the application has
// been told to quit, when a local event loop returns at once.
TEST_F(QtTimers, WaitsDoNotBurnTheProcessor) {
  double cpu = testsupport::ProcessCpuSeconds();
  platform::WaitDelay(500);
  EXPECT_LT(testsupport::ProcessCpuSeconds() - cpu, 0.3);

  // Looking at something every 20 ms for 600 ms, as a waiting loop does.
  QCoreApplication::exit(0);
  cpu = testsupport::ProcessCpuSeconds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < end) platform::WaitDelay(20);
  EXPECT_LT(testsupport::ProcessCpuSeconds() - cpu, 0.3);

  // The application's own loop, run and ended, leaves it ready for loops again.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// On a time scale, the program's timers and waits run that many times as
// fast: an hour's timer fires and an hour's wait ends within the second.
TEST_F(QtTimers, OnATimeScaleAnHoursTimerAndWaitPassInMilliseconds) {
  platform::QtTimerService fast(100000);
  constexpr int64_t kHourMs = 3600 * 1000;
  int ticks = 0;
  const int id = fast.StartTimer(kHourMs, true, [&] { ++ticks; });
  WaitFor([&] { return ticks == 1; });
  EXPECT_EQ(ticks, 1);
  fast.StopTimer(id);

  const auto before = std::chrono::steady_clock::now();
  fast.WaitDelay(kHourMs);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}
