#include <cmath>
#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "../graph/GraphFixture.h"
#include "HistoricFixture.h"
#include "graph/GraphDisplay.h"
#include "graph/SessionGraph.h"
#include "graphload/GraphDataLoader.h"
#include "graphload/HistoricPlot.h"
#include "hardware/MainCh.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "hardware/Unit.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "session/CurrentSettings.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "shared/PowerBoosterTable.h"
#include "session/SessionOptions.h"

using graph::Axis;
using graphload::HistoricPlot;

namespace {

// A reading's voltage word that tells its unit, channel and sequence apart.
int Word(int unit, int channel, int k) { return (unit * 8 + channel) * 1000 + k % 1000; }

// n readings, one a second, on each of the channels given, interleaved.
std::string Channels(std::initializer_list<std::pair<int, int>> chans, int n) {
  dftest::DatBuilder b;
  for (auto [u, c] : chans) b.Chan(u, c).H(0x15, 2);
  for (int k = 0; k < n; ++k)
    for (auto [u, c] : chans) b.Chan(u, c).Reading(Word(u, c, k), 0);
  b.End();
  SummaryArrayType s = dftest::Summary({});
  for (auto [u, c] : chans) {
    s.UnitPresent[u] = 1;
    s.ResultCount[u][c] = n;
    s.StepList[u][c].Steps.push_back({1, 117, 1, dftest::kStart, 0, 2, 1});
  }
  return b.Finish(s);
}

class HistoricPlotTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    LoadBoosterList();
    GraphOptions().GraphTimeScale = 0;
    g.GraphConfig().SetXAxisScaleAuto(true);
    g.GraphConfig().SetYAxisScaleAuto(true);
  }
  void TearDown() override {
    GraphOptions().GraphTimeScale = 0;
    GraphTest::TearDown();
  }
  TraceConfigClass& Trace(int t, const std::string& file, int unit, int chan) {
    GraphConfigClass& cfg = g.GraphConfig();
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    tr->SetEnabled(true);
    tr->SetDataFile(file);
    tr->SetUnitNumber(static_cast<int16_t>(unit));
    tr->SetChannelNumber(static_cast<int16_t>(chan));
    tr->SetDateTimeMode(true);
    return *tr;
  }
  // A Bode plot: impedance magnitude against frequency.
  void Bode() {
    GraphConfigClass& cfg = g.GraphConfig();
    cfg.SetPlotType(1);
    cfg.SetXAxisType(23);
    cfg.SetYAxisType(24);
  }
  // Trace t on an impedance file, on step 1 of the first run.
  TraceConfigClass& ImpedanceTrace(int t, const std::string& fra) {
    TraceConfigClass& tr = Trace(t, "", 0, 0);
    tr.SetFraFile(fra);
    tr.SetStepNumber(1);
    tr.SetStepRepeatNumber(1);
    tr.SetCycleNumber(1);
    return tr;
  }
  std::vector<double> Times(int t) const {
    std::vector<double> v;
    for (int k = 0; k < plot.TracePointCount[t]; ++k) v.push_back(plot.PlotArray[t][k].XTime);
    return v;
  }
  graph::GraphDisplay g{graph::SessionGraphContext()};
  HistoricPlot plot{testsupport::SessionHistoricContext(), [this] { return next; }};
  double next = 0.5;
};

}  // namespace

// Only the trace's unit and channel are read; each point keeps the result
// number it came from; two traces on one file share the lower slot's reader.
TEST_F(HistoricPlotTest, SelectsUnitAndChannelOnMultiUnitFile) {
  const std::string path = dir.Write("two.dat", Channels({{0, 0}, {0, 3}, {1, 0}, {1, 3}}, 5));
  Trace(0, path, 1, 3);
  Trace(2, path, 0, 0);
  g.GraphConfig().SetYAxisType(1);
  plot.PlotData(g, false);
  ASSERT_EQ(plot.TracePointCount[0], 5);
  ASSERT_EQ(plot.TracePointCount[2], 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(plot.PlotArray[0][k].Y * 32768, Word(1, 3, k), 1) << k;
    EXPECT_EQ(plot.PlotArray[0][k].Result, 4 * k + 4) << k;
    EXPECT_EQ(plot.PlotArray[2][k].Result, 4 * k + 1) << k;
    EXPECT_EQ(plot.PlotArray[0][k].XTime, k + 1);
  }
  EXPECT_EQ(g.TraceReaders(0).Filename, path);
  EXPECT_EQ(g.TraceReaders(2).Filename, "");
  EXPECT_EQ(g.Chart2D1().Points(1, 1).size(), 5u);
  EXPECT_EQ(g.Chart2D1().Points(1, 3).size(), 5u);
  EXPECT_TRUE(g.Chart2D1().Visible());
  EXPECT_FALSE(g.Controls().loadingVisible);
  EXPECT_TRUE(g.GraphConfig().GraphPlotted());
}

