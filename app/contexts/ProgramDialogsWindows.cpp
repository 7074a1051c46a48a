/*
 * Serves the application dialogs from the current session: Slots() finds the one
 * DialogWindowsState that the context carries as its open windows and that the three window
 * accessors read.
 */
#include "contexts/ProgramDialogsWindows.h"

#include "dialogs/frmDebug.h"
#include "dialogs/frmTransfer.h"
#include "dialogs/frmWelcome.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "session/Session.h"
#include "session/SessionCommands.h"
#include "session/SessionDiagnostics.h"
#include "session/SessionDialogState.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"

namespace {
// Looked up at each call, so the slots are those of the session current at that moment.
DialogWindowsState& Slots() { return app::CurrentSession().State<DialogWindowsState>(); }
}  // namespace

DialogWindowsContext ProgramDialogsWindowsContext() {
  // Entries without a lambda are evaluated once, here; those with one ask again at each call.
  return {.windows = app::Windows(),
          .project = Project(),
          .options = Options(),
          .decimalChar = DecimalChar(),
          .transfer = ProgramTransfer(),
          .nextBackup = dialogs::NextBackupTime(),
          .lastOptionsTab = dialogs::LastOptionsTab(),
          .open = Slots(),
          .welcomeLoaded = [] { return dialogs::WelcomeWindowLoaded(); },
          // The guide has no owner: it may go after the session has ended.
          .setWelcomeLoaded = [](bool loaded) {
            // With no current session the call does nothing, as the flag is session state.
            if (app::HasCurrentSession()) dialogs::WelcomeWindowLoaded() = loaded;
          },
          .diagnostics = []() -> DebugTrace& { return Diagnostics(); },
          .dataFolder = [] { return GetPathMyData(); },
          .saveOptions = [] { SaveOptions(); },
          .commandHost = []() -> CommandHost& { return ProgramCommandHost(); },
          .system = []() -> SystemClass& { return TheSystem(); },
          .projectTree = []() -> app::ProjectTreeService& { return app::Service<app::ProjectTreeService>(); },
          .runService = []() -> app::RunService& { return app::Service<app::RunService>(); },
          .showNewProjectSettings = [] { app::ShowNewProjectSettings(); }};
}

// The plain pointer does not follow the slot, so ask again instead of keeping it while the window
// may close.
frmDebug* dialogs::DebugWindow() { return Slots().debug.data(); }
frmWelcome* dialogs::WelcomeWindow() { return Slots().welcome.data(); }
frmTransfer* dialogs::ShownTransferWindow() { return Slots().transfer.data(); }
