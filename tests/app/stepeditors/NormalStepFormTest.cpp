/*
 * Drives the step form without showing a window: a stored or new step fills it, texts and choices
 * are changed as a user would change them, and the result is stored back into a step. Texts stay
 * unconverted while they are edited. Ok() refuses them with a message and a tab, or puts defaults
 * into disabled boxes, and Store() converts them. Other tests cover the generated descriptions and
 * the current range lists of the booster models.
 */
#include <gtest/gtest.h>

#include "schedule/Validate.h"
#include "shared/TextHelpers.h"
#include "session/SessionBoosters.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "stepeditors/NormalStepForm.h"
#include "session/SessionOptions.h"

namespace {

class NormalStepFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadBoosterList();
    // With temperature unit 0 a stored 298.15 shows as 25, which the threshold test relies on.
    // Units() reads the option, so it is set first.
    ViewOptions().TemperatureUnit = 0;
  }
  // The test session's decimal character and temperature unit.
  static stepforms::UserUnits Units() { return {UserDecimalChar(), TemperatureUnitOption()}; }
  // A form filled as the editor fills a new step.
  static NormalStepForm NewForm(bool booster = false) {
    NormalStepForm f(Units(), PowerBoosterTable());
    f.FillNew(booster);
    return f;
  }
};

// Of the values checked, only the bandwidth depends on the booster: 1 without, 3 with. Unused exit
// rows store -1, because 0 is a valid quantity and condition.
TEST_F(NormalStepFormTest, NewStepAcceptedUnchangedGivesTheDefaultStep) {
  for (bool booster : {false, true}) {
    NormalStepForm f = NewForm(booster);
    ASSERT_TRUE(f.Ok());
    StepClass s;
    s.UseFra = true;
    f.Store(s);
    EXPECT_EQ(TrimString(s.Name()), "Constant 0.000V for 60 Seconds 1 Sample/sec*");
    EXPECT_EQ(s.Duration, 60.0f);
    EXPECT_EQ(s.BandWidth, booster ? 3 : 1);
    EXPECT_FALSE(s.UseFra);
    EXPECT_TRUE(s.NormalMode);
    EXPECT_EQ(s.NormalRate, 2);
    EXPECT_EQ(s.ChangeUnit, 1);
    EXPECT_EQ(s.MaxMocRate, 7);
    EXPECT_FLOAT_EQ(s.Change, 0.2f);
    for (const ExitStepClass& e : s.ExitSteps) {
      EXPECT_FALSE(e.Enabled);
      EXPECT_EQ(e.Quantity, -1);
      EXPECT_EQ(e.Condition, -1);
      EXPECT_EQ(e.Value, 0.0f);
    }
  }
}

