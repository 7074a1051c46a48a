// Every program session of a binary that links the main window's session
// library holds the main-window state.
#include "../SessionComposers.h"
#include "mainwindow/MainWindowState.h"

namespace {
const bool kRegistered = testsupport::ComposeInEverySession(
    [](app::Session& session) { testsupport::ComposeOnce(session, &ComposeMainWindowState); },
    testsupport::ComposeAt::MainWindow);
}  // namespace
