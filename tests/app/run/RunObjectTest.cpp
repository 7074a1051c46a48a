// The run object: its start sequence's exits, its tidy-up (once, and after
// the engine has dropped everything), and trigger and stop reaching the
// hardware list's unit that the experiment's unit slot is.
#include <gtest/gtest.h>

#include "RunTestSupport.h"
#include "experiment/SessionProject.h"
#include "graph/GraphDisplay.h"
#include "hardware/SessionSystem.h"
#include "schedule/Schedule.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/ScheduleLoading.h"
#include "run/frmTimers.h"
#include "session/SessionRuns.h"
#include "shared/FileIds.h"
#include "shared/GraphOptions.h"
#include "shared/ProjectPaths.h"
#include "shared/StepTypeCodes.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"

namespace {

using platform::MsgIcon;
using runtest::RunWorld;

MainChannelClass& SysChannel(int unit, int channel) { return TheSystem().UnitAt(unit).MainChannelAt(channel); }

// ---- Start exits -------------------------------------------------------------

struct ExitCase {
  const char* name;
  const char* failAt;           // the step that answers false
  const char* message;          // part of the message shown; "" none
  MsgIcon icon;
  const char* status;           // the status text left
  bool progressReset;
  bool booked;                  // the hardware had been booked before the exit
};

class StartExits : public RunWorld, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(StartExits, EndWithTidyUpAndLeaveNothingBehind) {
  const ExitCase& c = GetParam();
  const std::string exp = WriteExperiment();
  failAt = c.failAt;
  if (*c.message) ui.ExpectMsg(c.message);
  frmExpRunning& run = InstallRun(2);

  bool started = true;
  Runs().Call(2, [&](RunningExperiment&) { started = run.StartExperiment(exp); });