// More qualifying readings than a trace holds: those kept spread over the
// whole run, evenly, not the first 10000.
TEST_F(HistoricPlotTest, LongRunIsSpreadOverTheWholeSelection) {
  const std::string path = dir.Write("long.dat", Channels({{0, 0}}, 25000));
  Trace(0, path, 0, 0);
  plot.PlotData(g, false);
  const std::vector<double> t = Times(0);
  ASSERT_GT(t.size(), 5000u);
  ASSERT_LE(t.size(), 10000u);
  EXPECT_EQ(t.front(), 1);
  EXPECT_GT(t.back(), 24990);
  for (size_t k = 1; k < t.size(); ++k) ASSERT_EQ(t[k] - t[k - 1], t[1] - t[0]) << k;
}

// The thinning draws from the generator: Int(r x step) = 1 keeps.
TEST_F(HistoricPlotTest, ThinningDrawsFromTheGenerator) {
  const std::string path = dir.Write("thin.dat", Channels({{0, 0}}, 20));
  Trace(0, path, 0, 0);
  struct Case {
    int16_t step;
    double r;
    int kept;
  } cases[] = {{0, 0.0, 20}, {2, 0.5, 20}, {2, 0.49, 0}, {10, 0.15, 20}, {10, 0.25, 0}, {100, 0.011, 20}};
  for (const Case& c : cases) {
    plot.DecimationStep = c.step;
    next = c.r;
    g.GraphConfig().SetGraphPlotted(false);
    plot.PlotData(g, false);
    EXPECT_EQ(plot.TracePointCount[0], c.kept) << c.step << " " << c.r;
  }
}

// Once plotted on a time axis, only readings inside the window are read;
// under the hours-only time scale the window is in hours.
TEST_F(HistoricPlotTest, TimeWindowOfAPlottedGraph) {
  const std::string path = dir.Write("win.dat", Channels({{0, 0}}, 400));
  Trace(0, path, 0, 0);
  GraphConfigClass& cfg = g.GraphConfig();
  struct Case {
    int16_t scale;
    double lo, hi;
    double first, last;
  } cases[] = {{0, 100.5, 200.5, 101, 200}, {2, 100.5 / 3600, 200.5 / 3600, 101.0 / 3600, 200.0 / 3600}};
  for (const Case& c : cases) {
    GraphOptions().GraphTimeScale = c.scale;
    cfg.SetGraphPlotted(true);
    cfg.SetXAxisType(0);
    cfg.SetXAxisScaleAuto(false);
    cfg.SetXAxisMin(c.lo);
    cfg.SetXAxisMax(c.hi);
    plot.PlotData(g, false);
    const std::vector<double> t = Times(0);
    ASSERT_EQ(t.size(), 100u) << c.scale;
    EXPECT_DOUBLE_EQ(t.front(), c.first);
    EXPECT_DOUBLE_EQ(t.back(), c.last);
  }
}

// A trace whose file has gone shows nothing, not the earlier plot's points.
TEST_F(HistoricPlotTest, MissingFileShowsNothing) {
  const std::string a = dir.Write("a.dat", Channels({{0, 0}}, 10));
  Trace(0, a, 0, 0);
  Trace(1, a, 0, 0);
  g.GraphConfig().SetYAxisType(1);
  plot.PlotData(g, false);
  ASSERT_EQ(plot.TracePointCount[1], 10);
  g.GraphConfig().SetTraceIndex(1);
  g.GraphConfig().TraceConfig()->SetDataFile(dir / "gone.dat");
  ui.ExpectMsg("cannot be found");
  plot.PlotData(g, false);
  EXPECT_EQ(plot.TracePointCount[1], 0);
  EXPECT_EQ(ui.statusTexts.back(), "");
  EXPECT_EQ(g.Chart2D1().Points(1, 2).size(), 0u);
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_NE(ui.shown.back().text.find("The data filename specified for trace 2 cannot be found!"), std::string::npos);
  EXPECT_EQ(plot.TracePointCount[0], 10);
}

