// Live plotting and graph drawing.
//
//   BM_ReadingEvent: one reading event of 16 runs x 3 live graphs x 8
//   traces: the readings stored in the hardware list, then the DC and the
//   impedance plotter called on every graph, as the run control does.
//   BM_PrepareAndDraw: chart preparation of a historic graph of 8 traces,
//   the 8 x 10000 points handed over, and the chart drawn offscreen.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "formats/EngineCodes.h"
#include "graph/GraphDefaults.h"
#include "graph/GraphDisplay.h"
#include "graph/GraphServices.h"
#include "graph/frmGraphDisplay.h"
#include "graph/SessionGraph.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "session/SessionOptions.h"

namespace {

class Graph : public graph::GraphDisplay {
 public:
  Graph() : graph::GraphDisplay(graph::SessionGraphContext()) {}
};

void BM_ReadingEvent(benchmark::State& state) {
  // The run control's redraw pacing: no slot's turn, no timer.
  graph::GraphRedrawService redraw;
  app::ScopedService<graph::GraphRedrawService> useRedraw(&redraw);
  GraphOptions().CloseGraph = true;
  GraphOptions().MaxRtPoints = 4;  // 1000 points a trace: the window scrolls
  std::vector<std::unique_ptr<Graph>> graphs;
  for (int run = 0; run < 16; ++run) {
    for (int kind = 0; kind < 3; ++kind) {
      auto g = std::make_unique<Graph>();
      g->GraphConfig().SetRealTime(true);
      g->SetGraphDefaultsRealTime();
      if (kind == 2) {
        g->GraphConfig().SetPlotType(1);
        g->GraphConfig().SetXAxisType(23);
        g->GraphConfig().SetYAxisType(24);
      }
      for (int16_t t = 0; t < 8; ++t) {
        g->GraphConfig().SetTraceIndex(t);
        auto tr = g->GraphConfig().TraceConfig();
        tr->SetEnabled(true);
        tr->SetUnitNumber(static_cast<int16_t>(run % 12));
        tr->SetChannelNumber(t);
      }
      g->StartRealTimeGraph();
      graphs.push_back(std::move(g));
    }
  }
  std::vector<std::pair<int32_t, double>> readings;
  double v = 3.0;
  for (auto _ : state) {
    readings.clear();
    v += 0.0001;
    for (int u = 0; u < 12; ++u)
      for (int c = 0; c < 8; ++c) {
        const int32_t key = formats::INSTRUMENT_TYPE_7350 << 24 | u << 16 | c << 8;
        readings.push_back({key | 0, v + c * 0.01});
        readings.push_back({key | 1, 0.5});
      }
    TheSystem().StoreReadings(readings);
    for (auto& g : graphs) {
      g->PlotPointInRealTimeDC();
      g->PlotPointInRealTimeFRA();
    }
  }
  state.counters["graphs"] = static_cast<double>(graphs.size());
}
BENCHMARK(BM_ReadingEvent)->Unit(benchmark::kMicrosecond);

void BM_PrepareAndDraw(benchmark::State& state) {
  GraphOptions().GraphBackColour = 0xFFFFFF;
  GraphOptions().CloseGraph = true;
  frmGraphDisplay w(graph::SessionGraphContext());
  w.resize(1200, 800);
  w.GraphConfig().SetRealTime(false);
  w.SetGraphDefaultsHistoric();
  std::vector<std::vector<graph::ChartPoint>> traces(8);
  for (int t = 0; t < 8; ++t) {
    w.GraphConfig().SetTraceIndex(static_cast<int16_t>(t));
    w.GraphConfig().TraceConfig()->SetEnabled(true);
    for (int i = 0; i < 10000; ++i) traces[t].push_back({i * 1.0, 3 + t * 0.1 + (i % 100) * 0.001, true});
  }
  w.show();
  for (auto _ : state) {
    w.PrepareChart();
    w.Chart().SetBatched(true);
    for (int t = 0; t < 8; ++t) w.Chart().SetSeriesData(1, t + 1, traces[t]);
    w.Chart().SetVisible(true);
    w.Chart().SetBatched(false);
    const QImage image = w.grab().toImage();
    benchmark::DoNotOptimize(image.width());
  }
}
BENCHMARK(BM_PrepareAndDraw)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
