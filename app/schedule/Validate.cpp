/*
 * Works out the bounds that go with a power booster and tests step values against them, answering
 * with message text or a yes or no. GetInstrumentLimits fills the InstrumentLimits that the
 * exit-row, signal and AC level checks take as input. ValidateTerminationConditions walks the
 * editor's exit rows and passes the thresholds in use to ValidateTerminationCondition. Before
 * sending, ValidateScheduleForTransmission puts the steps one by one through
 * ValidateStepForTransmission, which leaves the checks to the step's kind. Where a function
 * returns text, an empty string means no objection. No state is kept between calls, but the
 * exit-row check may rewrite thresholds in the caller's rows.
 */
#include "schedule/Validate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "schedule/StepKind.h"
#include "shared/Format.h"
#include "shared/PowerBoosterTable.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"

namespace {

float F(double v) { return static_cast<float>(v); }

// A typed number as a 32-bit float; beyond the float's range it becomes
// infinite (and so lies outside every quantity's bounds).
float TypedSingle(double v) {
  // Converting a double beyond the float's range is undefined in C++, so infinity is chosen by
  // hand. A NaN fails this comparison and goes through the plain cast, staying NaN.
  if (std::fabs(v) > std::numeric_limits<float>::max())
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Cut down to a whole tenth (all values here are positive).
float WholeTenths(double v) { return F(std::floor(v * 10) / 10); }

}  // namespace

float GetTemperatureLowerSafetyLimit(int16_t TemperatureUnit) {
  switch (TemperatureUnit) {
    case 0: return -273.15f;
    case 1: return -460.0f;
    case 2: return 0.0f;
    // An unknown unit code gets 0 here and 0 as the upper limit too, so 0 is then the one
    // temperature that passes.
    default: return 0.0f;
  }
}

float GetTemperatureUpperSafetyLimit(int16_t TemperatureUnit) {
  switch (TemperatureUnit) {
    case 0: return 2000.0f;
    case 1: return 3700.0f;
    case 2: return 2500.0f;
    default: return 0.0f;
  }
}

// iCurrentRange affects the charge limits alone; the full scales at the end are worked out for
// every range whichever one is chosen.
InstrumentLimits GetInstrumentLimits(const std::vector<PowerBoosterLimitsType>& boosters, int16_t iPowerBoosterModel,
                                     int16_t iCurrentRange, int16_t temperatureUnit) {
  const PowerBoosterLimitsType row = GetPowerBoosterLimits(boosters, iPowerBoosterModel);
  const float voltageFactor = GetPowerBoosterVoltageScalingFactor(boosters, iPowerBoosterModel);
  const float chargeFactor = F(GetPowerBoosterCurrentScalingFactor(boosters, iPowerBoosterModel, iCurrentRange));

  InstrumentLimits l;
  l.VoltageMax = row.MaxVoltage;
  l.VoltageMin = row.MinVoltage;
  l.CurrentMax = row.MaxCurrent;
  l.CurrentMin = row.MinCurrent;
  l.PowerMax = row.MaxPower;
  l.PowerMin = 0;
  l.ResistanceMax = 1000000;
  l.ResistanceMin = 0.000001f;
  // An amplitude may span the whole range in either direction: limits of -10 and 10 give
  // amplitudes from -20 to 20. The subtraction is done in double so that the result is rounded to
  // float once.
  l.VoltageAmplitudeMax = F(static_cast<double>(l.VoltageMax) - l.VoltageMin);
  l.VoltageAmplitudeMin = -l.VoltageAmplitudeMax;
  l.CurrentAmplitudeMax = F(static_cast<double>(l.CurrentMax) - l.CurrentMin);
  l.CurrentAmplitudeMin = -l.CurrentAmplitudeMax;
  l.DurationMax = 1000;
  l.DurationMin = 0.001f;
  l.PeriodMax = 1000000;
  l.PeriodMin = 0;
  l.DwellMax = 1000000;
  l.DwellMin = 0;
  // This is 0.3 times the factor, cut down to a whole tenth: a factor of 2.5 gives floor(7.5) / 10
  // = 0.7.
  l.AcVoltageMax = F(std::floor(3.0 * voltageFactor) / 10);
  l.AcVoltageMin = 0;
  // With currents from -5 to 5 the amplitude limit is 10; 10 / sqrt(2) is 7.07, which is cut to
  // 7.0.
  l.AcCurrentMax = WholeTenths(l.CurrentAmplitudeMax / std::sqrt(2.0));
  l.AcCurrentMin = 0;
  l.FrequencyMin = 0.00001f;
  l.FrequencyMax = 10000000;
  l.IntegrationSecondsMax = 60;
  l.IntegrationSecondsMin = 0.01f;
  l.IntegrationCyclesMax = 100000;
  l.IntegrationCyclesMin = 1;
  l.MinDischargeVoltageMax = row.MaxVoltage;
  l.MinDischargeVoltageMin = 0;
  l.ChargeMax = F(361.1111111111111 * chargeFactor);
  l.ChargeMin = F(-361.1111111111111 * chargeFactor);
  l.SafetyVoltageMax = 100;
  l.SafetyVoltageMin = -5;
  l.SafetyCurrentMax = 100;
  l.SafetyCurrentMin = -100;
  l.TemperatureMax = GetTemperatureUpperSafetyLimit(temperatureUnit);
  l.TemperatureMin = GetTemperatureLowerSafetyLimit(temperatureUnit);
  static constexpr double kVoltageNominal[4] = {0, 10, 1, 0.1};
  static constexpr double kCurrentNominal[7] = {0, 5, 0.5, 0.05, 0.005, 0.0005, 0.00005};
  // Entry 0 is skipped in both tables because SignalFitsRange treats range 0 as automatic and does
  // not look it up. With a voltage factor of 2, ranges 1 to 3 become 20, 2 and 0.2.
  for (int r = 1; r <= 3; ++r) l.VoltageRangeFullScale[r] = F(kVoltageNominal[r] * voltageFactor);
  for (int r = 1; r <= 6; ++r) {
    // The current factor is looked up per range, unlike the single voltage factor, because it
    // depends on the range as well as the booster model.
    const float factor = F(GetPowerBoosterCurrentScalingFactor(boosters, iPowerBoosterModel, static_cast<int16_t>(r)));
    l.CurrentRangeFullScale[r] = F(kCurrentNominal[r] * factor);
  }
  return l;
}

// ---- Exit conditions -------------------------------------------------------------

std::string ValidateTerminationCondition(int16_t iQuantity, float nValue, const InstrumentLimits& limits,
                                         int16_t temperatureUnit, char decimal) {
  const char* name = nullptr;
  float lower = 0, upper = 0;
  std::string unitWord;
  switch (iQuantity) {
    case ExitQuantityVoltage:
      name = "Voltage", lower = limits.VoltageMin, upper = limits.VoltageMax, unitWord = "volts";
      break;
    case ExitQuantityCurrent:
      name = "Current", lower = limits.CurrentMin, upper = limits.CurrentMax, unitWord = "amps";
      break;
    case ExitQuantityPower:
      // The lower bound is the negated maximum, not limits.PowerMin, which is 0: an exit condition
      // may name a negative power.
      name = "Power", lower = -limits.PowerMax, upper = limits.PowerMax, unitWord = "watts";
      break;
    case ExitQuantityResistance:
      name = "Resistance", lower = limits.ResistanceMin, upper = limits.ResistanceMax, unitWord = "ohms";
      break;
    case ExitQuantityCharge:
      name = "Charge", lower = limits.ChargeMin, upper = limits.ChargeMax, unitWord = "Ah";
      break;
    case ExitQuantityTemperature: {
      name = "Temperature";
      // The bounds come from temperatureUnit rather than from limits, so they agree with the unit
      // word in the message even if limits was built for another unit.
      lower = GetTemperatureLowerSafetyLimit(temperatureUnit);
      upper = GetTemperatureUpperSafetyLimit(temperatureUnit);
      unitWord = GetTemperatureUnits(temperatureUnit);
      break;
    }
    case ExitQuantityTime:
      name = "Time", lower = 0, upper = 1E+20f, unitWord = "seconds";
      break;
    // A quantity without bounds passes with any value. That includes -1, which can arrive from a
    // row that is not enabled but whose threshold is.
    default:
      return {};
  }
  // Both bounds are allowed values. A NaN fails both comparisons and so gets the message, as does
  // an infinity from TypedSingle when the bounds are finite.
  if (lower <= nValue && nValue <= upper) return {};
  return std::string("The ") + name + " value must be between " + SingleText(lower, decimal) + " and " +
         SingleText(upper, decimal) + " " + unitWord;
}

ExitRowsCheck ValidateTerminationConditions(const InstrumentLimits& limits,
                                            std::array<ExitRowInput, StepClass::kExitRows>& rows,
                                            int16_t temperatureUnit, char decimal) {
  ExitRowsCheck out;
  std::vector<bool> used;
  // Returns a copy of out, so a failed check still tells the caller which rows were reached and
  // which thresholds were set to zero before the fault.
  auto fail = [&out](int row, ExitRowControl control, std::string message) {
    out.FaultRow = row;
    out.FaultControl = control;
    out.Message = std::move(message);
    return out;
  };
  for (int i = 0; i < StepClass::kExitRows; ++i) {
    ExitRowInput& row = rows[static_cast<size_t>(i)];
    // The first row of each AND group starts the group's quantity flags afresh.
    if (i % 4 == 0) used.assign(static_cast<size_t>(std::max(row.QuantityListCount, 0)), false);
    // Set before the row is checked, so the count includes a row that then fails: a fault at index
    // 4 leaves 5 here.
    out.RowsReset = i + 1;
    // Only enabled rows need a quantity and a condition, and only they claim a quantity for their
    // group. A threshold is checked further down whether or not the row is enabled.
    if (row.Enabled == 1) {
      if (row.Quantity < 0) return fail(i, ExitRowControl::Quantity, "An exit-step quantity must be chosen");
      const size_t q = static_cast<size_t>(row.Quantity);
      // The flags are sized from the list of the group's first row; a later row may choose an
      // index beyond that, which would otherwise be read out of bounds.
      if (q >= used.size()) used.resize(q + 1, false);
      if (used[q])
        return fail(i, ExitRowControl::Quantity, "An exit-step quantity may only be used once in an 'AND group'");
      used[q] = true;
      if (row.Condition < 0) return fail(i, ExitRowControl::Condition, "An exit-step condition must be chosen");
    }
    const std::optional<double> number = ParseNumber(row.Threshold, decimal);
    if (!row.ThresholdEnabled) {
      if (!number) {
        // This changes the caller's row, and the change stays even if a later row fails; the index
        // is noted so that the caller can tell which rows were altered.
        row.Threshold = '0';
        out.ThresholdsSetToZero.push_back(i);
      }
      continue;
    }
    if (!number) return fail(i, ExitRowControl::Threshold, "An exit-step threshold value must be entered");
    // A number beyond the range of a 32-bit float is reported like any
    // value outside its quantity's bounds.
    std::string message =
        ValidateTerminationCondition(static_cast<int16_t>(row.Quantity), TypedSingle(*number), limits,
                                     temperatureUnit, decimal);
    if (!message.empty()) return fail(i, ExitRowControl::Threshold, std::move(message));
  }
  return out;
}

// ---- Transmission checks -------------------------------------------------------------

int64_t SweepPointCount(bool LogSweep, float FreqStart, float FreqEnd, int32_t NumFreqPoints, int64_t cap) {
  // A linear sweep states its count outright, so cap does not apply and the result may be far
  // above it, zero or negative.
  if (!LogSweep) return NumFreqPoints;
  if (NumFreqPoints <= 0) return cap + 1;  // no step per decade: the list never ends
  const bool ascending = FreqEnd > FreqStart;
  // Point i lies i / NumFreqPoints decades from the start, and the first point to reach or pass
  // the end is counted. From 1 to 50 with one point per decade the points are 1, 10 and 100, so
  // the result is 3.
  for (int64_t i = 0; i <= cap; ++i) {
    const float f = F(std::pow(10.0, static_cast<double>(i) / NumFreqPoints));
    const float v = ascending ? F(static_cast<double>(FreqStart) * f) : F(static_cast<double>(FreqStart) / f);
    // Equal start and end count as descending and meet the test at i = 0, giving one point.
    if (ascending ? v >= FreqEnd : v <= FreqEnd) return i + 1;
  }
  return cap + 1;
}

std::string ValidateRampDwell(float Duration, float Dwell, char decimal) {
  // A dwell equal to the duration is refused, and so is a NaN in either value.
  if (Dwell < Duration) return {};
  return "The Dwell value of a ramp (" + SingleText(Dwell, decimal) + " seconds) must be less than its Duration (" +
         SingleText(Duration, decimal) + " seconds)";
}

std::string ValidateSweepPoints(bool LogSweep, float FreqStart, float FreqEnd, int32_t NumFreqPoints) {
  // Checked before counting, since a start of 0 would stay 0 however often it is multiplied. The
  // negated form also turns away NaN.
  if (LogSweep && !(FreqStart > 0 && FreqEnd > 0))
    return "The start and end frequencies of a logarithmic sweep must be above 0 Hz";
  const int64_t n = SweepPointCount(LogSweep, FreqStart, FreqEnd, NumFreqPoints);
  if (n <= kMaxSweepPoints) return {};
  // A logarithmic count stops just above the bound.
  const std::string count = LogSweep ? "more than " + std::to_string(kMaxSweepPoints) : std::to_string(n);
  return "The sweep would measure " + count + " frequencies; a sweep may hold at most " +
         std::to_string(kMaxSweepPoints) + " frequencies";
}

// Visit takes its result type from the Unknown handler, so that handler must return a std::string;
// a bare literal would make the type a pointer, to which the kinds' messages could not be
// assigned.
std::string ValidateStepForTransmission(const StepClass& step, char decimal) {
  // Each kind checks its own fields (schedule/kinds/); a code no kind has
  // is reported where the schedule is sent.
  return VisitStepKind(step.StepType, Overloaded{[](stepkind::Unknown) { return std::string(); },
                                                 [&](auto kind) { return decltype(kind)::Validate(step, decimal); }});
}

std::string ValidateScheduleForTransmission(ScheduleClass& schedule, char decimal) {
  // StepCount is held to kMaxSteps so that a larger count cannot lead StepAt past the last step. A
  // count of zero or less checks nothing and passes.
  const int count = std::min<int>(schedule.StepCount, ScheduleClass::kMaxSteps);
  for (int i = 0; i < count; ++i) {
    StepClass& step = schedule.StepAt(i);
    std::string message = ValidateStepForTransmission(step, decimal);
    // The first step with an objection ends the walk. Steps are numbered from 1 in the message, so
    // index 2 reads "Step 3".
    if (!message.empty())
      return "Step " + std::to_string(i + 1) + " (" + TrimString(step.Name()) + "): " + message;
  }
  return {};
}

// ---- Value rules of the step editors ----------------------------------------------

float SignalPeak(const StepClass& step) {
  switch (step.SubType) {
    case SignalRamp:
      return std::fabs(step.EndLevel > step.StartLevel ? step.EndLevel : step.StartLevel);
    case SignalPulseSquare:
    case SignalPulseTriangular:
      return std::fabs(step.StartLevel + step.Amplitude);
    default:
      return std::fabs(step.StartLevel);
  }
}

bool SignalFitsRange(const StepClass& step, const InstrumentLimits& limits) {
  auto fits = [&](const auto& fullScale, int16_t range) {
    // Automatic ranging (0, and the impedance step's automatic ranges with
    // a minimum) always passes.
    if (range <= 0 || range >= static_cast<int>(fullScale.size())) return true;
    // A peak exactly at full scale still fits.
    return SignalPeak(step) <= fullScale[static_cast<size_t>(range)];
  };
  if (step.mode == ModeVoltage) return fits(limits.VoltageRangeFullScale, step.VoltageRange);
  if (step.mode == ModeCurrent) return fits(limits.CurrentRangeFullScale, step.CurrentRange);
  // Modes other than voltage and current have no full scale here, so they pass.
  return true;
}

bool RecordingRatesValid(int16_t BackgroundRate, int16_t MaxMocRate) {
  // Background rate 3 excludes MaxMocRate 0, and rate 4 excludes 0 to 2; so 3 with 1 and 4 with 3
  // are both accepted. A negative MaxMocRate passes with any background rate.
  if (BackgroundRate == 3 && MaxMocRate == 0) return false;
  if (BackgroundRate == 4 && MaxMocRate >= 0 && MaxMocRate <= 2) return false;
  return true;
}

bool AcLevelFitsDcLevel(const StepClass& step, const InstrumentLimits& limits) {
  // AcLevel is taken as an RMS value, so the sine swings sqrt(2) times as far around StartLevel,
  // and both extremes must stay within the limits. With limits of -10 and 10, a level of 1 fits
  // around 8 (peak 9.41) but not around 9 (peak 10.41).
  const double peak = std::sqrt(2.0) * step.AcLevel;
  const double lo = step.StartLevel - peak, hi = step.StartLevel + peak;
  if (step.mode == ModeCurrent) return lo >= limits.CurrentMin && hi <= limits.CurrentMax;
  return lo >= limits.VoltageMin && hi <= limits.VoltageMax;
}
