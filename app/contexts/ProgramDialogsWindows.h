#pragma once
// The application dialogs' context from the current session.
#include "dialogs/DialogWindowsContext.h"

DialogWindowsContext ProgramDialogsWindowsContext();

namespace dialogs {
// The windows kept in the current session's slots (nullptr when none is
// loaded or shown), for the tests and benchmarks that look at them.
frmDebug* DebugWindow();
frmWelcome* WelcomeWindow();
frmTransfer* ShownTransferWindow();
}  // namespace dialogs
