/*
 * Checks the instrument reply texts, the code, axis and booster tables, and the waveform
 * calculation against fixed expected values, most of them at or just past the ends of each table.
 * Tests of functions that can show a message box put a ScriptedUi in place through ScopedUi,
 * announce the boxes they expect, make the calls and then read what was shown. Comparisons are
 * exact, floating point included, so a change in rounding or in the type a value passes through
 * fails here. The booster table is session state and has to be loaded before its lookups; the
 * other tables are used without any loading.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ErrorReport.h"
#include "session/CurrentSettings.h"
#include "shared/AxisTables.h"
#include "shared/CodeTables.h"
#include "session/SessionBoosters.h"
#include "shared/UnitCommands.h"
#include "platform/CurrentUi.h"
#include "support/ScriptedUi.h"
#include "platform/MsgBoxTypes.h"

using platform::MsgIcon;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;

namespace {

TEST(UnitReplies, CodeTexts) {
  // Declared before the scope that points at it, so it is destroyed after that scope has ended.
  ScriptedUi ui;
  ScopedUi scope(&ui);
  struct Case { const char* reply; const char* text; };
  // A reply is a two-digit code, a colon and, for some codes, the command that was refused. That
  // command is looked up and added on an indented second line: an unknown one such as ZZ5 leaves
  // the line break and four blanks with nothing behind them, while code 05 ignores what follows.
  // The semicolon counts as part of a thermocouple number, so CD5 is type N but CD5; is reported
  // as type 5; as it stands. A code that is no number reads like 00.
  const Case cases[] = {
      {"00:", "Command received ok"},
      {"", ""},
      {"   ", ""},
      {"01:ZZ5;", "The command was not recognised by the instrument\r\n    "},
      {"03:CD5", "One or more of the parameters sent was out of bounds\r\n    Thermocouple type N\r\n"
                 "A Firemware update may be required to support this thermocouple type"},
      {"03:CD5;", "One or more of the parameters sent was out of bounds\r\n    Thermocouple type 5;"},
      {"03:CD3", "One or more of the parameters sent was out of bounds\r\n    Thermocouple type K"},
      {"02:LS300;", "The number of parameters sent was incorrect\r\n    Safety limit Temperature upper (Kelvin)"},
      {"01:", "The command was not recognised by the instrument"},
      {"16:", "Calibration string received ok"},
      {"05:xx", "An error occurred when inputing the Gpib"},
      {"xx:", "Command received ok"},
      {"  14:  ", "The instrument is too hot"},
  };
  for (const auto& c : cases) {
    // The function takes a string it can change, so each literal is copied first.
    std::string r = c.reply;
    EXPECT_EQ(GetInstrumentErrorCodeText(platform::ui(), r), c.text) << c.reply;
  }
  // The caller's string is trimmed in place, not just a copy: the blanks on both sides are gone
  // after the call.
  std::string padded = "  11: ";
  GetInstrumentErrorCodeText(platform::ui(), padded);
  EXPECT_EQ(padded, "11:");
  EXPECT_TRUE(ui.shown.empty());
}

// 17 lies just past 16, which still has a text in the test above, and -1 just below 0. Both show a
// box and give back empty text.
TEST(UnitReplies, InvalidCodesShowTheBox) {
  ScriptedUi ui;
  ScopedUi scope(&ui);
  ui.ExpectMsg("Invalid instrument response code\r\n\r\nResponse = '17:'").ExpectMsg("Response = '-1:'");
  std::string r17 = "17:", rm1 = "-1:";
  EXPECT_EQ(GetInstrumentErrorCodeText(platform::ui(), r17), "");
  EXPECT_EQ(GetInstrumentErrorCodeText(platform::ui(), rm1), "");
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].icon, MsgIcon::Exclamation);
}

TEST(UnitReplies, DecodeCommand) {
  // Commands match in upper case only, and fewer than two letters match nothing.
  EXPECT_EQ(DecodeCommand("ls300;"), "");
  EXPECT_EQ(DecodeCommand("L"), "");
  EXPECT_EQ(DecodeCommand(""), "");
  EXPECT_EQ(DecodeCommand("SD10;"), "Step durationd");
  EXPECT_EQ(DecodeCommand("PV1.5;"), "D.C. potential that is applied across RE1 and RE2 for the potentiostat .");
  EXPECT_EQ(DecodeCommand("QG"), "Waveform update period");
  EXPECT_EQ(DecodeCommand("CD1"), "Thermocouple type E");
  EXPECT_EQ(DecodeCommand("CD6"), "Thermocouple type R\r\nA Firemware update may be required to support this thermocouple type");
  EXPECT_EQ(DecodeCommand("CD7"), "Thermocouple type 7");
  // The number is appended as it was sent when it has no type letter, so a missing one leaves the
  // text ending in a blank.
  EXPECT_EQ(DecodeCommand("CD"), "Thermocouple type ");
  EXPECT_EQ(DecodeCommand("CS;"), "");
}

TEST(CodeTables, RangesStatusModes) {
  EXPECT_EQ(Get7350VoltageRangeName(0), "Auto");
  EXPECT_EQ(Get7350VoltageRangeName(3), "100mV");
  // Voltage codes end at 3 and current codes at 6 for this model; the next code up and -1 both
  // give the fallback name instead of reading outside the table.
  EXPECT_EQ(Get7350VoltageRangeName(4), "Unknown range");
  EXPECT_EQ(Get7350CurrentRangeName(6), "50uA");
  EXPECT_EQ(Get7350CurrentRangeName(7), "Unknown range");
  EXPECT_EQ(Get7350CurrentRangeName(-1), "Unknown range");
  EXPECT_EQ(Get3315VoltageRangeName(4), "3V");
  EXPECT_EQ(Get3315CurrentRangeName(1), "3mV");
  EXPECT_EQ(Get3315CurrentRangeName(5), "Unknown range");
  EXPECT_EQ(GetFraResultStatusAsString(3), "Voltage overrange");
  EXPECT_EQ(GetFraResultStatusAsString(2), "Current overrange");
  EXPECT_EQ(GetFraResultStatusAsString(12), "Auto-int fail");
  EXPECT_EQ(GetFraResultStatusAsString(8), "Multisine");
  EXPECT_EQ(GetFraResultStatusAsString(16), "Measured OK");
  EXPECT_EQ(GetModeUnit(3), "ohms");
  EXPECT_EQ(GetModeUnit(4), "C rate");
  // An unknown mode gives empty text, unlike the range names with their fallback.
  EXPECT_EQ(GetModeUnit(5), "");
}

TEST(CodeTables, RateFrequencies) {
  ScriptedUi ui;
  ScopedUi scope(&ui);
  const double want[] = {0.01, 0.1, 1, 10, 50, 60, 100, 1000, 10000};
  // The code is the index into the list. With exact comparison, 0.01 or 0.1 passed through a float
  // on the way would no longer match.
  for (int16_t c = 0; c <= 8; ++c) EXPECT_EQ(GetRateFrequency(platform::ui(), c), want[c]);
  ui.ExpectMsg("GetRateFrequency : Bad rate! Code = 9").ExpectMsg("GetRateFrequency : Bad rate! Code = -1");
  // After its box a bad code returns 0, so a caller that divides by the rate has to check for it.
  EXPECT_EQ(GetRateFrequency(platform::ui(), 9), 0);
  EXPECT_EQ(GetRateFrequency(platform::ui(), -1), 0);
  EXPECT_EQ(ui.shown.at(0).icon, MsgIcon::None);
}

TEST(Waveforms, StepShapes) {
  WaveformInfoType w;
  // Start level 1 plus amplitude 0.5 gives the first offset of 1.5, and the second falls back to
  // 1. Each time comes out 0.00005 below its input: 2 becomes 1.99995 and 0.5 becomes 0.49995.
  WaveformStepValues sq{1, 2, 1, 0, 0.5f, 2, 0.5f, 0};
  GetWaveformInfo(sq, w);
  EXPECT_EQ(w.Offset1, 1.5f);
  EXPECT_EQ(w.Offset2, 1.0f);
  EXPECT_EQ(w.Gradient1, 0.0f);
  EXPECT_EQ(w.Gradient2, 0.0f);
  EXPECT_EQ(w.Time1, 1.99995f);
  EXPECT_EQ(w.Time2, 0.49995f);
  EXPECT_EQ(w.UpdatePeriod, 0.0f);

  // The triangle climbs 1 in the first 1 s and falls over the remaining 2 s, hence gradients 1 and
  // -0.5. The second offset is the falling line carried back to time 0: 1.5 - 0.5 * 1 = 1 at the
  // peak and 1.5 - 0.5 * 3 = 0 at the end.
  GetWaveformInfo(WaveformStepValues{1, 3, 0, 0, 1, 3, 1, 0}, w);
  EXPECT_EQ(w.Gradient1, 1.0f);
  EXPECT_EQ(w.Gradient2, -0.5f);
  EXPECT_EQ(w.Offset2, 1.5f);

  // A ramp from 2 to 4 in 10 s: (4 - 2) / 10 = 0.2.
  GetWaveformInfo(WaveformStepValues{1, 1, 2, 4, 0, 0, 0, 10}, w);
  EXPECT_EQ(w.Gradient1, 0.2f);
  EXPECT_EQ(w.Time1, 10.0f);
  EXPECT_EQ(w.Time2, 10.0f);
  EXPECT_EQ(w.UpdatePeriod, 0.0f);

  // Step kinds without a waveform leave the result untouched, so a caller that reuses the object
  // still sees the previous step's values. Comparing the bytes covers fields that no other line
  // here names.
  WaveformInfoType before = w;
  GetWaveformInfo(WaveformStepValues{2, 0, 9, 9, 9, 9, 9, 9}, w);  // rest step
  GetWaveformInfo(WaveformStepValues{1, 7, 9, 9, 9, 9, 9, 9}, w);  // unknown signal
  EXPECT_EQ(std::memcmp(&before, &w, sizeof w), 0);

  GetWaveformInfo(WaveformStepValues{3, 0, 2.5f, 9, 9, 9, 9, 9}, w);  // impedance step
  EXPECT_EQ(w.Offset1, 2.5f);
  EXPECT_EQ(w.Time1, 0.0f);

  // A zero divisor is an error, with the fields before it already stored.
  WaveformInfoType z;
  try {
    // The dwell of 0 is the divisor of the rising gradient.
    GetWaveformInfo(WaveformStepValues{1, 3, 4, 0, 1, 3, 0, 0}, z);
    ADD_FAILURE();
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 11);
  }
  EXPECT_EQ(z.Offset1, 4.0f);

  // An unrelated local type is accepted as long as it has members of these names, so renaming one
  // of them breaks callers that pass their own step type.
  struct Step { int16_t StepType = 1, SubType = 0; float StartLevel = 3, EndLevel = 0, Amplitude = 0, Period = 0, Dwell = 0, Duration = 0; };
  GetWaveformInfo(Step{}, z);
  EXPECT_EQ(z.Offset1, 3.0f);
}

TEST(PowerBoosters, TableAndLookups) {
  LoadBoosterList();
  LoadBoosterList();  // again: the same nine rows
  ASSERT_EQ(PowerBoosterTable().size(), 9u);
  EXPECT_EQ(PowerBoosterTable().front().Name, "Norvane 2860 50V/25A");
  EXPECT_EQ(PowerBoosterTable().back().Name, "Norvane Booster 100V/3A");
  // A row's model number equals its position, which ties the model passed to a lookup to its row.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(PowerBoosterTable()[i].Model, static_cast<int16_t>(i));

  EXPECT_EQ(GetPowerBoosterVoltageScalingFactor(5), 1.0f);
  for (int16_t r = 0; r <= 7; ++r) EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(5, r), 10000.0);
  // The minimum code may be above the maximum code, as 4 and 3 are here, so a loop counting up
  // from one to the other would not run.
  EXPECT_EQ(GetPowerBoosterMinCurrentRange(5), 4);
  EXPECT_EQ(GetPowerBoosterMaxCurrentRange(5), 3);
  EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(0, 4), 9753.083);
  EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(0, 1), 9722.3);
  EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(0, 6), 12808.6);
  // Ranges 0 and 7 have no factor of their own for this model and get 10000.
  EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(0, 0), 10000.0);
  EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(0, 7), 10000.0);
  // One past the last model and one below the first both get the fallback row, with unit scaling
  // and the limits below.
  for (int16_t m : {9, -1}) {
    auto r = GetPowerBoosterLimits(m);
    EXPECT_EQ(r.Name, "Unknown Booster");
    EXPECT_EQ(r.VoltageScalingFactor, 1.0f);
    EXPECT_EQ(GetPowerBoosterCurrentScalingFactor(m), 1.0);
    EXPECT_EQ(r.MinVoltage, -3.0f);
    EXPECT_EQ(r.MaxVoltage, 10.0f);
    EXPECT_EQ(r.MinCurrent, -4.0f);
    EXPECT_EQ(r.MaxCurrent, 4.0f);
    EXPECT_EQ(r.MaxPower, 40.0f);
    EXPECT_EQ(GetPowerBoosterMinCurrentRange(m), -1);
    EXPECT_EQ(GetPowerBoosterMaxCurrentRange(m), 0);
  }
  // This model only sinks current: its upper limit is 0 and its lower limit -25.
  auto sink = GetPowerBoosterLimits(4);
  EXPECT_EQ(sink.MaxCurrent, 0.0f);
  EXPECT_EQ(sink.MinCurrent, -25.0f);
  EXPECT_EQ(sink.MaxPower, 350.0f);
  // The power limit is a value of its own and not the product of the ratings in the name: 50 V
  // times 25 A would be 1250.
  EXPECT_EQ(GetPowerBoosterLimits(0).MaxPower, 1000.0f);
  EXPECT_EQ(GetPowerBoosterLimits(1).MaxPower, 240.0f);
  EXPECT_EQ(GetPowerBoosterLimits(3).MaxPower, 250.0f);
  EXPECT_EQ(GetPowerBoosterLimits(8).MinCurrent, -3.0f);
  EXPECT_EQ(GetPowerBoosterLimits(6).MinCurrentRange, 4);
}

TEST(AxisTables, NamesUnitsLimits) {
  ScriptedUi ui;
  ScopedUi scope(&ui);
  EXPECT_EQ(GetAxisName(platform::ui(), 1), "Voltage");
  EXPECT_EQ(GetAxisName(platform::ui(), 23), "Frequency");
  EXPECT_EQ(GetAxisName(platform::ui(), 33), "Conductance");
  // The first flag drops the leading blank and the second drops the brackets, independently of
  // each other.
  EXPECT_EQ(GetAxisUnits(platform::ui(), 1, false, false, 0, 0), " (V)");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 1, false, true, 0, 0), " V");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 1, true, false, 0, 0), "(V)");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 1, true, true, 0, 0), "V");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 25, true, true, GraphTimeScaleOption(), TemperatureUnitOption()), "'");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 0, false, false, 2, 0), " (Hours)");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 0, false, false, 3, 0), " (Seconds)");
  // Time scales 0 and 1 share one unit text; only 2 and 3 differ.
  EXPECT_EQ(GetAxisUnits(platform::ui(), 0, false, false, 0, 0), " (hh:mm:ss)");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 0, false, false, 1, 0), " (hh:mm:ss)");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 10, true, true, 0, 1), "'F");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 10, true, true, 0, 5), "K");
  EXPECT_EQ(GetAxisUnits(platform::ui(), 10, true, true, 0, 0), "'C");
  // The limits for each temperature unit are separate round figures. Converting -227 and 327
  // Celsius would give -376.6 and 620.6 Fahrenheit, so computing one pair from another fails here.
  EXPECT_EQ(GetMin(platform::ui(), 10, 1), -376.0f);
  EXPECT_EQ(GetMax(platform::ui(), 10, 1), 620.0f);
  EXPECT_EQ(GetMin(platform::ui(), 10, 5), 50.0f);
  EXPECT_EQ(GetMax(platform::ui(), 10, 5), 600.0f);
  EXPECT_EQ(GetMin(platform::ui(), 10, 0), -227.0f);
  EXPECT_EQ(GetMax(platform::ui(), 10, 0), 327.0f);
  EXPECT_EQ(GetMin(platform::ui(), 0, TemperatureUnitOption()), 0.0f);
  EXPECT_EQ(GetMax(platform::ui(), 0, TemperatureUnitOption()), 0.0f);
  EXPECT_EQ(GetMax(platform::ui(), 3, TemperatureUnitOption()), 2e7f);
  EXPECT_EQ(GetMin(platform::ui(), 32, TemperatureUnitOption()), 1e-12f);
  EXPECT_EQ(GetMin(platform::ui(), 23, TemperatureUnitOption()), 0.001f);
  EXPECT_EQ(GetLogLinAllowance(platform::ui(), 0), 2);
  EXPECT_EQ(GetLogLinAllowance(platform::ui(), 24), 1);
  EXPECT_EQ(GetLogLinAllowance(platform::ui(), 26), 0);
  EXPECT_TRUE(ui.shown.empty());
}

TEST(AxisTables, IllegalCodes) {
  // 11 and 22 are gaps inside the range of valid codes, while 34 and -1 lie outside it; a plain
  // range check would let the gaps through.
  for (int16_t code : {11, 22, 34, -1}) {
    ScriptedUi ui;
    ScopedUi scope(&ui);
    ui.ExpectMsg("GetAxisName : Illegal axis type")
        .ExpectMsg("GetLogLinAllowance : Illegal axis type")
        .ExpectMsg("GetAxisUnits : Illegal axis type")
        .ExpectMsg("GetMax : Illegal axis type")
        .ExpectMsg("Getmin : Illegal axis type");
    EXPECT_EQ(GetAxisName(platform::ui(), code), "");
    EXPECT_EQ(GetLogLinAllowance(platform::ui(), code), 0);
    // The empty unit is still wrapped in its blank and brackets.
    EXPECT_EQ(GetAxisUnits(platform::ui(), code, false, false, GraphTimeScaleOption(), TemperatureUnitOption()), " ()");
    EXPECT_EQ(GetMax(platform::ui(), code, TemperatureUnitOption()), 0.0f);
    EXPECT_EQ(GetMin(platform::ui(), code, TemperatureUnitOption()), 0.0f);
    // Each of the five calls shows a box of its own, and the fresh ScriptedUi in every round
    // starts the count at zero.
    EXPECT_EQ(ui.shown.size(), 5u);
    EXPECT_EQ(ui.shown[0].icon, MsgIcon::Critical);
  }
}

}  // namespace
