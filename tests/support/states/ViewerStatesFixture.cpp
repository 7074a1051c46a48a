// Every program session of a binary that links the result viewers holds
// their states: the filter the next table opens with, then the window slot.
#include "../SessionComposers.h"
#include "viewers/ViewerWindowsContext.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession([](app::Session& session) {
  testsupport::ComposeOnce(session, &ComposeViewersState);
  testsupport::ComposeOnce(session, &ComposeViewerWindowsState);
});
}  // namespace
