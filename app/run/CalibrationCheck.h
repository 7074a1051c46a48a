#pragma once
// The calibration check at the start of a run: every unit taking part gets
// its calibration tables read from the unit (or reused from earlier in the
// program run, or defaulted), kept in its table files and handed to the
// instrument engine.
class frmExpRunning;

// Runs the check for the run's experiment. It has no result: whatever it
// meets, the start goes on.
void CheckUnitsAreCalibrated(frmExpRunning& run);
