// Every program session of a binary that links the hardware list's
// session library holds the hardware state.
#include "../SessionComposers.h"
#include "hardware/HardwareState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeHardwareState); });
}  // namespace
