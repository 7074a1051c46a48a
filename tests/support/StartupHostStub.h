#pragma once
// A start-up host on which every step succeeds at once and nothing is
// shown; tests override the steps they watch. Also the state a start-up
// works on, taken from the test's session.
#include "mainwindow/SessionStartup.h"
#include "mainwindow/Startup.h"

namespace testsupport {

// The state a start-up works on, from the test's session, as the main
// window takes it.
using mainwindow::SessionStartupState;

struct StartupHostStub : mainwindow::StartupHost {
  bool AnotherInstanceRunning() override { return false; }
  void LoadEngine() override {}
  std::string EngineVersion() override { return mainwindow::kExpectedEngineVersion; }
  double PhysicalMemory() override { return 8e9; }
  void ShowSplash() override {}
  bool SplashTimedOut() override { return true; }
  void ShowMainWindow() override {}
  void SetCaption(const std::string&) override {}
  void EnableMenus(bool) override {}
  void LoadHardwareList() override {}
  void LoadTimers(int) override {}
  void SetNewReadingInterval(int16_t) override {}
  bool LoadProject(const std::string&) override { return true; }
  void CreateDefaultProject() override {}
  void ShowStartDialog() override {}
  void ShowProjectWindow() override {}
  void ShowTipOfDay() override {}
  bool StartExperiment(int, const std::string&, const std::string&) override { return true; }
};

}  // namespace testsupport