TEST_F(NormalStepFormTest, DurationIsShownInItsUnitAndStoredInSeconds) {
  struct Case {
    int16_t signal, unit;
    float duration, period, start, end;
    const char* shown;
    const char* typed;
    float stored;
  };
  // Units 1, 2 and 3 divide by 60, 3600 and 86400, so 5400 s shows as 1.5 in unit 2. For a ramp,
  // unit 6 is a rate: 3 to 4 in 1000 s is 0.001, and typing 0.002 stores 1 / 0.002 = 500 s. For
  // pulses it counts whole periods: 2.7 is cut to 2, giving 2 * 10 = 20 s, and -3 loses its sign
  // and gives 30 s.
  const Case cases[] = {
      {SignalConstant, 2, 5400, 10, 0, 1, "1.5", "2", 7200},
      {SignalConstant, 1, 90, 10, 0, 1, "1.5", "2.5", 150},
      {SignalConstant, 3, 100000, 10, 0, 1, "1.15740740740741", "1", 86400},
      {SignalConstant, 2, 100000, 10, 0, 1, "27.77778", "1", 3600},
      {SignalRamp, 6, 1000, 10, 3, 4, "0.001", "0.002", 500},
      {SignalRamp, 6, 1000, 10, 0, 1, "0.001", "0.001", 1000},
      {SignalPulseSquare, 6, 100, 10, 0, 1, "10", "2.7", 20},
      {SignalPulseSquare, 6, 100, 10, 0, 1, "10", "-3", 30},
      {SignalPulseTriangular, 6, 100, 10, 0, 1, "10", "10.7", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    StepClass s;
    s.Name("x");
    s.StepType = StepTypeNormal;
    s.SubType = c.signal;
    s.DurationUnit = c.unit;
    s.Duration = c.duration;
    s.Period = c.period;
    s.Dwell = 1;
    s.StartLevel = c.start;
    s.EndLevel = c.end;
    s.NormalRate = 2;
    NormalStepForm f(Units(), PowerBoosterTable());
    f.Fill(s, 3);
    EXPECT_EQ(f.DurationText, c.shown);
    f.DurationText = c.typed;
    f.Store(s);
    EXPECT_FLOAT_EQ(s.Duration, c.stored);
  }
}

// Each setter starts from the state left by the one before, so the order matters. Duration entry 6
// exists for ramps and pulses and takes its text from the mode and signal.
TEST_F(NormalStepFormTest, ModeAndSignalDecideTheDurationListAndTheValueBoxes) {
  NormalStepForm f = NewForm();
  f.SetSignal(SignalRamp);
  f.SetDurationUnit(6);
  EXPECT_EQ(f.DurationItems().back(), "V/s Ramp rate");
  f.SetMode(ModeCurrent);
  EXPECT_EQ(f.DurationItems().back(), "A/s Ramp rate");
  EXPECT_EQ(f.DurationUnit(), 6);
  EXPECT_EQ(f.ValueLabel(NormalStepForm::Start), "A: Start (A)");
  EXPECT_FALSE(f.VoltageRelAbsEnabled);
  f.SetSignal(SignalPulseSquare);
  EXPECT_EQ(f.DurationItems().back(), "Pulses");
  EXPECT_EQ(f.DurationUnit(), 6);
  EXPECT_FALSE(f.ValueEnabled[NormalStepForm::End]);
  EXPECT_TRUE(f.ValueEnabled[NormalStepForm::Period]);
  f.SetMode(ModePower);  // power control: a constant signal only, ranges fixed
  EXPECT_EQ(f.Signal(), SignalConstant);
  EXPECT_FALSE(f.SignalEnabled);
  // The constant signal forced by power control has only entries 0 to 5, so the selected unit 6 is
  // gone and the unit falls back to 0.
  EXPECT_EQ(f.DurationUnit(), 0);
  EXPECT_EQ(f.DurationItems().size(), 6u);
  EXPECT_TRUE(f.MinVoltageEnabled);
  EXPECT_EQ(f.VRange, 0);
  EXPECT_EQ(f.Bandwidth, 0);
  f.SetMode(ModeVoltage);
  EXPECT_TRUE(f.VoltageRelAbsEnabled);
  EXPECT_FALSE(f.MinVoltageEnabled);
}

// The same stored relationship of 1 shows as 0 and locked at step index 0, but as 1 and open to
// change at index 1.
TEST_F(NormalStepFormTest, FirstStepShowsAbsoluteLocked) {
  StepClass s;
  s.Name("mine");
  s.VoltageRelationship = 1;
  s.NormalRate = 2;
  NormalStepForm f(Units(), PowerBoosterTable());
  f.Fill(s, 0);
  EXPECT_EQ(f.VoltageRelAbs, 0);
  EXPECT_FALSE(f.VoltageRelAbsEnabled);
  NormalStepForm g(Units(), PowerBoosterTable());
  g.Fill(s, 1);
  EXPECT_EQ(g.VoltageRelAbs, 1);
  EXPECT_TRUE(g.VoltageRelAbsEnabled);
}

TEST_F(NormalStepFormTest, EntryChecksStopAtTheFirstFault) {
  struct Case {
    const char* what;
    void (*setup)(NormalStepForm&);
    const char* message;
    int tab;
  };
  // Value texts are indexed 0 start, 1 end, 2 amplitude, 3 period, 4 dwell. The default dwell is
  // 5, so a period of 5 equals it. A start of 5 and an amplitude of 6 are each within -3 to 10,
  // but their sum, 11, is not. Half a pulse is cut to none and a ramp from 1 to 1 takes no time,
  // so both last 0 seconds. 1E+39 is above the largest float, about 3.4E+38, and counts as no
  // number.
  const Case cases[] = {
      {"duration below", [](NormalStepForm& f) { f.DurationText = "0.0005"; },
       "The Duration value must be between 0.001 and 1000", 0},
      {"duration letters", [](NormalStepForm& f) { f.DurationText = "abc"; }, "You must enter a Duration value", 0},
      {"start over", [](NormalStepForm& f) { f.ValueText[0] = "10.5"; },
       "The Start value must be between -3 and 10 volts", 0},
      {"power start zero",
       [](NormalStepForm& f) {
         f.SetMode(ModePower);
         f.ValueText[0] = "0";
       },
       "The Start value must be positive and non-zero", 0},
      {"pulse top",
       [](NormalStepForm& f) {
         f.SetSignal(SignalPulseSquare);
         f.ValueText[0] = "5";
         f.ValueText[2] = "6";
       },
       "The Start+Amplitude value must be between -3 and 10 volts", 0},
      {"dwell zero",
       [](NormalStepForm& f) {
         f.SetSignal(SignalPulseSquare);
         f.ValueText[4] = "0.0";
       },
       "Dwell must be non-zero for triangular or square waves", 0},
      {"dwell equals period",
       [](NormalStepForm& f) {
         f.SetSignal(SignalPulseTriangular);
         f.ValueText[3] = "5";
       },
       "Dwell must be less than the wave period", 0},
      {"range fit",
       [](NormalStepForm& f) {
         f.VRange = 2;
         f.ValueText[0] = "1.2";
       },
       "The voltage signal that you have requested will exceed this range.\r\n\r\nPlease select a higher range.", 0},
      {"change over",
       [](NormalStepForm& f) {
         f.SetNormalMode(false);
         f.ChangeUnit = 0;
         f.ChangeText = "13.5";
       },
       "The amount of change value must be between 0 and 13 volts", 1},
      {"rates",
       [](NormalStepForm& f) {
         f.SetNormalMode(false);
         f.BackgroundRate = 4;
         f.MaxRate = 2;
       },
       "The background rate must be slower than the maximum rate.", 1},
      {"and group",
       [](NormalStepForm& f) {
         for (int r : {0, 2}) {
           f.SetRowTicked(r, true);
           f.Rows[static_cast<size_t>(r)].Quantity = 0;
           f.Rows[static_cast<size_t>(r)].Condition = 0;
         }
       },
       "An exit-step quantity may only be used once in an 'AND group'", 2},
      // A rate with equal start and end gives no time at all.
      {"ramp rate without a time",
       [](NormalStepForm& f) {
         f.SetSignal(SignalRamp);
         f.SetDurationUnit(6);
         f.ValueText[0] = "1";
         f.ValueText[1] = "1";
       },
       "The step would last less than 0.001 seconds: please enter another Duration value", 0},
      {"less than one pulse",
       [](NormalStepForm& f) {
         f.SetSignal(SignalPulseSquare);
         f.SetDurationUnit(6);
         f.DurationText = "0.5";
       },
       "The step would last less than 0.001 seconds: please enter another Duration value", 0},
      {"ramp dwell not below its duration",
       [](NormalStepForm& f) {
         f.SetSignal(SignalRamp);
         f.DurationText = "5";
         f.ValueText[4] = "5";
       },
       "The Dwell value of a ramp (5 seconds) must be less than its Duration (5 seconds)", 0},
      {"beyond single precision", [](NormalStepForm& f) { f.ValueText[0] = "1E+39"; },
       "You must enter a Start value", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NormalStepForm f = NewForm();
    c.setup(f);
    stepforms::CheckFault fault;
    // A refusal fills in the fault and selects the tab of the faulty entry. OkPressed must stay
    // false, or the form would look accepted.
    EXPECT_FALSE(f.Ok(&fault));
    EXPECT_EQ(fault.message, c.message);
    EXPECT_EQ(f.SelectedTab, c.tab);
    EXPECT_FALSE(f.Flags.OkPressed);
  }
}

TEST_F(NormalStepFormTest, DisabledBoxesWithoutANumberGetTheirDefaults) {
  NormalStepForm f = NewForm();
  // A constant signal uses only the start box, so unusable text in the other four is not refused.
  // Ok() writes defaults over it, which Store() needs because it throws on text it cannot convert.
  f.ValueText = {"0", "", "x", "", "  "};
  f.MinVoltageText = "";  // disabled outside power control, left empty
  f.ChangeText = "";
  ASSERT_TRUE(f.Ok());
  EXPECT_EQ(f.ValueText[1], "1");
  EXPECT_EQ(f.ValueText[2], "1");
  EXPECT_EQ(f.ValueText[3], "10");
  EXPECT_EQ(f.ValueText[4], "5");
  EXPECT_EQ(f.MinVoltageText, "0");
  EXPECT_EQ(f.ChangeText, "0.2");
  StepClass s;
  f.Store(s);
  EXPECT_EQ(s.MinVoltage, 0.0f);
}

TEST_F(NormalStepFormTest, AFieldThatCannotBeConvertedLeavesTheWholeStepAsItWas) {
  StepClass s;
  s.Name("kept");
  s.Duration = 60;
  s.StartLevel = 2;
  s.NormalRate = 2;
  NormalStepForm f(Units(), PowerBoosterTable());
  f.Fill(s, 1);
  // This start converts without trouble, so a Store() that wrote fields as it went would leave 3
  // in the step before the minimum voltage throws. Finding 2 afterwards rules that out.
  f.ValueText[0] = "3";
  f.MinVoltageText = "not a number";  // converted late in the store order
  EXPECT_THROW(f.Store(s), stepforms::StepFormError);
  EXPECT_EQ(TrimString(s.Name()), "kept");
  EXPECT_EQ(s.StartLevel, 2.0f);
}

TEST_F(NormalStepFormTest, BandwidthAndTemperatureThresholdsRoundTrip) {
  StepClass s;
  s.Name("t");
  s.NormalRate = 2;
  s.Duration = 60;
  // A stored bandwidth is the list index plus one, and 0 means no selection: 0 shows as -1 and
  // returns as 0, 3 shows as 2, and index 0 stores 1.
  s.BandWidth = 0;
  // Temperatures are stored in kelvin: 298.15 - 273.15 shows as 25, and a typed 30 is stored as
  // 303.15. The charge row below is disabled, yet its threshold is still shown and kept.
  s.ExitSteps[3] = {true, ExitQuantityTemperature, 0, 298.15f};
  s.ExitSteps[4] = {false, ExitQuantityCharge, 1, 1.5f};
  NormalStepForm f(Units(), PowerBoosterTable());
  f.Fill(s, 2);
  EXPECT_EQ(f.Bandwidth, -1);
  EXPECT_EQ(f.Rows[3].Threshold, "25");
  EXPECT_TRUE(f.Rows[3].ThresholdEnabled);
  EXPECT_EQ(f.Rows[4].Threshold, "1.5");
  f.Rows[3].Threshold = "30";
  f.Store(s);
  EXPECT_EQ(s.BandWidth, 0);
  EXPECT_FLOAT_EQ(s.ExitSteps[3].Value, 303.15f);
  EXPECT_EQ(s.ExitSteps[4].Value, 1.5f);
  EXPECT_FALSE(s.ExitSteps[4].Enabled);
  s.BandWidth = 3;
  NormalStepForm g(Units(), PowerBoosterTable());
  g.Fill(s, 2);
  EXPECT_EQ(g.Bandwidth, 2);
  g.Bandwidth = 0;
  g.Store(s);
  EXPECT_EQ(s.BandWidth, 1);
}

TEST_F(NormalStepFormTest, StoredCodesWithoutAListEntryStopTheFill) {
  struct Case {
    const char* what;
    void (*spoil)(StepClass&);
  };
  // Each row spoils one code of a step that could otherwise be filled in. Unit 6 suits ramps and
  // pulses, but the list for a constant ends at 5.
  const Case cases[] = {
      {"unit 6 on a constant", [](StepClass& s) { s.DurationUnit = 6; }},
      {"sample rate 9", [](StepClass& s) { s.NormalRate = 9; }},
      {"current range 7", [](StepClass& s) { s.CurrentRange = 7; }},
      {"bandwidth 7", [](StepClass& s) { s.BandWidth = 7; }},
      {"exit quantity 7", [](StepClass& s) { s.ExitSteps[5].Quantity = 7; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepClass s;
    s.Name("x");
    s.NormalRate = 2;
    c.spoil(s);
    NormalStepForm f(Units(), PowerBoosterTable());
    EXPECT_THROW(f.Fill(s, 1), stepforms::StepFormError);
  }
}

TEST_F(NormalStepFormTest, CommentsAndGeneratedDescriptions) {
  NormalStepForm f = NewForm();
  f.ValueText[0] = "4.2";
  f.DurationText = "2";
  f.SetDurationUnit(2);
  ASSERT_TRUE(f.Ok());
  // Ok() puts the generated description into Comment with a closing asterisk as its mark;
  // GeneratedDescription() returns the text without it.
  EXPECT_EQ(f.Comment, "Constant 4.200V for 2 Hours 1 Sample/sec*");

  NormalStepForm r = NewForm();
  r.SetSignal(SignalRamp);
  r.SetDurationUnit(6);
  r.DurationText = "0.01";
  r.ValueText[1] = "2";
  EXPECT_EQ(r.GeneratedDescription(), "Ramp 0.000V to 2.000V at 0.01 V/s Ramp rate 1 Sample/sec");

  NormalStepForm typed = NewForm();
  typed.Comment = " my own* ";
  ASSERT_TRUE(typed.Ok());
  // A typed comment is kept to the character, spaces and asterisk included. ShownComment() does
  // the trimming, and gives nothing for text ending in an asterisk, so generated descriptions stay
  // hidden.
  EXPECT_EQ(typed.Comment, " my own* ");
  EXPECT_EQ(stepforms::ShownComment("my own*"), "");
  EXPECT_EQ(stepforms::ShownComment("  plain  "), "plain");
}

TEST_F(NormalStepFormTest, NextAndPreviousKeepTheirWishAfterARefusedCheck) {
  NormalStepForm f = NewForm();
  f.DurationText = "";
  EXPECT_FALSE(f.Next());
  // The wish to move on outlives the refusal, so a plain Ok() after the correction still carries
  // it.
  EXPECT_TRUE(f.Flags.WantNextStep);
  f.DurationText = "60";
  EXPECT_TRUE(f.Ok());
  EXPECT_TRUE(f.Flags.OkPressed);
  EXPECT_TRUE(f.Flags.WantNextStep);
}

TEST_F(NormalStepFormTest, BoosterRangeLists) {
  NormalStepForm f(Units(), PowerBoosterTable());
  f.SetupForBooster(3);
  EXPECT_EQ(f.IRangeItems.size(), 7u);
  EXPECT_EQ(f.IRangeItems[1], "5kA (5A max)");
  EXPECT_EQ(f.VRange, -1);
  f.SetupForBooster(9);  // no such model: the lists stay
  EXPECT_EQ(f.IRangeItems[1], "5kA (5A max)");
  EXPECT_EQ(stepforms::NormalCurrentRangeTexts(5)[5], "-");
  EXPECT_EQ(stepforms::NormalCurrentRangeTexts(4)[1], "5kA (-25A max)");

  for (int model = -1; model <= 8; ++model) {
    SCOPED_TRACE(model);
    const std::vector<std::string> list = stepforms::ImpedanceCurrentRangeTexts(model);
    ASSERT_EQ(list.size(), 12u);
    // Entries 7 to 11 are the auto-range forms of entries 2 to 6, hence k - 5. A dash as the base
    // stays a bare dash, which keeps the list at 12 entries.
    for (size_t k = 7; k <= 11; ++k) {
      const std::string& base = list[k - 5];
      EXPECT_EQ(list[k], base == "-" ? "-" : "Auto-range, minimum " + base);
    }
  }
  EXPECT_EQ(stepforms::ImpedanceCurrentRangeTexts(8)[7], "Auto-range, minimum 500A (3A max)");
  EXPECT_EQ(stepforms::ImpedanceCurrentRangeTexts(5)[11], "-");
  EXPECT_EQ(stepforms::ImpedanceCurrentRangeTexts(-1)[11], "Auto-range, minimum 50uA");
  EXPECT_EQ(stepforms::ImpedanceCurrentRangeTexts(0)[7], "Auto-range, minimum 5kA (25A max)");
}

}  // namespace
