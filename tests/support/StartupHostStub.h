#pragma once
// A start-up host on which every step succeeds at once and nothing is
// shown; tests override the steps they watch. Also the state a start-up
// works on, taken from the test's session.
#include "hardware/System.h"
#include "mainwindow/Startup.h"
#include "session/SessionRuns.h"
#include "shared/FolderNotices.h"
#include "shared/Options.h"
#include "session/SessionBoosters.h"
#include "session/SessionHelp.h"
#include "session/SessionRecentFiles.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "session/SessionOptions.h"
#include "shared/GnrlFunc.h"

namespace testsupport {

// The session's decimal character, options, hardware list, runs and data
// folder notice, with the splash flag the test watches.
inline mainwindow::StartupState SessionStartupState(bool& splashDone) {
  return {.splashDone = splashDone,
          .decimalChar = DecimalChar(),
          .options = Options(),
          .system = TheSystem(),
          .runs = Runs(),
          .dataFolderNotice = [] { return DataFolderNotice(); },
          .recentFiles = RecentFiles(),
          .boosters = PowerBoosterTable(),
          .helpFilePath = HelpFilePath(),
          .loadOptions = [] { LoadOptions(); },
          .dataFolder = [] { return GetPathMyData(); }};
}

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
  bool StartExperiment(int, const std::string&) override { return true; }
};

}  // namespace testsupport
