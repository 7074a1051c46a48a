// The test run's schedule and experiment files as RUN writes them.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "calscripts/ProgramScriptHost.h"
#include "experiment/Exp.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "support/TempDir.h"
#include "platform/Clock.h"

using namespace calscripts;

namespace {
// A fixed-width text without its padding.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
}  // namespace

TEST(CalRunFiles, OneCurrentStepOnTheScriptChannelOfTheChosenUnit) {
  ResetTheSystem();
  TheSystem().UnitAt(1).SetName("Norvane 7350E");
  testsupport::TempDir dir;
  CalTestStep step;  // CHANNEL 3, CURRENT, LEVEL 0.1, CURRENTRANGE 500mA, RATE 10, DURATION 5
  step.channel = 3;
  step.gstatMode = true;
  step.level = 0.1f;
  step.currentRange = 2;
  step.rate = 3;
  step.duration = 5;
  step.outputB = true;
  const std::string exp = WriteCalibrationRun(platform::ui(), platform::clock(), TheSystem(), Project(), step, 1, dir.Path());
  EXPECT_EQ(exp, dir / "cal.exp");

  ScheduleClass s;
  ASSERT_TRUE(s.Load(platform::ui(), dir / "cal.tsc"));
  EXPECT_EQ(s.StepCount, 1);
  const StepClass& st = s.StepAt(0);
  EXPECT_EQ(st.Name().substr(0, 9), "Test step");
  EXPECT_EQ(st.StepType, 1);
  EXPECT_EQ(st.SubType, 0);
  EXPECT_EQ(st.mode, 1);
  EXPECT_FLOAT_EQ(st.StartLevel, 0.1f);
  EXPECT_EQ(st.CurrentRange, 2);
  EXPECT_EQ(st.VoltageRange, 0);
  EXPECT_EQ(st.NormalRate, 3);
  EXPECT_TRUE(st.NormalMode);
  EXPECT_EQ(st.Duration, 5.0f);
  EXPECT_EQ(st.VoltageBiasRejectMode, 1);
  EXPECT_TRUE(st.ControlOutputBStatus);
  EXPECT_FALSE(st.ControlOutputAStatus);

  ExperimentClass e;
  ASSERT_TRUE(e.Load(platform::ui(), exp));
  EXPECT_EQ(e.UnitCount(), 1);
  EXPECT_EQ(Trimmed(e.DataFile()), dir / "cal.dat");
  for (int c = 0; c < 8; ++c) EXPECT_EQ(e.UnitAt(0).MainChannelAt(c).Configured(), c == 2) << c;
  EXPECT_EQ(Trimmed(e.UnitAt(0).MainChannelAt(2).ScheduleFilename()), dir / "cal.tsc");
  EXPECT_EQ(e.UnitAt(0).Name().substr(0, 13), "Norvane 7350E");
  ResetTheSystem();
}
