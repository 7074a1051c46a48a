#pragma once
// The user settings that the shared conversions, axis tables and text forms
// follow by default, read at the moment of the call from the program's
// options (Options.h) and decimal character (Resources.h). Procedures take
// them as defaulted parameters, so a caller (or a test) may pass its own.
#include <cstdint>

int16_t TemperatureUnitOption();  // Options().TemperatureUnit: 0 'C, 1 'F, 2 K
int16_t GraphTimeScaleOption();   // Options().GraphTimeScale
int16_t CsvTimeOption();          // Options().CsvTime

// The decimal separator of the user's regional settings (DecimalChar). Texts
// shown to the user use it; instrument commands and files that other
// programs read always use ".".
char UserDecimalChar();
