// Every program session of a test binary holds the run owner, at its place
// in the program's order.
#include "../SessionComposers.h"
#include "session/SessionRuns.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeRunsState); }, testsupport::ComposeAt::Runs);
}  // namespace
