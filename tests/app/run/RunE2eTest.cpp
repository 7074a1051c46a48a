// Runs started through the run-slot creator against the simulated unit on
// 127.0.0.1 and the real engine: a run completes, the user stops one, an
// emergency stop ends one and the next start works.
#include <algorithm>

#include <gtest/gtest.h>

#include "session/SessionRuns.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/SessionDataFiles.h"
#include "graph/GraphDisplay.h"
#include "link/ActiveXHost.h"
#include "mainwindow/DataCollection.h"
#include "platform/MsgBoxTypes.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/frmExpRunning.h"
#include "RunE2eFixture.h"

namespace {

using runtest::RunE2e;
using runtest::SummaryOf;
using runtest::Summary;
using runtest::Tail;

TEST_F(RunE2e, ARunStartedInASlotRunsToItsEndAndLeavesAWholeDataFile) {
  // The unit runs the ten-minute rest it was sent in about two seconds.
  sim.Schedules().SetTimeScale(300);
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  std::vector<int16_t> statuses;
  auto note = [&] {
    if (statuses.empty() || statuses.back() != Channel().Status()) statuses.push_back(Channel().Status());
  };

  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  note();
  auto* run = dynamic_cast<frmExpRunning*>(Runs().Run(0));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Caption(), "cell.exp - Running");
  EXPECT_EQ(Runs().RunningCount(), 1);
  EXPECT_TRUE(SentToUnit("CH1;CC;"));

  // Readings reach the channel model and the run's live graph.
  bool readings = false;
  int32_t plotted = 0;
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        note();
        readings = readings || Channel().TakenFirstReadingYet();
        if (Runs().SlotInUse(0) && run->LiveGraphOf(0)) plotted = run->LiveGraphOf(0)->RealTimePointCount[0];
        return !Runs().SlotInUse(0);
      },
      20000));
  note();

  EXPECT_TRUE(readings);
  EXPECT_GT(plotted, 0);
  // Booked, then running from its first step, then idle again.
  EXPECT_TRUE(statuses.front() == 1 || statuses.front() == 2) << statuses.front();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), 2), statuses.end());
  EXPECT_EQ(statuses.back(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
  const Summary summary = SummaryOf(dir / "cell.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_NE(summary.unitPresent, 0);
  EXPECT_GT(summary.results, 0);
}

TEST_F(RunE2e, AUserStopSendsTheStopCommandAndTheRunEndsWithTheEngine) {
  sim.Schedules().SetTimeScale(10);
  const std::string exp = WriteExperiment("cell.exp", dir / "cell.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));

  Runs().StopExperiment(0);

  EXPECT_TRUE(SentToUnit("CH1;CS;"));
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Channel().Status(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
  const Summary summary = SummaryOf(dir / "cell.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_GT(summary.results, 0);
}

TEST_F(RunE2e, AfterAnEmergencyStopEndsTheRunTheNextStartWorks) {
  // The unit holds its emergency stop until the run has started.
  auto stream = std::make_shared<gsim::ReadingStream>(200.0);
  stream->Rate(7).Step(1).Readings(20).Hold().EmergencyStop();
  sim.SetReadingStream(1, stream);
  const std::string first = WriteExperiment("first.exp", dir / "first.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, first));
  EXPECT_EQ(Runs().RunningCount(), 1);
  stream->ReleaseHold();
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(Channel().Status(), 0);

  sim.SetReadingStream(1, nullptr);  // the unit runs the schedule it is sent
  sim.Schedules().SetTimeScale(300);
  const std::string second = WriteExperiment("second.exp", dir / "second.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, second));
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(Tail(dir / "second.dat", 4), "TWKZ");
}

// The main window's side of shutting data collection down, on the test's
// engine host (the activity picture has no window here).
struct HostDataCollection : mainwindow::DataCollectionEngine {
  explicit HostDataCollection(ActiveXHost& host) : host(host) {}
  bool AbortDataTransfer() override { return host.DoAbortDataTransfer(); }
  void StopEngineHeartbeat() override { ++heartbeatStops; }
  ActiveXHost& host;
  int heartbeatStops = 0;
};

// A data viewer opening the data file of a run that records offers to
// shut data collection down; on Yes the engine stops every transfer, the
// run ends with its data file complete, the file opens, and the next run
// on the same unit starts and runs to its end.
TEST_F(RunE2e, AfterDataCollectionIsShutDownFromAViewerTheRunHasEndedAndTheNextStartWorks) {
  sim.Schedules().SetTimeScale(10);
  const std::string first = WriteExperiment("first.exp", dir / "first.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, first));
  ASSERT_TRUE(loop.RunUntil([&] { return Channel().TakenFirstReadingYet(); }, 20000));
  ASSERT_EQ(Runs().RunningCount(), 1);

  // The path the main window offers the readers.
  HostDataCollection engine(host);
  datafiles::DataFileHooks& hooks = datafiles::dataFileHooks();
  hooks.ShutDownDataCollection = [&] {
    mainwindow::ShutDownDataCollection(engine, Runs(), ProgramCommandHost(), platform::ui());
  };
  ui.ExpectMsg("Would you like to shut down data collection and free up the file?", platform::MsgResult::Yes);
  {
    DataReaderClass viewer(datafiles::ProgramDataFileOptions());
    viewer.Filename = dir / "first.dat";
    EXPECT_FALSE(viewer.OpenFile());
  }
  hooks.ShutDownDataCollection = nullptr;
  EXPECT_EQ(ui.statusTexts.back(), "ActiveX shut down ok");
  EXPECT_FALSE(Runs().SlotInUse(0));
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_EQ(Channel().Status(), 0);
  EXPECT_EQ(engine.heartbeatStops, 1);
  const Summary summary = SummaryOf(dir / "first.dat");
  EXPECT_TRUE(summary.whole);
  EXPECT_GT(summary.results, 0);
  {
    DataReaderClass viewer(datafiles::ProgramDataFileOptions());
    viewer.Filename = dir / "first.dat";
    EXPECT_TRUE(viewer.OpenFile());
  }

  sim.Schedules().SetTimeScale(300);
  const std::string second = WriteExperiment("second.exp", dir / "second.dat");
  ASSERT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, second));
  ASSERT_TRUE(RunUntilFree(0));
  EXPECT_EQ(Tail(dir / "second.dat", 4), "TWKZ");
}

}  // namespace
