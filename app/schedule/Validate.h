#pragma once
// Validation: the limits the step editors check entries against (for the
// schedule's power booster and the step's current range), the temperature
// limits, the exit-condition checks and the step checks that keep the
// transmission's arithmetic sound.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/PowerBoosterTable.h"

// The step limits for one power booster and current range. Pairs hold the
// maximum first (the frequency pair the minimum first).
struct InstrumentLimits {
  float VoltageMax = 0, VoltageMin = 0;        // V: levels and voltage exit thresholds
  float CurrentMax = 0, CurrentMin = 0;        // A
  float PowerMax = 0, PowerMin = 0;            // W (exit thresholds: -PowerMax..PowerMax)
  float ResistanceMax = 0, ResistanceMin = 0;  // ohm
  float VoltageAmplitudeMax = 0, VoltageAmplitudeMin = 0;
  float CurrentAmplitudeMax = 0, CurrentAmplitudeMin = 0;
  float DurationMax = 0, DurationMin = 0;  // in the step's duration unit
  float PeriodMax = 0, PeriodMin = 0;      // s
  float DwellMax = 0, DwellMin = 0;        // s
  float AcVoltageMax = 0, AcVoltageMin = 0;
  float AcCurrentMax = 0, AcCurrentMin = 0;
  float FrequencyMin = 0, FrequencyMax = 0;  // Hz
  float IntegrationSecondsMax = 0, IntegrationSecondsMin = 0;
  float IntegrationCyclesMax = 0, IntegrationCyclesMin = 0;
  float MinDischargeVoltageMax = 0, MinDischargeVoltageMin = 0;
  float ChargeMax = 0, ChargeMin = 0;  // Ah
  float SafetyVoltageMax = 0, SafetyVoltageMin = 0;
  float SafetyCurrentMax = 0, SafetyCurrentMin = 0;
  float TemperatureMax = 0, TemperatureMin = 0;  // in the preferred unit at the time of the call
  // Full scale of voltage ranges 1-3 and current ranges 1-6, indexed by
  // the range code (element 0, automatic ranging, holds 0).
  std::array<float, 4> VoltageRangeFullScale{};
  std::array<float, 7> CurrentRangeFullScale{};
};

// Lowest and highest temperature accepted in a temperature unit (0 'C,
// 1 'F, 2 K; any other code gives 0).
float GetTemperatureLowerSafetyLimit(int16_t TemperatureUnit);
float GetTemperatureUpperSafetyLimit(int16_t TemperatureUnit);

// The limits for booster model code iPowerBoosterModel in the booster table
// boosters (-1 or any code the table lacks: no booster) and current range iCurrentRange (which
// only changes the charge limits). The temperature limits are in the
// temperature unit given (0 'C, 1 'F, 2 K).
InstrumentLimits GetInstrumentLimits(const std::vector<PowerBoosterLimitsType>& boosters, int16_t iPowerBoosterModel,
                                     int16_t iCurrentRange, int16_t temperatureUnit);

// ---- Exit conditions ----------------------------------------------------------

// One exit row of a step editor as its controls stand.
struct ExitRowInput {
  int Enabled = 0;              // check box value: 1 checked; 0 or 2 (greyed) not checked
  int Quantity = -1;            // selected index of the quantity list (-1 none)
  int QuantityListCount = 7;    // items in the quantity list
  int Condition = -1;           // selected index of the condition list (-1 none)
  std::string Threshold;        // text of the threshold box
  bool ThresholdEnabled = false;
};

enum class ExitRowControl { None, Quantity, Condition, Threshold };

struct ExitRowsCheck {
  std::string Message;       // empty when every row passes
  // Rows 0 to RowsReset - 1 have their quantity list, condition list and
  // threshold box back in the window colour (later rows are untouched).
  int RowsReset = 0;
  // The control to paint yellow when Message is not empty.
  int FaultRow = -1;
  ExitRowControl FaultControl = ExitRowControl::None;
  // Rows whose disabled threshold box held no number and now holds "0"
  // (the text is also changed in the rows passed in).
  std::vector<int> ThresholdsSetToZero;
};

