/*
 * Joins SessionCalibrationContext with the open-window slot of the current session's
 * CaltablesWindowsState, so the slot belongs to the session rather than the window.
 */
#include "contexts/ProgramCaltablesWindows.h"

#include "caltables/SessionCalibration.h"
#include "session/Session.h"

CaltablesWindowsState& ComposeCaltablesWindowsState(app::Session& session) {
  return session.Compose<CaltablesWindowsState>();
}

CalibrationWindowsContext ProgramCaltablesWindowsContext() {
  return {.calibration = SessionCalibrationContext,
          .open = app::CurrentSession().State<CaltablesWindowsState>().open};
}
