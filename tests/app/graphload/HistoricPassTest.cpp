// The loader's pass over a .dat file's columns, run by run, keeps for every
// kind of trace exactly the readings its result-by-result pass keeps: the
// same result numbers and the same plotted values, to the bit. The
// result-by-result pass is the one that thins; thinned by 2 with the
// generator at 0.5 it keeps every reading, as no thinning does.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../datafiles/ColumnsFixture.h"
#include "../datafiles/DatBuilder.h"
#include "../graph/GraphFixture.h"
#include "HistoricFixture.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "graph/GraphDisplay.h"
#include "graph/SessionGraph.h"
#include "graphload/HistoricPlot.h"
#include "shared/Options.h"
#include "session/SessionBoosters.h"
#include "shared/PowerBoosterTable.h"
#include "session/SessionOptions.h"

using graphload::HistoricPlot;
using graphload::PlotPointType;

namespace {

// A trace of the plot: unit, channel, a step selection (step 0: every
// reading by date and time) and an auxiliary voltage channel.
struct TraceCase {
  int unit, chan;
  int16_t step = 0, stepRepeat = 1, cycle = 1;
  int16_t aux = 0;
};

// A time window over the X axis (seconds), or none.
struct Window {
  bool on = false;
  double lo = 0, hi = 0;
};

class HistoricPassTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    LoadBoosterList();
    Options().GraphTimeScale = 0;
    Options().CorruptWarning = false;
    Options().Cache = false;
  }

  // How a plot decodes and thins: the thread count (-1: the plot's own),
  // the results a chunk holds on one thread, the thinning step and the
  // generator it draws from.
  struct Road {
    int threads = -1;
    int32_t chunk = 1 << 14;
    int16_t decimation = 0;
    HistoricPlot::Random random = [] { return 0.5; };
  };

  // The points each trace holds after a plot of `file`, its results
  // decoded chunk results at a time.
  std::vector<std::vector<PlotPointType>> Plot(const std::string& file, const std::vector<TraceCase>& traces,
                                               int16_t yAxis, const Window& w, bool byResult = false,
                                               int32_t chunk = 1 << 14) {
    Road road;
    road.chunk = chunk;
    road.decimation = byResult ? 2 : 0;
    return PlotOn(file, traces, yAxis, w, road);
  }

  // The same, decoded and thinned as the road says.
  std::vector<std::vector<PlotPointType>> PlotOn(const std::string& file, const std::vector<TraceCase>& traces,
                                                 int16_t yAxis, const Window& w, const Road& road) {
    graph::GraphDisplay g{graph::SessionGraphContext()};
    HistoricPlot plot{testsupport::SessionHistoricContext(), road.random};
    GraphConfigClass& cfg = g.GraphConfig();
    cfg.SetXAxisType(0);
    cfg.SetYAxisType(yAxis);
    cfg.SetYAxisScaleAuto(true);
    cfg.SetXAxisScaleAuto(!w.on);
    cfg.SetGraphPlotted(w.on);
    cfg.SetXAxisMin(w.lo);
    cfg.SetXAxisMax(w.hi);
    for (size_t t = 0; t < traces.size(); ++t) {
      const TraceCase& c = traces[t];
      cfg.SetTraceIndex(static_cast<int16_t>(t));
      auto tr = cfg.TraceConfig();
      tr->SetEnabled(true);
      tr->SetDataFile(file);
      tr->SetUnitNumber(static_cast<int16_t>(c.unit));
      tr->SetChannelNumber(static_cast<int16_t>(c.chan));
      tr->SetDateTimeMode(c.step == 0);
      tr->SetStepNumber(c.step);
      tr->SetStepRepeatNumber(c.stepRepeat);
      tr->SetCycleNumber(c.cycle);
      tr->SetChannelSource(c.aux != 0 ? 1 : 0);
      tr->SetAuxiliaryVoltageChannel(c.aux);
    }
    plot.DecimationStep = road.decimation;
    plot.ResultsPerChunk = road.chunk;
    if (road.threads >= 0) plot.DecodeThreads = road.threads;
    plot.DecodeThreadChoice = datafiles::EveryThreadOffered;
    plot.PlotData(g, false);
    std::vector<std::vector<PlotPointType>> out;
    for (size_t t = 0; t < traces.size(); ++t)
      out.emplace_back(plot.PlotArray[t].begin(), plot.PlotArray[t].begin() + plot.TracePointCount[t]);
    return out;
  }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The .dat file and its .res copy: four channels over two units, written
