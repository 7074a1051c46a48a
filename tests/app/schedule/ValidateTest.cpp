/*
 * Checks the limits that apply to an instrument with or without a booster, and the rules that use
 * them. GetInstrumentLimits combines the booster table, a booster code, a current range and the
 * temperature unit into one InstrumentLimits value, which is then handed to the checks of exit
 * rows, signal levels and AC levels. The transmission checks work on steps and schedules alone.
 * Most checks answer with a message, where an empty one means accepted. The temperature unit is a
 * shared option, so tests that depend on it set it for their own duration.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "schedule/Validate.h"
#include "session/SessionBoosters.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"

namespace {

// Sets the preferred temperature unit for the life of a test.
class ScopedTemperatureUnit {
 public:
  // The option outlives a single test, so the old value is kept and put back by the destructor,
  // even when a fatal assertion leaves the test early. Nested objects restore correctly because
  // they are destroyed in reverse order.
  explicit ScopedTemperatureUnit(int16_t unit) : saved_(ViewOptions().TemperatureUnit) {
    ViewOptions().TemperatureUnit = unit;
  }
  ~ScopedTemperatureUnit() { ViewOptions().TemperatureUnit = saved_; }

 private:
  int16_t saved_;
};

// Loads the booster list before each test. The tests that look up booster codes 0, 1 and 9 all use
// this fixture; the others pass -1, for no booster.
class Limits : public ::testing::Test {
 protected:
  void SetUp() override { LoadBoosterList(); }
};

}  // namespace

TEST_F(Limits, WithoutBooster) {
  ScopedTemperatureUnit celsius(0);
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  // Paired with got by position, so a new entry must go to the same place in both arrays. The loop
  // takes its length from this one. Each pair gives the maximum first, except frequency, where the
  // minimum comes first.
  const float expected[] = {10, -3, 4, -4, 40, 0, 1000000, 0.000001f, 13, -13, 8, -8, 1000, 0.001f, 1000000, 0,
                            1000000, 0, 0.3f, 0, 5.6f, 0, 0.00001f, 10000000, 60, 0.01f, 100000, 1, 10, 0,
                            361.1111f, -361.1111f, 100, -5, 100, -100, 2000, -273.15f};
  const float got[] = {l.VoltageMax, l.VoltageMin, l.CurrentMax, l.CurrentMin, l.PowerMax, l.PowerMin,
                       l.ResistanceMax, l.ResistanceMin, l.VoltageAmplitudeMax, l.VoltageAmplitudeMin,
                       l.CurrentAmplitudeMax, l.CurrentAmplitudeMin, l.DurationMax, l.DurationMin, l.PeriodMax,
                       l.PeriodMin, l.DwellMax, l.DwellMin, l.AcVoltageMax, l.AcVoltageMin, l.AcCurrentMax,
                       l.AcCurrentMin, l.FrequencyMin, l.FrequencyMax, l.IntegrationSecondsMax,
                       l.IntegrationSecondsMin, l.IntegrationCyclesMax, l.IntegrationCyclesMin,
                       l.MinDischargeVoltageMax, l.MinDischargeVoltageMin, l.ChargeMax, l.ChargeMin,
                       l.SafetyVoltageMax, l.SafetyVoltageMin, l.SafetyCurrentMax, l.SafetyCurrentMin,
                       l.TemperatureMax, l.TemperatureMin};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << "field " << i + 1;
  // The index is the range code stored in a step. Entry 0 has no full scale, and for voltage code
  // 2 is the 1 V range.
  EXPECT_EQ(l.VoltageRangeFullScale, (std::array<float, 4>{0, 10, 1, 0.1f}));
  EXPECT_EQ(l.CurrentRangeFullScale, (std::array<float, 7>{0, 5, 0.5f, 0.05f, 0.005f, 0.0005f, 0.00005f}));

  // A code the booster table lacks is no booster.
  InstrumentLimits nine = GetInstrumentLimits(PowerBoosterTable(), 9, 0, TemperatureUnitOption());
  // Comparing the whole struct also covers members that the list above does not name.
  EXPECT_EQ(std::memcmp(&nine, &l, sizeof l), 0);
}

TEST_F(Limits, Booster0ScalesChargeAndCurrentRangesByRange) {
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), 0, 1, TemperatureUnitOption());
  // About 361.1111 Ah, the bound without a booster, times 9722.3, the factor of current range 1.
  // Ranges 0 and 7, which have no factor of their own, use 10000 and give 3611111.
  EXPECT_EQ(l.ChargeMax, 3510830.5f);
  EXPECT_EQ(l.ChargeMin, -3510830.5f);
  EXPECT_FLOAT_EQ(GetInstrumentLimits(PowerBoosterTable(), 0, 0, TemperatureUnitOption()).ChargeMax, 3611111.f);
  EXPECT_FLOAT_EQ(GetInstrumentLimits(PowerBoosterTable(), 0, 7, TemperatureUnitOption()).ChargeMax, 3611111.f);
  const double nominal[] = {0, 5, 0.5, 0.05, 0.005, 0.0005, 0.00005};
  const double factor[] = {0, 9722.3, 9722.5, 9725.3, 9753.083, 10030.86, 12808.6};
  // The factor is narrowed to float before the multiplication, so that the expected value includes
  // that rounding. Range 1 gives 5 * 9722.3 = 48611.5.
  for (int r = 1; r <= 6; ++r)
    EXPECT_FLOAT_EQ(l.CurrentRangeFullScale[r], static_cast<float>(nominal[r] * static_cast<float>(factor[r])));
  EXPECT_FLOAT_EQ(l.VoltageMax, 50);
}

TEST_F(Limits, BoosterWithVoltageFactor10) {
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), 1, 0, TemperatureUnitOption());  // 12 V / 20 A, voltage factor 10
  EXPECT_FLOAT_EQ(l.AcVoltageMax, 3);
  // The voltage ranges 10, 1 and 0.1 are multiplied by the factor 10, as is the AC voltage bound,
  // 0.3 to 3.
  EXPECT_EQ(l.VoltageRangeFullScale, (std::array<float, 4>{0, 100, 10, 1}));
  // The current figures follow from the 20 A: twice that for the amplitude and 1.41 times for the
  // AC level. The power bound is 12 * 20 = 240.
  EXPECT_FLOAT_EQ(l.CurrentAmplitudeMax, 40);
  EXPECT_FLOAT_EQ(l.AcCurrentMax, 28.2f);
  EXPECT_FLOAT_EQ(l.MinDischargeVoltageMax, 12);
  EXPECT_FLOAT_EQ(l.PowerMax, 240);
}

TEST(TemperatureLimits, ByUnit) {
  // Units 0, 1 and 2 are Celsius, Fahrenheit and Kelvin. The limits are set for each unit and not
  // converted: 2000 'C would be 3632 'F, yet the Fahrenheit limit is 3700. An unknown unit such as
  // 3 gets 0 for both.
  EXPECT_EQ(GetTemperatureLowerSafetyLimit(0), -273.15f);
  EXPECT_EQ(GetTemperatureUpperSafetyLimit(0), 2000.f);
  EXPECT_EQ(GetTemperatureLowerSafetyLimit(1), -460.f);
  EXPECT_EQ(GetTemperatureUpperSafetyLimit(1), 3700.f);
  EXPECT_EQ(GetTemperatureLowerSafetyLimit(2), 0.f);
  EXPECT_EQ(GetTemperatureUpperSafetyLimit(2), 2500.f);
  EXPECT_EQ(GetTemperatureLowerSafetyLimit(3), 0.f);
  EXPECT_EQ(GetTemperatureUpperSafetyLimit(3), 0.f);

  ScopedTemperatureUnit fahrenheit(1);
  InstrumentLimits f = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  EXPECT_EQ(f.TemperatureMax, 3700.f);
  EXPECT_EQ(f.TemperatureMin, -460.f);
}

TEST(ExitValidation, ThresholdMessages) {
  ScopedTemperatureUnit celsius(0);
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  // Bounds are inclusive: 10 volts and 1E+20 seconds pass. Power is checked from -40 to 40
  // although PowerMin is 0, so its lower bound is the negated maximum. Time has its own bound of
  // 1E+20 and does not use DurationMax.
  struct Case {
    int16_t quantity;
    float value;
    const char* message;
  } cases[] = {
      {0, 10, ""},
      {0, 10.5f, "The Voltage value must be between -3 and 10 volts"},
      {1, -4.1f, "The Current value must be between -4 and 4 amps"},
      {2, -40, ""},
      {2, -40.5f, "The Power value must be between -40 and 40 watts"},
      {3, 0, "The Resistance value must be between 1E-06 and 1000000 ohms"},
      {4, 400, "The Charge value must be between -361.1111 and 361.1111 Ah"},
      {5, -300, "The Temperature value must be between -273.15 and 2000 'C"},
      {5, 25, ""},
      {6, 1E+21f, "The Time value must be between 0 and 1E+20 seconds"},
      {6, 1E+20f, ""},
      {6, -1, "The Time value must be between 0 and 1E+20 seconds"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ValidateTerminationCondition(k.quantity, k.value, l, TemperatureUnitOption(), UserDecimalChar()),
              k.message)
        << k.quantity << " " << k.value;

  ScopedTemperatureUnit kelvin(2);
  // The limits passed here were still computed for Celsius, yet the message says 0 to 2500 K. The
  // temperature bounds thus come from the unit argument and not from the limits struct.
  EXPECT_EQ(ValidateTerminationCondition(5, 2600, l, TemperatureUnitOption(), UserDecimalChar()),
            "The Temperature value must be between 0 and 2500 K");
}

namespace {
using Rows = std::array<ExitRowInput, 16>;

// Every row starts with a numeric threshold; an empty one would be set to zero by the check and
// appear among the changed rows.
Rows Unchecked() {
  Rows r;
  for (auto& row : r) row.Threshold = "0";
  return r;
}

// A ticked row with an editable threshold. Quantity and condition are list positions, where -1
// means nothing chosen; the threshold stays text, as it was typed.
ExitRowInput Checked(int quantity, int condition, std::string threshold) {
  ExitRowInput r;
  r.Enabled = 1;
  r.Quantity = quantity;
  r.Condition = condition;
  r.Threshold = std::move(threshold);
  r.ThresholdEnabled = true;
  return r;
}
}  // namespace

TEST(ExitValidation, RowWalk) {
  ScopedTemperatureUnit celsius(0);
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  struct Case {
    const char* what;
    std::vector<std::pair<int, ExitRowInput>> rows;
    const char* message;
    int faultRow;
    ExitRowControl control;
  };
  // The threshold 99 is beyond the 10 volt bound, so this row can pass only if state 2 is treated
  // as not ticked.
  ExitRowInput greyed = Checked(0, 0, "99");
  greyed.Enabled = 2;
  greyed.ThresholdEnabled = false;
  // Four consecutive rows form an AND group. Rows 0 and 2 share one, so a repeated quantity is
  // refused and reported at the second row; rows 3 and 4 fall into neighbouring groups and may
  // repeat it. A number too large for a float is reported as out of range, not as missing.
  const Case cases[] = {
      {"all unchecked", {}, "", -1, ExitRowControl::None},
      {"same quantity twice in a group",
       {{0, Checked(0, 0, "3")}, {2, Checked(0, 1, "4")}},
       "An exit-step quantity may only be used once in an 'AND group'", 2, ExitRowControl::Quantity},
      {"same quantity in two groups", {{3, Checked(0, 0, "3")}, {4, Checked(0, 1, "4")}}, "", -1,
       ExitRowControl::None},
      {"no quantity", {{1, Checked(-1, 0, "3")}}, "An exit-step quantity must be chosen", 1,
       ExitRowControl::Quantity},
      {"no condition", {{5, Checked(1, -1, "3")}}, "An exit-step condition must be chosen", 5,
       ExitRowControl::Condition},
      {"empty threshold", {{6, Checked(1, 0, "")}}, "An exit-step threshold value must be entered", 6,
       ExitRowControl::Threshold},
      {"letters", {{6, Checked(1, 0, "abc")}}, "An exit-step threshold value must be entered", 6,
       ExitRowControl::Threshold},
      {"out of range", {{9, Checked(3, 0, "0")}},
       "The Resistance value must be between 1E-06 and 1000000 ohms", 9, ExitRowControl::Threshold},
      {"beyond a 32-bit float", {{0, Checked(0, 0, "1E+300")}}, "The Voltage value must be between -3 and 10 volts",
       0, ExitRowControl::Threshold},
      {"greyed check box counts as unchecked", {{0, greyed}}, "", -1, ExitRowControl::None},
      {"voltage at the bound", {{0, Checked(0, 0, "10")}}, "", -1, ExitRowControl::None},
  };
  for (const Case& k : cases) {
    // Each case needs fresh rows, because the check may rewrite thresholds in place.
    Rows rows = Unchecked();
    for (const auto& [i, row] : k.rows) rows[i] = row;
    ExitRowsCheck res = ValidateTerminationConditions(l, rows, TemperatureUnitOption(), UserDecimalChar());
    EXPECT_EQ(res.Message, k.message) << k.what;
    EXPECT_EQ(res.FaultRow, k.faultRow) << k.what;
    EXPECT_EQ(res.FaultControl, k.control) << k.what;
    // The walk stops at the first fault, and the faulty row itself is counted: a fault in row 2
    // gives 3, a clean pass 16.
    EXPECT_EQ(res.RowsReset, k.faultRow < 0 ? 16 : k.faultRow + 1) << k.what;
  }
}

TEST(ExitValidation, DisabledThresholdWithoutANumberBecomesZero) {
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  Rows rows = Unchecked();
  rows[3].Threshold = "";
  rows[7].Threshold = "abc";
  rows[8].Threshold = "12";  // a number stays
  ExitRowsCheck res = ValidateTerminationConditions(l, rows, TemperatureUnitOption(), UserDecimalChar());
  EXPECT_EQ(res.Message, "");
  EXPECT_EQ(rows[3].Threshold, "0");
  EXPECT_EQ(rows[7].Threshold, "0");
  EXPECT_EQ(rows[8].Threshold, "12");
  // Lists the rows whose text was replaced, so a caller can update just those; row 8 held a number
  // and is not included.
  EXPECT_EQ(res.ThresholdsSetToZero, (std::vector<int>{3, 7}));
}

TEST(TransmissionChecks, RampDwellMustBeBelowDuration) {
  StepClass ramp;
  ramp.StepType = StepTypeNormal;
  ramp.SubType = SignalRamp;
  ramp.Duration = 60;
  ramp.Dwell = 10;
  EXPECT_EQ(ValidateStepForTransmission(ramp, UserDecimalChar()), "");
  // Equality is refused as well: 60 is the duration itself. Only parts of the message are
  // compared, because the text between them varies with the step.
  for (float dwell : {60.f, 70.f}) {
    ramp.Dwell = dwell;
    std::string m = ValidateStepForTransmission(ramp, UserDecimalChar());
    EXPECT_NE(m.find("The Dwell value of a ramp"), std::string::npos) << dwell;
    EXPECT_NE(m.find("must be less than its Duration"), std::string::npos) << dwell;
  }

  StepClass pulse;
  pulse.StepType = StepTypeNormal;
  pulse.SubType = SignalPulseTriangular;
  pulse.Period = 1;
  pulse.Dwell = 0;
  // A pulse needs a dwell above 0 and below the period; both ends are tested because both are
  // refused.
  EXPECT_EQ(ValidateStepForTransmission(pulse, UserDecimalChar()), "Dwell must be non-zero for triangular or square waves");
  pulse.Dwell = 1;
  EXPECT_EQ(ValidateStepForTransmission(pulse, UserDecimalChar()), "Dwell must be less than the wave period");
}

TEST(TransmissionChecks, SweepPointsAreBounded) {
  // Four decades at 10 points each plus the starting frequency give 41. From 10 to 50 is 0.699
  // decade, or 2.1 steps at 3 per decade; the part step counts as a full one, so 3 + 1 = 4. Equal
  // ends give one point, and a linear sweep has exactly the number asked for.
  EXPECT_EQ(SweepPointCount(true, 10000, 1, 10), 41);
  EXPECT_EQ(SweepPointCount(true, 1, 1000, 1), 4);
  EXPECT_EQ(SweepPointCount(true, 10, 50, 3), 4);
  EXPECT_EQ(SweepPointCount(true, 10, 10, 1), 1);
  EXPECT_EQ(SweepPointCount(false, 100, 400, 4), 4);

  StepClass s;
  s.StepType = StepTypeImpedance;
  s.FreqStart = 0.00001f;
  s.FreqEnd = 10000000;
  s.LogSweep = true;
  s.NumFreqPoints = 2730;  // 12 decades: 32761 frequencies
  EXPECT_EQ(ValidateStepForTransmission(s, UserDecimalChar()), "");
  // 12 * 2731 + 1 = 32773 passes the bound of 32767, whereas 2730 per decade stays just below it.
  // The logarithmic message gives no exact count; the linear one does.
  s.NumFreqPoints = 2731;
  EXPECT_EQ(ValidateStepForTransmission(s, UserDecimalChar()),
            "The sweep would measure more than 32767 frequencies; a sweep may hold at most 32767 frequencies");
  s.LogSweep = false;
  s.NumFreqPoints = 40000;
  EXPECT_EQ(ValidateStepForTransmission(s, UserDecimalChar()),
            "The sweep would measure 40000 frequencies; a sweep may hold at most 32767 frequencies");
  s.SpectralAnalysis = true;  // a multisine measures one base frequency
  EXPECT_EQ(ValidateStepForTransmission(s, UserDecimalChar()), "");

  // A logarithmic list needs frequencies above 0 Hz, also with one point
  // per decade (the time estimate builds the list); a linear one does not.
  const std::string notPositive = "The start and end frequencies of a logarithmic sweep must be above 0 Hz";
  struct Case {
    bool log;
    float start, end;
    int32_t points;
    bool ok;
  } cases[] = {
      {true, 0, 10, 10, false},  {true, 100, 0, 10, false}, {true, 0, 10, 1, false},
      {true, -5, 10, 10, false}, {true, 1, 10, 1, true},    {false, 0, 10, 10, true},
  };
  // Switched off again, because a multisine step is not held to the sweep rules and would hide the
  // cases below.
  s.SpectralAnalysis = false;
  for (const Case& k : cases) {
    s.LogSweep = k.log;
    s.FreqStart = k.start;
    s.FreqEnd = k.end;
    s.NumFreqPoints = k.points;
    EXPECT_EQ(ValidateStepForTransmission(s, UserDecimalChar()), k.ok ? "" : notPositive) << k.start << " " << k.end << " " << k.points;
  }
}

TEST(TransmissionChecks, ScheduleNamesTheFirstStepAtFault) {
  ScheduleClass s;
  for (int i = 0; i < 3; ++i) {
    s.InsertStep(i);
    s.StepAt(i).StepType = StepTypeNormal;
    s.StepAt(i).Name("Ramp " + std::to_string(i + 1));
  }
  EXPECT_EQ(ValidateScheduleForTransmission(s, UserDecimalChar()), "");
  s.StepAt(1).SubType = SignalRamp;
  s.StepAt(1).Duration = 5;
  s.StepAt(1).Dwell = 5;
  // rfind with position 0 matches only at the start, so the rest of the message is left open. The
  // step number counts from 1: index 1 is reported as Step 2, followed by its name.
  EXPECT_EQ(ValidateScheduleForTransmission(s, UserDecimalChar()).rfind("Step 2 (Ramp 2): The Dwell value of a ramp", 0), 0u);
}

TEST(StepValueRules, SignalPeakAgainstThe1VRange) {
  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  struct Case {
    int16_t signal;
    float start, end, amplitude;
    // A constant level of -3 is too large by its magnitude. For a square pulse the start level and
    // amplitude add up: 0.2 + 0.9 = 1.1 exceeds 1 V, while 0.2 + 0.8 = 1.0 still fits, so the full
    // scale itself is allowed.
    bool fits;
  } cases[] = {
      {SignalConstant, -3, 0, 0, false},
      {SignalRamp, 0.5f, -3, 0, true},
      {SignalRamp, -3, 0.5f, 0, true},
      {SignalPulseSquare, 0.2f, 0, 0.9f, false},
      {SignalPulseSquare, 0.2f, 0, 0.8f, true},
  };
  for (const Case& k : cases) {
    StepClass s;
    s.mode = ModeVoltage;
    s.VoltageRange = 2;  // "1V"
    s.SubType = k.signal;
    s.StartLevel = k.start;
    s.EndLevel = k.end;
    s.Amplitude = k.amplitude;
    EXPECT_EQ(SignalFitsRange(s, l), k.fits) << k.signal << " " << k.start << " " << k.end;
    // Range code 0 has no full scale to compare with, so each of the signals is accepted,
    // including those refused on the 1 V range.
    s.VoltageRange = 0;
    EXPECT_TRUE(SignalFitsRange(s, l));
  }
}

TEST(StepValueRules, RecordingRatesAndAcLevel) {
  EXPECT_TRUE(RecordingRatesValid(3, 1));
  EXPECT_FALSE(RecordingRatesValid(4, 2));
  EXPECT_FALSE(RecordingRatesValid(3, 0));
  EXPECT_TRUE(RecordingRatesValid(4, 3));

  InstrumentLimits l = GetInstrumentLimits(PowerBoosterTable(), -1, 0, TemperatureUnitOption());
  StepClass s;
  s.mode = ModeVoltage;
  s.StartLevel = 9.9f;
  s.AcLevel = 0.05f;  // peak 0.0707 V: 9.97 V fits
  EXPECT_TRUE(AcLevelFitsDcLevel(s, l));
  s.AcLevel = 0.1f;  // 10.04 V does not
  EXPECT_FALSE(AcLevelFitsDcLevel(s, l));
  // StartLevel is unchanged, but it is now read as amperes and compared with the 4 A bound instead
  // of the 10 V one.
  s.mode = ModeCurrent;  // the current pair applies: 9.9 A is outside
  EXPECT_FALSE(AcLevelFitsDcLevel(s, l));
}