// Configured limits: bad names refused, zero spans widened, log axes kept
// above 0.
TEST_F(HistoricPlotTest, ConfiguredAxisLimits) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  ui.ExpectMsg("Bad axis name");
  plot.SetAxisLimitsHistoric(g, "x");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "SetAxisLimitsHistoric : Bad axis name");

  struct Case {
    const char* name;
    Axis a;
    bool log;
    double lo, hi;
  } cases[] = {{"X", Axis::X, false, 2, 5}, {"Y", Axis::Y, false, 3, 3}, {"Y2", Axis::Y2, false, 0, 0},
               {"Y", Axis::Y, true, 0, 10}, {"X", Axis::X, true, 4, 4}};
  for (const Case& k : cases) {
    c.Axes(k.a).logarithmic = k.log;
    if (k.a == Axis::X) {
      cfg.SetXAxisMin(k.lo), cfg.SetXAxisMax(k.hi);
    } else if (k.a == Axis::Y) {
      cfg.SetYAxisMin(k.lo), cfg.SetYAxisMax(k.hi);
    } else {
      cfg.SetY2AxisMin(k.lo), cfg.SetY2AxisMax(k.hi);
    }
    plot.SetAxisLimitsHistoric(g, k.name);
    EXPECT_LT(c.Min(k.a), c.Max(k.a)) << k.name << " " << k.lo;
    EXPECT_LE(c.Min(k.a), k.lo == 0 && k.log ? c.Max(k.a) : k.lo) << k.name;
    EXPECT_GE(c.Max(k.a), k.hi) << k.name;
    if (k.log) {
      EXPECT_GT(c.Min(k.a), 0) << k.name;
    }
    c.Axes(k.a).logarithmic = false;
  }
}

// Equal scales on a complex-plane plot: both axes get the longer span,
// 10 % wider than the data with 0 always inside; the longer axis starts at
// its lowest value, the shorter one is widened equally at both ends. No
// data gives both axes 0 and 0, which the chart shows around 0.
TEST_F(HistoricPlotTest, AutoScaleHistoricGivesBothAxesTheLongerSpan) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  cfg.SetPlotType(2);
  cfg.SetXAxisType(26);
  cfg.SetYAxisType(27);
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;  // of trace 0; none: trace disabled
    double xmin, xmax, ymin, ymax;
  } cases[] = {
      {"wide X", {{0, 10}, {100, 40}}, 0, 110, -33, 77},
      {"tall Y", {{0, 0}, {10, 20}}, -5.5, 16.5, 0, 22},
      {"negative X, Y at 0", {{-50, 0}, {-10, 0}}, -50, 5, -27.5, 27.5},
      {"no data", {}, -1, 1, -1, 1},
  };
  for (const Case& k : cases) {
    for (int t = 0; t < graph::GraphDisplay::kTraces; ++t) {
      cfg.SetTraceIndex(static_cast<int16_t>(t));
      cfg.TraceConfig()->SetEnabled(t == 0 && !k.points.empty());
    }
    plot.PlotArray[0].assign(k.points.size(), graphload::PlotPointType{});
    for (size_t i = 0; i < k.points.size(); ++i) {
      plot.PlotArray[0][i].X = k.points[i].first;
      plot.PlotArray[0][i].Y = k.points[i].second;
    }
    plot.TracePointCount[0] = static_cast<int32_t>(k.points.size());
    plot.AutoScaleHistoric(g);
    EXPECT_NEAR(c.Min(Axis::X), k.xmin, 1e-4) << k.name;
    EXPECT_NEAR(c.Max(Axis::X), k.xmax, 1e-4) << k.name;
    EXPECT_NEAR(c.Min(Axis::Y), k.ymin, 1e-4) << k.name;
    EXPECT_NEAR(c.Max(Axis::Y), k.ymax, 1e-4) << k.name;
    EXPECT_EQ(cfg.XAxisMin(), c.Min(Axis::X)) << k.name;
    EXPECT_EQ(cfg.YAxisMax(), c.Max(Axis::Y)) << k.name;
  }
}

