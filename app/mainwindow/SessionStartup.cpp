#include "mainwindow/SessionStartup.h"

#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "mainwindow/MainWindowState.h"
#include "session/Session.h"
#include "session/SessionBoosters.h"
#include "session/SessionHelp.h"
#include "session/SessionOptions.h"
#include "session/SessionRecentFiles.h"
#include "session/SessionRuns.h"
#include "shared/FolderNotices.h"
#include "shared/Options.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"

namespace mainwindow {

StartupState SessionStartupState(bool& splashDone) {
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

bool& SplashDone() { return app::CurrentSession().State<MainWindowState>().splashDone; }

}  // namespace mainwindow
