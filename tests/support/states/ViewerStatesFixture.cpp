// Every program session of a binary that links the result viewers holds
// their states: the filter the next table opens with, then the window slot.
#include "../SessionComposers.h"
#include "viewers/ViewerWindowsContext.h"

namespace {
const bool kFilterRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeViewersState); },
    testsupport::ComposeAt::Viewers);
const bool kSlotRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeViewerWindowsState); },
    testsupport::ComposeAt::WindowSlots);
}  // namespace
