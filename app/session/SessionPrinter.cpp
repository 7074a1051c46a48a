/*
 * Returns the session's own printer settings, so changes made through the reference persist.
 */
#include "session/SessionPrinter.h"

#include "session/Session.h"
#include "session/SessionState.h"

platform::PrinterSettings& CurrentPrinter() { return app::CurrentSession().state->printer; }
