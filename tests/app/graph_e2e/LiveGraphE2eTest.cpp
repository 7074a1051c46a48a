// A live graph of a run on the simulated unit: the engine's readings are
// stored in the hardware list by the channel model, the run's refresh
// plots them as the run control's does, and the channel's end stops its
// trace.
#include <cmath>

#include <gtest/gtest.h>

#include "../link_e2e/EngineE2e.h"
#include "experiment/Exp.h"
#include "graph/GraphDisplay.h"
#include "graph/GraphServices.h"
#include "graph/SessionGraph.h"
#include "session/SessionRuns.h"
#include "shared/GraphOptions.h"
#include "support/StandInServices.h"
#include "session/SessionOptions.h"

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

class LiveGraphE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    GraphOptions().CloseGraph = true;
  }
  // No run control's graph update timer: a live graph paces its own redraws.
  testsupport::StandInServices<graph::GraphRedrawService> standInRedraw;
};

TEST_F(LiveGraphE2e, ARunOnTheSimulatedUnitDrawsItsLiveGraph) {
  auto stream = std::make_shared<gsim::ReadingStream>(2000.0);
  stream->Rate(7).Step(1).Readings(100000);
  PrepareChannelForRun(stream);

  auto owned = std::make_unique<LiveRun>(dir / "cell.exp");
  LiveRun& run = *owned;
  std::shared_ptr<LiveRun> handle(&run, [](LiveRun*) {});
  run.experiment.SetUnitIndex(0);
  run.experiment.Unit().SetName("Norvane 7350E");
  run.experiment.Unit().SetUniqueId("btu01");
  run.experiment.Unit().SetMainChannelIndex(0);
  run.experiment.Unit().MainChannel().SetConfigured(true);
  graph::GraphDisplay g{graph::SessionGraphContext()};
  GraphOptions().PromptForGraphSetup = false;
  g.OpenForRun(handle, 0);
  g.Load();
  g.PrepareChart();
  run.graph = &g;
  Runs().Install(0, std::move(owned));
  Runs().RunStarted();

  g.StartRealTimeGraph();
  StartEngineExperiment();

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
