#pragma once
// The program's answer to being asked to end from outside.
namespace platform {

// Ends the program on SIGTERM, SIGINT or SIGHUP without dying on the spot,
// so that a logout, a terminal's Ctrl+C or the try-out ending the program
// lets it return from main and release what it holds (its lock file): the
// main event loop ends with exit code 0; a signal during the start-up
// closes its modal windows and the main loop is never entered. Call once
// after the QApplication is made.
void EndOnTerminationSignals();

// Runs the main event loop (QApplication::exec), or returns 0 at once when
// an ending signal came during the start-up.
int ExecUnlessEnded();

}  // namespace platform
