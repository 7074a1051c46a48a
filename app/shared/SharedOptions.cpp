/*
 * Hands out single session settings without exposing Options.h or Resources.h to callers.
 */
#include "SharedOptions.h"

#include "Options.h"
#include "Resources.h"

int16_t TemperatureUnitOption() { return Options().TemperatureUnit; }
int16_t GraphTimeScaleOption() { return Options().GraphTimeScale; }
int16_t CsvTimeOption() { return Options().CsvTime; }

// An empty text has no first character to take.
char UserDecimalChar() { return DecimalChar().empty() ? '.' : DecimalChar()[0]; }
