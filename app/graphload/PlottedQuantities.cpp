/*
 * Computes the value a graph plots for a reading, chosen by quantity code. QuantityValue works
 * from the one reading, except that energy and the differentials also need the RunningState of the
 * reading before it. Readings must therefore arrive in time order, with a separate state for each
 * series.
 */
#include "graphload/PlottedQuantities.h"

#include <cmath>

#include "shared/Temperature.h"

namespace graphload {
namespace {
constexpr double kPi = 3.141592;

std::optional<double> Finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// A difference quotient over the time since the previous reading; the
// state moves on even when the quotient is not finite.
std::optional<double> Differential(double value, double t, RunningState& s) {
  // From 1.0 at 10 s to 1.5 at 12 s the quotient is 0.25.
  const float d = static_cast<float>((value - s.RunningValue) / (t - s.PreviousTime));
  s.RunningValue = static_cast<float>(value);
  s.PreviousTime = t;
  return Finite(d);
}
}  // namespace

bool IsDcCode(int16_t code) { return code >= 0 && code <= 10; }
bool IsImpedanceCode(int16_t code) { return code >= 23 && code <= 33; }
bool IsLegalCode(int16_t code) { return IsDcCode(code) || IsImpedanceCode(code); }

float ImpedancePhase(double zr, double zi) {
  // A zero real part would divide by zero, so the sign of the imaginary part picks the right
  // angle.
  if (zr == 0) return zi >= 0 ? 90.0f : -90.0f;
  float phi = static_cast<float>(std::atan(zi / zr) / kPi * 180.0);
  // The arctangent covers only -90 to 90 degrees, so the left half plane is shifted by half a
  // turn: zr = -1, zi = 1 gives -45 + 180 = 135.
  if (zr < 0) phi += zi >= 0 ? 180.0f : -180.0f;
  return phi;
}

float AdmittancePhase(double zr, double zi) {
  if (zr == 0) return zi <= 0 ? 90.0f : -90.0f;
  float phi = static_cast<float>(std::atan(-zi / zr) * 180.0 / kPi);
  if (zr < 0) phi += zi <= 0 ? 180.0f : -180.0f;
  return phi;
}

double AxisTime(double seconds, int16_t timeScale) { return timeScale == 2 ? seconds / 3600.0 : seconds; }

std::optional<double> QuantityValue(int16_t code, const GraphReadingType& r, RunningState& s,
                                    int16_t channelSource, int16_t temperatureUnit) {
  const double V = r.Voltage, I = r.Current, t = r.ElapsedSeconds;
  const double zr = r.ImpedanceReal, zi = r.ImpedanceImaginary;
  const double m2 = r.ImpedanceMagnitude * r.ImpedanceMagnitude;
  switch (code) {
    case 0: return t;
    case 1: return Finite(channelSource != 0 ? r.AuxVoltage : V);
    case 2: return I;
    case 3: return Finite(std::fabs(V / I));
    case 4: return V * I;
    case 5: return r.Charge / 3600.0;
    case 6: {
      // The power now is taken for the whole interval since the previous reading: 2 V at 3 A over
      // 1800 s adds 3 Wh.
      const float e = static_cast<float>(V * I * (t - s.PreviousTime) / 3600.0);
      s.RunningValue += e;
      s.PreviousTime = t;
      return Finite(s.RunningValue);
    }
    case 7:
    case 8: return Differential(V, t, s);
    case 9: return Differential(I, t, s);
    case 10:
      // An auxiliary temperature of -1 stands for no reading and makes no point.
      if (r.AuxTemperature == -1) return std::nullopt;
      return KelvinToPreferedTemperatureUnits(static_cast<float>(r.AuxTemperature), temperatureUnit);
    case 23: return r.Frequency;
    case 24: return std::sqrt(zr * zr + zi * zi);
    case 25: return ImpedancePhase(zr, zi);
    case 26: return zr;
    case 27: return zi;
    case 28: return Finite(1.0 / std::sqrt(zr * zr + zi * zi));
    case 29: return AdmittancePhase(zr, zi);
    case 30:
    // Codes 30 to 33 divide by the square of the reading's stored magnitude, while 24 and 28 work
    // the magnitude out from the two parts.
    case 33: return Finite(zr / m2);
    case 31: return Finite(-(zi / m2));
    case 32: return Finite(-(zi / m2) * 1.0 / (2 * kPi * r.Frequency));
    default: return std::nullopt;
  }
}

}  // namespace graphload
