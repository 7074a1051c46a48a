// A live graph of a run on the simulated unit: the engine's readings are
// stored in the hardware list by the channel model, the run's refresh
// plots them as the run control's does, and the channel's end stops its
// trace.
#include <cmath>

#include <gtest/gtest.h>

#include "control/CExperimentImpl.h"
#include "control/CGalvoraCtrl.h"
#include "control/EngineClock.h"
#include "control/SimpleHostLoop.h"
#include "experiment/Exp.h"
#include "graph/GraphDisplay.h"
#include "link/ActiveXHost.h"
#include "link/ChannelModelEvents.h"
#include "link/HostEventHandlers.h"
#include "schedule/Schedule.h"
#include "shared/Format.h"
#include "shared/Options.h"
#include "sim/ReadingStream.h"
#include "sim/SimulatedUnit.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "../link/LinkTestSupport.h"

namespace {

using linktest::Log;

// A run with one live graph: its refresh plots the newest readings.
class LiveRun : public RunningExperiment, public graph::GraphRun {
 public:
  explicit LiveRun(std::string exp) : exp_(std::move(exp)) {}
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return exp_; }
  std::string DataFile() const override { return exp_ + ".dat"; }
  void RefreshExperiment() override {
    ++refreshes;
    if (graph) {
      graph->PlotPointInRealTimeDC();
      graph->PlotPointInRealTimeFRA();
    }
  }
  LiveGraph* Graph() override { return graph; }
  ExperimentClass& ExperimentBeingRun() override { return experiment; }
  int16_t MySlotNumber() const override { return 0; }
  bool HasRealTimeGraph() const override { return has; }
  void SetHasRealTimeGraph(bool v) override { has = v; }
  bool HasRealTimeGraph2() const override { return false; }
  void SetHasRealTimeGraph2(bool) override {}
  bool HasExtraImpedanceGraph() const override { return false; }
  void SetHasExtraImpedanceGraph(bool) override {}

  graph::GraphDisplay* graph = nullptr;
  ExperimentClass experiment;
  bool has = true;
  int refreshes = 0;

 private:
  std::string exp_;
};

struct LoopUi : testsupport::ScriptedUi {
  gctl::SimpleHostLoop* loop = nullptr;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (loop) loop->RunPending();
  }
};

class LiveGraphE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    gctl::RegisterEngineParts();
    gctl::EngineTimings t;
    t.tickMs = 20;
    t.infoWaitMs = 1000;
    t.unitReplyTimeoutMs = 500;
    gctl::SetTimings(t);
    ASSERT_TRUE(sim.Start());
    host.Attach(ctrl, loop);
    ui.loop = &loop;
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), gctl::S_OK);
    SetCommandEngine(&host);
    SetLinkEngine(&host);
    Options.ShowCommsErrors = false;
    Options.CloseGraph = true;
    UnitClass& u = linktest::NameUnit(0, "btu01");
    u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
    u.SetPortNumber(static_cast<int16_t>(sim.Port()));
    u.SetCardNumber(4);
  }
  void TearDown() override {
    host.DoAbortDataTransfer();
    gctl::SetTimings(gctl::EngineTimings{});
  }

  linktest::LinkWorld world;
  testsupport::TempDir dir;
  gsim::SimulatedUnit sim;
  gctl::SimpleHostLoop loop;
  gctl::CGalvoraCtrl ctrl;
  ActiveXHost host;
  LoopUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  ChannelModelEvents model{host.Events()};
  HostEventHandlers handlers{host.Events(), model, [this](std::function<void()> f) { loop.Post(std::move(f)); }};
};

TEST_F(LiveGraphE2e, ARunOnTheSimulatedUnitDrawsItsLiveGraph) {
  auto stream = std::make_shared<gsim::ReadingStream>(2000.0);
  stream->Rate(7).Step(1).Readings(100000);
  sim.SetReadingStream(1, stream);
  std::string reply, error;
  ASSERT_TRUE(SendInstrumentCommand("CH1;ID;", reply, 0, &error)) << error;
  MainChannelClass& ch = TheSystem().UnitAt(0).MainChannelAt(0);
  ch.SetStatus(2);
  ch.SetExperimentID(0);
  ch.SetExpFilename(dir / "cell.exp");
  ch.Schedule().StepAt(0).StepType = 1;
  ch.Schedule().StepAt(0).Duration = 600;
  ch.SetCurrentStepStartTime(OleNow());

  auto owned = std::make_unique<LiveRun>(dir / "cell.exp");
  LiveRun& run = *owned;
  std::shared_ptr<LiveRun> handle(&run, [](LiveRun*) {});
  run.experiment.SetUnitIndex(0);
  run.experiment.Unit().SetName("Norvane 7350E");
  run.experiment.Unit().SetUniqueId("btu01");
  run.experiment.Unit().SetMainChannelIndex(0);
  run.experiment.Unit().MainChannel().SetConfigured(true);
  graph::GraphDisplay g;
  Options.PromptForGraphSetup = false;
  g.OpenForRun(handle, 0);
  g.Load();
  g.PrepareChart();
  run.graph = &g;
  Runs().Install(0, std::move(owned));
  Runs().RunStarted();

  ASSERT_EQ(ctrl.CreateExperiment(0, dir / "cell", "Galvora"), gctl::S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, 0), gctl::S_OK);
  g.StartRealTimeGraph();
  ASSERT_EQ(ctrl.StartExperiment(0), gctl::S_OK) << ctrl.GetErrorDescription();

  ASSERT_TRUE(loop.RunUntil([&] { return g.RealTimePointCount[0] >= 5; }, 10000));
  const auto& pts = g.Chart2D1().Points(1, 1);
  ASSERT_FALSE(pts.empty());
  EXPECT_TRUE(pts.back().set);
  EXPECT_LT(std::fabs(pts.back().y), 100);  // a cell voltage
  EXPECT_GE(pts.back().x, pts.front().x);
  EXPECT_DOUBLE_EQ(g.LastRealTimePoint[0].Y, pts.back().y);

  // The channel's end stops its trace.
  g.TerminateTrace(0, 0);
  const int32_t count = g.RealTimePointCount[0];
  const int refreshes = run.refreshes;
  ASSERT_TRUE(loop.RunUntil([&] { return run.refreshes > refreshes + 2; }, 10000));
  EXPECT_EQ(g.RealTimePointCount[0], count);
  run.graph = nullptr;
  Runs().RemoveAll();
}

}  // namespace