// in blocks of 37 readings a channel as an engine interleaves them, each
// channel through steps 1, 2 and 3 in turn, one channel with an
// auxiliary voltage and one with a temperature.
std::string PassFile(const testsupport::TempDir& d) {
  dftest::DatBuilder b;
  const int chans[4][2] = {{0, 0}, {0, 1}, {1, 2}, {0, 3}};
  for (auto& c : chans) b.Chan(c[0], c[1]).H(0x15, 2).H(0x22, 1).H(0x25, 1).H(0x23, 1);
  const int n = 30000, block = 37;
  for (int first = 0; first < n; first += block)
    for (int ch = 0; ch < 4; ++ch) {
      b.Chan(chans[ch][0], chans[ch][1]);
      for (int k = first; k < std::min(n, first + block); ++k) {
        if (k % 2000 == 0 && k > 0) b.H(0x23, k / 2000 % 3 + 1);
        b.W(1000 + (k * 13 + ch * 101) % 31000).W(-((k * 7 + ch) % 30000));
        if (ch == 1) b.W(0x3000 + k % 50);
        if (ch == 3) b.W(400 + k % 300);
        b.H(0x30, 0);
      }
    }
  b.End();
  SummaryArrayType s = dftest::Summary({{0, 0, n}, {0, 1, n}, {1, 2, n}, {0, 3, n}});
  s.AuxVMap[0][4] = 2;  // auxiliary voltage 5 belongs to channel 2 of unit 1
  s.AuxTMap[0][3] = 1;
  return d.Write("pass.dat", b.Finish(s));
}

TEST_F(HistoricPassTest, ColumnsKeepWhatTheResultByResultPassKeeps) {
  const std::string dat = PassFile(dir);

  const std::vector<TraceCase> traces = {
      {0, 0},                // by date and time, thinned by the stride
      {0, 1, 0, 1, 1, 5},    // its auxiliary voltage
      {0, 1, 0, 1, 1, -5},   // its difference to the auxiliary voltage
      {1, 2},                // the other unit
      {0, 0},                // a second trace on the same channel
      {0, 3, 2, 1, 1},       // one step of one repeat
      {0, 3, 7, 1, 1},       // a step the file does not hold
      {11, 7},               // a channel without readings
  };
  // The time window: the middle of the run.
  const double last = Plot(dat, traces, 1, {})[0].back().XTime;
  struct Case {
    const char* name;
    int16_t yAxis;
    Window window;
  } cases[] = {
      {"voltage", 1, {}},
      {"current", 2, {}},
      {"charge", 5, {}},
      {"temperature", 10, {}},
      {"a time window", 1, {true, last / 3 + 0.5, last * 2 / 3}},
      {"a window past the end", 2, {true, last * 2, last * 3}},
  };
  for (const Case& c : cases) {
    const auto fromColumns = Plot(dat, traces, c.yAxis, c.window);
    const auto byResult = Plot(dat, traces, c.yAxis, c.window, true);
    const auto wholeFile = Plot(dat, traces, c.yAxis, c.window, false, 1 << 20);
    ASSERT_EQ(wholeFile.size(), fromColumns.size());
    for (size_t t = 0; t < traces.size(); ++t) {
      ASSERT_EQ(wholeFile[t].size(), fromColumns[t].size()) << c.name << " trace " << t;
      for (size_t k = 0; k < wholeFile[t].size(); ++k)
        ASSERT_TRUE(wholeFile[t][k].Result == fromColumns[t][k].Result &&
                    SameBits(wholeFile[t][k].XTime, fromColumns[t][k].XTime) &&
                    SameBits(wholeFile[t][k].Y, fromColumns[t][k].Y))
            << c.name << " trace " << t << " point " << k;
    }
    for (size_t t = 0; t < traces.size(); ++t) {
      ASSERT_EQ(fromColumns[t].size(), byResult[t].size()) << c.name << " trace " << t;
      for (size_t k = 0; k < byResult[t].size(); ++k) {
        const PlotPointType& a = fromColumns[t][k];
        const PlotPointType& b = byResult[t][k];
        ASSERT_EQ(a.Result, b.Result) << c.name << " trace " << t << " point " << k;
        ASSERT_TRUE(SameBits(a.XTime, b.XTime) && SameBits(a.Y, b.Y))
            << c.name << " trace " << t << " point " << k << ": " << a.XTime << " " << a.Y << " against "
            << b.XTime << " " << b.Y;
      }
    }
    // Thinned by the stride, or the window's readings only. The step trace
    // holds its step's first run, 2000 readings; in the time window, the
    // first run of the step with a reading inside it: only that run's last
    // reading falls in the window.
    const size_t held = fromColumns[0].size();
    EXPECT_TRUE(c.window.on ? held == 9999 || c.window.lo > last : held > 5000 && held < 10000) << c.name;
    EXPECT_EQ(fromColumns[5].size(), !c.window.on ? 2000u : c.window.lo > last ? 0u : 1u) << c.name;
  }
}

