/*
 * Converts temperatures and ramp rates between kelvin and the unit picked by a numeric code, and
 * turns instrument words into floats. The two directions switch on the same codes, so a value sent
 * through both with one listed code comes back to within float rounding. An unlisted code yields 0
 * rather than an error.
 */
#include "Temperature.h"

#include <cmath>

#include "Format.h"

namespace {
// Used for Celsius in both directions. 298.15f minus this offset is exactly 25, while subtracting
// the double 273.15 would leave 24.999994.
constexpr double kZeroCelsius32 = static_cast<double>(273.15f);  // 273.1499938964844
constexpr double kZeroCelsius = 273.15;
constexpr double kFahrPerKelvin = 1.8;
}  // namespace

float ConvertTemperatureKtoC(float nKelvin) { return static_cast<float>(nKelvin - kZeroCelsius32); }
float ConvertTemperatureCtoK(float nCelcius) { return static_cast<float>(nCelcius + kZeroCelsius32); }
float ConvertTemperatureKtoF(float nKelvin) {
  return static_cast<float>((nKelvin - kZeroCelsius) * kFahrPerKelvin + 32.0);
}
float ConvertTemperatureFtoK(float nFahr) {
  return static_cast<float>((nFahr - 32.0) / kFahrPerKelvin + kZeroCelsius);
}

float KelvinToPreferedTemperatureUnits(float nKelvin, int16_t unit) {
  switch (unit) {
    case 0: return ConvertTemperatureKtoC(nKelvin);
    case 1: return ConvertTemperatureKtoF(nKelvin);
    case 2: return nKelvin;
    default: return 0;
  }
}

float PreferedTemperatureUnitsToKelvin(float nTemp, int16_t unit) {
  switch (unit) {
    case 0: return ConvertTemperatureCtoK(nTemp);
    case 1: return ConvertTemperatureFtoK(nTemp);
    case 2: return nTemp;
    default: return 0;
  }
}

// A rate is a temperature difference: no offset enters its coding.
float DecodeRampRate(float nRate, int16_t unit) {
  switch (unit) {
    case 0:
    // Kelvin and Celsius degrees are the same size, so both codes just scale seconds to minutes:
    // 0.5 K/s gives 30, and 54 in Fahrenheit.
    case 2: return static_cast<float>(nRate * 60.0);
    case 1: return static_cast<float>(nRate * kFahrPerKelvin * 60.0);
    default: return 0;
  }
}

float EncodeRampRate(float nRate, int16_t unit) {
  switch (unit) {
    case 0:
    case 2: return static_cast<float>(nRate / 60.0);
    case 1: return static_cast<float>(nRate / kFahrPerKelvin / 60.0);
    default: return 0;
  }
}

std::string GetTemperatureUnits(int16_t iTempScale) {
  switch (iTempScale) {
    case 0: return "'C";
    case 1: return "'F";
    case 2: return "K";
    default: return "";
  }
}

std::string CreateTemperatureFileString(float nTemp, int16_t unit, char dec) {
  std::string s = SingleText(KelvinToPreferedTemperatureUnits(nTemp, unit), dec);
  std::string u = GetTemperatureUnits(unit);
  // Calling back() on an empty string is undefined, so an unlisted code has to leave here.
  if (u.empty()) return s;
  size_t p = s.find(dec);
  // back() skips the apostrophe of "'C". A text without a separator gets the letter appended:
  // 298.15 K gives "25C".
  if (p != std::string::npos) s[p] = u.back();
  else s += u.back();
  return s;
}

// No calibration sites are listed: a unit's code is shown as it reports it.
const std::vector<CalibrationSite>& CalibrationSites() {
  static const std::vector<CalibrationSite> kSites = {
      {"NVLDS", "Leeds, United Kingdom"},   {"NVFAR", "Farnborough, United Kingdom"},
      {"NVBOS", "Boston, USA"},             {"NVSJC", "San Jose, USA"},
      {"NVMUC", "Munich, Germany"},         {"NVLYS", "Lyon, France"},
      {"NVMIL", "Milan, Italy"},            {"NVTYO", "Tokyo, Japan"},
      {"NVSHA", "Shanghai, China"},         {"NVSEL", "Seoul, Korea"},
      {"NVBLR", "Bangalore, India"},
  };
  return kSites;
}

std::string DecipherCalPlaceCode(const std::string& sPlaceCode) {
  for (const CalibrationSite& s : CalibrationSites())
    if (s.code == sPlaceCode) return s.place;
  return sPlaceCode;
}

float CalcFloat(int16_t iMantissa, int16_t iExponent) {
  const double scale = std::pow(2.0, iExponent);
  // Tested before the product, because a zero mantissa times infinity would give NaN. Mantissa
  // 16384 with exponent 3 gives 0.5 * 8 = 4.
  if (!std::isfinite(scale)) RaiseOverflow();
  return ToSingle(iMantissa * 0.000030517578125 * scale);
}

float CalcAuxTemp(int16_t i) { return i < 0 ? -1.0f : static_cast<float>(i / 16.0); }
