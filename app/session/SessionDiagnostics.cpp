/*
 * Hands out references into the current session's state; writing through them changes that
 * session.
 */
#include "session/SessionDiagnostics.h"

#include "session/Session.h"
#include "session/SessionState.h"

DebugTrace& Diagnostics() { return app::CurrentSession().state->trace; }
bool& DebugWindowLoaded() { return app::CurrentSession().state->debugWindowLoaded; }