  EXPECT_FALSE(started);
  if (*c.message) {
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back().icon, c.icon);
  } else {
    EXPECT_TRUE(ui.shown.empty());
  }
  ASSERT_FALSE(ui.statusTexts.empty());
  EXPECT_EQ(ui.statusTexts.back(), c.status);
  EXPECT_EQ(!ui.progress.empty() && ui.progress.back() == 0, c.progressReset);
  // Tidied up: slot free, engine experiment deleted, hardware released,
  // not counted.
  EXPECT_FALSE(Runs().SlotInUse(2));
  EXPECT_EQ(engine.Count("DeleteExperiment(2)"), 1);
  EXPECT_EQ(SysChannel(3, 0).Status(), 0);
  EXPECT_EQ(SysChannel(3, 1).Status(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(engine.Count("StartExperiment(2)"), 0);
  EXPECT_EQ(steps.back(), "release");
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "book") > 0, c.booked);
  EXPECT_TRUE(commands.sent.empty());  // no channel was started
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartExits,
    ::testing::Values(
        ExitCase{"Schedules", "load",
                 "One or more of the schedules used by this experiment failed to load successfully",
                 MsgIcon::Critical, "", false, false},
        ExitCase{"Validation", "validate", "", MsgIcon::Critical, "", false, false},
        ExitCase{"Schedule", "schedule", "The schedule assigned to channel 1 on Rack btu04 on address 0 is not valid.",
                 MsgIcon::Exclamation, " Validating schedules...", false, false},
        ExitCase{"EngineMap", "map", "An error occurred whilst building the experiment map", MsgIcon::Critical,
                 "ActiveX failure", true, false},
        ExitCase{"Transmission", "transmit",
                 "An error occurred whilst trying to transmit the schedule(s) to the instrument(s).\r\nThe "
                 "Experiment has not been started.",
                 MsgIcon::Critical, "Schedule transmission failed", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunWorld, AnExperimentFileThatDoesNotLoadIsNotTidiedUpAndTheCreatorFreesTheSlot) {
  const std::string bad = dir.Write("cell.exp", std::string(300, 'x'));
  ui.ExpectMsg("is not a valid experiment file");
  ui.ExpectMsg("Experiment failed to load successfully. The file format/version could be incorrect.");

  EXPECT_FALSE(run::StartRunInSlot(run::ProgramRunContext(), 0, bad));

  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_TRUE(engine.log.empty());
  EXPECT_EQ(Runs().RunningCount(), 0);
}

TEST_F(RunWorld, TheEngineRefusingTheStartTidiesUpAfterItsMessage) {
  const std::string exp = WriteExperiment();
  engine.refuse = "StartExperiment";
  ui.ExpectMsg("Experiment could not be started. The ActiveX failed to start.\r\n\r\nThe experiment did not start");
  frmExpRunning& run = InstallRun(1);

  bool started = true;
  Runs().Call(1, [&](RunningExperiment&) { started = run.StartExperiment(exp); });

  EXPECT_FALSE(started);
  EXPECT_FALSE(Runs().SlotInUse(1));
  EXPECT_EQ(engine.Count("DeleteExperiment(1)"), 1);
  EXPECT_EQ(SysChannel(3, 0).Status(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_TRUE(commands.sent.empty());
}

TEST_F(RunWorld, TheStartWatchdogExpiringDuringItsYieldEndsTheStart) {
  const std::string exp = WriteExperiment();
  ui.ExpectMsg("Experiment could not be started. The ActiveX failed to start.");
  frmExpRunning& run = InstallRun(0);
  bool armed = false;
  ui.onYield = [&] {
    // The yield after the engine start: the watchdog fires in it.
    if (engine.Count("StartExperiment(0)") == 1 && !armed) {
      armed = true;
      run::AntiLockExpStartTimedOut() = true;
    }
  };

  bool started = true;
  Runs().Call(0, [&](RunningExperiment&) { started = run.StartExperiment(exp); });

  EXPECT_FALSE(started);
  EXPECT_FALSE(run::AntiLockExpStartTimedOut());
  EXPECT_EQ(trace.Count("StartDataTransfer Anti-Lock timed out"), 1);
  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(engine.Count("DeleteExperiment(0)"), 1);
  EXPECT_TRUE(commands.sent.empty());
}

TEST_F(RunWorld, AnErrorRaisedByAStepAfterTheLoadIsReportedAndTheRunTidiedUp) {
  const std::string exp = WriteExperiment();
  throwAt = "transmit";
  frmExpRunning& run = InstallRun(4);

  bool started = true;
  Runs().Call(4, [&](RunningExperiment&) { started = run.StartExperiment(exp); });

  EXPECT_FALSE(started);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].description, "Invalid procedure call");
  EXPECT_FALSE(Runs().SlotInUse(4));
  EXPECT_EQ(engine.Count("DeleteExperiment(4)"), 1);
  EXPECT_EQ(SysChannel(3, 0).Status(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
}

TEST_F(RunWorld, ASuccessfulStartTriggersTheMappedUnitCountsTheRunAndNamesItRunning) {
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);

  bool started = false;
  Runs().Call(0, [&](RunningExperiment&) { started = run.StartExperiment(exp); });

  ASSERT_TRUE(started);
  EXPECT_EQ(steps, (runtest::Log{"load", "validate", "schedule", "schedule", "map", "calibrate", "book",
                                 "transmit", "book"}));
  EXPECT_EQ(engine.log, (runtest::Log{"CreateExperiment(0,cell,1)", "StartExperiment(0)"}));
  EXPECT_EQ(commands.Distinct(), (runtest::Log{"3 CH1;CC;CH2;CC;"}));
  EXPECT_EQ(run.Caption(), "cell.exp - Running");
  EXPECT_EQ(run.ExperimentBeingRun().UniqueName(), "Exp0");
  EXPECT_EQ(Runs().RunningCount(), 1);
  EXPECT_TRUE(Runs().SlotInUse(0));
  EXPECT_EQ(ui.statusTexts.back(), "");
  // Its data file is filed in the project and is the project's next one.
  EXPECT_EQ(Project().DataCount(), 1);
  EXPECT_EQ(TrimString(Project().DataDefaultFileName()), dir / "cell.dat");
}

// An experiment named on the command line, with no project open, reads its
// project-relative names against its own folder: its schedule (with an
// impedance step) is loaded from there, the run records into the data and
// impedance files there, and files both under the experiment by their full
// paths, as a project without a folder keeps every file it lists.
TEST_F(RunWorld, ARunReadingItsNamesInItsExperimentsFolderFilesItsFilesByTheirFullPaths) {
  ScheduleClass impedance;
  impedance.FileId(kIdSchedule);
  impedance.StepAt(0).StepType = StepTypeImpedance;
  impedance.StepCount = 1;
  ASSERT_TRUE(impedance.Save(platform::ui(), dir / "sweep.tsc"));
  SystemUnit(3, "btu04");
  ExperimentClass e;
  ExperimentUnit(e, 0, "btu04", {0}).MainChannelAt(0).SetScheduleFilename("\\sweep.tsc");
  e.SetDataFile("\\Data\\cell.dat");
  e.SetFraFile("\\Data\\cell.fra");
  const std::string exp = dir / "cell.exp";
  ASSERT_TRUE(SaveExp(e, exp));
  frmExpRunning& run = InstallRun(0);
  run.steps.loadSchedules = [](frmExpRunning& r) { return LoadSchedulesIntoExperimentChannels(r); };

  bool started = false;
  Runs().Call(0, [&](RunningExperiment&) { started = run.StartExperiment(exp, dir.Path()); });
  ASSERT_TRUE(started);
  EXPECT_EQ(run.DataFile(), dir / "Data/cell.dat");
  EXPECT_EQ(run.FraFile(), dir / "Data/cell.fra");
  ASSERT_EQ(Project().DataCount(), 2);
  Project().SetDataIndex(0);
  EXPECT_EQ(TrimString(Project().Data()), "[" + exp + "]" + (dir / "Data/cell.dat"));
  Project().SetDataIndex(1);
  EXPECT_EQ(TrimString(Project().Data()), "[" + exp + "]" + (dir / "Data/cell.fra"));
}

TEST_F(RunWorld, ACalibrationRunSkipsTheCalibrationCheckAndOnlyItsTidyUpClearsTheFlag) {
  const std::string exp = WriteExperiment();
  frmExpRunning& other = InstallRun(0);
  bool started = false;
  Runs().Call(0, [&](RunningExperiment&) { started = other.StartExperiment(exp); });
  ASSERT_TRUE(started);

  Runs().CalibrationRunInProgress = true;
  // The calibration unit is another unit of the list.
  SystemUnit(5, "cal01");
  ExperimentClass cal;
  ExperimentUnit(cal, 0, "cal01", {0});
  cal.SetDataFile(dir / "cal.dat");
  ASSERT_TRUE(SaveExp(cal, dir / "cal.exp"));
  frmExpRunning& calRun = InstallRun(1);
  steps.clear();
  Runs().Call(1, [&](RunningExperiment&) { started = calRun.StartExperiment(dir / "cal.exp"); });
  ASSERT_TRUE(started);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "calibrate"), 0);
  EXPECT_EQ(Project().DataCount(), 1);  // the calibration run's data is not filed
  EXPECT_EQ(TrimString(Project().DataDefaultFileName()), dir / "cell.dat")
      << "the next run's data goes where the project's last data went";

  // The other run ending leaves the calibration run's flag alone.
  Runs().Call(0, [](RunningExperiment& r) { r.TidyUp(); });
  EXPECT_TRUE(Runs().CalibrationRunInProgress);
  Runs().Call(1, [](RunningExperiment& r) { r.TidyUp(); });
  EXPECT_FALSE(Runs().CalibrationRunInProgress);
  EXPECT_EQ(Runs().RunningCount(), 0);
}

TEST_F(RunWorld, AnEndEventBeforeTheEngineStartsTheRunIsAnEarlierRunsAndAfterItEndsThisOne) {
  const std::string exp = WriteExperiment();
  // An end for experiment id 0 arrives while the schedules go out: the
  // run in slot 0 has no engine experiment running yet.
  frmExpRunning& first = InstallRun(0);
  first.steps.transmit = [this](frmExpRunning&) {
    Runs().Call(0, [](RunningExperiment& r) { r.TidyUp(); });
    return Step("transmit");
  };
  bool started = false;
  Runs().Call(0, [&](RunningExperiment&) { started = first.StartExperiment(exp); });
  EXPECT_TRUE(started);
  EXPECT_EQ(Runs().RunningCount(), 1);
  Runs().RemoveAll();

  // Once the engine runs it (here while the channels are triggered), the
  // end is the run's own: the start stops, the run is ended once.
  frmExpRunning& second = InstallRun(0);
  commands.onSend = [&] { Runs().Call(0, [](RunningExperiment& r) { r.TidyUp(); }); };
  Runs().Call(0, [&](RunningExperiment&) { started = second.StartExperiment(exp); });
  EXPECT_FALSE(started);
  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(trace.Count("Tidying up experiment in UI"), 1);
}

// ---- Tidy-up ---------------------------------------------------------------------

TEST_F(RunWorld, TidyUpRunsOncePerRunHoweverManyEndsArrive) {
  const std::string exp = WriteExperiment();
  frmExpRunning& first = InstallRun(0);
  bool started = false;
  Runs().Call(0, [&](RunningExperiment&) { started = first.StartExperiment(exp); });
  ASSERT_TRUE(started);
  // A second run, so that a double count would show.
  frmExpRunning& second = InstallRun(1);
  SystemUnit(6, "btu07");
  ExperimentClass e;
  ExperimentUnit(e, 0, "btu07", {0});
  e.SetDataFile(dir / "two.dat");
  ASSERT_TRUE(SaveExp(e, dir / "two.exp"));
  Runs().Call(1, [&](RunningExperiment&) { started = second.StartExperiment(dir / "two.exp"); });
  ASSERT_TRUE(started);
  ASSERT_EQ(Runs().RunningCount(), 2);

  // Ends within one operation: the run is still there for the second.
  Runs().Call(0, [&](RunningExperiment& r) {
    r.TidyUp();
    r.TidyUp();
    EXPECT_EQ(first.Caption(), "cell.exp - Finished");
    EXPECT_TRUE(first.ExperimentFinished());
    EXPECT_EQ(first.MySlotNumber(), -1);
  });
  // A later end event finds the slot free.
  EXPECT_FALSE(Runs().Call(0, [](RunningExperiment& r) { r.TidyUp(); }));

  EXPECT_EQ(Runs().RunningCount(), 1);
  EXPECT_EQ(engine.Count("DeleteExperiment(0)"), 1);
  EXPECT_EQ(trace.Count("Tidying up experiment in UI"), 1);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "release"), 1);
  EXPECT_TRUE(Runs().SlotInUse(1));
}

