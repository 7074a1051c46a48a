#pragma once
// The quantities a historic graph plots from buffered readings, by axis
// quantity code: 0..10 DC, 23..33 impedance. Values that are not finite
// (resistance at zero current, differentials over equal times, admittance
// of a zero impedance, capacitance at 0 Hz) come back empty: such a reading
// makes no point.
#include <cstdint>
#include <optional>

#include "graph/TraceConfig.h"

namespace graphload {

// Carried from reading to reading by energy and the differentials.
struct RunningState {
  float RunningValue = 0;
  double PreviousTime = 0;
};

bool IsDcCode(int16_t code);
bool IsImpedanceCode(int16_t code);
bool IsLegalCode(int16_t code);

// Phase of Z and of 1/Z in degrees, in (-180, 180].
float ImpedancePhase(double zr, double zi);
float AdmittancePhase(double zr, double zi);

// Time of a reading as the time axis shows it: hours under the hours-only
// time scale (2), seconds otherwise.
double AxisTime(double seconds, int16_t timeScale);

// The value of one quantity for a reading. Codes 6, 7 and 9 update state;
// code 8 is the first differential here (its second pass is the caller's).
// channelSource other than 0 plots the auxiliary voltage for code 1;
// temperatures are in temperatureUnit (0 'C, 1 'F, 2 K).
std::optional<double> QuantityValue(int16_t code, const GraphReadingType& r, RunningState& state,
                                    int16_t channelSource, int16_t temperatureUnit);

}  // namespace graphload
