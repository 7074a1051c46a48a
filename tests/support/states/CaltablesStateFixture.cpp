// Every program session of a binary that links the calibration state's
// session library holds the calibration state.
#include "../SessionComposers.h"
#include "caltables/CaltablesState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeCaltablesState); });
}  // namespace
