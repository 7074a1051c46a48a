// Every program session of a binary that links the project windows holds
// their states: the tree service the runs reach, then the window's slot.
#include "../SessionComposers.h"
#include "projectwindow/ProjectWindowsContext.h"
#include "projectwindow/WindowTree.h"

namespace {
const bool kTreeRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeProjectTreeState); },
    testsupport::ComposeAt::ProjectTree);
const bool kSlotRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeProjectWindowsState); },
    testsupport::ComposeAt::WindowSlots);
}  // namespace
