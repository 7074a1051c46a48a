// Every program session of a binary that links the application dialogs
// holds their window slots.
#include "../SessionComposers.h"
#include "dialogs/DialogWindowsContext.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeDialogWindowsState); },
    testsupport::ComposeAt::WindowSlots);
}  // namespace
