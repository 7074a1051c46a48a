#pragma once
// Graph window tests without a screen: a graph window over the fake chart,
// made with the test's session graph context, a fake run that owns it, the run control's redraw pacing, a fake clock,
// and a feed that stores readings in the hardware list as the engine's
// reading event does (engine keys), for the plotters to read.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "GraphFixture.h"
#include "experiment/Exp.h"
#include "graph/GraphDisplay.h"
#include "graph/SessionGraph.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionServices.h"
#include "shared/Options.h"
#include "support/FakeChart.h"
#include "support/FakeClock.h"
#include "support/StandInServices.h"
#include "session/SessionOptions.h"

namespace testsupport {

class TestGraph : public graph::GraphDisplay {
 public:
  TestGraph() : graph::GraphDisplay(graph::SessionGraphContext()) {
    auto c = std::make_unique<FakeChart>();
    chart = c.get();
    SetChart(std::move(c));
  }
  FakeChart* chart;
  int unloads = 0;
  int frontCalls = 0;
  std::function<std::unique_ptr<graph::GraphPrinter>()> printer;

 protected:
  void WindowUnloaded() override { ++unloads; }
  void BringFrameToFront() override { ++frontCalls; }
  std::unique_ptr<graph::GraphPrinter> OpenPrinter() override { return printer ? printer() : nullptr; }
};

class FakeRun : public graph::GraphRun {
 public:
  ExperimentClass experiment;
  int16_t slot = 0;
  bool has1 = true, has2 = true, has3 = true;
  ExperimentClass& ExperimentBeingRun() override { return experiment; }
  int16_t MySlotNumber() const override { return slot; }
  bool HasRealTimeGraph() const override { return has1; }
  void SetHasRealTimeGraph(bool v) override { has1 = v; }
  bool HasRealTimeGraph2() const override { return has2; }
  void SetHasRealTimeGraph2(bool v) override { has2 = v; }
  bool HasExtraImpedanceGraph() const override { return has3; }
  void SetHasExtraImpedanceGraph(bool v) override { has3 = v; }
};

class FakeRedraw : public graph::GraphRedrawService {
 public:
  int16_t slot = -1;
  int timerStops = 0, timerStarts = 0;
  int16_t GraphUpdateSlot() const override { return slot; }
  void SetGraphUpdateTimerEnabled(bool on) override { on ? ++timerStarts : ++timerStops; }
};

class LiveGraphTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    saved_ = Options();
    Options().GraphTimeScale = 0;
    Options().TemperatureUnit = 0;
    Options().CloseGraph = false;
    Options().MaxRtPoints = 2;
    Options().DefaultGraphFile = "";
    Options().LinearExponent = false;
    run = std::make_shared<FakeRun>();
  }
  void TearDown() override {
    graph::PopUpGraphForm().reset();
    Options() = saved_;
    GraphTest::TearDown();
  }

  // A live DC graph of the run (voltage against time), traces on the given
  // (unit, channel) pairs, started.
  void StartLive(std::vector<std::pair<int16_t, int16_t>> channels, int16_t plotType = 0) {
    g.SetParentExperimentRunningForm(run);
    g.GraphConfig().SetRealTime(true);
    g.SetGraphDefaultsRealTime();
    auto& c = g.GraphConfig();
    c.SetPlotType(plotType);
    if (plotType != 0) {
      c.SetXAxisType(23);
      c.SetYAxisType(24);
    }
    for (size_t t = 0; t < channels.size(); ++t) {
      c.SetTraceIndex(static_cast<int16_t>(t));
      c.TraceConfig()->SetEnabled(true);
      c.TraceConfig()->SetUnitNumber(channels[t].first);
      c.TraceConfig()->SetChannelNumber(channels[t].second);
    }
    g.Load();
    g.PrepareChart();
    g.StartRealTimeGraph();
  }

  static int32_t Key(int type, int unit, int chan) { return type << 24 | unit << 16 | chan << 8; }
  // One DC reading set of a unit channel, as the engine keys it.
  void Dc(int unit, int chan, double v, double i, std::optional<double> kelvin = std::nullopt) {
    const int32_t k = Key(INSTRUMENT_TYPE_7350, unit, chan);
    std::vector<std::pair<int32_t, double>> r = {{k | 0, v}, {k | 1, i}};
    if (kelvin) r.push_back({k | 6, *kelvin});
    TheSystem().StoreReadings(r);
  }
  // One impedance point of a unit channel with impedance z (current 1 A).
  void Impedance(int unit, int chan, double freq, double zr, double zi, bool first, double ir = 1) {
    const int32_t k = Key(INSTRUMENT_TYPE_3315, 0, 0);
    std::vector<std::pair<int32_t, double>> r = {{k | 0, freq}, {k | 1, unit}, {k | 2, chan}, {k | 4, zr},
                                                 {k | 5, zi},   {k | 6, ir},   {k | 7, 0}};
    if (first) r.push_back({k | 24, 1});
    TheSystem().StoreReadings(r);
  }

  const std::vector<graph::ChartPoint>& Series(int t) { return g.chart->Points(1, t + 1); }

  FakeClock clock;
  ScopedClock useClock{&clock};
  FakeRedraw redraw;
  app::ScopedService<graph::GraphRedrawService> useRedraw{&redraw};
  // Graphs without the historic loader: shown without data.
  testsupport::StandInServices<graph::GraphDataService> standInLoader;
  std::shared_ptr<FakeRun> run;
  TestGraph g;

 private:
  OptionsType saved_;
};

}  // namespace testsupport
