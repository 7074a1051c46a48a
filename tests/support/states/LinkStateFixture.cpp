// Every program session of a binary that links the link's program side
// holds its sockets layer and engine slot, at their place in the program's
// order.
#include "../SessionComposers.h"
#include "contexts/ProgramLinkContext.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeLinkState); }, testsupport::ComposeAt::Link);
}  // namespace
