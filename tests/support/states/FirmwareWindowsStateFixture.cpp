// Every program session of a binary that links the firmware upgrade window
// holds its window slot, after the other window slots.
#include "../SessionComposers.h"
#include "firmware/FirmwareWindowsContext.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeFirmwareWindowsState); },
    testsupport::ComposeAt::FirmwareWindow);
}  // namespace
