/*
 * Checks the exact command text that schedules, steps, limits and inputs turn into, along with the
 * notes left on the way. Small cases build a step, run one generator and compare whole strings, so
 * order and number format count as much as values. The step generators can rewrite the step they
 * are given (levels divided, a range chosen), which is why steps are passed as lvalues and checked
 * again afterwards. Later tests join the blocks through the sequence and schedule generators,
 * ending with refusals of values that cannot be sent. Booster cases pass a model code into
 * PowerBoosterTable(), with -1 for no booster.
 */
#include "transmit/ScheduleCommands.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "../../sim/StepBuilders.h"
#include "session/SessionBoosters.h"

using namespace transmit;

namespace {

using simtest::Loop;
using simtest::Rest;
using simtest::Schedule;

// Loads the booster list before each test, because the cases look models up in PowerBoosterTable()
// by code and rely on their factors.
class Transmit : public ::testing::Test {
 protected:
  void SetUp() override { LoadBoosterList(); }
};

// NormalMode and NormalRate 2 are what produce the "MM0;MI2;" in the expected texts. Duration
// stays unset, so a case that does not fill it in ends with SD0.
StepClass Normal(int16_t mode, int16_t subType, float start) {
  StepClass s;
  s.StepType = StepTypeNormal;
  s.mode = mode;
  s.SubType = subType;
  s.StartLevel = start;
  s.NormalMode = true;
  s.NormalRate = 2;
  return s;
}

// Fixes rate, bandwidth and voltage range at 3, which gives the BW3, RV3 and MI3 of the impedance
// texts. No Duration is set here, yet these blocks still end in SD3.1536E+07: the generator
// supplies that time itself.
StepClass Impedance(int16_t mode, int16_t range, float dc, float ac) {
  StepClass s;
  s.StepType = StepTypeImpedance;
  s.mode = mode;
  s.CurrentRange = range;
  s.StartLevel = dc;
  s.AcLevel = ac;
  s.NormalRate = 3;
  s.BandWidth = 3;
  s.VoltageRange = 3;
  return s;
}

// Drops the trace notes and keeps the other texts in order, so a test can check for complaints
// without listing the progress notes too.
std::vector<std::string> Boxes(const TransmitNotes& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes)
    if (n.kind != TransmitNote::Kind::Trace) out.push_back(n.text);
  return out;
}

}  // namespace

TEST_F(Transmit, CommandNumbersUseTheSinglePrecisionGeneralFormWithAPoint) {
  // The format keeps seven significant digits: 12345678 becomes 1.234568E+07 while 9999999 stays
  // plain. Small values turn to exponent form below 0.0001, so 0.00001 is sent as 1E-05.
  struct Case {
    float value;
    const char* text;
  } cases[] = {{0.00001f, "1E-05"},       {31536000.0f, "3.1536E+07"}, {12345678.0f, "1.234568E+07"},
               {0.0f, "0"},               {0.01f, "0.01"},             {4.2f, "4.2"},
               {-0.5f, "-0.5"},           {0.0001f, "0.0001"},         {9999999.0f, "9999999"},
               {1.99995f, "1.99995"}};
  for (const auto& c : cases) EXPECT_EQ(CommandNumber(c.value), c.text) << c.text;
  // setlocale returns null when a locale is not installed, so on a machine with neither of these
  // the decimal comma checks are skipped without failing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    for (const auto& c : cases) EXPECT_EQ(CommandNumber(c.value), c.text) << "decimal comma: " << c.text;
    // A rest step measured on change carries a fraction of its own, so the 0.5 in MD0.5 shows that
    // a whole command block, not just CommandNumber, ignores the decimal comma.
    StepClass s = Rest(600);
    s.NormalMode = false;
    s.ChangeUnit = 1;
    s.Change = 0.5f;
    TransmitNotes notes;
    EXPECT_EQ(GetRestStepCommands(s, false, false, PowerBoosterTable(), -1, notes), "PO1;AE1;MM1;MD0.5;MG0;MI0;QA0;SD600;");
    // The locale belongs to the whole process and must go back before other tests run. The checks
    // above use EXPECT, which carries on after a failure, so this line is still reached.
    std::setlocale(LC_NUMERIC, "C");
  }
  {
    // A program-wide C++ locale with a decimal comma (the locale owns the
    // facet and deletes it with its last copy).
    struct CommaPoint : std::numpunct<char> {
      char do_decimal_point() const override { return ','; }
    };
    // Streams take the global C++ locale when they are constructed, so this covers number
    // formatting that setlocale does not reach. The previous locale is held so that it can be put
    // back after the loop.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    for (const auto& c : cases) EXPECT_EQ(CommandNumber(c.value), c.text) << "comma facet: " << c.text;
    std::locale::global(previous);
  }
  // Infinity and NaN have no command form, so they throw instead of being written as text.
  EXPECT_THROW(CommandNumber(std::numeric_limits<float>::infinity()), NonFiniteValue);
  EXPECT_THROW(CommandNumber(std::nanf("")), NonFiniteValue);
}