// A live graph is not replotted from files unless asked.
TEST_F(HistoricPlotTest, RealTimeGraphIsLeftAlone) {
  g.GraphConfig().SetRealTime(true);
  Trace(0, dir / "none.dat", 0, 0);
  plot.PlotData(g, false);
  EXPECT_TRUE(ui.shown.empty());
}

// Impedance files of each version give a Bode plot of the trace's points;
// other channels and (where the version stores a status) records without
// the valid status bit are left out.
TEST_F(HistoricPlotTest, BodePlotFromEachFraVersion) {
  Bode();
  for (const char* version : {"3", "4", "5"}) {
    std::vector<dftest::FraPoint> pts(4);
    for (int k = 0; k < 4; ++k) pts[k].freq = 1000.0 * (k + 1);
    pts[1].channel = 1;
    pts[2].status = 0;
    ImpedanceTrace(0, dir.Write(std::string("z") + version + ".fra", dftest::FraFile(version, pts)));
    plot.PlotData(g, false);
    const int expected = std::string(version) == "5" ? 2 : 3;
    ASSERT_EQ(plot.TracePointCount[0], expected) << version;
    EXPECT_EQ(plot.PlotArray[0][0].X, 1000) << version;
    EXPECT_EQ(plot.PlotArray[0][expected - 1].X, 4000) << version;
    // The impedance is worked out in 32-bit parts.
    EXPECT_NEAR(plot.PlotArray[0][0].Y, std::sqrt(0.05) / 0.5, 1e-7) << version;
    EXPECT_EQ(g.Chart2D1().Points(1, 1).size(), static_cast<size_t>(expected)) << version;
  }
}

// Impedance points of a complex-plane plot (Z real against Z imaginary): a
// record without current plots at 0 + 0j; a difference trace on auxiliary
// input 2 pairs each main record with the next record of that input and
// plots Zmain - Zaux, and a main record left without a partner plots
// nothing.
TEST_F(HistoricPlotTest, ImpedancePointsOfZeroCurrentAndDifferenceTraces) {
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetPlotType(2);
  cfg.SetXAxisType(26);
  cfg.SetYAxisType(27);
  dftest::FraPoint mainPoint;  // Z = (0.1 - 0.2j) / (0.3 + 0.4j) = -0.2 - 0.4j
  dftest::FraPoint noCurrent;
  noCurrent.ire = noCurrent.iim = 0;
  dftest::FraPoint auxPoint;  // Z = 0.05 / (0.3 + 0.4j) = 0.06 - 0.08j
  auxPoint.channel = 17;
  auxPoint.vre = 0.05;
  auxPoint.vim = 0;
  struct Case {
    const char* name;
    int16_t source, aux;
    std::vector<dftest::FraPoint> records;
    std::vector<std::pair<double, double>> z;
  } cases[] = {
      {"zero current", 0, 0, {mainPoint, noCurrent}, {{-0.2, -0.4}, {0, 0}}},
      {"difference", 1, -2, {mainPoint, auxPoint, mainPoint, auxPoint, mainPoint}, {{-0.26, -0.32}, {-0.26, -0.32}}},
  };
  for (const Case& c : cases) {
    TraceConfigClass& tr = ImpedanceTrace(0, dir.Write(std::string(c.name) + ".fra", dftest::FraFile("5", c.records)));
    tr.SetChannelSource(c.source);
    tr.SetAuxiliaryVoltageChannel(c.aux);
    plot.PlotData(g, false);
    ASSERT_EQ(plot.TracePointCount[0], static_cast<int>(c.z.size())) << c.name;
    for (size_t k = 0; k < c.z.size(); ++k) {
      EXPECT_NEAR(plot.PlotArray[0][k].X, c.z[k].first, 1e-6) << c.name << " " << k;
      EXPECT_NEAR(plot.PlotArray[0][k].Y, c.z[k].second, 1e-6) << c.name << " " << k;
    }
  }
}

