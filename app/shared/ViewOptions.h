#pragma once
// How the program shows its trees, grids and temperatures (the options
// dialog's "View" page, the temperature unit and the experiment grid's
// columns).
// One area of the user's preferences (shared/Options.h); a source that
// needs only this area includes only this header.
#include <cstdint>

// Empty, 0 and false until LoadOptions.
struct ViewOptionsType {
  int16_t TemperatureUnit = 0;   // 0 'C, 1 'F, 2 K
  int16_t TreeImageSize = 0;     // 0 small, 1 medium, 2 large
  bool Collapse = false;
  bool EditIcon = false;
  bool ShowPowResGrid = false;
  int16_t GridWidth = 0;
  bool ExpStepInfo = false;
  bool ExpEstTimeLeft = false;
  bool ExpVoltage = false;
  bool ExpCurrent = false;
  bool ExpPower = false;
  bool ExpRes = false;
  bool ExpFreq = false;
  bool ExpImped = false;
  bool ExpPhase = false;
};
