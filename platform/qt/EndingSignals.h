#pragma once
// The program's answer to being asked to end from outside.
#include <functional>

namespace platform {

// Ends the program on SIGTERM, SIGINT or SIGHUP without dying on the spot,
// so that a logout, a terminal's Ctrl+C or the try-out ending the program
// lets it return from main and release what it holds (its lock file): the
// main event loop ends with exit code 0; a signal during the start-up
// begins the program's end (with nobody to answer), so that the start-up
// gives up at its next wait, closes its modal windows, and the main loop
// is never entered. Call once
// after the QApplication is made.
void EndOnTerminationSignals();

// What ends the program while its main loop runs, when it is asked to end
// from outside with nobody to answer: an ending signal, or the desktop
// session manager ending the session (the Quit event it sends the
// application, ahead of Qt closing the windows). The program's orderly
// shut-down without questions; the main loop ends with exit code 0 after
// it. Empty (the default): the main loop just ends. Called from the event
// loop, never from the signal handler; an end asked again while it runs
// is the same end.
void SetEndingHandler(std::function<void()> end);

// What ends the program once its event loop is lost for good: the
// display's connection broken (its X server gone), or a library calling
// exit() from inside on the user-interface thread while the program runs.
// The handler does the end's own work with nobody to answer, no event
// handed on and no window drawn (LoseEventLoop); the process then leaves
// with exit code 0 and runs nothing of its teardown. Empty (the default):
// such an exit goes on as the library asked.
void SetEventLoopLostHandler(std::function<void()> end);

// Runs the main event loop (QApplication::exec), or returns 0 at once when
// an ending signal came during the start-up or the program's end has begun.
int ExecUnlessEnded();

}  // namespace platform