// An impedance trace holds 10000 points: a sweep with more keeps its first
// 10000 and the user is told once.
TEST_F(HistoricPlotTest, AnImpedanceTraceBeyondItsBufferIsTold) {
  Bode();
  std::vector<dftest::FraPoint> pts(10002);
  for (size_t k = 0; k < pts.size(); ++k) pts[k].freq = 1.0 + static_cast<double>(k);
  ImpedanceTrace(0, dir.Write("long.fra", dftest::FraFile("5", pts)));
  ui.ExpectMsg("Buffer overflow detected");
  plot.PlotData(g, false);
  ASSERT_EQ(plot.TracePointCount[0], 10000);
  EXPECT_EQ(plot.PlotArray[0][9999].X, 10000);
}

// Traces on one file are filled in one pass over it, chunk after chunk of
// a file longer than a chunk: each keeps its own channel's readings,
// spread over the whole run, and a trace repeated on the same channel gets
// exactly the same readings.
TEST_F(HistoricPlotTest, TracesOnOneFileShareOnePass) {
  const int n = 12000;
  const std::string path = dir.Write("pass.dat", Channels({{0, 0}, {0, 5}}, n));
  Trace(0, path, 0, 0);
  Trace(1, path, 0, 5);
  Trace(4, path, 0, 0);
  g.GraphConfig().SetYAxisType(1);
  plot.PlotData(g, false);
  for (int t : {0, 1, 4}) {
    const int offset = t == 1 ? 2 : 1;  // the channel's place among the two
    const int count = plot.TracePointCount[t];
    ASSERT_GT(count, 5000) << t;
    ASSERT_LE(count, 10000) << t;
    EXPECT_EQ(plot.PlotArray[t][0].Result, offset) << t;
    EXPECT_GT(plot.PlotArray[t][count - 1].Result, 2 * (n - 10)) << t;
    for (int k = 0; k < count; ++k) {
      const graphload::PlotPointType& p = plot.PlotArray[t][k];
      const int reading = (p.Result - offset) / 2;
      ASSERT_EQ((p.Result - offset) % 2, 0) << t << " " << k;
      ASSERT_NEAR(p.Y * 32768, Word(0, t == 1 ? 5 : 0, reading), 1) << t << " " << k;
      ASSERT_EQ(p.XTime, reading + 1) << t << " " << k;
    }
  }
  ASSERT_EQ(plot.TracePointCount[4], plot.TracePointCount[0]);
  for (int k = 0; k < plot.TracePointCount[0]; ++k)
    ASSERT_EQ(plot.PlotArray[4][k].Result, plot.PlotArray[0][k].Result) << k;
  EXPECT_EQ(g.TraceReaders(1).Filename, "");
  EXPECT_EQ(g.TraceReaders(4).Filename, "");
}

// A finished live graph redrawn as a historic one points its impedance
// trace at the first impedance step of its channel's schedule; without
// one the user is warned and the trace's selection stays.
TEST_F(HistoricPlotTest, FinishedLiveGraphFindsTheFirstImpedanceStep) {
  Bode();
  std::vector<dftest::FraPoint> pts(3);
  for (int k = 0; k < 3; ++k) pts[k].freq = 1000.0 * (k + 1);
  const std::string path = dir.Write("live.fra", dftest::FraFile("4", pts));
  struct Case {
    bool impedanceStep;
    int points;
    int16_t step;
  } cases[] = {{true, 3, 1}, {false, 0, 7}};
  for (const Case& c : cases) {
    ResetTheSystem();
    SystemClass& sys = TheSystem();
    sys.SetUnitIndex(0);
    sys.Unit().SetMainChannelIndex(0);
    ScheduleClass& sched = sys.Unit().MainChannel().Schedule();
    sched.StepCount = 3;
    sched.StepAt(0).StepType = StepTypeNormal;
    sched.StepAt(0).FirmwareStepNumber = 3;
    sched.StepAt(1).StepType = c.impedanceStep ? StepTypeImpedance : StepTypeRest;
    sched.StepAt(1).FirmwareStepNumber = 1;
    sched.StepAt(2).StepType = StepTypeRest;
    sched.StepAt(2).FirmwareStepNumber = 2;
    TraceConfigClass& tr = Trace(0, "", 0, 0);
    tr.SetFraFile(path);
    tr.SetStepNumber(7);
    tr.SetStepRepeatNumber(2);
    tr.SetCycleNumber(2);
    if (!c.impedanceStep) ui.ExpectMsg("No impedance steps were found for trace 1");
    plot.DrawingFromRealTime = true;
    plot.PlotData(g, false);
    plot.DrawingFromRealTime = false;
    EXPECT_EQ(plot.TracePointCount[0], c.points) << c.impedanceStep;
    EXPECT_EQ(tr.StepNumber(), c.step) << c.impedanceStep;
  }
  ResetTheSystem();
}

