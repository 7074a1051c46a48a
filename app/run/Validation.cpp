#include "run/Validation.h"

bool ValidateExperiment(frmExpRunning& /*run*/) { return true; }
