#pragma once
// The calibration window's context from the current session.
#include "caltables/CalibrationWindowsContext.h"

CalibrationWindowsContext ProgramCaltablesWindowsContext();
