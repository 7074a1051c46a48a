// Every program session of a binary that links the graph set-up's session
// library holds the set-up state.
#include "../SessionComposers.h"
#include "graphsetup/GraphSetupState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeGraphSetupState); },
    testsupport::ComposeAt::EditorAnalyser);
}  // namespace
