// Every program session of a binary that links the calibration scripts'
// session library holds whether a script runs, at its place in the
// program's order.
#include "../SessionComposers.h"
#include "calscripts/ScriptRunComposition.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &calscripts::ComposeScriptRunState); },
    testsupport::ComposeAt::ScriptRun);
}  // namespace