// Walks rows 0-15: a checked row needs a quantity, not used by an earlier
// checked row of its group of four, a condition and a threshold number
// within its quantity's bounds. Stops at the first fault. Thresholds are
// read, and bounds written, with the user's decimal character;
// temperatures are in the user's temperature unit.
ExitRowsCheck ValidateTerminationConditions(const InstrumentLimits& limits,
                                            std::array<ExitRowInput, StepClass::kExitRows>& rows,
                                            int16_t temperatureUnit, char decimal);

// Empty when nValue (a temperature in temperatureUnit) lies within the
// bounds of quantity iQuantity (0-6), bounds included; otherwise the
// message naming the bounds ("The Voltage value must be between -3 and 10 volts"),
// numbers with the decimal character given.
std::string ValidateTerminationCondition(int16_t iQuantity, float nValue, const InstrumentLimits& limits,
                                         int16_t temperatureUnit, char decimal);

// ---- Checks that keep the transmission's arithmetic sound -----------------------

// A sweep list is counted with 16-bit signed integers (the list index, the
// analyser's sweep point): no sweep may hold more frequencies than this.
inline constexpr int32_t kMaxSweepPoints = 32767;

// Frequencies of a sweep as the sweep list builds them (linear: NumFreqPoints
// in all; logarithmic: per decade up to and including FreqEnd). Counting
// stops above `cap`, so a sweep that never reaches its end gives cap + 1.
int64_t SweepPointCount(bool LogSweep, float FreqStart, float FreqEnd, int32_t NumFreqPoints,
                        int64_t cap = kMaxSweepPoints);

// Empty, or the message refusing a ramp whose update period (Dwell) is not
// below its Duration: its slope (End - Start) / (Duration - Dwell) would
// divide by zero or a negative time (its numbers with the decimal
// character given).
std::string ValidateRampDwell(float Duration, float Dwell, char decimal);
// Empty, or the message refusing a sweep of more than kMaxSweepPoints
// frequencies, or a logarithmic sweep whose start or end frequency is not
// above 0 Hz (its list cannot be built).
std::string ValidateSweepPoints(bool LogSweep, float FreqStart, float FreqEnd, int32_t NumFreqPoints);

// The checks above for one stored step (ramp times, pulse dwell and
// period, sweep size and frequencies); empty when the step can be sent. A
// logarithmic single-frequency step is checked too: the time estimate
// builds its sweep list. Numbers in a message have the decimal character
// given.
std::string ValidateStepForTransmission(const StepClass& step, char decimal);
// The first step of the schedule that fails those checks, as
// "Step n (name): message"; empty when every step can be sent.
std::string ValidateScheduleForTransmission(ScheduleClass& schedule, char decimal);

// ---- Value rules of the step editors ----------------------------------------------

// The signal's peak: |Start| for Constant; for a Ramp |End| when End >
// Start, else |Start|; for the pulses |Start + Amplitude|.
float SignalPeak(const StepClass& step);
// Under voltage control the peak is within the full scale of VoltageRange,
// under current control within that of CurrentRange; automatic ranging and
// the other modes always pass.
bool SignalFitsRange(const StepClass& step, const InstrumentLimits& limits);
// Measure on change: the background rate gives fewer readings than the
// maximum rate (refused: background 3 with maximum 0, background 4 with 0-2).
bool RecordingRatesValid(int16_t BackgroundRate, int16_t MaxMocRate);
// Impedance step: StartLevel -/+ sqrt(2) x AcLevel within the voltage pair
// (voltage control) or the current pair (current control).
bool AcLevelFitsDcLevel(const StepClass& step, const InstrumentLimits& limits);
