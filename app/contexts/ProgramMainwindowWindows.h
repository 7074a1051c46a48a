#pragma once
// The main window's context from the current session, and the session's
// main window.
#include "mainwindow/MainWindowsContext.h"

MainWindowsContext ProgramMainwindowWindowsContext();

// The one main window, while it exists.
frmMain* MainForm();
