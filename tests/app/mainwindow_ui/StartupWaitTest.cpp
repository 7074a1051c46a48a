// The start-up behind the real splash, on the program's own Qt services:
// while the splash has its time the process sleeps in the event loop
// instead of spinning through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "mainwindow/Startup.h"
#include "mainwindow/frmTitle.h"
#include "platform/ServiceSet.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "support/ProcessCpu.h"
#include "support/QtTestApp.h"
#include "support/ScopedSettings.h"
#include "support/StartupHostStub.h"
#include "support/TempDir.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"

using namespace testsupport;

namespace {

// The real splash; the process's processor time is read as the splash goes
// up and as the main window takes its place.
struct SplashHost : StartupHostStub {
  int splashMs = 1500;
  std::unique_ptr<frmTitle> splash;
  double cpuAtSplash = -1, cpuAtMainWindow = -1;
  bool splashTimerFired = false;

  void ShowSplash() override {
    splash = std::make_unique<frmTitle>("1.6.0", mainwindow::SplashDone(), splashMs);
    splash->show();
    cpuAtSplash = ProcessCpuSeconds();
  }
  bool SplashTimedOut() override { return false; }
  void ShowMainWindow() override {
    cpuAtMainWindow = ProcessCpuSeconds();
    splashTimerFired = mainwindow::SplashDone();
    splash.reset();
  }
};

}  // namespace

TEST(StartupWait, TheProcessSleepsWhileTheSplashIsUp) {
  QtTestApp();
  ResetTheSystem();
  platform::QtUi ui;
  platform::Ui* outerUi = &platform::ui();
  platform::CurrentServices().ui = &ui;
  platform::QtTimerService timers;
  platform::TimerService* outerTimers = platform::CurrentServices().timers;
  platform::CurrentServices().timers = &timers;
  RecordingSettings store;
  ScopedSettings scopedSettings(&store);
  TempDir dir;
  std::filesystem::create_directories(dir / "prog");
  std::filesystem::create_directories(dir / "data");

  SplashHost host;
  mainwindow::StartupSequence seq(host, testsupport::SessionStartupState(mainwindow::SplashDone()),
                                  {dir / "prog", dir / "data", dir / "galvora.log", {}}, 1, 6, 0);
  EXPECT_EQ(seq.Run(""), mainwindow::StartupResult::Running);
  platform::CurrentServices().timers = outerTimers;
  platform::CurrentServices().ui = outerUi;
  ResetTheSystem();

  // The wait ended through the splash's own timer, after its full time.
  ASSERT_TRUE(host.splashTimerFired);
  ASSERT_GE(host.cpuAtSplash, 0);
  // A wait spinning through the event loop burns about a processor-second
  // per second of splash; a sleeping one next to nothing. The bound leaves
  // room for the start-up's own work and a loaded machine.
  EXPECT_LT(host.cpuAtMainWindow - host.cpuAtSplash, 0.4);
}
