#pragma once
// The calibration window's context from the current session, and what the
// program keeps for the window: the slot of the one open window, composed
// late (app/ProgramComposition.cpp) so that it goes before the states the
// window works on.
#include "caltables/CalibrationWindowsContext.h"

namespace app {
class Session;
}

struct CaltablesWindowsState {
  sessionparts::CalibWindow open;
};

CaltablesWindowsState& ComposeCaltablesWindowsState(app::Session& session);

CalibrationWindowsContext ProgramCaltablesWindowsContext();
