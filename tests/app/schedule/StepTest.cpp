/*
 * Checks a step in memory, apart from its file record: name padding, the index cursors into exit
 * rows and harmonics, and copying. It then covers the functions that derive values from a step,
 * such as shown durations, waveform figures, output masks and harmonic lists. Most tests set a few
 * members of a fresh StepClass and compare results with figures worked out by hand. Failures
 * raised as program errors are reduced to their number by ErrorNumber, where 0 means that nothing
 * was raised.
 */
#include <gtest/gtest.h>

#include "schedule/Step.h"
#include "shared/CodeTables.h"
#include "shared/TextHelpers.h"
#include "session/CurrentSettings.h"
#include "support/ErrorNumber.h"

using testsupport::ErrorNumber;

TEST(Step, NewStepAndName) {
  StepClass s;
  EXPECT_EQ(s.StepType, 0);
  EXPECT_EQ(s.Repetitions, 0);
  // A name never assigned is 64 NULs, while an assigned one is padded with blanks; TrimString has
  // to remove both kinds of padding.
  EXPECT_EQ(s.Name(), std::string(64, '\0'));
  EXPECT_EQ(TrimString(s.Name()), "");
  EXPECT_FALSE(s.Harmonics.any());

  s.Name(std::string(70, 'x'));
  EXPECT_EQ(s.Name(), std::string(64, 'x'));
  s.Name("Rest");
  EXPECT_EQ(s.Name(), "Rest" + std::string(60, ' '));
  s.Name("Ladung \xC3\xBC");  // text beyond ASCII keeps its width in characters
  EXPECT_EQ(TrimString(s.Name()), "Ladung \xC3\xBC");
}

TEST(Step, CursorsCheckTheirArrays) {
  StepClass s;
  s.ExitStepIndex = 16;  // stored without complaint
  EXPECT_EQ(ErrorNumber([&] { s.ExitStep(); }), 9);
  s.ExitStepIndex = 5;
  s.ExitStep().Value = 4.2f;
  // Comparing addresses proves that ExitStep returns the row itself and not a copy, so writes
  // through it reach the array.
  EXPECT_EQ(&s.ExitStep(), &s.ExitSteps[5]);
  EXPECT_FLOAT_EQ(s.ExitSteps[5].Value, 4.2f);

  s.HarmonicIndex = 4095;
  s.Harmonic(true);
  EXPECT_TRUE(s.Harmonics.test(4095));
  s.HarmonicIndex = -1;
  EXPECT_EQ(ErrorNumber([&] { s.Harmonic(true); }), 9);
  s.HarmonicIndex = 4096;
  EXPECT_EQ(ErrorNumber([&] { (void)s.Harmonic(); }), 9);
  // The failed write at -1 must not have changed any flag; only 4095 is set.
  EXPECT_EQ(s.Harmonics.count(), 1u);
}

TEST(Step, CopyIsIndependentAndLeavesTheCursorsAsTheWalkDoes) {
  StepClass src;
  src.Name("Pulse");
  src.ExitSteps[3].Enabled = false;
  src.ExitSteps[3].Quantity = ExitQuantityCharge;
  src.ExitSteps[3].Value = 2.5f;
  src.Harmonics.set(7);
  src.FraGainX100 = true;
  src.FraSweepPoint = 9;
  src.MeasureUnstimulated = true;

  StepClass dst;
  dst.HarmonicIndex = 33;
  dst.FraSweepPoint = 4;
  dst.Copy(src);
  EXPECT_EQ(dst.Name(), src.Name());
  EXPECT_EQ(dst.ExitSteps[3], src.ExitSteps[3]);  // a disabled row is copied whole
  EXPECT_TRUE(dst.Harmonics.test(7));
  EXPECT_TRUE(dst.FraGainX100);
  EXPECT_TRUE(dst.MeasureUnstimulated);
  // FraSweepPoint and HarmonicIndex of the target keep their own values, whereas FraGainX100 is
  // copied.
  EXPECT_EQ(dst.FraSweepPoint, 4);
  EXPECT_EQ(dst.HarmonicIndex, 33);
  // Copying walks the rows through the cursors and leaves them at the last index. Both steps end
  // at row 15, but the harmonic cursor moves only in the source, to 4095, so Copy changes its
  // source.
  EXPECT_EQ(dst.ExitStepIndex, 15);
  EXPECT_EQ(src.ExitStepIndex, 15);
  EXPECT_EQ(src.HarmonicIndex, 4095);

  dst.ExitSteps[3].Value = 9;
  dst.Harmonics.reset(7);
  EXPECT_FLOAT_EQ(src.ExitSteps[3].Value, 2.5f);
  EXPECT_TRUE(src.Harmonics.test(7));
}

