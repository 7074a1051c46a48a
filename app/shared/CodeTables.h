#pragma once
// The instruments' numeric codes as names, units and numbers, and the
// seven waveform values that a test step sends with the commands QA to QG.
#include <cstdint>
#include <string>

namespace platform {
class Ui;
}

std::string Get7350VoltageRangeName(int16_t iRange);
std::string Get7350CurrentRangeName(int16_t iRange);
std::string Get3315VoltageRangeName(int16_t iRange);
std::string Get3315CurrentRangeName(int16_t iRange);
// The first set status bit of an impedance result (1, 2, 4, 8) or
// "Measured OK".
std::string GetFraResultStatusAsString(int32_t lStatus);
// Readings per second of a sample-rate code 0 to 8; any other code shows
// "GetRateFrequency : Bad rate! Code = " and the code on `ui` and gives 0.
double GetRateFrequency(platform::Ui& ui, int16_t iRateCode);
// Unit text of a control mode: "V", "A", "W", "ohms", "C rate".
std::string GetModeUnit(uint8_t iMode);

// The waveform values in the order of the commands QA to QG.
struct WaveformInfoType {
  float Offset1 = 0;       // QA
  float Offset2 = 0;       // QB
  float Gradient1 = 0;     // QC
  float Gradient2 = 0;     // QD
  float Time1 = 0;         // QE
  float Time2 = 0;         // QF
  float UpdatePeriod = 0;  // QG
};

// The members of a test step that the waveform depends on (the schedule
// model's StepClass carries them under the same names).
struct WaveformStepValues {
  int16_t StepType = 0;  // StepTypeCode (StepTypeCodes.h)
  int16_t SubType = 0;   // SignalTypeCode of a normal step
  float StartLevel = 0, EndLevel = 0, Amplitude = 0;
  float Period = 0, Dwell = 0, Duration = 0;
};

// Fills WaveformInfo for a normal or impedance step; any other step leaves
// it unchanged. A zero divisor (ramp Duration = Dwell, pulse Dwell 0 or
// Dwell = Period) raises "Division by zero" (error 11) with the fields
// before it already stored.
void GetWaveformInfo(const WaveformStepValues& Step, WaveformInfoType& WaveformInfo);

// The same for any step type with those members as data members.
template <class StepT>
  requires requires(const StepT& s) { s.StepType; s.SubType; s.StartLevel; s.Dwell; }
void GetWaveformInfo(const StepT& Step, WaveformInfoType& WaveformInfo) {
  GetWaveformInfo(WaveformStepValues{static_cast<int16_t>(Step.StepType), static_cast<int16_t>(Step.SubType),
                                     static_cast<float>(Step.StartLevel), static_cast<float>(Step.EndLevel),
                                     static_cast<float>(Step.Amplitude), static_cast<float>(Step.Period),
                                     static_cast<float>(Step.Dwell), static_cast<float>(Step.Duration)},
                  WaveformInfo);
}
