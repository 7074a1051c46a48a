#pragma once
// The state a start-up works on, taken from the current session: what the
// main window hands its start-up sequence when it loads.
#include "mainwindow/Startup.h"

namespace mainwindow {

// The session's decimal character, options, hardware list, runs, data
// folder notice, recent files, power-booster table and help path, with the
// options' loading and the data folder they give; splashDone is the flag
// the splash's timer sets.
StartupState SessionStartupState(bool& splashDone);

// Set by the splash's timer; the start-up clears it before the splash.
// The current session's (MainWindowState).
bool& SplashDone();

}  // namespace mainwindow
