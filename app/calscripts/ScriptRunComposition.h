#pragma once
// Whether a calibration script runs is a state of the program session,
// composed after the run owner and the sweeps and before the program's
// timers (program/ProgramComposition.h).
#include "calscripts/CalStart.h"

namespace app {
class Session;
}

namespace calscripts {
ScriptRunState& ComposeScriptRunState(app::Session& session);
}
