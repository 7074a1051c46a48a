/*
 * Tests the impedance step form without a window: a form is filled from a step or with new-step
 * defaults, edited through its text fields and setters, checked with Ok and written back with
 * Store. Most tests are tables of cases that change one thing in a valid step or form and look at
 * the outcome. The form shows list positions and millivolts where the step holds codes and volts,
 * so many cases pin down that translation. Harmonic n sits at flag n - 1, and the last flag, 4095,
 * is never exchanged with the form.
 */
#include <gtest/gtest.h>

#include "shared/TextHelpers.h"
#include "session/SessionBoosters.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "stepeditors/ImpedStepForm.h"
#include "session/SessionOptions.h"

namespace {

using Measurement = ImpedStepForm::Measurement;

class ImpedStepFormTest : public ::testing::Test {
 protected:
  // Every form here is built from the booster table, so it has to be loaded first. The temperature
  // unit is session state and is set again for each test, so that none depends on what ran before.
  void SetUp() override {
    LoadBoosterList();
    ViewOptions().TemperatureUnit = 0;
  }
  // The test session's decimal character and temperature unit.
  static stepforms::UserUnits Units() { return {UserDecimalChar(), TemperatureUnitOption()}; }
  // Gives a form holding the new-step defaults, which pass Ok as they are; tests rely on that when
  // they break a single field.
  static ImpedStepForm NewForm(int iStepNum = 1, bool gpib = false) {
    ImpedStepForm f(gpib, Units(), PowerBoosterTable());
    f.FillNew(false, iStepNum);
    return f;
  }
};

TEST_F(ImpedStepFormTest, NewStepAcceptedUnchangedGivesTheDefaultSweep) {
  ImpedStepForm f = NewForm();
  ASSERT_TRUE(f.Ok());
  StepClass s;
  // Set beforehand to show that Store leaves this flag alone instead of clearing the whole set.
  s.Harmonics[4095] = true;
  f.Store(s);
  EXPECT_EQ(TrimString(s.Name()), "Impedance sweep 10.000kHz to 1.000Hz in 10 steps/decade*");
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.SubType, 0);
  EXPECT_TRUE(s.LogSweep);
  EXPECT_EQ(s.NumFreqPoints, 10);
  // The level passes through millivolts in the form, so it is compared with a tolerance.
  EXPECT_FLOAT_EQ(s.AcLevel, 0.01f);
  EXPECT_EQ(s.BandWidth, 1);
  EXPECT_EQ(s.NumDecades, 3);
  EXPECT_EQ(s.BaseFreq, 1000.0f);
  EXPECT_TRUE(s.UseFra);
  EXPECT_FALSE(s.AllHarmonics);
  EXPECT_FALSE(s.SpectralAnalysis);
  EXPECT_EQ(s.VoltageRelationship, 1);
  EXPECT_EQ(s.Harmonics.count(), 32u);  // the 31 defaults, and flag 4095 kept
  EXPECT_TRUE(s.Harmonics[4095]);
  // Flag 999 stands for harmonic 1000.
  EXPECT_TRUE(s.Harmonics[999]);
  EXPECT_EQ(s.MainInputRange, 0);
}

