#pragma once
// The calibration script controls' context from the current session, and
// whether a script of the current session runs.
#include "calscripts/CalibrationScriptWindowsContext.h"

CalibrationScriptWindowsContext ProgramCalscriptsWindowsContext();

namespace calscripts {
// True while a script of the current session runs.
bool ScriptRunning();
}  // namespace calscripts