TEST_F(RunWorld, TidyUpAfterAnEmergencyStopGoesThroughWhenTheEngineHoldsNothing) {
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);
  ASSERT_TRUE(StartInSlot(0, run, exp));
  // The engine dropped every experiment and instrument.
  engine.refuse = "DeleteExperiment";
  run.steps.release = [](frmExpRunning&) { throw platform::AppError(91, "Object variable not set"); };

  Runs().Call(0, [](RunningExperiment& r) { r.TidyUp(); });

  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_EQ(trace.Count("Unloading frmExpRunning"), 1);
}

// ---- Trigger and stop through the unit map ----------------------------------------

TEST_F(RunWorld, TriggerAndStopReachTheSystemUnitTheExperimentUnitIs) {
  const std::string exp = WriteExperiment();
  SystemUnit(0, "btu01");  // the list's unit 0 is another unit
  frmExpRunning& run = InstallRun(0);
  ASSERT_TRUE(StartInSlot(0, run, exp));
  ASSERT_EQ(run.SystemUnit(0), 3);
  EXPECT_EQ(commands.Distinct(), (runtest::Log{"3 CH1;CC;CH2;CC;"}));
  commands.sent.clear();

  Runs().StopExperiment(0);

  EXPECT_EQ(commands.Distinct(), (runtest::Log{"3 CH1;CS;CH2;CS;"}));
  EXPECT_EQ(SysChannel(3, 0).Status(), 3);
  EXPECT_EQ(SysChannel(3, 1).Status(), 3);
  EXPECT_EQ(SysChannel(0, 0).Status(), 0);
  // Every unit acknowledged: the run waits for the engine's end.
  EXPECT_TRUE(Runs().SlotInUse(0));
  EXPECT_TRUE(run.ExperimentStopping());
}

