/*
 * Picks single values out of the view, graph and file options.
 */
#include "session/CurrentSettings.h"

#include "shared/FileOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"

int16_t TemperatureUnitOption() { return ViewOptions().TemperatureUnit; }
int16_t GraphTimeScaleOption() { return GraphOptions().GraphTimeScale; }
int16_t CsvTimeOption() { return FileOptions().CsvTime; }

// Only the first character counts; an empty setting gives a point.
char UserDecimalChar() { return DecimalChar().empty() ? '.' : DecimalChar()[0]; }
