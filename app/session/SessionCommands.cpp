/*
 * Fetches the command host from the current session, which must exist.
 */
#include "session/SessionCommands.h"

#include "session/Session.h"
#include "session/SessionState.h"

CommandHost& ProgramCommandHost() { return app::CurrentSession().state->commandHost; }
