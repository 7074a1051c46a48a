/*
 * Hands out the current session's window registry and new-project flag, both by reference, so
 * callers share one state.
 */
#include "session/SessionWindows.h"

#include "session/Session.h"
#include "session/SessionState.h"

namespace app {

WindowRegistry& Windows() { return CurrentSession().state->windows; }

bool& NewProjectPending() { return CurrentSession().state->newProjectPending; }

void ShowNewProjectSettings() { ShowNewProjectSettings(Windows(), NewProjectPending()); }

}  // namespace app
