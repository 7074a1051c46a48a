// Historic graph of a long run: PlotData from the file to the chart's
// series for one trace of all data on one channel (the file holding that
// channel alone, and eight channels of one unit), and eight traces, one per
// channel; then one block scroll and one zoom. Peak memory (the process's
// high-water mark) is reported with each.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "graph/GraphDisplay.h"
#include "graphload/HistoricPlot.h"
#include "HistoricFixture.h"
#include "LongRunFile.h"
#include "PeakMemory.h"
#include "platform/binio.h"
#include "shared/FileOptions.h"
#include "shared/DataSummary.h"
#include "session/SessionBoosters.h"
#include "shared/PowerBoosterTable.h"
#include "session/SessionOptions.h"

namespace {

using datbench::PeakMb;

constexpr int64_t kReadings = 10'000'000;

std::string Generate(const std::string& path, int channels) {
  return datbench::WriteLongRun(path, channels, kReadings);
}

const std::string& Folder() {
  static const std::string dir = datbench::ScratchFolder("graphbench");
  return dir;
}

const std::string& OneChannelFile() {
  static std::string p = Generate(Folder() + "/one.dat", 1);
  return p;
}
const std::string& EightChannelFile() {
  static std::string p = Generate(Folder() + "/eight.dat", 8);
  return p;
}

void Setup(graph::GraphDisplay& g, const std::string& path, const std::vector<int>& channels) {
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetXAxisScaleAuto(true);
  cfg.SetYAxisScaleAuto(true);
  cfg.SetYAxisType(1);
  for (size_t t = 0; t < channels.size(); ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    tr->SetEnabled(true);
    tr->SetDataFile(path);
    tr->SetUnitNumber(0);
    tr->SetChannelNumber(static_cast<int16_t>(channels[t]));
    tr->SetDateTimeMode(true);
  }
}

void Draw(benchmark::State& state, const std::string& path, const std::vector<int>& channels) {
  LoadBoosterList();
  for (auto _ : state) {
    graph::GraphDisplay g(graph::SessionGraphContext());
    graphload::HistoricPlot plot(testsupport::SessionHistoricContext());
    Setup(g, path, channels);
    plot.PlotData(g, false);
    benchmark::DoNotOptimize(plot.TracePointCount[0]);
  }
  state.counters["peak_MB"] = PeakMb();
}

void BM_FirstDraw_OneTrace_OneChannelFile(benchmark::State& s) { Draw(s, OneChannelFile(), {0}); }
void BM_FirstDraw_OneTrace_EightChannelFile(benchmark::State& s) { Draw(s, EightChannelFile(), {0}); }
void BM_FirstDraw_EightTraces_EightChannelFile(benchmark::State& s) {
  Draw(s, EightChannelFile(), {0, 1, 2, 3, 4, 5, 6, 7});
}

// After the first draw: one block scroll of the time window, then one zoom
// of the X axis to its middle half, each redrawn from the file.
void BM_ScrollThenZoom_EightTraces(benchmark::State& state) {
  LoadBoosterList();
  graph::GraphDisplay g(graph::SessionGraphContext());
  graphload::HistoricPlot plot(testsupport::SessionHistoricContext());
  Setup(g, EightChannelFile(), {0, 1, 2, 3, 4, 5, 6, 7});
  plot.PlotData(g, false);
  GraphConfigClass& cfg = g.GraphConfig();
  const double lo = cfg.XAxisMin(), hi = cfg.XAxisMax();
  for (auto _ : state) {
    const double span = (hi - lo) / 10;
    cfg.SetXAxisScaleAuto(false);
    cfg.SetXAxisMin(lo + span), cfg.SetXAxisMax(lo + 2 * span);
    plot.ScrollPending = true;
    plot.PlotData(g, false);
    cfg.SetXAxisMin(lo + span * 1.25), cfg.SetXAxisMax(lo + span * 1.75);
    plot.ScrollPending = true;
    plot.PlotData(g, false);
    benchmark::DoNotOptimize(plot.TracePointCount[0]);
  }
  state.counters["peak_MB"] = PeakMb();
}

BENCHMARK(BM_FirstDraw_OneTrace_OneChannelFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstDraw_OneTrace_EightChannelFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FirstDraw_EightTraces_EightChannelFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ScrollThenZoom_EightTraces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  FileOptions().Cache = true;  // the loader must not fill the cache
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Folder());
  return 0;
}