TEST_F(Transmit, CurrentRangeNumberUnderBoosterLimits) {
  // A limit of -1 means none. Higher range numbers stand for smaller currents, so with limits 4
  // and 3 a request for 6 comes back as 4, while 1 passes unchanged. Requests 0 and 9 take the max
  // value 3 under those limits, but with no limits they are returned as they are.
  struct Case {
    int16_t user, min, max, expected;
  } cases[] = {{0, -1, -1, 0}, {4, -1, -1, 4}, {9, -1, -1, 9}, {0, 4, 3, 3}, {6, 4, 3, 4},
               {1, 4, 3, 1},   {9, 4, 3, 3},   {0, 4, -1, 1},  {5, -1, 3, 5}, {0, -1, 3, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(GetCurrentRangeNumber(c.user, c.min, c.max), c.expected) << c.user << " " << c.min << " " << c.max;
}

TEST_F(Transmit, NormalStepRangeChoice) {
  // Pulses are ranged by the larger magnitude of start and start plus amplitude: 1.2 with -0.4
  // counts as 1.2, and -0.05 with -0.02 as 0.07. A booster's factor comes first, so 5 + 2 = 7 V on
  // the x10 model is ranged as 0.7. As floats, 0.08f lies just under 0.08 and 0.8f just over 0.8,
  // hence ranges 3 and 1. Power is turned into current through MinVoltage: 0.5 / 2.5 = 0.2 A gives
  // range 2, and a MinVoltage of 0 gives range 1.
  struct Case {
    const char* name;
    int16_t mode, subType;
    float start, amplitude, minVoltage;
    int16_t booster, currentRange;
    int16_t expectVoltage, expectCurrent;
  } cases[] = {
      {"pulse V peak 0.07", 0, 2, -0.05f, -0.02f, 0, -1, 0, 3, 1},
      {"pulse V peak 0.7", 0, 2, 0.5f, 0.2f, 0, -1, 0, 2, 1},
      {"pulse V peak 1.2", 0, 2, 1.2f, -0.4f, 0, -1, 0, 1, 1},
      {"pulse V peak 0.08f", 0, 2, 0.08f, 0, 0, -1, 0, 3, 1},
      {"pulse V peak 0.8f", 0, 2, 0.8f, 0, 0, -1, 0, 1, 1},
      {"pulse V booster x10 peak 7", 0, 2, 5, 2, 0, 1, 0, 2, 1},
      {"pulse I", 1, 2, 0.00003f, 0, 0, -1, 0, 1, 6},
      {"pulse I 0.4 A", 1, 2, 0.4f, 0, 0, -1, 0, 1, 1},
      {"pulse I equal 40uA", 1, 2, 0.00004f, 0, 0, -1, 0, 1, 5},
      {"pulse I 0.3 A", 1, 2, 0.3f, 0, 0, -1, 0, 1, 2},
      {"constant I stays auto", 1, 0, 0.3f, 0, 0, -1, 0, 0, 0},
      {"power MinVoltage 0", 2, 0, 5, 0, 0, -1, 2, 0, 1},
      {"power 0.2 A", 2, 0, 0.5f, 0, 2.5f, -1, 0, 0, 2},
      {"power 0.01 A", 2, 0, 0.01f, 0, 1, -1, 0, 0, 3},
      {"resistance 10", 3, 0, 10, 0, 0, -1, 0, 0, 1},
      {"resistance 100", 3, 0, 100, 0, 0, -1, 0, 0, 2},
      {"resistance 1000", 3, 0, 1000, 0, 0, -1, 0, 0, 3},
      {"resistance 1e4", 3, 0, 10000, 0, 0, -1, 0, 0, 4},
      {"resistance 1e5", 3, 0, 100000, 0, 0, -1, 0, 0, 5},
      {"resistance 1e6", 3, 0, 1000000, 0, 0, -1, 0, 0, 6},
      {"resistance 1 ohm booster 2860", 3, 0, 1, 0, 0, 0, 0, 0, 4},
      {"limiting booster, pulse I", 1, 2, 0.00001f, 0, 0, 5, 0, 1, 3},
      {"limiting booster, resistance", 3, 0, 1000000, 0, 0, 5, 0, 0, 6},
  };
  for (const auto& c : cases) {
    StepClass s = Normal(c.mode, c.subType, c.start);
    s.Amplitude = c.amplitude;
    s.MinVoltage = c.minVoltage;
    // The user's range is set so that the case can show it being replaced: the power row with
    // MinVoltage 0 starts at 2 and must end at 1.
    s.CurrentRange = c.currentRange;
    ChooseNormalStepRanges(s, PowerBoosterTable(), c.booster);
    EXPECT_EQ(s.VoltageRange, c.expectVoltage) << c.name;
    EXPECT_EQ(s.CurrentRange, c.expectCurrent) << c.name;
  }
}

TEST_F(Transmit, RestStepBlock) {
  // No RI command is sent for automatic range unless the booster limits ranges. Then automatic
  // becomes RI3, and a request for range 6 is held at RI4.
  struct Case {
    const char* name;
    bool firmware7360;
    int16_t range, booster;
    const char* text;
  } cases[] = {
      {"plain", false, 0, -1, "PO1;AE1;MM0;MI2;QA0;SD600;"},
      {"7360 firmware", true, 0, -1, "PO6;AE1;MM0;MI2;QA0;SD600;"},
      {"fixed range", false, 3, -1, "PO1;AE1;RI3;MM0;MI2;QA0;SD600;"},
      {"limiting booster, auto", false, 0, 5, "PO1;AE1;RI3;MM0;MI2;QA0;SD600;"},
      {"limiting booster, small range", false, 6, 5, "PO1;AE1;RI4;MM0;MI2;QA0;SD600;"},
  };
  for (const auto& c : cases) {
    StepClass s = Rest(600);
    s.CurrentRange = c.range;
    TransmitNotes notes;
    EXPECT_EQ(GetRestStepCommands(s, false, c.firmware7360, PowerBoosterTable(), c.booster, notes), c.text) << c.name;
    // The limited range goes into the text alone; the step must keep the range the user chose.
    EXPECT_EQ(s.CurrentRange, c.range) << c.name;
  }
  StepClass s = Rest(60);
  s.NormalMode = false;
  // Change unit 7 has no matching command, so the block still switches to MM1 and sends both rates
  // but leaves out the change command and reports it. The true argument is what turns AE1 into
  // AE0.
  s.ChangeUnit = 7;
  s.BackgroundRate = 1;
  s.MaxMocRate = 4;
  TransmitNotes notes;
  EXPECT_EQ(GetRestStepCommands(s, true, false, PowerBoosterTable(), -1, notes), "PO1;AE0;MM1;MG1;MI4;QA0;SD60;");
  EXPECT_EQ(Boxes(notes), std::vector<std::string>{"Invalid signal mode : MC/D/E/F n command failed"});
}

TEST_F(Transmit, NormalStepBlock) {
  struct Case {
    const char* name;
    StepClass step;
    int16_t booster;
    const char* text;
  };
  StepClass constant = Normal(0, 0, 4.2f);
  constant.Duration = 3600;
  // Start 1 plus amplitude 0.5 gives QA1.5, with the base level in QB1. Period 2 and dwell 0.5 are
  // each sent 0.00005 s short, as 1.99995 and 0.49995.
  StepClass square = Normal(1, 2, 1);
  square.Amplitude = 0.5f;
  square.Period = 2;
  square.Dwell = 0.5f;
  square.CurrentRange = 2;
  square.VoltageRange = 1;
  square.Duration = 10;
  // The gradient is the change of level over the duration: (1 - 0) / 10 = 0.1 in QC, with the full
  // 10 s in both QE and QF.
  StepClass ramp = Normal(0, 1, 0);
  ramp.EndLevel = 1;
  ramp.Duration = 10;
  // The falling side is described by its value at time zero: QB2 with slope QD-1 gives 2 - 1 = 1
  // at the end of the 1 s dwell and 0 at the end of the 2 s period.
  StepClass triangle = Normal(1, 3, 0);
  triangle.Amplitude = 1;
  triangle.Period = 2;
  triangle.Dwell = 1;
  triangle.Duration = 4;
  StepClass moc = Normal(1, 0, 0.1f);
  moc.NormalMode = false;
  moc.ChangeUnit = 1;
  moc.Change = 0.5f;
  moc.BackgroundRate = 2;
  moc.MaxMocRate = 6;
  moc.Duration = 5;
  // With factor 12808.6, 0.5 A scales to about 39uA and goes out on range 6. The next step's 0.6 A
  // would be about 46.8uA by that factor, and it is expected on range 5 with that range's own
  // factor instead. The sign is kept in QA while the fit uses the magnitude.
  StepClass boostedSmall = Normal(1, 0, -0.5f);
  boostedSmall.Duration = 1;
  StepClass boostedLarger = Normal(1, 0, -0.6f);
  boostedLarger.Duration = 1;
  StepClass boostedVolts = Normal(0, 0, 45);
  boostedVolts.Duration = 1;
  // Power is divided by both booster factors: 100 / (10 x 1000) = 0.01.
  StepClass boostedPower = Normal(2, 0, 100);
  boostedPower.MinVoltage = 0;
  boostedPower.Duration = 1;
  StepClass relative = Normal(0, 0, 0.1f);
  relative.VoltageRelationship = 1;
  relative.Duration = 1;
  Case cases[] = {
      {"constant voltage", constant, -1, "PO0;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA4.2;QB0;QC0;QD0;QE0;QF0;QG0;SD3600;"},
      {"square pulse", square, -1, "PO1;PM0;AE1;BW0;RV1;RI2;MM0;MI2;QA1.5;QB1;QC0;QD0;QE1.99995;QF0.49995;QG0;SD10;"},
      {"ramp", ramp, -1, "PO0;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA0;QB0;QC0.1;QD0;QE10;QF10;QG0;SD10;"},
      {"triangle", triangle, -1, "PO1;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA0;QB2;QC1;QD-1;QE1.99995;QF0.99995;QG0;SD4;"},
      {"measure on change", moc, -1, "PO1;PM0;AE1;BW0;RV0;RI0;MM1;MD0.5;MG2;MI6;QA0.1;QB0;QC0;QD0;QE0;QF0;QG0;SD5;"},
      {"2860 -0.5 A fits 50uA", boostedSmall, 0,
       "PO1;PM0;AE1;BW0;RV0;RI6;MM0;MI2;QA-3.903627E-05;QB0;QC0;QD0;QE0;QF0;QG0;SD1;"},
      {"2860 -0.6 A fits 500uA", boostedLarger, 0,
       "PO1;PM0;AE1;BW0;RV0;RI5;MM0;MI2;QA-5.981541E-05;QB0;QC0;QD0;QE0;QF0;QG0;SD1;"},
      {"booster voltage x10", boostedVolts, 1, "PO0;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA4.5;QB0;QC0;QD0;QE0;QF0;QG0;SD1;"},
      {"booster power 10x1000", boostedPower, 1, "PO3;PM0;AE1;BW0;RV0;RI1;MM0;MI2;QA0.01;QB0;QC0;QD0;QE0;QF0;QG0;SD1;"},
      {"relative", relative, -1, "PO0;PM2;AE1;BW0;RV0;RI0;MM0;MI2;QA0.1;QB0;QC0;QD0;QE0;QF0;QG0;SD1;"},
  };
  // Taken by reference because the generator may write ranges and scaled levels back into the
  // step, so each step can be used for one call only.
  for (auto& c : cases) {
    TransmitNotes notes;
    EXPECT_EQ(GetNormalStepCommands(c.step, false, PowerBoosterTable(), c.booster, notes), c.text) << c.name;
    EXPECT_TRUE(Boxes(notes).empty()) << c.name;
  }
}

TEST_F(Transmit, BoosterScalingRewritesTheStepAndTracesTheRangeFit) {
  StepClass s = Normal(1, 0, -0.5f);
  TransmitNotes notes;
  ScaleStepLevelsForBooster(s, PowerBoosterTable(), 0, notes);
  // The fitted range has to be stored in the step along with the divided level. The scaled value
  // is right only for that range, as the factor differs from range to range.
  EXPECT_EQ(s.CurrentRange, 6);
  EXPECT_FLOAT_EQ(s.StartLevel, -0.5f / 12808.6f);
  const TransmitNotes expected{{TransmitNote::Kind::Trace, "Channel has booster : Scaling down step current info"},
                               {TransmitNote::Kind::Trace,
                                "Current range selected by user is Auto-Range, so need to choose a range"},
                               {TransmitNote::Kind::Trace, "Constant waveform, max level is 0.5"},
                               {TransmitNote::Kind::Trace, "Fits in 50uA range, so acurate scaling factor is 12808.6"}};
  // Compares kind, text and order of all the notes, so an added or reordered trace fails here.
  EXPECT_EQ(notes, expected);

  // Fixed range 2 on the 2860: its own factor, no fit, range kept.
  StepClass fixed = Normal(1, 0, 1);
  fixed.CurrentRange = 2;
  notes.clear();
  ScaleStepLevelsForBooster(fixed, PowerBoosterTable(), 0, notes);
  EXPECT_EQ(fixed.CurrentRange, 2);
  EXPECT_FLOAT_EQ(fixed.StartLevel, 1 / 9722.5f);
  // Another model on automatic range keeps automatic and its one factor.
  StepClass other = Normal(1, 0, 1);
  notes.clear();
  ScaleStepLevelsForBooster(other, PowerBoosterTable(), 1, notes);
  EXPECT_EQ(other.CurrentRange, 0);
  EXPECT_FLOAT_EQ(other.StartLevel, 0.001f);
  // An invalid mode is reported and left unscaled.
  StepClass bad = Normal(7, 0, 3);
  notes.clear();
  // With no known mode the PO command is missing and the text starts at PM0, but the rest of the
  // block is still built.
  EXPECT_EQ(GetNormalStepCommands(bad, false, PowerBoosterTable(), 1, notes), "PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA3;QB0;QC0;QD0;QE0;QF0;QG0;SD0;");
  EXPECT_EQ(Boxes(notes), std::vector<std::string>{"Invalid signal mode : POx command failed"});
  EXPECT_FLOAT_EQ(bad.StartLevel, 3);
}

TEST_F(Transmit, ImpedanceStepBlock) {
  struct Case {
    const char* name;
    StepClass step;
    int16_t booster, comms;
    const char* text;
  };
  // Code 9 in voltage mode depends on the comms argument: 1 gives RI1 and 0 gives RI0.
  StepClass volts9 = Impedance(0, 9, 0.01f, 0.01f);
  Case cases[] = {
      {"current 50mA", Impedance(1, 3, 0.01f, 0), -1, 1,
       "PO1;PM0;AE1;BW3;RV3;RI3;MM0;MI3;QA0.01;QB0;QC0;QD0;QE0;QF0;QG0;SD3.1536E+07;"},
      {"voltage code 9 GPIB", volts9, -1, 1,
       "PO0;PM0;AE1;BW3;RV3;RI1;MM0;MI3;QA0.01;QB0;QC0;QD0;QE0;QF0;QG0;SD3.1536E+07;"},
      {"voltage code 9 Ethernet", volts9, -1, 0,
       "PO0;PM0;AE1;BW3;RV3;RI0;MM0;MI3;QA0.01;QB0;QC0;QD0;QE0;QF0;QG0;SD3.1536E+07;"},
  };
  for (auto& c : cases) {
    TransmitNotes notes;
    EXPECT_EQ(GetImpedanceStepCommands(c.step, false, PowerBoosterTable(), c.booster, c.comms, notes), c.text) << c.name;
  }

  // Automatic range uses the magnitude of DC plus the AC peak, so 0.01 and -0.01 both give RI3.
  // Codes 8, 9 and 11 are choices to resolve, not numbers to send: code 8 gives RI3 for 0.001 A
  // but RI2 for 0.1 A, whereas code 11 gives RI4 for 0.001 A.
  struct RangeCase {
    int16_t mode, code, booster;
    float dc, ac;
    const char* ri;
  } ranges[] = {{1, 0, -1, 0.01f, 0.005f, "RI3;"}, {1, 0, -1, 0, 0, "RI6;"},        {1, 0, -1, 0.4f, 0, "RI1;"},
                {1, 0, -1, -0.01f, 0.005f, "RI3;"}, {1, 8, -1, 0.001f, 0, "RI3;"}, {1, 8, -1, 0.1f, 0, "RI2;"},
                {1, 11, -1, 0.001f, 0, "RI4;"},     {1, 2, -1, 1, 0, "RI2;"},      {0, 3, -1, 1, 0, "RI3;"},
                {2, 0, -1, 0.001f, 0, "RI4;"},      {1, 0, 0, 5, 1, "RI4;"},       {1, 9, 0, 5, 1, "RI4;"},
                {1, 0, 5, 5, 1, "RI3;"}};
  for (const auto& r : ranges) {
    StepClass s = Impedance(r.mode, r.code, r.dc, r.ac);
    TransmitNotes notes;
    const std::string text = GetImpedanceStepCommands(s, false, PowerBoosterTable(), r.booster, 1, notes);
    // Searching from "RV3;" ties the match to the current range command that directly follows the
    // voltage range.
    EXPECT_NE(text.find(std::string("RV3;") + r.ri), std::string::npos)
        << "mode " << r.mode << " code " << r.code << " dc " << r.dc << ": " << text;
  }

  // The 2860 on automatic range: range 4 chosen and written, levels divided.
  StepClass boosted = Impedance(1, 0, 5, 1);
  TransmitNotes notes;
  GetImpedanceStepCommands(boosted, false, PowerBoosterTable(), 0, 1, notes);
  EXPECT_EQ(boosted.CurrentRange, 4);
  EXPECT_EQ(CommandNumber(boosted.StartLevel), "0.0005126584");
  EXPECT_EQ(CommandNumber(boosted.AcLevel), "0.0001025317");

  // The AC level is RMS, so its peak is 0.005 x 1.41421 = 0.00707107 A. Added to the 0.01 A DC
  // level this makes 0.01707107 A, which fits the 50mA range.
  StepClass range0 = Impedance(1, 0, 0.01f, 0.005f);
  notes.clear();
  GetImpedanceStepCommands(range0, false, PowerBoosterTable(), -1, 1, notes);
  const TransmitNotes expected{{TransmitNote::Kind::Trace, "Requested DC current is 0.01"},
                               {TransmitNote::Kind::Trace, "Requested RMS AC current is 0.005"},
                               {TransmitNote::Kind::Trace, "Peak requested AC current is 0.00707107 A"},
                               {TransmitNote::Kind::Trace, "Requested DC + Peak AC current is 0.01707107 A"},
                               {TransmitNote::Kind::Trace, "Best current range to use is 50mA"}};
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(range0.CurrentRange, 0) << "the range chosen for RI is sent only";

  StepClass power = Impedance(2, 2, 0, 0);
  // A voltage range of 0 is sent as RV1 in an impedance block, unlike the RV0 of a constant normal
  // step.
  power.VoltageRange = 0;
  notes.clear();
  EXPECT_EQ(GetImpedanceStepCommands(power, true, PowerBoosterTable(), -1, 1, notes),
            "PM0;AE0;BW3;RV1;RI2;MM0;MI3;QA0;QB0;QC0;QD0;QE0;QF0;QG0;SD3.1536E+07;");
  EXPECT_EQ(Boxes(notes), std::vector<std::string>{"Invalid signal mode : POx command failed"});
}

TEST_F(Transmit, ExitConditionGroupsAndScaling) {
  // Rows form groups of four: 0 to 3, 4 to 7, and so on. Within a group the commands are sorted by
  // letters, not by row.
  struct Row {
    int row;
    int16_t quantity, condition;
    float value;
  };
  // The first group in use gets SS only when it holds two or more rows; every later group gets
  // one. Charge is sent times 3600, so 1.5 becomes XU5400, and 10 on the x1000 booster becomes 10
  // x 3600 / 1000 = 36. Resistance scales the other way from power: 2 x 1000 / 10 = 200. An
  // unknown quantity sends nothing, yet its group still counts, so the group after it keeps its
  // SS.
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int16_t booster, currentRange;
    const char* text;
  } cases[] = {
      {"none", {}, -1, 0, ""},
      {"two groups", {{0, 0, 0, 4.2f}, {1, 6, 0, 3600}, {4, 1, 0, 0.1f}}, -1, 0, "SS;XB4.2;XT3600;SS;XD0.1;"},
      {"single first", {{0, 0, 0, 4.2f}, {4, 1, 0, 0.1f}, {5, 6, 0, 60}}, -1, 0, "XB4.2;SS;XD0.1;XT60;"},
      {"sorted by letters", {{3, 0, 0, 4.2f}, {4, 1, 0, 0.1f}, {5, 6, 0, 60}}, -1, 0, "XB4.2;SS;XD0.1;XT60;"},
      {"time row 0 voltage row 3", {{0, 6, 0, 3600}, {3, 0, 0, 4.2f}, {4, 1, 0, 0.1f}}, -1, 0,
       "SS;XB4.2;XT3600;SS;XD0.1;"},
      {"only group 2, one row", {{8, 6, 0, 5}}, -1, 0, "XT5;"},
      {"only group 2, three rows", {{8, 6, 0, 5}, {9, 0, 1, 3}, {10, 1, 1, -0.5f}}, -1, 0, "SS;XA3;XC-0.5;XT5;"},
      {"groups 0 and 3", {{0, 6, 0, 5}, {15, 0, 0, 4}}, -1, 0, "XT5;SS;XB4;"},
      {"charge", {{0, 4, 1, 1.5f}}, -1, 0, "XU5400;"},
      {"temperature", {{0, 5, 0, 318.15f}}, 0, 0, "XP318.15;"},
      {"tiny time", {{0, 6, 0, 0.00001f}}, -1, 0, "XT1E-05;"},
      {"2860 auto range current", {{0, 1, 0, 20}}, 0, 0, "XD0.002050634;"},
      {"2860 fixed range 2", {{0, 1, 0, 20}}, 0, 2, "XD0.002057084;"},
      {"booster voltage", {{0, 0, 0, 42}}, 1, 0, "XB4.2;"},
      {"booster charge", {{0, 4, 0, 10}}, 1, 0, "XV36;"},
      {"booster power", {{0, 2, 0, 100}}, 1, 0, "XF0.01;"},
      {"booster resistance", {{0, 3, 1, 2}}, 1, 0, "XG200;"},
      {"power unscaled without booster", {{0, 2, 0, 100}, {1, 3, 1, 2}}, -1, 0, "SS;XF100;XG2;"},
      {"quantity out of range", {{0, 9, 0, 1}, {4, 6, 0, 2}}, -1, 0, "SS;XT2;"},
  };
  for (const auto& c : cases) {
    StepClass s = Normal(1, 0, 0);
    // Booster scaling of a current limit depends on the step's range: 20 A is divided by 9722.5 on
    // fixed range 2, but by another factor on automatic.
    s.CurrentRange = c.currentRange;
    for (const auto& r : c.rows) s.SetExit(r.row, r.quantity, r.condition, r.value);
    TransmitNotes notes;
    EXPECT_EQ(GetStepTerminationCommands(s, PowerBoosterTable(), c.booster, notes), c.text) << c.name;
    EXPECT_TRUE(Boxes(notes).empty()) << c.name;
    // The generator moves the step's own row index and leaves it on the last row, so the index
    // does not survive the call.
    EXPECT_EQ(s.ExitStepIndex, 15);
  }
  StepClass s = Normal(1, 0, 0);
  // Condition 2 is invalid, so this row sends no command, but it still counts towards its group.
  // That is why a lone XB4 follows an SS.
  s.SetExit(0, 6, 2, 5);
  s.SetExit(1, 0, 0, 4);
  s.SetExit(4, 1, 1, 0.1f);
  TransmitNotes notes;
  EXPECT_EQ(GetStepTerminationCommands(s, PowerBoosterTable(), -1, notes), "SS;XB4;SS;XC0.1;");
  EXPECT_EQ(Boxes(notes), std::vector<std::string>{"Bad Exit-Step Condition"});
}

TEST_F(Transmit, ControlOutputMask) {
  // The outputs are bits 1, 2 and 4 of a single number, so A with C gives NS5. Card 0 cannot carry
  // them: the command is dropped and one note is left.
  struct Case {
    bool a, b, c;
    int16_t card;
    const char* text;
    bool warned;
  } cases[] = {{false, false, false, 1, "", false}, {true, false, false, 1, "NS1;", false},
               {false, true, false, 1, "NS2;", false}, {true, false, true, 1, "NS5;", false},
               {true, true, true, 1, "NS7;", false},   {false, false, true, 2, "NS4;", false},
               {false, true, false, 0, "", true}};
  for (const auto& c : cases) {
    StepClass s;
    s.ControlOutputAStatus = c.a;
    s.ControlOutputBStatus = c.b;
    s.ControlOutputCStatus = c.c;
    TransmitNotes notes;
    EXPECT_EQ(GetControlOutputCommands(s, c.card, notes), c.text);
    EXPECT_EQ(Boxes(notes).size(), c.warned ? 1u : 0u);
  }
  StepClass off;
  TransmitNotes notes;
  // With all outputs off there is no command and no complaint, but the state of each output is
  // still traced.
  GetControlOutputCommands(off, 1, notes);
  const TransmitNotes expected{{TransmitNote::Kind::Trace, "Control Outputs"},
                               {TransmitNote::Kind::Trace, "Output A = False"},
                               {TransmitNote::Kind::Trace, "Output B = False"},
                               {TransmitNote::Kind::Trace, "Output C = False"}};
  EXPECT_EQ(notes, expected);
}

TEST_F(Transmit, SafetyLimits) {
  struct Case {
    const char* name;
    SafetyLimitSettings limits;
    int16_t card, booster;
    const char* text;
    size_t warnings;
  };
  SafetyLimitSettings volts;
  volts.VoltageUpperEnabled = volts.VoltageLowerEnabled = true;
  volts.VoltageUpperLimit = 4.5f;
  volts.VoltageLowerLimit = 2.5f;
  SafetyLimitSettings upper45;
  upper45.VoltageUpperEnabled = true;
  upper45.VoltageUpperLimit = 45;
  SafetyLimitSettings amps30;
  amps30.CurrentUpperEnabled = amps30.CurrentLowerEnabled = true;
  amps30.CurrentUpperLimit = 30;
  amps30.CurrentLowerLimit = -30;
  // A current limit is fitted by its own size: 0.5 A is divided by 12808.6, while the 30 A limit
  // uses a different factor.
  SafetyLimitSettings amps05;
  amps05.CurrentUpperEnabled = true;
  amps05.CurrentUpperLimit = 0.5f;
  SafetyLimitSettings temps = volts;
  temps.TemperatureUpperEnabled = true;
  temps.TemperatureUpperLimit = 333.15f;
  SafetyLimitSettings bothTemps = temps;
  bothTemps.TemperatureLowerEnabled = true;
  bothTemps.TemperatureLowerLimit = 273.15f;
  // The card matters for temperature limits alone. Without one, both temperature limits are
  // dropped with a single note and the voltage limits are still sent. Boosters scale voltage, as
  // in 4.5 / 10 = 0.45, but never temperature.
  Case cases[] = {
      {"none", SafetyLimitSettings{}, 1, -1, "", 0},
      {"volts", volts, 0, -1, "LV4.5;LW2.5;", 0},
      {"booster volts", upper45, 0, 1, "LV4.5;", 0},
      {"2860 amps 30", amps30, 0, 0, "LI0.003075951;LJ-0.003075951;", 0},
      {"2860 amps 0.5", amps05, 0, 0, "LI3.903627E-05;", 0},
      {"unscaled amps", amps30, 0, -1, "LI30;LJ-30;", 0},
      {"upper temperature", temps, 1, -1, "LV4.5;LW2.5;LS333.15;", 0},
      {"temperature on booster", bothTemps, 1, 1, "LV0.45;LW0.25;LS333.15;LT273.15;", 0},
      {"temperature without card", bothTemps, 0, -1, "LV4.5;LW2.5;", 1},
  };
  for (const auto& c : cases) {
    TransmitNotes notes;
    EXPECT_EQ(GetSafetyLimitCommands(c.limits, c.card, PowerBoosterTable(), c.booster, notes), c.text) << c.name;
    EXPECT_EQ(Boxes(notes).size(), c.warnings) << c.name;
  }
}

TEST_F(Transmit, StepSequenceAndLoops) {
  auto a = Normal(0, 0, 1);
  auto b = Rest(10);
  const std::string aText = "PO0;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA1;QB0;QC0;QD0;QE0;QF0;QG0;SD0;";
  const std::string bText = "PO1;AE1;MM0;MI2;QA0;SD10;";
  // Loop markers take no step number. The start adds UR with the repeats plus one to the next
  // step, and the end puts UE before the commands of the loop's last step, so a loop of one has
  // both on the same step. Of two starts in a row the later one counts, and unmatched or empty
  // markers send nothing.
  struct Case {
    const char* name;
    std::vector<StepClass> steps;
    std::string text;
  } cases[] = {
      {"loop of two", {Loop(0, 3), a, b, Loop(1, -1)}, "SN1;UR4;" + aText + "SN2;UE;" + bText},
      {"loop of one", {Loop(0, 1), a, Loop(1, -1)}, "SN1;UR2;UE;" + aText},
      {"empty loop", {Loop(0, 1), Loop(1, -1)}, ""},
      {"nested starts", {Loop(0, 5), Loop(0, 2), a, Loop(1, -1), Loop(1, -1)}, "SN1;UR3;UE;" + aText},
      {"end first, start last", {Loop(1, -1), a, Loop(0, 1)}, "SN1;" + aText},
      {"no steps", {}, ""},
  };
  ChannelSettings channel;
  for (auto& c : cases) {
    ScheduleClass sched = Schedule(c.steps);
    TransmitNotes notes;
    EXPECT_EQ(GetStepSequenceCommands(sched, channel, PowerBoosterTable(), notes), c.text) << c.name;
  }
  StepClass bad;
  // An unknown step type is reported and skipped without using up a number, so the rest step after
  // it becomes SN1.
  bad.StepType = 5;
  ScheduleClass sched = Schedule({bad, b});
  TransmitNotes notes;
  EXPECT_EQ(GetStepSequenceCommands(sched, channel, PowerBoosterTable(), notes), "SN1;" + bText);
  EXPECT_EQ(Boxes(notes), std::vector<std::string>{"Transmit Schedule : Bad step type"});
}

TEST_F(Transmit, GoldenScheduleString) {
  // Loop (run twice) around a constant-current charge ending on voltage or
  // time and a rest; then a constant-voltage step ending on current or
  // charge, an impedance step and a ramp with a control output.
  StepClass charge = Normal(1, 0, 0.5f);
  charge.Duration = 7200;
  charge.SetExit(0, 0, 0, 4.2f);
  // Row 4 opens the second group, so this time limit is an alternative to the voltage limit and
  // gets its own SS.
  charge.SetExit(4, 6, 0, 3600);
  StepClass rest = Rest(600);
  rest.SetExit(0, 6, 0, 600);
  StepClass hold = Normal(0, 0, 4.2f);
  hold.Duration = 3600;
  hold.SetExit(0, 1, 1, 0.05f);
  hold.SetExit(1, 6, 0, 1800);
  // A limit of 2.5 is sent as 2.5 x 3600 = 9000 in XV.
  hold.SetExit(4, 4, 0, 2.5f);
  StepClass eis = Impedance(1, 3, 0, 0.01f);
  StepClass ramp = Normal(0, 1, 4);
  ramp.EndLevel = 3;
  ramp.Duration = 100;
  ramp.ControlOutputAStatus = true;
  ScheduleClass sched = Schedule({Loop(0, 1), charge, rest, Loop(1, -1), hold, eis, ramp});
  ChannelSettings channel;
  channel.channelIndex = 1;
  channel.repeat = true;
  // One repetition means two runs, hence US2. The loop marker counts the same way, with Loop(0, 1)
  // giving UR2.
  channel.repetitions = 1;
  channel.optionCard = 1;
  SafetyLimitSettings limits;
  limits.VoltageUpperEnabled = true;
  limits.VoltageUpperLimit = 4.3f;
  TransmitNotes notes;
  EXPECT_EQ(GetScheduleString(sched, channel, limits, PowerBoosterTable(), notes),
            "CH2;UB;US2;LV4.3;"
            "SN1;UR2;PO1;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA0.5;QB0;QC0;QD0;QE0;QF0;QG0;SD7200;XB4.2;SS;XT3600;"
            "SN2;UE;PO1;AE1;MM0;MI2;QA0;SD600;XT600;"
            "SN3;PO0;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA4.2;QB0;QC0;QD0;QE0;QF0;QG0;SD3600;SS;XC0.05;XT1800;SS;XV9000;"
            "SN4;PO1;PM0;AE1;BW3;RV3;RI3;MM0;MI3;QA0;QB0;QC0;QD0;QE0;QF0;QG0;SD3.1536E+07;"
            "SN5;PO0;PM0;AE1;BW0;RV0;RI0;MM0;MI2;QA4;QB0;QC-0.01;QD0;QE100;QF100;QG0;SD100;NS1;"
            "UF;");
  EXPECT_TRUE(Boxes(notes).empty());
}

TEST_F(Transmit, CountsBeyondSixteenBitsAndNonFiniteValuesAreRefused) {
  struct Case {
    const char* name;
    std::vector<StepClass> steps;
    bool repeat;
    int32_t repetitions;
    const char* where;
  };
  // Dwell equals the duration here, which leaves the ramp no time in which to rise.
  StepClass flatRamp = Normal(0, 1, 0);
  flatRamp.Duration = 5;
  flatRamp.Dwell = 5;
  // A triangle rises during its dwell and falls during the rest of the period. No dwell leaves no
  // time for the rise, and a dwell equal to the period leaves none for the fall, so neither slope
  // can be worked out.
  StepClass triangleNoDwell = Normal(1, 3, 0);
  triangleNoDwell.Period = 2;
  StepClass triangleAllDwell = Normal(1, 3, 0);
  triangleAllDwell.Period = 2;
  triangleAllDwell.Dwell = 2;
  StepClass zeroOhm = Normal(3, 0, 0);
  // Both end levels fit a float, but their difference of 6e38 is beyond its largest value of about
  // 3.4e38.
  StepClass steepRamp = Normal(0, 1, -3e38f);
  steepRamp.EndLevel = 3e38f;
  steepRamp.Duration = 1;
  StepClass infiniteLevel = Normal(0, 0, std::numeric_limits<float>::infinity());
  Case cases[] = {
      {"run count", {Rest(1)}, true, 32767, "unit 2, channel 3"},
      {"loop count", {Loop(0, 32767), Rest(1), Loop(1, -1)}, false, 0, "unit 2, channel 3, step 1"},
      {"flat ramp", {Rest(1), flatRamp}, false, 0, "unit 2, channel 3, step 2"},
      {"triangle without dwell", {triangleNoDwell}, false, 0, "unit 2, channel 3, step 1"},
      {"triangle all dwell", {triangleAllDwell}, false, 0, "unit 2, channel 3, step 1"},
      {"zero ohm", {zeroOhm}, false, 0, "unit 2, channel 3, step 1"},
      {"ramp gradient beyond 32 bits", {steepRamp}, false, 0, "unit 2, channel 3, step 1"},
      {"infinite level", {Rest(1), Rest(2), infiniteLevel}, false, 0, "unit 2, channel 3, step 3"},
  };
  for (auto& c : cases) {
    ScheduleClass sched = Schedule(c.steps);
    ChannelSettings channel;
    channel.unitNumber = 2;
    // The index counts from zero while the refusal names channels from one, so index 2 must appear
    // as channel 3. Step numbers in the message skip loop markers, as the loop count case shows
    // with step 1.
    channel.channelIndex = 2;
    channel.repeat = c.repeat;
    channel.repetitions = c.repetitions;
    TransmitNotes notes;
    try {
      GetScheduleString(sched, channel, SafetyLimitSettings{}, PowerBoosterTable(), notes);
      ADD_FAILURE() << c.name << " was not refused";
    } catch (const ScheduleRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // The largest counts that fit are sent.
  ScheduleClass sched = Schedule({Loop(0, 32766), Rest(1), Loop(1, -1)});
  ChannelSettings channel;
  channel.repeat = true;
  channel.repetitions = 32766;
  TransmitNotes notes;
  const std::string text = GetScheduleString(sched, channel, SafetyLimitSettings{}, PowerBoosterTable(), notes);
  // rfind with position 0 can match only at the start of the text, which makes this a prefix
  // check.
  EXPECT_EQ(text.rfind("CH1;UB;US32767;SN1;UR32767;UE;", 0), 0u) << text;
}

TEST_F(Transmit, PreambleAndAuxiliaryInputs) {
  ChannelSettings channel;
  channel.channelIndex = 0;
  EXPECT_EQ(GetChannelPreamble(channel), (std::vector<std::string>{"CH1;", "CH1;CS;", "CH1;CB;", "CH1;AV1;"}));
  channel.channelIndex = 7;
  channel.averageFilter = true;
  // Model code 0 is a real booster, so it must add the AP1 command; a test for non-zero would miss
  // it.
  channel.boosterModelCode = 0;
  EXPECT_EQ(GetChannelPreamble(channel),
            (std::vector<std::string>{"CH8;", "CH8;CS;", "CH8;CB;", "CH8;AV0;", "CH8;AP1;"}));
  channel.repeat = false;
  // Without repeat the stored repetitions are ignored and the schedule runs once.
  channel.repetitions = 99;
  EXPECT_EQ(ScheduleRunCount(channel), 1);
  channel.repeat = true;
  channel.repetitions = 3;
  EXPECT_EQ(ScheduleRunCount(channel), 4);
  ScheduleClass empty;
  TransmitNotes notes;
  EXPECT_EQ(GetScheduleString(empty, channel, SafetyLimitSettings{}, PowerBoosterTable(), notes), "CH8;UB;US4;UF;");

  // Temperature inputs follow the eight channels, so input 0 is CH9 and input 7 is CH16. The CD
  // command is sent for types 0 and 6 but left out for 7 and -1.
  EXPECT_EQ(GetTemperatureInputCommand(0, 0), "CH9;CT1;CD0;");
  EXPECT_EQ(GetTemperatureInputCommand(7, 6), "CH16;CT8;CD6;");
  EXPECT_EQ(GetTemperatureInputCommand(2, 7), "CH11;CT3;");
  EXPECT_EQ(GetTemperatureInputCommand(2, -1), "CH11;CT3;");
  // Voltage inputs start after the temperature inputs: input 0 is CH17 and input 15 is CH32.
  EXPECT_EQ(GetVoltageInputCommand(0, 3), "CH17;CO3;");
  EXPECT_EQ(GetVoltageInputCommand(15, 8), "CH32;CO8;");
  // The number of inputs does not grow with the card number: card 3 has 16 and card 4 has 4, so
  // each card needs its own entry.
  struct Fit {
    int16_t card;
    int inputs;
  } fits[] = {{0, 0}, {1, 0}, {2, 8}, {3, 16}, {4, 4}, {5, 12}, {6, 16}};
  for (const auto& f : fits) EXPECT_EQ(FittedVoltageInputs(f.card), f.inputs) << f.card;
}