// The pop-up's scroll and filter commands replot through the loader.
TEST_F(HistoricPlotTest, ScrollAndFilterCommandsReplot) {
  graphload::GraphDataLoader loader(testsupport::SessionHistoricContext(), [this] { return next; });
  const std::string path = dir.Write("nav.dat", Channels({{0, 0}}, 400));
  Trace(0, path, 0, 0);
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetYAxisType(1);
  loader.PlotData(g, false);
  graphload::HistoricPlot& p = loader.PlotOf(g);
  ASSERT_EQ(p.TracePointCount[0], 400);
  cfg.SetXAxisMin(0);
  cfg.SetXAxisMax(100);
  ASSERT_TRUE(loader.RunMember(g, "ScrollForwardsBlock"));
  EXPECT_EQ(cfg.XAxisMin(), 100);
  EXPECT_EQ(cfg.XAxisMax(), 200);
  EXPECT_EQ(p.TracePointCount[0], 101);
  EXPECT_FALSE(p.ScrollPending);
  EXPECT_EQ(g.Chart2D1().Min(Axis::X), 100);

  next = 0.3;  // Int(0.3 x 2) = 0: thinned away
  ASSERT_TRUE(loader.RunMember(g, "Filter50"));
  EXPECT_EQ(p.DecimationStep, 2);
  EXPECT_EQ(p.TracePointCount[0], 0);
  next = 0.5;
  ASSERT_TRUE(loader.RunMember(g, "FilterAll"));
  EXPECT_EQ(p.TracePointCount[0], 400);
  EXPECT_FALSE(loader.RunMember(g, "NoSuchCommand"));
}

// Zoom levels: each user zoom stacks the limits it leaves (the first after
// a reset counts as level 1), the deepest level refuses with a beep and
// switches the gesture off, and going up restores each level's limits.
TEST_F(HistoricPlotTest, ZoomLevelsAndLabels) {
  const std::string path = dir.Write("zoom.dat", Channels({{0, 0}}, 100));
  Trace(0, path, 0, 0);
  g.GraphConfig().SetYAxisType(1);
  plot.PlotData(g, false);
  graph::Chart& c = g.Chart2D1();
  c.Look().zoomEnabled = true;
  const double fullMin = c.Min(Axis::X), fullMax = c.Max(Axis::X);

  // A zoom as the chart's gesture makes it: stack first, then new limits.
  auto zoom = [&](double lo, double hi) {
    if (!plot.ZoomAxisModify(g)) return false;
    c.SetMin(Axis::X, lo);
    c.SetMax(Axis::X, hi);
    return true;
  };
  plot.ResetZoom(g);
  EXPECT_EQ(plot.ReadOut, "Current zoom level is full size");
  ASSERT_TRUE(zoom(10, 90));
  EXPECT_EQ(g.ZoomLevel, 1);
  EXPECT_EQ(plot.ReadOut, "Current zoom level is 2");
  for (int k = 2; k <= 9; ++k) ASSERT_TRUE(zoom(10 + k, 90 - k)) << k;
  EXPECT_EQ(g.ZoomLevel, 9);
  EXPECT_FALSE(zoom(40, 50));
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_FALSE(c.Look().zoomEnabled);
  EXPECT_EQ(g.ZoomLevel, 9);

  plot.ZoomUpOneLevel(g);
  EXPECT_EQ(g.ZoomLevel, 8);
  EXPECT_EQ(plot.ReadOut, "Current Zoom Level is 9");
  EXPECT_TRUE(c.Look().zoomEnabled);
  EXPECT_EQ(c.Min(Axis::X), 18);
  EXPECT_EQ(c.Max(Axis::X), 82);
  for (int k = 0; k < 8; ++k) plot.ZoomUpOneLevel(g);
  EXPECT_EQ(g.ZoomLevel, 0);
  EXPECT_EQ(plot.ReadOut, "Current Zoom Level is full size");
  EXPECT_EQ(c.Min(Axis::X), fullMin);
  EXPECT_EQ(c.Max(Axis::X), fullMax);
  plot.ZoomUpOneLevel(g);  // nothing above full size
  EXPECT_EQ(g.ZoomLevel, 0);
  ASSERT_TRUE(zoom(30, 60));  // the first zoom after full size is level 1
  EXPECT_EQ(g.ZoomLevel, 1);
  plot.ResetZoom(g);
  EXPECT_EQ(g.ZoomLevel, 0);
  EXPECT_EQ(c.Min(Axis::X), fullMin);
  EXPECT_EQ(c.Max(Axis::X), fullMax);
}

