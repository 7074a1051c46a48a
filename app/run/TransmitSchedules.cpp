#include "run/TransmitSchedules.h"

bool TransmitSchedules(frmExpRunning&) { return true; }

bool SetupEthernetFra(frmExpRunning&, int16_t, int16_t) { return true; }