TEST(Step, GenerateHarmonicString) {
  StepClass s;
  s.Harmonics.set(0);
  s.Harmonics.set(2);
  std::string text = s.GenerateHarmonicString();
  ASSERT_EQ(text.size(), 4096u);
  EXPECT_EQ(text, "101" + std::string(4093, '0'));

  s.Harmonics.set();
  // The last character stays '0' even when flag 4095 is set: the text can select 4095 harmonics at
  // most.
  EXPECT_EQ(s.GenerateHarmonicString(), std::string(4095, '1') + "0");

  s.AllHarmonics = true;
  EXPECT_EQ(s.GenerateHarmonicString(), "");
  EXPECT_TRUE(s.Harmonics.all());  // the flags stay stored

  StepClass d;
  d.SetDefaultHarmonics();
  std::string def = d.GenerateHarmonicString();
  std::string listed;
  // Harmonic k is character k - 1 of the text, so the listed numbers start at 1.
  for (size_t k = 1; k <= def.size(); ++k)
    if (def[k - 1] == '1') listed += (listed.empty() ? "" : ",") + std::to_string(k);
  EXPECT_EQ(listed, kDefaultHarmonicText);
}

TEST(Step, DurationShownAndStored) {
  StepClass s;
  s.DurationUnit = 2;
  s.Duration = 7200;
  // Unit 2 counts hours (7200 / 3600 = 2) and unit 1 minutes (1.5 * 60 = 90); Duration itself is
  // in seconds.
  EXPECT_DOUBLE_EQ(ShownDuration(s), 2);
  s.DurationUnit = 1;
  EXPECT_FLOAT_EQ(StoredDuration(s, 1.5), 90);

  StepClass ramp;
  ramp.SubType = SignalRamp;
  ramp.StartLevel = 1;
  ramp.EndLevel = 4;
  ramp.DurationUnit = kDurationUnitRate;
  // With the rate unit, a ramp's entry is a slope: from 1 to 4 at 0.5 per second takes 3 / 0.5 = 6
  // seconds.
  ramp.Duration = StoredDuration(ramp, 0.5);
  EXPECT_FLOAT_EQ(ramp.Duration, 6);
  EXPECT_DOUBLE_EQ(ShownDuration(ramp), 0.5);

  StepClass pulse;
  pulse.SubType = SignalPulseSquare;
  pulse.Period = 2;
  pulse.DurationUnit = kDurationUnitRate;
  // For a pulse the same unit counts whole periods: 10.7 is cut to 10, times 2 seconds gives 20,
  // and 0.9 gives none.
  EXPECT_FLOAT_EQ(StoredDuration(pulse, 10.7), 20);
  EXPECT_FLOAT_EQ(StoredDuration(pulse, 0.9), 0);
  pulse.Duration = 20;
  EXPECT_DOUBLE_EQ(ShownDuration(pulse), 10);
}

