/*
 * Builds the main window's context from the current session and gives access to the form kept in
 * its state. Options, project, runs and the window registry are taken when the context is built;
 * the hardware list, decimal character, data folder and services are asked for through functions
 * at use. The window makes itself known as the main frame through offerFrame and is taken back
 * through withdrawFrame.
 */
#include "contexts/ProgramMainwindowWindows.h"

#include "datafiles/DataFileCodes.h"
#include "datafiles/SessionDataFiles.h"
#include "experiment/ExperimentState.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "mainwindow/MainWindowState.h"
#include "mainwindow/SessionStartup.h"
#include "session/CurrentSettings.h"
#include "session/Session.h"
#include "session/SessionCommands.h"
#include "session/SessionDiagnostics.h"
#include "session/SessionDialogState.h"
#include "session/SessionOptions.h"
#include "session/SessionPrinter.h"
#include "session/SessionRecentFiles.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/MainFrame.h"
#include "shared/Options.h"
#include "shared/RecentFiles.h"
#include "shared/RunningExperiments.h"
#include "platform/PrinterSettings.h"

namespace {
MainWindowState& State() { return app::CurrentSession().State<MainWindowState>(); }
}  // namespace

// Reads the pointer from the session current at the call, so ask again after a change of session
// or window and do not hold on to it.
frmMain* MainForm() { return State().form; }

MainWindowsContext ProgramMainwindowWindowsContext() {
  // Fetched once, so that form and splashDone below come from the same state.
  MainWindowState& state = State();
  return {.options = Options(),
          .project = Project(),
          .runs = Runs(),
          .recentFiles = RecentFiles(),
          .commands = ProgramCommandHost(),
          .printer = CurrentPrinter(),
          .windows = app::Windows(),
          .system = []() -> SystemClass& { return TheSystem(); },
          .decimalChar = [] { return UserDecimalChar(); },
          .dataFileOptions = [] { return datafiles::ProgramDataFileOptions(); },
          .dataFolder = [] { return GetPathMyData(); },
          .transferCancelled = TransferCancelled(),
          .debugWindowLoaded = DebugWindowLoaded(),
          .stopAllExperiments = [] { StopAllExperiments(); },
          .showNewProjectSettings = [] { app::ShowNewProjectSettings(); },
          .runService = []() -> app::RunService& { return app::Service<app::RunService>(); },
          .chamber = []() -> app::ChamberService& { return app::Service<app::ChamberService>(); },
          .projectTree = []() -> app::ProjectTreeService& { return app::Service<app::ProjectTreeService>(); },
          .offerFrame = [](app::MainFrame* frame) { app::InstallService<app::MainFrame>(frame); },
          .withdrawFrame =
              [](app::MainFrame* frame) {
                // Withdraws a frame only if it is the one installed. The first test keeps
                // app::Service from being asked for a frame when there is none; the second keeps a
                // closing window from removing a newer one. If frame B was offered after frame A,
                // withdrawing A changes nothing.
                if (app::ServiceInstalled<app::MainFrame>() && &app::Service<app::MainFrame>() == frame)
                  app::InstallService<app::MainFrame>(nullptr);
              },
          .projectWindows = app::CurrentSession().State<ExperimentState>().installedWindows,
          .form = state.form,
          .splashDone = state.splashDone,
          .startupState = [] { return mainwindow::SessionStartupState(mainwindow::SplashDone()); }};
}
