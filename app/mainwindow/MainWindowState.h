#pragma once
// What the main window's library keeps for a program session: the flag the
// splash's timer sets and the loaded main window. Composed last by the
// program and the tests' fixtures: the windows go before every other state.

class frmMain;
namespace app {
class Session;
}

struct MainWindowState {
  // Set by the splash's timer; the start-up clears it before the splash.
  bool splashDone = false;
  // The loaded main window (nullptr while none is).
  frmMain* form = nullptr;
};

// Composes the session's main-window state.
MainWindowState& ComposeMainWindowState(app::Session& session);
