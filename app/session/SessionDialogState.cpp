/*
 * Reaches the transfer, backup, welcome and options-tab values in the current session's state, so
 * references taken here must not outlive that session.
 */
#include "session/SessionDialogState.h"

#include "session/Session.h"
#include "session/SessionState.h"

namespace {
app::SessionState& State() { return *app::CurrentSession().state; }
}  // namespace

TransferState& ProgramTransfer() { return State().transfer; }
bool& TransferCancelled() { return ProgramTransfer().TransferCancelled; }

namespace dialogs {

// Returned by value: a caller can read the flag here but not set it.
bool ConversionInProgress() { return ProgramTransfer().running; }
double& NextBackupTime() { return State().nextBackupTime; }
bool& WelcomeWindowLoaded() { return State().welcomeWindowLoaded; }
int16_t& LastOptionsTab() { return State().lastOptionsTab; }

}  // namespace dialogs
