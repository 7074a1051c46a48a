#pragma once
// The run owner of the current program session, for the callers that are
// not handed it (the entry points, the windows' registration, the tests'
// fixtures).
#include <cstdint>

#include "shared/RunningExperiments.h"

// The current session's one owner of runs.
RunControl& Runs();

// The owner's answers under the names the rest of the program uses.
int16_t ExperimentsRunning();
int FirstFreeExperimentSlot();
void StopAllExperiments();
