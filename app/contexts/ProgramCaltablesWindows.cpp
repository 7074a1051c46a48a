#include "contexts/ProgramCaltablesWindows.h"

#include "caltables/SessionCalibration.h"
#include "session/Session.h"

CalibrationWindowsContext ProgramCaltablesWindowsContext() {
  return {.calibration = SessionCalibrationContext, .open = app::SessionPart(&app::SessionParts::calibWindow)};
}