TEST(Step, WaveformValuesOfTheExamples) {
  StepClass tri;
  tri.StepType = StepTypeNormal;
  tri.SubType = SignalPulseTriangular;
  tri.StartLevel = 0;
  tri.Amplitude = 2;
  tri.Period = 1;
  tri.Dwell = 0.25f;
  WaveformInfoType w;
  GetWaveformInfo(tri, w);
  // The rise is 2 / 0.25 = 8 and the fall -2 / (1 - 0.25) = -2.666667. Offset2 is the falling line
  // carried back to time 0: 2 + 0.25 * 2.666667. Both times end 0.00005 before Period and Dwell.
  EXPECT_FLOAT_EQ(w.Offset1, 0);
  EXPECT_NEAR(w.Offset2, 2.666667f, 1e-6);
  EXPECT_FLOAT_EQ(w.Gradient1, 8);
  EXPECT_NEAR(w.Gradient2, -2.666667f, 1e-6);
  EXPECT_FLOAT_EQ(w.Time1, 0.99995f);
  EXPECT_FLOAT_EQ(w.Time2, 0.24995f);
  EXPECT_FLOAT_EQ(w.UpdatePeriod, 0);

  StepClass ramp;
  ramp.StepType = StepTypeNormal;
  ramp.SubType = SignalRamp;
  ramp.StartLevel = 0;
  ramp.EndLevel = 5;
  ramp.Duration = 60;
  ramp.Dwell = 10;
  GetWaveformInfo(ramp, w);
  // The slope is 5 / (60 - 10) = 0.1 and not 5 / 60, because one dwell is taken off the duration.
  EXPECT_FLOAT_EQ(w.Gradient1, 0.1f);
  EXPECT_FLOAT_EQ(w.Time1, 60);
  EXPECT_FLOAT_EQ(w.Time2, 60);
  EXPECT_FLOAT_EQ(w.UpdatePeriod, 10);
}

TEST(Step, ControlOutputMasksAndLoopNames) {
  StepClass s;
  EXPECT_EQ(ControlOutputMask(s), 0);
  s.ControlOutputAStatus = s.ControlOutputCStatus = true;
  // A contributes 1 and C contributes 4; B is off.
  EXPECT_EQ(ControlOutputMask(s), 5);
  s.FraControlOutputAStatus = s.FraControlOutputCStatus = true;
  EXPECT_EQ(FraControlOutputMask(s), 5);
  EXPECT_EQ(LoopStartName(3), "Loop Start : Run once then repeat 3 times");
}

TEST(Step, NewImpedanceStepValues) {
  StepClass s;
  ApplyNewImpedanceStepDefaults(s, false, false);
  EXPECT_TRUE(s.UseFra);
  EXPECT_FLOAT_EQ(s.AcLevel, 0.01f);
  EXPECT_FLOAT_EQ(s.FreqStart, 10000);
  EXPECT_FLOAT_EQ(s.FreqEnd, 1);
  EXPECT_EQ(s.NumFreqPoints, 10);
  EXPECT_TRUE(s.LogSweep);
  EXPECT_EQ(s.NumDecades, 3);
  EXPECT_EQ(s.Harmonics.count(), 31u);
  EXPECT_EQ(s.VoltageRelationship, 1);
  EXPECT_EQ(s.BandWidth, 1);
  ApplyNewImpedanceStepDefaults(s, true, true);
  EXPECT_EQ(s.VoltageRelationship, 0);
  EXPECT_EQ(s.BandWidth, 3);
}

TEST(Step, HarmonicsDialogText) {
  StepClass s;
  s.SetDefaultHarmonics();
  EXPECT_EQ(HarmonicListText(s), kDefaultHarmonicText);

  std::string many;
  for (int h = 1; h <= 60; ++h) many += (h > 1 ? "," : "") + std::to_string(h);
  // Only the first 50 entries of a list are taken, so harmonic 51 (flag 50) stays clear.
  SetHarmonicsFromList(s, many, UserDecimalChar());
  EXPECT_EQ(s.Harmonics.count(), 50u);
  EXPECT_FALSE(s.Harmonics.test(50));

  s.Harmonics.set(4095);
  // Each call replaces the earlier selection, including flag 4095 set just above. The entries 0,
  // 4095 and abc are dropped without an error, which leaves two harmonics.
  SetHarmonicsFromList(s, "0,4095,abc,2.4,4094", UserDecimalChar());
  EXPECT_EQ(s.Harmonics.count(), 2u);
  EXPECT_TRUE(s.Harmonics.test(1));     // 2.4 rounds to 2
  EXPECT_TRUE(s.Harmonics.test(4093));  // 4094
  SetHarmonicsFromList(s, "", UserDecimalChar());
  EXPECT_FALSE(s.Harmonics.any());
}