namespace {
// cell.exp on channel 1 of "btu04" (the list's unit 3) and channel 3 of
// "btu06" (unit 5): a run that starts two units, one after the other.
class TwoUnitRun : public RunWorld {
 protected:
  bool WriteTwoUnitExperiment() {
    SystemUnit(3, "btu04");
    SystemUnit(5, "btu06");
    ExperimentClass e;
    ExperimentUnit(e, 0, "btu04", {0});
    ExperimentUnit(e, 1, "btu06", {2});
    e.SetDataFile(dir / "cell.dat");
    return SaveExp(e, dir / "cell.exp");
  }
};
}  // namespace

TEST_F(TwoUnitRun, AFailedTriggerStopsTheUnitsAlreadyStartedBeforeTheRunIsTidiedUp) {
  ASSERT_TRUE(WriteTwoUnitExperiment());
  commands.failing = {5};
  ui.ExpectMsg("An error occurred whilst trying to trigger the channels");
  frmExpRunning& run = InstallRun(0);

  bool started = true;
  Runs().Call(0, [&](RunningExperiment&) { started = run.StartExperiment(dir / "cell.exp"); });

  EXPECT_FALSE(started);
  const runtest::Log sent = commands.Distinct();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "3 CH1;CC;");
  EXPECT_EQ(sent[1], "5 CH3;CC;");
  EXPECT_EQ(sent[2], "3 CH1;CS;");
  EXPECT_EQ(ui.statusTexts.back(), "Channel start failed");
  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(engine.Count("DeleteExperiment(0)"), 1);
}

