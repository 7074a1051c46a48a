// Every program session of a binary that links the data files' session
// library holds the data-file hooks, at their place in the program's order.
#include "../SessionComposers.h"
#include "datafiles/DataFilesState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &datafiles::ComposeDataFilesState); },
    testsupport::ComposeAt::DataFileHooks);
}  // namespace
