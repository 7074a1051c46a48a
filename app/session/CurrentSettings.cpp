#include "session/CurrentSettings.h"

#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/Resources.h"
#include "shared/Temperature.h"
#include "shared/FileOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"

int16_t TemperatureUnitOption() { return ViewOptions().TemperatureUnit; }
int16_t GraphTimeScaleOption() { return GraphOptions().GraphTimeScale; }
int16_t CsvTimeOption() { return FileOptions().CsvTime; }

char UserDecimalChar() { return DecimalChar().empty() ? '.' : DecimalChar()[0]; }

float KelvinToPreferedTemperatureUnits(float nKelvin) {
  return KelvinToPreferedTemperatureUnits(nKelvin, TemperatureUnitOption());
}
float PreferedTemperatureUnitsToKelvin(float nTemp) {
  return PreferedTemperatureUnitsToKelvin(nTemp, TemperatureUnitOption());
}
float DecodeRampRate(float nRate) { return DecodeRampRate(nRate, TemperatureUnitOption()); }
std::string GenerateEngineeringNumberString(float nValue) {
  return GenerateEngineeringNumberString(nValue, UserDecimalChar());
}
std::string ConvertFileSizeToKiloMegs(int32_t lSize) { return ConvertFileSizeToKiloMegs(lSize, UserDecimalChar()); }
std::string GetAxisUnits(int16_t iAxisIndex, bool bNoSpace, bool bNoBrackets) {
  return GetAxisUnits(iAxisIndex, bNoSpace, bNoBrackets, GraphTimeScaleOption(), TemperatureUnitOption());
}
float GetMax(int16_t iAxisIndex) { return GetMax(iAxisIndex, TemperatureUnitOption()); }
float GetMin(int16_t iAxisIndex) { return GetMin(iAxisIndex, TemperatureUnitOption()); }
