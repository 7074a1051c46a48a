/*
 * Gathers the session's parts into the state the start-up works on, and checks beforehand that the
 * needed services are installed. Values such as the options are taken when the state is built,
 * while the data folder and its notice are asked for later through functions. The splash flag
 * lives in the session's MainWindowState.
 */
#include "mainwindow/SessionStartup.h"

#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "mainwindow/MainWindowState.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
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

// The data folder stays a call because the start-up runs loadOptions first and the folder follows
// the options loaded there.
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
          .ui = platform::ui(),
          .settings = platform::settings(),
          .loadOptions = [] { LoadOptions(); },
          .dataFolder = [] { return GetPathMyData(); }};
}

bool& SplashDone() { return app::CurrentSession().State<MainWindowState>().splashDone; }

bool RequiredServicesInstalled(const std::vector<app::RequiredService>& required) {
  const std::vector<std::string> missing = app::MissingServices(required);
  if (missing.empty()) return true;
  std::string text = "Galvora cannot start: no part of the program offers ";
  // One missing service X ends the sentence as "the service X."; with two, "these services:" is
  // followed by a line for each.
  text += missing.size() == 1 ? "the service " + missing.front() + "." : std::string("these services:");
  if (missing.size() > 1)
    for (const std::string& name : missing) text += "\r\n" + name;
  // Traced before the box, which holds the program until it is answered.
  platform::Trace(text);
  platform::ui().MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
  return false;
}

}  // namespace mainwindow
