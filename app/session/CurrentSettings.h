#pragma once
// The user settings of the current session that texts for the user follow:
// the program's options (Options.h) and decimal character (Resources.h),
// read at the moment of the call. The conversions, axis tables and text
// forms (shared/Temperature.h, Conversions.h, AxisTables.h) take these
// settings as parameters; a caller that is not handed them passes what
// these read.
//
//   GetAxisUnits(ui, code, false, false, GraphTimeScaleOption(), TemperatureUnitOption());
#include <cstdint>

int16_t TemperatureUnitOption();  // Options().TemperatureUnit: 0 'C, 1 'F, 2 K
int16_t GraphTimeScaleOption();   // Options().GraphTimeScale
int16_t CsvTimeOption();          // Options().CsvTime

// The decimal separator of the user's regional settings (DecimalChar). Texts
// shown to the user use it; instrument commands and files that other
// programs read always use ".".
char UserDecimalChar();