// Each point kept holds the values of its own result as the reader gives
// them: its time, and the voltage, auxiliary voltage, difference to it,
// current or charge the axis shows.
TEST_F(HistoricPassTest, EachPointHoldsItsOwnResultsValues) {
  const std::string dat = PassFile(dir);
  const std::vector<TraceCase> traces = {{0, 0}, {0, 1, 0, 1, 1, 5}, {0, 1, 0, 1, 1, -5}, {1, 2}};
  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = dat;
  ASSERT_TRUE(reader.OpenFile());
  for (int16_t yAxis : {1, 2, 5}) {
    const auto points = Plot(dat, traces, yAxis, {});
    for (size_t t = 0; t < traces.size(); ++t) {
      ASSERT_GT(points[t].size(), 5000u);
      for (size_t k = 0; k < points[t].size(); k += 97) {
        const PlotPointType& p = points[t][k];
        ResultClass r;
        ASSERT_TRUE(reader.GetResult(r, p.Result, true));
        const double voltage = yAxis == 2   ? r.Current
                               : yAxis == 5 ? r.Charge / 3600.0
                               : t == 1     ? r.AuxVoltage1
                               : t == 2     ? static_cast<double>(r.Voltage) - r.AuxVoltage1
                                            : r.Voltage;
        const double time = std::round((r.DateTime - reader.ExperimentStartDate) * 86400.0) + r.FractionOfSecond;
        ASSERT_TRUE(SameBits(p.Y, voltage) && SameBits(p.XTime, time))
            << "axis " << yAxis << " trace " << t << " point " << k << ": " << p.Y << " " << p.XTime << " against "
            << voltage << " " << time;
      }
    }
  }
}

// Points equal to the bit: the same results, times and values.
void ExpectSamePoints(const std::vector<std::vector<PlotPointType>>& got,
                      const std::vector<std::vector<PlotPointType>>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t t = 0; t < want.size(); ++t) {
    ASSERT_EQ(got[t].size(), want[t].size()) << what << " trace " << t;
    for (size_t k = 0; k < want[t].size(); ++k)
      ASSERT_TRUE(got[t][k].Result == want[t][k].Result && SameBits(got[t][k].XTime, want[t][k].XTime) &&
                  SameBits(got[t][k].Y, want[t][k].Y))
          << what << " trace " << t << " point " << k << ": result " << got[t][k].Result << " against "
          << want[t][k].Result;
  }
}