// Numbered labels a quarter of the span apart: after each plot, each zoom,
// each step up and the reset; never closer than the chart numbers by
// itself, clock times and logarithmic axes left to the chart except on the
// complex plane.
TEST_F(HistoricPlotTest, NumberedLabelsAreAQuarterOfTheSpanApart) {
  const std::string path = dir.Write("labels.dat", Channels({{0, 0}}, 101));
  Trace(0, path, 0, 0);
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  cfg.SetYAxisType(1);
  cfg.SetXAxisType(0);
  plot.PlotData(g, false);
  const double fullSpan = c.Max(Axis::Y) - c.Min(Axis::Y);
  EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::Y), fullSpan / 4);
  EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::X), (c.Max(Axis::X) - c.Min(Axis::X)) / 5);  // clock time: the chart's

  // A zoom box through the window's hook, then up one level and reset.
  graphload::GraphDataLoader loader{testsupport::SessionHistoricContext()};
  loader.PlotData(g, false);
  c.SetPlotArea({0, 0, 100, 100});
  c.Look().zoomEnabled = true;
  ASSERT_TRUE(c.ZoomStart(10, 10));
  ASSERT_TRUE(c.ZoomEnd(30, 30));
  const double zoomedSpan = c.Max(Axis::Y) - c.Min(Axis::Y);
  ASSERT_LT(zoomedSpan, fullSpan);
  EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::Y), zoomedSpan / 4);
  loader.PlotOf(g).ZoomUpOneLevel(g);
  EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::Y), fullSpan / 4);
  ASSERT_TRUE(c.ZoomStart(10, 10));
  ASSERT_TRUE(c.ZoomEnd(30, 30));
  loader.PlotOf(g).ResetZoom(g);
  EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::Y), fullSpan / 4);

  struct Case {
    int16_t plotType, xType, timeScale;
    bool xLog, yLog;
    bool xQuarter, yQuarter;
  } cases[] = {
      {0, 0, 0, false, false, false, true}, {0, 0, 1, false, false, false, true},
      {0, 0, 2, false, false, true, true},  {0, 0, 3, false, false, true, true},
      {0, 1, 0, false, false, true, true},  {0, 1, 0, true, true, false, false},
      {2, 1, 0, true, true, true, true},
  };
  for (const Case& k : cases) {
    for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) c.SetNumSpacingDefault(a);
    cfg.SetPlotType(k.plotType);
    cfg.SetXAxisType(k.xType);
    cfg.SetXAxisScaleLog(k.xLog);
    cfg.SetYAxisScaleLog(k.yLog);
    GraphOptions().GraphTimeScale = k.timeScale;
    plot.ModifyEnd(g);
    auto span = [&](Axis a) { return c.Max(a) - c.Min(a); };
    const std::string name = std::to_string(k.plotType) + "/" + std::to_string(k.xType) + "/" +
                             std::to_string(k.timeScale) + (k.xLog ? " log" : "");
    EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::X), span(Axis::X) / (k.xQuarter ? 4 : 5)) << name;
    EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::Y), span(Axis::Y) / (k.yQuarter ? 4 : 5)) << name;
  }
  // A spacing already wider than a quarter stays.
  cfg.SetPlotType(0);
  cfg.SetYAxisScaleLog(false);
  c.SetNumSpacing(Axis::Y, fullSpan);
  plot.ModifyEnd(g);
  EXPECT_DOUBLE_EQ(c.NumSpacing(Axis::Y), fullSpan);
}

