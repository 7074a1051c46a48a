// The test run's schedule and experiment files as RUN writes them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
#include "shared/RunningExperiments.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUi.h"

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
  const std::optional<std::string> exp =
      WriteCalibrationRun(platform::ui(), platform::clock(), TheSystem(), Project(), step, 1, dir.Path());
  ASSERT_TRUE(exp);
  EXPECT_EQ(*exp, dir / "cal.exp");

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
  ASSERT_TRUE(e.Load(platform::ui(), *exp));
  EXPECT_EQ(e.UnitCount(), 1);
  EXPECT_EQ(Trimmed(e.DataFile()), dir / "cal.dat");
  for (int c = 0; c < 8; ++c) EXPECT_EQ(e.UnitAt(0).MainChannelAt(c).Configured(), c == 2) << c;
  EXPECT_EQ(Trimmed(e.UnitAt(0).MainChannelAt(2).ScheduleFilename()), dir / "cal.tsc");
  EXPECT_EQ(e.UnitAt(0).Name().substr(0, 13), "Norvane 7350E");
  ResetTheSystem();
}

// A step whose schedule or experiment cannot be written (the disk has
// filled) starts no run: cal.exp still holds the earlier step's experiment,
// and started from it the run would record the earlier step's schedule
// into cal.dat over that step's readings, with no question asked.
TEST(CalRunFiles, AStepWhoseFilesCannotBeWrittenStartsNoRun) {
  struct Case {
    const char* what;
    // The largest file the disk still takes, from the earlier step's files.
    std::function<std::uintmax_t(const testsupport::TempDir&)> room;
    const char* message;
    std::vector<const char*> unchanged;
  };
  const std::vector<Case> cases = {
      {"the schedule", [](const testsupport::TempDir&) { return std::uintmax_t{0}; },
       "An error occurred whilst saving the specified schedule", {"cal.tsc", "cal.exp", "cal.dat"}},
      {"the experiment", [](const testsupport::TempDir& d) { return std::filesystem::file_size(d / "cal.tsc"); },
       "An error has occurred whilst trying to save the experiment", {"cal.exp", "cal.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTheSystem();
    TheSystem().UnitAt(0).SetName("Norvane 7350E");
    testsupport::TempDir dir;
    testsupport::ScriptedUi ui;
    testsupport::ScopedUi useUi{&ui};
    RunControl runs;
    std::vector<std::string> started;
    // The run records into cal.dat as it starts.
    const RunStarter start = [&](int, const std::string& exp) {
      started.push_back(exp);
      dir.Write("cal.dat", "readings of step " + std::to_string(started.size()));
      return true;
    };
    CalTestStep step;
    step.channel = 1;
    step.level = 0.1f;
    step.duration = 5;
    ASSERT_EQ(RunCalibrationStep(ui, platform::clock(), runs, start, TheSystem(), Project(), step, 0, dir.Path()),
              RunStart::Started);
    ASSERT_GT(std::filesystem::file_size(dir / "cal.exp"), std::filesystem::file_size(dir / "cal.tsc"));
    std::vector<std::string> before;
    for (const char* name : c.unchanged) before.push_back(testsupport::TempDir::Read(dir / name));

    step.level = 0.2f;
    ui.ExpectMsg(c.message);
    {
      testsupport::ScopedFileSizeLimit full(c.room(dir));
      EXPECT_EQ(RunCalibrationStep(ui, platform::clock(), runs, start, TheSystem(), Project(), step, 0, dir.Path()),
                RunStart::Failed);
    }
    ui.VerifyAllShown();
    EXPECT_EQ(started.size(), 1u) << "a run started from the earlier step's files";
    for (size_t i = 0; i < c.unchanged.size(); ++i)
      EXPECT_EQ(testsupport::TempDir::Read(dir / c.unchanged[i]), before[i]) << c.unchanged[i];
  }
  ResetTheSystem();
}
