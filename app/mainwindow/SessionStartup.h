#pragma once
// The state a start-up works on, taken from the current session: what the
// main window hands its start-up sequence when it loads.
#include <vector>

#include "mainwindow/Startup.h"
#include "shared/AppServices.h"

namespace mainwindow {

// The session's decimal character, options, hardware list, runs, data
// folder notice, recent files, power-booster table, help path and prompt
// port, with the options' loading and the data folder they give;
// splashDone is the flag the splash's timer sets.
StartupState SessionStartupState(bool& splashDone);

// Set by the splash's timer; the start-up clears it before the splash.
// The current session's (MainWindowState).
bool& SplashDone();

// The services the assembled program needs, checked in the current session
// before its main window shows: false when any is missing, after one
// message (shown and traced) naming each missing service; the program then
// ends.
bool RequiredServicesInstalled(const std::vector<app::RequiredService>& required);

}  // namespace mainwindow
