// A run whose experiment keeps its unit in another slot than the hardware
// list (experiment slot 0 is system unit 1) against the real engine and two
// simulated units on 127.0.0.1: validation, the engine map, the engine
// start and the booking reach the right unit only, and the other unit
// hears nothing.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <atomic>
#include <optional>

#include "session/SessionCommands.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "graph/GraphServices.h"
#include "hardware/SessionSystem.h"
#include "link/ActiveXHost.h"
#include "link/ChannelModelEvents.h"
#include "link/HostEventHandlers.h"
#include "link/LinkEngine.h"
#include "contexts/ProgramLinkContext.h"
#include "run/ActiveXMap.h"
#include "run/Booking.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/RunSeams.h"
#include "run/Validation.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/Options.h"
#include "sim/ReadingStream.h"
#include "sim/SimulatedUnit.h"
#include "support/ScriptedUi.h"
#include "support/StandInServices.h"
#include "support/TempDir.h"
#include "RunCheckSupport.h"
#include "session/SessionOptions.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"

namespace {

// The command path's yields run the engine's host loop.
struct LoopUi : testsupport::ScriptedUi {
  // Null until SetUp points it at the fixture's loop, so DoEvents has to test it before use.
  gctl::SimpleHostLoop* loop = nullptr;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    // A command waiting for its reply yields through DoEvents; running the loop's pending work
    // here lets the engine make progress on the same thread during that wait.
    if (loop) loop->RunPending();
  }
};

// Searches each logged frame's payload for the text as a substring, so "ID;" also matches inside a
// longer frame such as one that begins with a channel prefix.
bool Heard(const gsim::SimulatedUnit& unit, const std::string& text) {
  for (const auto& f : unit.FrameLog())
    if (f.payload.find(text) != std::string::npos) return true;
  return false;
}

