// Historic graph of a long run: PlotData from the file to the chart's
// series for one trace of all data on one channel (the file holding that
// channel alone, and eight channels of one unit), and eight traces, one per
// channel; then one block scroll and one zoom. Peak memory (the process's
// high-water mark) is reported with each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "graph/GraphDisplay.h"
#include "graphload/HistoricPlot.h"
#include "DatWriting.h"
#include "platform/binio.h"
#include "shared/DataSummary.h"
#include "shared/Options.h"
#include "shared/PowerBoosterTable.h"

namespace {

constexpr int64_t kReadings = 10'000'000;

// One unit's channels, each reading (voltage, current, delimiter) one
// second apart on its channel, interleaved in blocks of 16 per channel.
std::string Generate(const std::string& path, int channels) {
  binio::BinFile f(path, binio::BinFile::Mode::Write);
  datbench::WriteRawHeader(f);
  SummaryArrayType s;
  for (auto& row : s.PowerBoosterCode) row.fill(1.0f);
  for (auto& row : s.Reserved) row.fill(1.0f);
  datbench::WordBlock words;
  std::vector<uint8_t>& block = words.bytes;
  auto word = [&](int v) { words.Word(v); };
  auto header = [&](int code, int value) { words.Header(code, value); };
  s.UnitPresent[0] = 1;
  const int64_t perChannel = kReadings / channels;
  for (int64_t done = 0, round = 0; done < perChannel; ++round) {
    block.clear();
    const int n = static_cast<int>(std::min<int64_t>(16, perChannel - done));
    for (int c = 0; c < channels; ++c) {
      if (c == 0) header(0xFF, 0);
      header(0xFE, c);
      if (round == 0) {
        header(0x15, 2);  // one reading a second
        header(0x10, 1);
        header(0x11, -2);
        s.StepList[0][c].Steps.push_back({1, 0, 1, 1700000000, 0, 2, 1});
      }
      for (int k = 0; k < n; ++k) {
        word(8000 + static_cast<int>((done + k) % 4000));
        word(-2000 + static_cast<int>((done * 7 + k) % 4000));
        header(0x30, 0);
      }
      s.ResultCount[0][c] += n;
    }
    done += n;
    f.Write(block.data(), block.size());
  }
  block.clear();
  for (int i = 0; i < 2; ++i) header(0x20, 5);
  header(0x20, 6);
  f.Write(block.data(), block.size());
  s.Tag = kSummaryTag;
  WriteDataFileSummary(f, s);
  f.Close();
  return path;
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

// The process's peak resident memory in MB.
double PeakMb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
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
    graph::GraphDisplay g;
    graphload::HistoricPlot plot;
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
  graph::GraphDisplay g;
  graphload::HistoricPlot plot;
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
  Options().Cache = true;  // the loader must not fill the cache
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Folder());
  return 0;
}
