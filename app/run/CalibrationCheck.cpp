#include "run/CalibrationCheck.h"

void CheckUnitsAreCalibrated(frmExpRunning& /*run*/) {}