// The plot on the threads, a region of the file at a time, against one
// thread a chunk at a time (the pieces the traces are offered end in other
// places): the same points on 3 and 8 threads, with and without thinning
// (which draws from the generator once per reading and trace in the file's
// order), in a time window, for traces that end the pass early, and on
// damaged files, where the one-thread pass stops at the first fault.
TEST_F(HistoricPassTest, TheSamePointsOnEveryThreadCount) {
  using columnstest::RegionForm;
  RegionForm plain{"plain"};
  plain.rounds = 150;
  RegionForm longRuns{"long runs"};
  longRuns.rounds = 40;
  longRuns.readings = 40;
  longRuns.chooseAgain = true;
  longRuns.clockHeaders = true;
  RegionForm damagedTail{"damaged tail"};
  damagedTail.rounds = 60;
  damagedTail.damagedTail = true;
  std::vector<int64_t> edges;
  const std::string plainFile = columnstest::RegionRun(dir, plain);
  const std::pair<const char*, std::string> files[] = {
      {"the pass file", PassFile(dir)},
      {"plain blocks", plainFile},
      {"long runs", columnstest::RegionRun(dir, longRuns)},
      {"the mixed run (a fault)", columnstest::MixedRun(dir)},
      {"a damaged tail", columnstest::RegionRun(dir, damagedTail)},
      {"a damaged stretch", columnstest::EdgeRun(dir, "damaged", columnstest::EdgeCases()[2].second, edges)},
  };
  // The regions take the plain file's results on the threads.
  {
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Filename = plainFile;
    r.DecodeThreads = 8;
    r.ThreadChoice = datafiles::EveryThreadOffered;
    ASSERT_TRUE(r.OpenFile());
    r.DecodeFileColumns([](const ResultColumns&) { return true; });
    EXPECT_GT(r.ResultsByRegions(), r.ResultsDecoded() / 2);
  }
  const std::vector<TraceCase> traces = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {5, 3}, {11, 7}, {0, 1, 7, 1, 1}, {0, 3}};
  // Step traces only: every trace is done once past its step's run.
  const std::vector<TraceCase> steps = {{0, 1, 7, 1, 1}, {1, 2, 7, 1, 1}, {0, 0, 1, 1, 1}};
  auto seeded = [] {
    return HistoricPlot::Random([x = uint32_t{12345}]() mutable {
      x = x * 1664525u + 1013904223u;
      return static_cast<double>(x >> 8) / (1 << 24);
    });
  };
  struct Case {
    const char* name;
    const std::vector<TraceCase>& traces;
    int16_t yAxis;
    bool windowed;  // the middle third of the first trace's time
    int16_t decimation;
  } cases[] = {
      {"voltage", traces, 1, false, 0},
      {"charge", traces, 5, false, 0},
      {"thinned by 3", traces, 2, false, 3},
      {"a time window", traces, 1, true, 0},
      {"steps only", steps, 1, false, 0},
      {"steps only, thinned by 3", steps, 1, false, 3},
  };
  for (const auto& [file, path] : files) {
    const double last = Plot(path, traces, 1, {})[0].back().XTime;
    for (const Case& c : cases) {
      const Window window = c.windowed ? Window{true, last / 3 + 0.5, last * 2 / 3} : Window{};
      Road today;
      today.threads = 1;
      today.decimation = c.decimation;
      today.random = seeded();
      const auto want = PlotOn(path, c.traces, c.yAxis, window, today);
      size_t held = 0;
      for (const auto& t : want) held += t.size();
      EXPECT_GT(held, 0u) << file << ", " << c.name;
      for (const auto& [threads, chunk] : {std::pair{1, 1 << 20}, {1, 1000}, {3, 1 << 14}, {8, 1 << 14}}) {
        Road road = today;
        road.threads = threads;
        road.chunk = chunk;
        road.random = seeded();
        ExpectSamePoints(PlotOn(path, c.traces, c.yAxis, window, road), want,
                         std::string(file) + ", " + c.name + ", " + std::to_string(threads) + " threads, chunks of " +
                             std::to_string(chunk));
      }
    }
  }
}
