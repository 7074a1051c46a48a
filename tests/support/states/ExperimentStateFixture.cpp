// Every program session of a binary that links the open project's session
// library holds the experiment state.
#include "../SessionComposers.h"
#include "experiment/ExperimentState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeExperimentState); });
}  // namespace
