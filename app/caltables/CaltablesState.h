#pragma once
// What the calibration library keeps for a program session: the PC copy
// of every unit's tables and the engine call the tables go to while no
// other is installed. Composed after the session's own state
// (session/Session.h) by the program and the tests' fixtures.
#include "caltables/CaliFunc.h"
#include "caltables/CalibrationState.h"

namespace app {
class Session;
}

struct CaltablesState {
  CaltablesState() = default;
  CaltablesState(const CaltablesState&) = delete;
  CaltablesState& operator=(const CaltablesState&) = delete;

  CalibrationState calibration;
  // The null behaviour of the optional CalTableEngine service: the
  // program's own call on the session's command host.
  CalTableEngine nullEngine;
};

// Composes the session's calibration state and names its engine call as
// the null behaviour of the CalTableEngine service.
CaltablesState& ComposeCaltablesState(app::Session& session);
