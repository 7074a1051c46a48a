/*
 * Attaches the main window's splash flag and form pointer to a session.
 */
#include "mainwindow/MainWindowState.h"

#include "session/Session.h"

MainWindowState& ComposeMainWindowState(app::Session& session) { return session.Compose<MainWindowState>(); }
