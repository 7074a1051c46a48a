#pragma once
// The run owner of the current program session, for the callers that are
// not handed it (the entry points, the windows' registration, the tests'
// fixtures).
#include <cstdint>

#include "shared/RunningExperiments.h"

namespace app {
class Session;
}

// The run owner of a program session: composed after everything the runs
// use (the engine calls, the run services, the live graphs ...) and before
// what drives them (the sweeps, the script run, the timers), so that its
// runs go after those and before anything they use.
struct RunsState {
  RunControl runs;
};
RunsState& ComposeRunsState(app::Session& session);

// The current session's one owner of runs.
RunControl& Runs();

// The owner's answers under the names the rest of the program uses.
int16_t ExperimentsRunning();
int FirstFreeExperimentSlot();
void StopAllExperiments();