// Each case changes a valid step, opens it in the form and stores it again, then checks both what
// the form shows and what comes back.
TEST_F(ImpedStepFormTest, StoredCodesRoundTrip) {
  struct Case {
    const char* what;
    void (*set)(StepClass&);
    void (*check)(const ImpedStepForm&, const StepClass&);
  };
  const Case cases[] = {
      {"input range 1 shows 30mV and is stored as 2", [](StepClass& s) { s.MainInputRange = 1; },
       [](const ImpedStepForm& f, const StepClass& s) {
         // The stored code is the list position plus one: position 1 is stored as 2 and position 3
         // as 4. A step holding code 1 therefore changes its code just by being opened and saved.
         EXPECT_EQ(f.MainInputRange, 1);
         EXPECT_EQ(s.MainInputRange, 2);
       }},
      {"input range 4 is 3V", [](StepClass& s) { s.RefInputRange = 4; },
       [](const ImpedStepForm& f, const StepClass& s) {
         EXPECT_EQ(f.RefInputRange, 3);
         EXPECT_EQ(s.RefInputRange, 4);
       }},
      {"bandwidth 0 stays 0", [](StepClass& s) { s.BandWidth = 0; },
       [](const ImpedStepForm& f, const StepClass& s) {
         // Position -1 means no entry is selected, and it has to come back as 0 rather than as a
         // real bandwidth.
         EXPECT_EQ(f.Bandwidth, -1);
         EXPECT_EQ(s.BandWidth, 0);
       }},
      {"decades 0 stay 0", [](StepClass& s) { s.NumDecades = 0; },
       [](const ImpedStepForm& f, const StepClass& s) {
         EXPECT_EQ(f.NumDecades, -1);
         EXPECT_EQ(s.NumDecades, 0);
       }},
      {"ac level in mV", [](StepClass& s) { s.AcLevel = 0.05f; },
       [](const ImpedStepForm& f, const StepClass& s) {
         EXPECT_EQ(f.AcLevelText, "50");
         EXPECT_FLOAT_EQ(s.AcLevel, 0.05f);
       }},
      {"single frequency", [](StepClass& s) {
         // One point alone does not decide the mode: with a linear sweep it is a single frequency,
         // with a logarithmic one it is one point per decade, as the next case shows.
         s.NumFreqPoints = 1;
         s.LogSweep = false;
       },
       [](const ImpedStepForm& f, const StepClass&) { EXPECT_EQ(f.MeasurementMode(), Measurement::Fixed); }},
      {"one point per decade is a sweep", [](StepClass& s) {
         s.NumFreqPoints = 1;
         s.LogSweep = true;
       },
       [](const ImpedStepForm& f, const StepClass&) { EXPECT_EQ(f.MeasurementMode(), Measurement::Sweep); }},
      {"flag 4095 keeps its value", [](StepClass& s) { s.Harmonics[4095] = true; },
       [](const ImpedStepForm& f, const StepClass& s) {
         // The form reports the flag as clear although the step has it set; the value survives
         // because Store does not write it.
         EXPECT_FALSE(f.GetHarmonicState(4095));
         EXPECT_TRUE(s.Harmonics[4095]);
       }},
      {"all keeps the flags", [](StepClass& s) {
         s.AllHarmonics = true;
         s.SpectralAnalysis = true;
         s.Harmonics[6] = true;
       },
       [](const ImpedStepForm&, const StepClass& s) {
         EXPECT_TRUE(s.AllHarmonics);
         EXPECT_TRUE(s.Harmonics[6]);
         // Only flag 6 may be set, which shows that opening the step did not load the 31 default
         // harmonics.
         EXPECT_EQ(s.Harmonics.count(), 1u);
       }},
      {"cycles raise a short period", [](StepClass& s) {
         s.IntegrationSeconds = false;
         s.IntegrationPeriod = 0.5f;
       },
       [](const ImpedStepForm& f, const StepClass& s) {
         // Half a cycle is raised to 1 in the text and in the stored step, whereas a period in
         // seconds may go down to 0.01.
         EXPECT_EQ(f.IntegrationPeriodText, "1");
         EXPECT_EQ(s.IntegrationPeriod, 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepClass s;
    s.Name("Existing");
    s.StepType = StepTypeImpedance;
    s.FreqStart = 1000;
    s.FreqEnd = 10;
    s.NumFreqPoints = 5;
    s.LogSweep = true;
    s.AcLevel = 0.01f;
    s.NormalRate = 2;
    s.IntegrationPeriod = 1;
    s.IntegrationSeconds = true;
    s.BaseFreq = 1;
    s.NumDecades = 3;
    s.BandWidth = 1;
    // Runs after the valid values are in place, so that a case overrides just what it names.
    c.set(s);
    ImpedStepForm f(false, Units(), PowerBoosterTable());
    f.Fill(s, 2);
    ASSERT_TRUE(f.Ok());
    // Store writes into a copy of the original step, so whatever the form does not handle, such as
    // flag 4095, keeps its old value.
    StepClass out = s;
    f.Store(out);
    c.check(f, out);
  }
}

TEST_F(ImpedStepFormTest, EthernetIntegrationListHasThreeEntries) {
  StepClass s;
  s.Name("x");
  s.NormalRate = 2;
  // Position 3 is past the end of the three-entry list but inside the five-entry one. The form
  // refuses such a step with an error and does not pick another entry for it.
  s.IntegrationMode = 3;
  EXPECT_EQ(ImpedStepForm(false, Units(), PowerBoosterTable()).IntegrationItems.size(), 3u);
  EXPECT_EQ(ImpedStepForm(true, Units(), PowerBoosterTable()).IntegrationItems.size(), 5u);
  ImpedStepForm ethernet(false, Units(), PowerBoosterTable());
  EXPECT_THROW(ethernet.Fill(s, 1), stepforms::StepFormError);
  ImpedStepForm gpib(true, Units(), PowerBoosterTable());
  EXPECT_NO_THROW(gpib.Fill(s, 1));
}

TEST_F(ImpedStepFormTest, EveryBoosterOpensCurrentRange11) {
  // Covers all nine rows of the booster table; the booster is set up before the step is filled in,
  // so the current range is selected under that booster's setup.
  for (int model = 0; model <= 8; ++model) {
    SCOPED_TRACE(model);
    StepClass s;
    s.Name("x");
    s.NormalRate = 2;
    s.CurrentRange = 11;
    ImpedStepForm f(false, Units(), PowerBoosterTable());
    f.SetupForBooster(model);
    f.Fill(s, 1);
    EXPECT_EQ(f.IRange, 11);
  }
}

// Each case spoils one rule in an otherwise valid form. Ok has to refuse it, report the message
// and select the tab that holds the field, so a new rule needs both its text and its tab.
TEST_F(ImpedStepFormTest, EntryChecks) {
  struct Case {
    const char* what;
    void (*setup)(ImpedStepForm&);
    const char* message;
    int tab;
  };
  // The limits are tried from just outside where possible, such as 61 against 60 seconds. 1E+40 is
  // a valid number but exceeds the largest float, about 3.4E+38, and gets the same message as
  // letters do.
  const Case cases[] = {
      {"dc level", [](ImpedStepForm& f) { f.DcLevelText = ""; }, "You must enter a DC level value", 0},
      {"integration period", [](ImpedStepForm& f) { f.IntegrationPeriodText = "0"; },
       "You must enter a positive, non-zero integration period value", 1},
      {"integration seconds", [](ImpedStepForm& f) { f.IntegrationPeriodText = "61"; },
       "The integration period must be between 0.01 and 60 seconds", 1},
      {"delay letters", [](ImpedStepForm& f) { f.PreDelayText = "soon"; },
       "You must enter a Pre-measurement delay value of 0 or more seconds", 1},
      {"delay negative", [](ImpedStepForm& f) { f.PreDelayText = "-1"; },
       "You must enter a Pre-measurement delay value of 0 or more seconds", 1},
      {"delay beyond single", [](ImpedStepForm& f) { f.PreDelayText = "1E+40"; },
       "You must enter a Pre-measurement delay value of 0 or more seconds", 1},
      {"start frequency", [](ImpedStepForm& f) { f.FreqStartText = "0"; },
       "You must enter a positive, non-zero Start Frequency value", 1},
      {"points", [](ImpedStepForm& f) { f.NumPointsText = "0.5"; },
       "You must enter a positive, non-zero Number of Frequency Points value", 1},
      {"linear sweep of one point",
       [](ImpedStepForm& f) {
         // Only a linear sweep needs more than one point; one point per decade passes.
         f.SetLogSweep(false);
         f.NumPointsText = "1";
       },
       "You must have more that 1 frequency point in a sweep", 1},
      {"dc + peak", [](ImpedStepForm& f) {
         // The AC level is an rms value in millivolts, so the peak is 0.3 * 1.414 = 0.424 V and
         // the sum 10.024 V, just over 10. With 9.5 V, as in the accepted form below, it is 9.924
         // V.
         f.DcLevelText = "9.6";
         f.AcLevelText = "300";
       },
       "The DC + peak AC level must be between -3 and 10 V", 1},
      {"equal ends", [](ImpedStepForm& f) {
         f.FreqStartText = "100";
         f.FreqEndText = "100";
       },
       "The Start and End Frequency values must be different", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImpedStepForm f = NewForm();
    c.setup(f);
    stepforms::CheckFault fault;
    EXPECT_FALSE(f.Ok(&fault));
    EXPECT_EQ(fault.message, c.message);
    EXPECT_EQ(f.SelectedTab, c.tab);
  }
  ImpedStepForm ok = NewForm();
  ok.DcLevelText = "9.5";
  ok.AcLevelText = "300";
  // The two ends are compared as text: 100 against 100 is refused above, while 100.0 passes
  // although the number is the same.
  ok.FreqStartText = "100";
  ok.FreqEndText = "100.0";
  EXPECT_TRUE(ok.Ok());
  ImpedStepForm single = NewForm();
  single.SetMeasurement(Measurement::Fixed);
  // At a fixed frequency the end is not needed, so a blank one is no fault. Ok itself puts 1 in
  // its place, which means that checking a form can change its fields.
  single.FreqEndText = "";
  EXPECT_TRUE(single.Ok());
  EXPECT_EQ(single.FreqEndText, "1");
}

TEST_F(ImpedStepFormTest, HarmonicListTextListsEverySetHarmonic) {
  std::bitset<StepClass::kHarmonicFlags> flags;
  flags[0] = flags[4] = flags[4094] = flags[4095] = true;
  // The text counts from 1, so flags 0, 4 and 4094 read 1, 5 and 4095; flag 4095 would be harmonic
  // 4096 and is left out.
  EXPECT_EQ(HarmonicsText(flags), "1,5,4095");
  std::bitset<StepClass::kHarmonicFlags> many;
  // Sets the 60 odd harmonics from 1 to 119, more than 50, and expects the same set after writing
  // and reading the text.
  for (int i = 0; i < 60; ++i) many[static_cast<size_t>(i * 2)] = true;
  std::bitset<StepClass::kHarmonicFlags> back;
  SetHarmonicsFromText(back, HarmonicsText(many), Units().decimal);
  EXPECT_EQ(back, many);  // nothing beyond the 50th is lost
}

TEST_F(ImpedStepFormTest, HarmonicListTextIsReadEntryByEntry) {
  struct Case {
    const char* text;
    std::vector<int> harmonics;
  };
  // Entries that are empty, not numbers or outside 1 to 4095 are skipped without an error, even
  // 40000, which does not fit a signed 16-bit integer. Halves round to the even neighbour, 2.5 to
  // 2 and 3.5 to 4. A repeated entry sets its flag once and does not toggle it.
  const Case cases[] = {
      {"", {}},
      {"3,,5", {3, 5}},
      {"3,5,", {3, 5}},
      {"0,4095,5000,40000", {4095}},
      {"2.5,3.5", {2, 4}},
      {"-7,abc, 7", {7}},
      {"9,9", {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::bitset<StepClass::kHarmonicFlags> flags;
    flags[1] = true;     // cleared by the text
    flags[4095] = true;  // never exchanged
    SetHarmonicsFromText(flags, c.text, Units().decimal);
    std::bitset<StepClass::kHarmonicFlags> want;
    want[4095] = true;
    for (int h : c.harmonics) want[static_cast<size_t>(h - 1)] = true;
    EXPECT_EQ(flags, want);
  }
}

TEST_F(ImpedStepFormTest, CustomListLoadsTheDefaultsUnlessSuppressed) {
  ImpedStepForm f(false, Units(), PowerBoosterTable());
  f.SetHarmonicState(100, true);
  // While this is set, choosing the custom stimulus only changes the choice, so harmonics that
  // were already set survive.
  f.SuppressSideEffects = true;
  f.SetStimulus(ImpedStepForm::Stimulus::Custom);
  EXPECT_TRUE(f.GetHarmonicState(100));
  f.SuppressSideEffects = false;
  // The stimulus is already custom at this point; choosing it again still replaces the harmonics
  // by the 31 defaults.
  f.SetStimulus(ImpedStepForm::Stimulus::Custom);
  EXPECT_FALSE(f.GetHarmonicState(100));
  EXPECT_EQ(f.Harmonics.count(), 31u);
  // Flag 4095 is the last one, so 4096 is refused with an exception instead of writing past the
  // set.
  EXPECT_THROW(f.SetHarmonicState(4096, true), std::exception);

  // The chooser stands in for the user's dialog: it receives the current list as text and returns
  // the new text together with the unstimulated setting, which are both taken over.
  f.SelectHarmonics([](const ImpedStepForm::HarmonicChoice& in) {
    EXPECT_EQ(in.text, kDefaultHarmonicText);
    return std::optional<ImpedStepForm::HarmonicChoice>({"2,4095", true});
  });
  EXPECT_EQ(f.Harmonics.count(), 2u);
  EXPECT_TRUE(f.GetHarmonicState(4094));
  EXPECT_TRUE(f.MeasureUnstimulated);
  // An empty result means the choice was cancelled, and the harmonics stay as they were.
  f.SelectHarmonics([](const ImpedStepForm::HarmonicChoice&) { return std::nullopt; });
  EXPECT_EQ(f.Harmonics.count(), 2u);
}

}  // namespace