// The marked-point results take the program's engineering form: the value
// in single precision, three decimals and a fourth when it is not 0, the
// prefix of its band (femto to tera), nothing from 1e15 up.
TEST(EngText, ThreeDecimalsWithPrefix) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.25, "250.000m"},  {10, "10.000"},        {0.025, "25.000m"},          {1.5, "1.500"},
               {0.075, "75.000m"},  {0.1, "100.000m"},     {0, "0.000"},                {2500, "2.500k"},
               {999.9996, "999.9996"}, {-0.003, "-3.000m"}, {2.44140625e-4, "244.1406u"}, {1234.5, "1.2345k"},
               {5e-13, "500.000f"}, {1e15, ""}};
  const char dec = UserDecimalChar();
  for (const Case& c : cases) EXPECT_EQ(graphload::EngText(c.v, dec), c.text) << c.v;
  EXPECT_EQ("dV = " + graphload::EngText(0.25, dec) + "V in " + graphload::EngText(10, dec) + "s " +
                graphload::EngText(0.025, dec) + "V/s",
            "dV = 250.000mV in 10.000s 25.000mV/s");
}

// Marked points read their own results on a two-unit file, under step
// selection and thinning; an unmarked point gives no calculation.
TEST_F(HistoricPlotTest, MarkedPointsReadTheirOwnResults) {
  const std::string path = dir.Write("marks.dat", Channels({{0, 0}, {1, 0}}, 40));
  Trace(0, path, 1, 0);
  g.GraphConfig().SetYAxisType(1);
  // Keep every second reading: r alternates 0.5 (kept) and 0 (dropped).
  int calls = 0;
  HistoricPlot thinned(testsupport::SessionHistoricContext(), [&calls] { return (calls++ % 2 == 0) ? 0.5 : 0.0; });
  thinned.DecimationStep = 2;
  thinned.PlotData(g, false);
  ASSERT_EQ(thinned.TracePointCount[0], 20);

  thinned.ReadOut = "before";
  thinned.CalcdV(g);  // nothing marked yet
  EXPECT_EQ(thinned.ReadOut, "before");

  thinned.CursorTrace = 1;
  thinned.CursorPoint = 3;  // the reading at 5 s (k = 4)
  thinned.Set1();
  thinned.CursorPoint = 7;  // the reading at 13 s (k = 12)
  thinned.Set2();
  thinned.CalcdV(g);
  const double dV = 8.0 / 32768;
  const char dec = UserDecimalChar();
  EXPECT_EQ(thinned.ReadOut,
            "dV = " + graphload::EngText(dV, dec) + "V in 8.000s " + graphload::EngText(dV / 8, dec) + "V/s");
  ui.ExpectMsg("Cannot calculate ohmic drop (dV/dI) because dI is zero");
  thinned.CalcOhmDrop(g);
  thinned.CalcdI(g);
  EXPECT_EQ(thinned.ReadOut, "dI = 0.000A in 8.000s 0.000A/s");

  thinned.CursorPoint = 21;  // beyond the trace: no result
  thinned.Set2();
  thinned.ReadOut = "kept";
  thinned.CalcdV(g);
  EXPECT_EQ(thinned.ReadOut, "kept");
}

// Complete, foreign and short files: only a fitting summary is taken, and
// a file without one never leaves the previous file's values.
TEST_F(HistoricPlotTest, SummaryOfEachFile) {
  const std::string good = dir.Write("good.dat", Channels({{0, 2}}, 3));
  const std::string bare = dir.Write("bare.dat", [] {
    dftest::DatBuilder b;
    b.Chan(0, 0).H(0x15, 2).Reading(1, 0).End();
    return b.Raw() + "ABCD";
  }());
  const std::string tiny = dir.Write("tiny.dat", "Gal");
  struct Case {
    const char* name;
    std::string path;
    bool ok;
    int32_t results02;
  } cases[] = {{"complete", good, true, 3}, {"no summary", bare, false, 0}, {"short", tiny, false, 0},
               {"complete again", good, true, 3}, {"missing", dir / "none.dat", false, 0}};
  SummaryArrayType s;
  int32_t start = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(graphload::ReadSummaryInfo(c.path, s, start), c.ok) << c.name;
    EXPECT_EQ(s.ResultCount[0][2], c.results02) << c.name;
    EXPECT_EQ(start, c.ok ? dftest::kStart : 0) << c.name;
  }
}
