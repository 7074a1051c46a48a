#pragma once
// Temperatures and chamber ramp rates in the user's preferred unit, and the
// instruments' reading words. Temperatures are held in kelvin, ramp rates
// in kelvin per second; unit texts write the degree sign as an apostrophe.
#include <cstdint>
#include <string>
#include <vector>

#include "SharedOptions.h"

float ConvertTemperatureKtoC(float nKelvin);
float ConvertTemperatureCtoK(float nCelcius);
float ConvertTemperatureKtoF(float nKelvin);
float ConvertTemperatureFtoK(float nFahr);

// By the unit code (the options' TemperatureUnit): 0 'C, 1 'F, 2 K; any
// other code gives 0.
float KelvinToPreferedTemperatureUnits(float nKelvin, int16_t unit);
float PreferedTemperatureUnitsToKelvin(float nTemp, int16_t unit);
// K/s to the preferred unit per minute, and back.
float DecodeRampRate(float nRate, int16_t unit);
float EncodeRampRate(float nRate, int16_t unit);

// "'C", "'F", "K", or the empty text for any other code.
std::string GetTemperatureUnits(int16_t iTempScale);

// The temperature part of a sweep's data-file names: the general form of
// the temperature in the preferred unit with its decimal separator replaced
// by the unit letter (298.65 K gives "25C5" in Celsius, "298K65" in kelvin).
std::string CreateTemperatureFileString(float nTemp, int16_t unit, char decimalChar);

// The maker's calibration sites: a five-character code and the town and
// country, as a unit's calibration place and the calibration window's
// place list show them.
struct CalibrationSite {
  std::string code;
  std::string place;
};
const std::vector<CalibrationSite>& CalibrationSites();

// The place text of a unit's calibration-site code (exact, case included);
// any other text comes back unchanged.
std::string DecipherCalPlaceCode(const std::string& sPlaceCode);

// A reading in mantissa (1/32768 units) and power-of-two exponent form.
// Overflow error beyond the 32-bit float range.
float CalcFloat(int16_t iMantissa, int16_t iExponent);
// An auxiliary temperature word (sixteenths of a kelvin); -1 when negative
// (not a valid reading).
float CalcAuxTemp(int16_t i);
