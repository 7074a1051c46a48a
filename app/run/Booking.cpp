#include "run/Booking.h"

void ProgramSystemClass(frmExpRunning& /*run*/) {}

void RemoveExperimentFromSystem(frmExpRunning& /*run*/) {}
