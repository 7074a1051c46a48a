#pragma once
// The user settings of the current session that texts for the user follow:
// the program's options (Options.h) and decimal character (Resources.h),
// read at the moment of the call. The conversions, axis tables and text
// forms take these settings as parameters; the forms below, without them,
// are for callers that show the current session's settings and are not
// handed them.
#include <cstdint>
#include <string>

int16_t TemperatureUnitOption();  // Options().TemperatureUnit: 0 'C, 1 'F, 2 K
int16_t GraphTimeScaleOption();   // Options().GraphTimeScale
int16_t CsvTimeOption();          // Options().CsvTime

// The decimal separator of the user's regional settings (DecimalChar). Texts
// shown to the user use it; instrument commands and files that other
// programs read always use ".".
char UserDecimalChar();

// ---- In the current settings (Temperature.h, Conversions.h, AxisTables.h) ----

float KelvinToPreferedTemperatureUnits(float nKelvin);
float PreferedTemperatureUnitsToKelvin(float nTemp);
float DecodeRampRate(float nRate);
std::string GenerateEngineeringNumberString(float nValue);
std::string ConvertFileSizeToKiloMegs(int32_t lSize);
std::string GetAxisUnits(int16_t iAxisIndex, bool bNoSpace = false, bool bNoBrackets = false);
float GetMax(int16_t iAxisIndex);
float GetMin(int16_t iAxisIndex);

std::string GetCsvTimeString(double dateTime, float fractionOfSecond, double experimentStart, int16_t csvTime,
                             char decimalChar);
template <class ResultT>
  requires requires(const ResultT& r) { r.DateTime; r.FractionOfSecond; }
std::string GetCsvTimeString(const ResultT& Result, double ExperimentStartDate) {
  return GetCsvTimeString(static_cast<double>(Result.DateTime), static_cast<float>(Result.FractionOfSecond),
                          ExperimentStartDate, CsvTimeOption(), UserDecimalChar());
}
