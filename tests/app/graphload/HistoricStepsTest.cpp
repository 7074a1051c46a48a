// The historic plot's steps where a table of cases shows them best: when
// reading a step's readings may end, and the extremes a trace reports to
// the auto-scaling.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "../datafiles/DatBuilder.h"
#include "../graph/GraphFixture.h"
#include "HistoricFixture.h"
#include "graph/GraphDisplay.h"
#include "graph/SessionGraph.h"
#include "graphload/HistoricPlot.h"
#include "shared/Options.h"
#include "session/SessionBoosters.h"
#include "shared/PowerBoosterTable.h"
#include "session/SessionOptions.h"

using graphload::HistoricPlot;

namespace {

// One channel, a reading a second: a run of each of the steps given, every
// run in step repeat 1 of cycle 1 (the last run repeats the first's step, as
// a file appended to by a second start of its experiment has it).
std::string StepRuns(const std::vector<int>& steps, int perRun) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x15, 2);
  int k = 0;
  for (int step : steps) {
    b.H(0x23, step).H(0x21, 0).H(0x22, 1).H(0x24, 0).H(0x25, 1);
    for (int r = 0; r < perRun; ++r, ++k) b.Reading(1000 + k, 0);
  }
  b.End();
  return b.Finish(dftest::Summary({{0, 0, k}}));
}

class HistoricStepsTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    LoadBoosterList();
    Options().GraphTimeScale = 0;
  }
  // The thinning's draws, in turn; 0.5 (kept at step 2) once they run out.
  HistoricPlot Plot() {
    return HistoricPlot(testsupport::SessionHistoricContext(), [this] { return drawn < draws.size() ? draws[drawn++] : 0.5; });
  }
  graph::GraphDisplay g{graph::SessionGraphContext()};
  std::vector<double> draws;
  size_t drawn = 0;
};

}  // namespace

// With one step chosen, reading ends at the first reading after the step's
// run only once a reading of it was kept: a run whose readings were all
// thinned out or outside the time window reads on, and a later run of the
// same step, repeat and cycle gives the trace its readings.
TEST_F(HistoricStepsTest, AStepsReadingEndsAfterItsRunOnlyOnceItKeptAReading) {
  const std::string path = dir.Write("again.dat", StepRuns({3, 4, 3}, 5));
  struct Case {
    const char* name;
    int16_t decimation;
    std::vector<double> draws;
    bool window;  // a plotted graph's time window from 10.5 to 20.5 s
    int kept;
    double first;  // time of the first point kept
  } cases[] = {
      {"every reading of the first run", 0, {}, false, 5, 1},
      {"first run thinned out", 2, {0, 0, 0, 0, 0}, false, 5, 11},
      {"first run before the window", 0, {}, true, 5, 11},
      {"nothing in either run", 2, std::vector<double>(10, 0.0), false, 0, 0},
  };
  for (const Case& c : cases) {
    GraphConfigClass& cfg = g.GraphConfig();
    cfg.SetTraceIndex(0);
    auto tr = cfg.TraceConfig();
    tr->SetEnabled(true);
    tr->SetDataFile(path);
    tr->SetDateTimeMode(false);
    tr->SetStepNumber(3);
    tr->SetStepRepeatNumber(1);
    tr->SetCycleNumber(1);
    cfg.SetXAxisType(0);
    cfg.SetYAxisType(1);
    cfg.SetGraphPlotted(c.window);
    cfg.SetXAxisScaleAuto(!c.window);
    cfg.SetXAxisMin(10.5);
    cfg.SetXAxisMax(20.5);
    draws = c.draws;
    drawn = 0;
    HistoricPlot plot = Plot();
    plot.DecimationStep = c.decimation;
    plot.PlotData(g, false);
    EXPECT_EQ(plot.TracePointCount[0], c.kept) << c.name;
    if (c.kept > 0 && plot.TracePointCount[0] > 0) {
      EXPECT_DOUBLE_EQ(plot.PlotArray[0][0].XTime, c.first) << c.name;
    }
  }
}

// The extremes of a trace: the minima start at its first point, the maxima
// at 0, so a trace of negative values reports a maximum of 0; a time axis
// reports the first and last point's times and leaves the X extremes at 0.
TEST_F(HistoricStepsTest, FindHighLowStartsTheMaximaAtZero) {
  struct Case {
    const char* name;
    bool timeX;
    bool y2;  // the trace is drawn against Y2
    std::vector<std::pair<double, double>> points;
    double lowX, highX, lowY, highY, lowTime, highTime;
  } cases[] = {
      {"negative Y", false, false, {{1, -3}, {2, -1}, {3, -2}}, 1, 3, -3, 0, 0, 0},
      {"positive Y", false, false, {{1, 1}, {2, 5}, {3, 2}}, 1, 3, 1, 5, 0, 0},
      {"negative X", false, false, {{-5, 1}, {-2, 1}}, -5, 0, 1, 1, 0, 0},
      {"negative Y2", false, true, {{1, -4}, {2, -6}}, 1, 2, -6, 0, 0, 0},
      {"time X", true, false, {{3, 2}, {7, 4}, {9, 3}}, 0, 0, 2, 4, 3, 9},
  };
  HistoricPlot plot = Plot();
  GraphConfigClass& cfg = g.GraphConfig();
  for (const Case& c : cases) {
    cfg.SetXAxisType(c.timeX ? 0 : 26);
    cfg.SetY2AxisEnabled(c.y2);
    cfg.SetTraceIndex(0);
    cfg.TraceConfig()->SetAttachToY2Axis(c.y2);
    plot.PlotArray[0].assign(c.points.size(), graphload::PlotPointType{});
    for (size_t i = 0; i < c.points.size(); ++i) {
      (c.timeX ? plot.PlotArray[0][i].XTime : plot.PlotArray[0][i].X) = c.points[i].first;
      (c.y2 ? plot.PlotArray[0][i].Y2 : plot.PlotArray[0][i].Y) = c.points[i].second;
    }
    plot.TracePointCount[0] = static_cast<int32_t>(c.points.size());
    const graphload::HighLow h = plot.FindHighLow(g, 0);
    EXPECT_EQ(h.LowX, c.lowX) << c.name;
    EXPECT_EQ(h.HighX, c.highX) << c.name;
    EXPECT_EQ(c.y2 ? h.LowY2 : h.LowY, c.lowY) << c.name;
    EXPECT_EQ(c.y2 ? h.HighY2 : h.HighY, c.highY) << c.name;
    EXPECT_EQ(h.LowTime, c.lowTime) << c.name;
    EXPECT_EQ(h.HighTime, c.highTime) << c.name;
  }
}
