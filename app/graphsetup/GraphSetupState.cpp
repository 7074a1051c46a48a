/*
 * Composes the graph set-up state of a session through that session.
 */
#include "graphsetup/GraphSetupState.h"

#include "session/Session.h"

GraphSetupState& ComposeGraphSetupState(app::Session& session) { return session.Compose<GraphSetupState>(); }