class MisalignedRun : public testing::Test {
 protected:
  // The test's session starts with an empty hardware list and no runs;
  // the run made with the fixture works with that list.
  void SetUp() override {
    // Both units are started before Listed reads their Port(), since the hardware list entries are
    // built from those port numbers.
    ASSERT_TRUE(rackA.Start());
    ASSERT_TRUE(rackB.Start());
    host.Attach(ctrl, loop);
    ui.loop = &loop;
    SetCommandEngine(ProgramCommandHost(), &host);
    host.Events().WatchCommands(&ProgramCommandHost());
    linkEngine.Install(&host);
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    run::SetRunEngine(nullptr);  // the host's control
    // The options are shared by the whole session, so they are copied before the changes below and
    // put back in TearDown.
    saved = Options();
    Options().ShowCommsErrors = false;
    Options().SeqFileNaming = false;
    Options().WarnDataFileOverwrite = true;

    Listed(0, "Rack A", "A1", rackA);
    Listed(1, "Rack B", "B1", rackB);

    // The experiment holds B1 in slot 0 while the list above holds it in slot 1. A lookup by slot
    // instead of by unique id would reach Rack A, which is what the tests detect.
    ExperimentClass& exp = run.ExperimentBeingRun();
    UnitClass& b = exp.UnitAt(0);
    b.SetName("Rack B");
    b.SetUniqueId("B1");
    for (int c : {0, 1}) {
      MainChannelClass& ch = b.MainChannelAt(c);
      ch.SetConfigured(true);
      StepClass& step = ch.Schedule().StepAt(0);
      step.Name("Rest");
      step.StepType = 2;
      step.NormalMode = true;
      step.NormalRate = 2;
      ch.Schedule().StepCount = 1;
    }
    exp.SetSafetyVoltageUpperEnabled(1);
    // The two dots matter: cutting at the last one and adding .dat gives run.1.dat again, while
    // cutting at the first would give run.dat.
    exp.SetDataFile(dir / "run.1.dat");
    exp.SetLastSaveLocation(dir / "cell.exp");
    run.SetMySlotNumber(0);
  }
  void TearDown() override {
    host.DoAbortDataTransfer();
    // The handler set in the last test captures that test's locals by reference. They are gone
    // once the body returns, so the handler is dropped before the remaining teardown.
    rackB.SetCommandHandler(nullptr);
    Runs().RemoveAll();
    SetCommandEngine(ProgramCommandHost(), nullptr);
    linkEngine.Install(nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    Options() = saved;
    Runs().RemoveAll();
    ResetTheSystem();
  }
  // Enters a simulated unit in the hardware list. The port is stored as a signed 16-bit value, so
  // a port above 32767 is held as a negative number: 50000 becomes -15536.
  static void Listed(int slot, const std::string& name, const std::string& id, gsim::SimulatedUnit& sim) {
    UnitClass& u = TheSystem().UnitAt(slot);
    u.SetName(name);
    u.SetUniqueId(id);
    u.SetCardNumber(4);
    u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
    u.SetPortNumber(static_cast<int16_t>(sim.Port()));
  }

  gsim::SimulatedUnit rackA;
  // Rack B reports a different version from Rack A's default, so the firmware checks show which of
  // the two units answered.
  gsim::SimulatedUnit rackB{[] {
    gsim::SimulatedUnit::Config c;
    c.version = "7350 FW Ver 2.3";
    return c;
  }()};
  testsupport::TempDir dir;
  testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService> standIns;
  gctl::SimpleHostLoop loop;
  gctl::CGalvoraCtrl ctrl{[] {
    gctl::EngineContext c = gctl::DefaultEngineContext();
    c.timings.tickMs = 20;
    c.timings.infoWaitMs = 1000;
    c.timings.unitReplyTimeoutMs = 500;
    return c;
  }()};
  ActiveXHost host;
  std::unique_ptr<HardwareRegistry> registry;
  LoopUi ui;
  // Members are destroyed in reverse order, so this scope ends before the ui it points to. The
  // same rule puts model and handlers after the host, loop and link engine they refer to.
  testsupport::ScopedUi scopedUi{&ui};
  runcheck::Trace trace;
  OptionsType saved;
  frmExpRunning run{run::ProgramRunContext()};
  LinkEngineSlot linkEngine;
  ChannelModelEvents model{host.Events(), SessionLinkContext(linkEngine)};
  // Work handed to this callback is queued and runs on a later pass of the loop, so the tests must
  // pump the loop before checking its effects.
  HostEventHandlers handlers{host.Events(), model, SessionLinkContext(linkEngine), [this](std::function<void()> f) { loop.Post(std::move(f)); }};
};

TEST_F(MisalignedRun, OnlyTheUnitWithTheUniqueIdIsIdentifiedMappedStartedAndBooked) {
  // The maps come first: they turn experiment slot 0 into system unit 1, and the validation that
  // follows works on this run with them in place.
  run.Maps() = run::BuildRunMaps(run.ExperimentBeingRun(), TheSystem());
  ASSERT_TRUE(ValidateExperiment(run));
  ExperimentClass& exp = run.ExperimentBeingRun();
  EXPECT_EQ(run.SystemUnit(0), 1);
  EXPECT_TRUE(TheSystem().UnitAt(1).CreatedInActiveX());
  EXPECT_FALSE(TheSystem().UnitAt(0).CreatedInActiveX());
  for (const char* command : {"ID;", "HS;", "VN;", "HW;"}) EXPECT_TRUE(Heard(rackB, command)) << command;
  EXPECT_TRUE(exp.UnitAt(0).Firmware7360());  // "2.3" from the 13th character
  EXPECT_TRUE(trace.Has("Unit 1 : Firmware version '7350 FW Ver 2.3'"));

  ASSERT_TRUE(ProgramActiveXMap(run));
  EXPECT_EQ(run.NumActiveChannels(), 2);
  // The engine holds channels 0 and 1 of instrument 1 for this run; there
  // is no instrument 0.
  ASSERT_EQ(ctrl.CreateExperiment(1, dir / "other", "Galvora"), gctl::S_OK);
  for (int16_t c : {0, 1}) EXPECT_NE(ctrl.AddChannelToExperiment(1, 1, c), gctl::S_OK) << c;
  EXPECT_EQ(ctrl.AddChannelToExperiment(1, 1, 2), gctl::S_OK);
  EXPECT_NE(ctrl.AddChannelToExperiment(1, 0, 0), gctl::S_OK);
  ASSERT_EQ(ctrl.DeleteExperiment(1), gctl::S_OK);

  ProgramSystemClass(run);
  EXPECT_EQ(TheSystem().UnitAt(1).MainChannelAt(0).Status(), 1);
  EXPECT_EQ(TheSystem().UnitAt(1).MainChannelAt(1).Status(), 1);
  EXPECT_EQ(TheSystem().UnitAt(0).MainChannelAt(0).Status(), 0);
  EXPECT_TRUE(TheSystem().UnitAt(1).InUse());
  EXPECT_FALSE(TheSystem().UnitAt(0).InUse());

  ASSERT_EQ(ctrl.StartExperiment(0), gctl::S_OK) << ctrl.GetErrorDescription();
  for (int i = 0; i < 10; ++i) loop.RunPending();
  EXPECT_TRUE(rackA.FrameLog().empty());
  // The engine records into run.1.dat: the last dot of the name is cut.
  EXPECT_TRUE(FileExists(dir / "run.1.dat"));
  EXPECT_FALSE(FileExists(dir / "run.dat"));

  // The engine's experiment is deleted first, then the booking is released; the checks below cover
  // the booking.
  ASSERT_EQ(ctrl.DeleteExperiment(0), gctl::S_OK);
  RemoveExperimentFromSystem(run);
  EXPECT_EQ(TheSystem().UnitAt(1).MainChannelAt(0).Status(), 0);
  EXPECT_FALSE(TheSystem().UnitAt(1).InUse());
  EXPECT_TRUE(rackA.FrameLog().empty());
}

TEST_F(MisalignedRun, AFirstMajorVersionLeavesTheUnitOnTheOlderFirmware) {
  // Rack B moves to the unit with the default firmware 1.6.
  TheSystem().UnitAt(1).SetPortNumber(static_cast<int16_t>(rackA.Port()));
  run.Maps() = run::BuildRunMaps(run.ExperimentBeingRun(), TheSystem());
  ASSERT_TRUE(ValidateExperiment(run));
  // The major version is 1 here, so the flag stays off, where the first test's "2.3" turned it on.
  EXPECT_FALSE(run.ExperimentBeingRun().UnitAt(0).Firmware7360());
  EXPECT_TRUE(trace.Has("Unit 1 : Firmware version '" + gsim::SimulatedUnit::Config{}.version + "'"));
  // Rack B's simulator is still running, but no list entry points at its port any more.
  EXPECT_TRUE(rackB.FrameLog().empty());
}

// The whole run, started in a slot: triggered, stopped and ended on the
// unit of the list with the experiment's unique id only.
TEST_F(MisalignedRun, AStartedRunTriggersAndStopsOnlyItsOwnUnit) {
  Options().ShowNewGraph = false;
  ScheduleClass rest;
  rest.FileId(kIdSchedule);
  rest.version(kVerSchedule);
  StepClass& step = rest.StepAt(0);
  step.Name("Rest");
  step.StepType = 2;
  step.NormalMode = true;
  step.NormalRate = 2;
  step.Duration = 600;
  step.FirmwareStepNumber = 1;
  rest.StepCount = 1;
  ASSERT_TRUE(rest.Save(platform::ui(), dir / "rest.tsc"));

  ExperimentClass& exp = run.ExperimentBeingRun();
  exp.SetFileId(kIdExperiment);
  // Leaves channel 0 as the run's one configured channel, which the simulated unit numbers as
  // channel 1.
  exp.UnitAt(0).MainChannelAt(1).SetConfigured(false);
  exp.UnitAt(0).MainChannelAt(0).SetScheduleFilename(dir / "rest.tsc");
  exp.SetDataFile(dir / "cell.dat");
  // StartRunInSlot loads the experiment from its path, so the schedule and these settings must be
  // on disk before the start.
  ASSERT_TRUE(exp.Save(platform::ui(), dir / "cell.exp"));

  auto stream = std::make_shared<gsim::ReadingStream>(200.0);
  stream->Rate(7).Step(1).Readings(100000);
  rackB.SetReadingStream(1, stream);
  std::atomic<bool> started{false};
  // Once the start has returned, a CS on channel 1 swaps the long stream for one with no readings
  // and a completion, which lets the run end. The flag keeps a CS sent during the start from
  // ending the stream early.
  rackB.SetCommandHandler([&](int channel, const std::string& cmd) -> std::optional<std::string> {
    if (started && channel == 1 && cmd == "CS") {
      auto end = std::make_shared<gsim::ReadingStream>(200.0);
      end->Rate(7).Step(1).Readings(0).Complete();
      rackB.SetReadingStream(1, end);
    }
    return std::nullopt;
  });

  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, dir / "cell.exp"));
  started = true;
  EXPECT_TRUE(Heard(rackB, "CH1;CC;"));
  MainChannelClass& mine = TheSystem().UnitAt(1).MainChannelAt(0);
  MainChannelClass& other = TheSystem().UnitAt(0).MainChannelAt(0);
  EXPECT_NE(mine.Status(), 0);
  EXPECT_EQ(other.Status(), 0);
  // Waits for a first reading so that the stop below meets a run that is already recording.
  ASSERT_TRUE(loop.RunUntil([&] { return mine.TakenFirstReadingYet(); }, 20000));

  Runs().StopExperiment(0);
  EXPECT_TRUE(Heard(rackB, "CH1;CS;"));
  // The stop does not free the slot at once; the loop has to run until the unit's completion has
  // been handled.
  ASSERT_TRUE(loop.RunUntil([&] { return !Runs().SlotInUse(0); }, 20000));
  EXPECT_EQ(mine.Status(), 0);
  EXPECT_FALSE(TheSystem().UnitAt(1).InUse());
  EXPECT_TRUE(rackA.FrameLog().empty());
  EXPECT_EQ(Runs().RunningCount(), 0);
}

}  // namespace
