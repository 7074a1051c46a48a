#pragma once
// The few user settings that the shared conversions, axis tables and text
// forms follow. The options module installs a reader once the options are
// loaded; until then the defaults apply (all codes 0, decimal point ".").
// Every value is read at the moment of the call, so a changed option takes
// effect at once.
#include <cstdint>
#include <functional>

struct SharedOptionValues {
  int16_t TemperatureUnit = 0;  // 0 'C, 1 'F, 2 K
  int16_t GraphTimeScale = 0;   // 0 hh:mm:ss, 1 day number plus time, 2 hours, 3 seconds
  int16_t CsvTime = 0;          // 0 hhhh:mm:ss.nnnn, 1 ssss.nnnn, 2 days:hh:mm:ss.nnnn
};

void SetSharedOptionsReader(std::function<SharedOptionValues()> reader);
SharedOptionValues SharedOptions();

int16_t TemperatureUnitOption();
int16_t GraphTimeScaleOption();
int16_t CsvTimeOption();

// The decimal separator of the user's regional settings, as found at
// start-up. Texts shown to the user use it; instrument commands and files
// that other programs read always use ".".
char UserDecimalChar();
void SetUserDecimalChar(char c);
