/*
 * Composes the ScriptRunState inside the given session and hands back a reference.
 */
#include "calscripts/ScriptRunComposition.h"

#include "session/Session.h"

namespace calscripts {
ScriptRunState& ComposeScriptRunState(app::Session& session) { return session.Compose<ScriptRunState>(); }
}  // namespace calscripts
