#pragma once
// The calibration script controls' context from the current session,
// whether a script of the current session runs, and what the program keeps
// for the controls: the interpreter's state and the station link, composed
// late (app/ProgramComposition.cpp) so that they go before the states the
// controls work on.
#include "calscripts/CalibrationScriptWindowsContext.h"

namespace app {
class Session;
}

struct CalscriptsWindowsState {
  sessionparts::ScriptWindowState script;
};

CalscriptsWindowsState& ComposeCalscriptsWindowsState(app::Session& session);

CalibrationScriptWindowsContext ProgramCalscriptsWindowsContext();

namespace calscripts {
// True while a script of the current session runs.
bool ScriptRunning();
}  // namespace calscripts
