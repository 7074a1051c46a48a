// The schedules of a starting run: loading each configured channel's file,
// the check of one schedule (analysers by the system unit of a misaligned
// experiment), and the channels another run holds.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "RunCheckSupport.h"
#include "hardware/SessionSystem.h"
#include "platform/MsgBoxTypes.h"
#include "contexts/ProgramRunContext.h"
#include "run/ScheduleLoading.h"
#include "schedule/Schedule.h"
#include "shared/FileIds.h"
#include "support/TempDir.h"

namespace {

using platform::MsgResult;

// Writes a schedule file of `steps` named normal steps.
void WriteSchedule(const std::string& path, int steps) {
  ScheduleClass s;
  s.FileId(kIdSchedule);
  s.version(kVerSchedule);
  for (int i = 0; i < steps; ++i) {
    StepClass& step = s.StepAt(i);
    step.Name("Charge " + std::to_string(i + 1));
    step.StepType = 1;
  }
  // StepCount goes in after the steps are filled. The loading test reads it back to tell the files
  // apart: 2 means charge.tsc, 3 means abs.tsc.
  s.StepCount = static_cast<int16_t>(steps);
  // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
  // without the file.
  ASSERT_TRUE(s.Save(platform::ui(), path));
}

// Member order matters: dir must exist before folder takes its path, and run before exp, which
// refers into it. Destruction runs the other way round.
struct Schedules : runcheck::World, testing::Test {
  testsupport::TempDir dir;
  runcheck::ProjectFolderAt folder{dir.Path()};
  frmExpRunning run{run::ProgramRunContext()};
  ExperimentClass& exp = run.ExperimentBeingRun();
};

TEST_F(Schedules, EachConfiguredChannelLoadsItsFileUntilOneFails) {
  // The placeholder puts the Sched folder in place before the next line saves a schedule into it.
  dir.Write("Sched/.keep", "");
  WriteSchedule(dir / "Sched/charge.tsc", 2);
  WriteSchedule(dir / "abs.tsc", 3);
  // Channel numbers are zero-based here. Channel 2 is left out of the list, which makes it the
  // unconfigured one below.
  UnitClass& u = ExperimentUnit(exp, 1, "Rack B", "B1", {0, 1, 4, 6});
  u.MainChannelAt(0).SetScheduleFilename("\\Sched\\charge.tsc");  // project-relative
  u.MainChannelAt(1).SetScheduleFilename(dir / "abs.tsc");         // absolute
  u.MainChannelAt(4).SetScheduleFilename("");                       // no schedule: skipped
  u.MainChannelAt(6).SetScheduleFilename(dir / "abs.tsc");
  // Loading this file would fail, so the true result below shows that a unit without a name is
  // passed over.
  ExperimentUnit(exp, 2, "", "C1", {0}).MainChannelAt(0).SetScheduleFilename("\\missing.tsc");  // unnamed unit
  u.MainChannelAt(2).SetScheduleFilename("\\missing.tsc");  // not configured

  EXPECT_TRUE(LoadSchedulesIntoExperimentChannels(run));
  EXPECT_EQ(u.MainChannelAt(0).Schedule().StepCount, 2);
  EXPECT_EQ(u.MainChannelAt(1).Schedule().StepCount, 3);
  EXPECT_EQ(u.MainChannelAt(6).Schedule().StepCount, 3);

  // A missing file in the middle: the channels after it stay unloaded.
  frmExpRunning second{run::ProgramRunContext()};
  UnitClass& v = ExperimentUnit(second.ExperimentBeingRun(), 0, "Rack B", "B1", {0, 1, 2});
  v.MainChannelAt(0).SetScheduleFilename(dir / "abs.tsc");
  v.MainChannelAt(1).SetScheduleFilename("\\Sched\\gone.tsc");
  v.MainChannelAt(2).SetScheduleFilename(dir / "abs.tsc");
  // The expected message is queued before the call that shows it.
  ui.ExpectMsg("gone.tsc' is missing");
  EXPECT_FALSE(LoadSchedulesIntoExperimentChannels(second));
  EXPECT_EQ(v.MainChannelAt(0).Schedule().StepCount, 3);
  // A count of 0 is that of a schedule nothing was loaded into. Its file exists and has 3 steps,
  // so only the stop at channel 1 explains it.
  EXPECT_EQ(v.MainChannelAt(2).Schedule().StepCount, 0);
  EXPECT_TRUE(trace.Has("Schedule(2) for unit 0/channel 1 failed to load"));
}

TEST_F(Schedules, AnImpedanceStepNeedsAnAnalyserOfItsSystemUnit) {
  // Experiment slot 0 is system unit 3.
  SystemUnit(0, "Rack A", "A1");
  SystemUnit(3, "Rack D", "D1");
  ExperimentUnit(exp, 0, "Rack D", "D1", {0});
  // The maps are built once the system units and the experiment's unit are in place, because slot
  // 0 finds system unit 3 through the name and id they share.
  run.Maps() = run::BuildRunMaps(exp, TheSystem());
  ScheduleClass& s = exp.UnitAt(0).MainChannelAt(0).Schedule();
  s.StepAt(0).Name("Rest");
  // Step 1 stays unnamed between two named steps. The failing rows below show that the check gets
  // past it to the impedance step.
  s.StepAt(2).Name("Impedance");
  s.StepAt(2).UseFra = true;
  s.StepCount = 3;

  const struct {
    const char* what;
    std::vector<std::pair<std::string, int16_t>> analysers;  // name, AssignedToUnit
    bool ok;
  } cases[] = {
      {"assigned to the system unit", {{"FRA", 3}}, true},
      {"assigned to the experiment's slot number only", {{"FRA", 0}}, false},
      {"assigned to all units", {{"FRA", -1}}, true},
      {"an analyser without a name never counts", {{"", 3}}, false},
      {"none", {}, false},
      {"a later one serves", {{"FRA 1", 5}, {"FRA 2", 3}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one experiment, so the names of the row before are cleared. The assigned
    // units stay: in the "none" row slot 0 still holds unit 3 and fails only because it has no
    // name.
    for (int f = 0; f < 3; ++f) exp.FraAt(f).SetName("");
    int f = 0;
    for (const auto& [name, unit] : c.analysers) {
      exp.FraAt(f).SetName(name);
      exp.FraAt(f++).SetAssignedToUnit(unit);
    }
    if (!c.ok) ui.ExpectMsg("An impedance step has been found which does not have an FRA available to it.");
    // ValidateSchedule is handed no unit, so the experiment's current unit is set to slot 0, which
    // holds s.
    exp.SetUnitIndex(0);
    EXPECT_EQ(ValidateSchedule(run, s), c.ok);
    // Checked inside the loop, so a message that failed to appear is reported against its own row.
    ui.VerifyAllShown();
  }

  ScheduleClass empty;
  // A name of blanks and an unset StepCount leave nothing that counts as a step. This failure is
  // looked for in the trace, and no message is queued for it.
  empty.StepAt(0).Name("   ");
  EXPECT_FALSE(ValidateSchedule(run, empty));
  EXPECT_TRUE(trace.Has("Schedule does not contain any steps."));
}

TEST_F(Schedules, ClashesListTheBusyChannelsThisExperimentConfigures) {
  SystemUnit(0, "Rack A", "A1");
  SystemUnit(3, "Rack A", "A1");  // the same id twice: both compared
  SystemUnit(5, "Rack E", "E1");
  ExperimentUnit(exp, 0, "Rack A", "A1", {0, 2, 3});
  ExperimentUnit(exp, 1, "", "E1", {0});  // unnamed: never compared
  TheSystem().UnitAt(0).MainChannelAt(0).SetStatus(2);
  TheSystem().UnitAt(0).MainChannelAt(2).SetStatus(4);
  TheSystem().UnitAt(0).MainChannelAt(1).SetStatus(2);  // not configured here
  // Channel 3 is free on system unit 0 and busy only here, so its line in the result proves that
  // the second unit with the same id is searched too. Any status other than 0 counts as busy: 1, 2
  // and 4 all appear. The text numbers channels from 1, so index 3 reads "Main channel 4".
  TheSystem().UnitAt(3).MainChannelAt(3).SetStatus(1);
  TheSystem().UnitAt(5).MainChannelAt(0).SetStatus(2);
  EXPECT_EQ(CheckForChannelClashes(exp, TheSystem()),
            "Rack A - Main channel 1\r\nRack A - Main channel 3\r\nRack A - Main channel 4\r\n");
  // Unit 5 is left busy, so the empty result also shows again that the experiment's unnamed unit
  // is not compared.
  for (int u : {0, 3})
    for (int c = 0; c < 8; ++c) TheSystem().UnitAt(u).MainChannelAt(c).SetStatus(0);
  EXPECT_EQ(CheckForChannelClashes(exp, TheSystem()), "");
}

}  // namespace