// A stop handled while the first unit's channels are started (Stop All in
// the command's wait) has sent every unit its stop: the second unit is
// never started after it, and the run ends as a stopped run does.
TEST_F(TwoUnitRun, AStopWhileTheFirstUnitStartsStartsNoFurtherUnit) {
  ASSERT_TRUE(WriteTwoUnitExperiment());
  frmExpRunning& run = InstallRun(0);
  bool stopped = false;
  commands.onSend = [&] {
    if (stopped || commands.sent.back() != "3 CH1;CC;") return;
    stopped = true;
    run.StopExperiment();
  };

  bool started = false;
  Runs().Call(0, [&](RunningExperiment&) { started = run.StartExperiment(dir / "cell.exp"); });

  ASSERT_TRUE(stopped);
  EXPECT_TRUE(started);
  for (const std::string& sent : commands.Distinct()) EXPECT_NE(sent, "5 CH3;CC;");
  EXPECT_TRUE(run.ExperimentStopping());
}

TEST_F(RunWorld, AStopThatAUnitDoesNotAcknowledgeWarnsAndEndsTheRunAtOnce) {
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);
  ASSERT_TRUE(StartInSlot(0, run, exp));
  commands.failing = {3};
  ui.ExpectMsg("Communications Error!\r\n\r\nThe battery test unit(s) could not be stopped.");

  Runs().StopExperiment(0);

  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(SysChannel(3, 0).Status(), 0);
}

// ---- Live refresh --------------------------------------------------------------

