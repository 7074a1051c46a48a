/*
 * Supplies the register maps of the two controller series and converts between kelvin and the
 * controller's units. Temperatures are scaled and shifted, spans only scaled.
 */
#include "KestrovaDriver.h"

namespace kestrova {

RegisterMap SingleLoopMap() { return RegisterMap{}; }

// Changes only what differs from the single-loop defaults; the set point register, for one, stays
// at 32772.
RegisterMap TwoLoopMap() {
  RegisterMap m;
  m.controlTemperature = 34306;
  m.autoTune = 3072;
  m.tuneStart = 11;
  m.units = 10369;
  const uint16_t control[6] = {34434, 34436, 34438, 34444, 34446, 34440};
  const uint16_t sample[6] = {33470, 33472, 33474, 33480, 33482, 33476};
  for (int i = 0; i < 6; ++i) {
    m.control[i] = control[i];
    m.sample[i] = sample[i];
  }
  return m;
}

namespace {
constexpr float kZeroCelsius = 273.15f;
}

float UnitsToKelvin(float x, int units) {
  if (units == 0) return x + kZeroCelsius;
  // 212 °F gives 100 + 273.15 = 373.15 K.
  if (units == 1) return (x - 32.0f) * 5.0f / 9.0f + kZeroCelsius;
  return x;
}

float KelvinToUnits(float k, int units) {
  if (units == 0) return k - kZeroCelsius;
  if (units == 1) return (k - kZeroCelsius) * 9.0f / 5.0f + 32.0f;
  return k;
}

// A span has no zero offset: 5 K is 9 °F.
float SpanToUnits(float s, int units) { return units == 1 ? s * 9.0f / 5.0f : s; }
float SpanFromUnits(float s, int units) { return units == 1 ? s * 5.0f / 9.0f : s; }

}  // namespace kestrova