TEST_F(RunWorld, RefreshCountsTheRunsActiveChannelsOnItsOwnUnitAndRestsOnceTheRunStops) {
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);
  ASSERT_TRUE(StartInSlot(0, run, exp));
  // The run's channels are the list's unit 3; unit 0 runs something else.
  SysChannel(3, 0).SetStatus(2);
  SysChannel(3, 0).SetNewReading(true);
  SysChannel(3, 0).SetOverRange(true);
  SysChannel(3, 0).SetCurrentStepNumber(4);
  SysChannel(3, 1).SetStatus(1);
  SysChannel(0, 0).SetStatus(2);
  run.ExperimentBeingRun().SetUsingTemperatureControl(1);
  run.TempNow = 298.5F;

  Runs().Call(0, [](RunningExperiment& r) { r.RefreshExperiment(); });

  EXPECT_EQ(run.NumActiveChannels(), 2);
  EXPECT_FALSE(SysChannel(3, 0).OverRange());
  EXPECT_TRUE(SysChannel(3, 0).NewReading());  // the event handler clears it after every run
  EXPECT_EQ(SysChannel(3, 0).Schedule().StepIndex, 4);
  EXPECT_FLOAT_EQ(SysChannel(3, 0).Temperature(), 298.5F);
  EXPECT_FLOAT_EQ(SysChannel(3, 1).Temperature(), 0.0F);
  EXPECT_FLOAT_EQ(SysChannel(0, 0).Temperature(), 0.0F);

  // The last channel stopped: the next refresh says so.
  SysChannel(3, 0).SetStatus(4);
  SysChannel(3, 1).SetStatus(0);
  Runs().Call(0, [](RunningExperiment& r) { r.RefreshExperiment(); });
  EXPECT_EQ(run.NumActiveChannels(), 0);

  // A stopping run is left as it is.
  SysChannel(3, 0).SetStatus(2);
  Runs().StopExperiment(0);
  SysChannel(3, 0).SetStatus(2);
  SysChannel(3, 0).SetOverRange(true);
  Runs().Call(0, [](RunningExperiment& r) { r.RefreshExperiment(); });
  EXPECT_EQ(run.NumActiveChannels(), 0);
  EXPECT_TRUE(SysChannel(3, 0).OverRange());
}

TEST_F(RunWorld, TheLiveGraphsOpenWithTheRunAndBecomeHistoricAtItsEnd) {
  GraphOptions().ShowNewGraph = true;
  GraphOptions().ShowSecondGraph = true;
  GraphOptions().ShowThirdGraph = true;  // no impedance step: no impedance graph
  GraphOptions().CloseGraph = false;
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);
  ASSERT_TRUE(StartInSlot(0, run, exp));

  EXPECT_TRUE(run.HasRealTimeGraph());
  EXPECT_TRUE(run.HasRealTimeGraph2());
  EXPECT_FALSE(run.HasExtraImpedanceGraph());
  ASSERT_NE(run.LiveGraphOf(0), nullptr);
  ASSERT_NE(run.LiveGraphOf(1), nullptr);
  EXPECT_EQ(run.Graph3(), nullptr);
  graph::GraphDisplay& first = *run.LiveGraphOf(0);
  EXPECT_TRUE(first.GraphConfig().RealTime());
  EXPECT_EQ(first.RTGraphType, 0);
  EXPECT_EQ(run.LiveGraphOf(1)->GraphConfig().YAxisType(), 2);
  EXPECT_EQ(first.ParentExperimentRunningForm()->MySlotNumber(), 0);
  EXPECT_TRUE(first.GraphConfig().Plotting());

  Runs().Call(0, [&](RunningExperiment& r) {
    r.TidyUp();
    // Stopped, and made historic while the run still held its experiment.
    EXPECT_FALSE(first.GraphConfig().Plotting());
    EXPECT_FALSE(first.GraphConfig().RealTime());
  });
  EXPECT_EQ(trace.Count("Calling 'StopRealTimeGraph'"), 2);
  EXPECT_EQ(trace.Count("No extra impedance real-time graph found to convert to historic"), 1);
}

// ---- The creator ------------------------------------------------------------------

TEST_F(RunWorld, WithEverySlotTakenAFurtherStartIsRefusedAndChangesNothing) {
  for (int s = 0; s < kExperimentSlots; ++s)
    Runs().Install(s, std::make_unique<frmExpRunning>(run::ProgramRunContext()));
  ui.ExpectMsg("You cannot run more than 16 experiments at the same time.");

  EXPECT_FALSE(run::StartRunInSlot(run::ProgramRunContext(), -1, dir / "cell.exp"));

  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
  EXPECT_EQ(Runs().Occupied(), kExperimentSlots);
  EXPECT_TRUE(engine.log.empty());
}

}  // namespace
