// Live graphs fed as the run control feeds them: readings stored in the
// hardware list with engine keys, then the plotters called.
#include <cmath>

#include "LiveGraphFixture.h"
#include "hardware/SessionSystem.h"
#include "session/CurrentSettings.h"
#include "shared/GraphOptions.h"
#include "shared/Temperature.h"
#include "shared/ViewOptions.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"

namespace {

using graph::Axis;
using platform::MsgResult;
using testsupport::LiveGraphTest;

// The test clock steps in milliseconds while plotted X values are in seconds, so an hour is
// 3,600,000 here and 3600 on the axis.
constexpr int64_t kHour = 3600 * 1000;

// Trace 2 is switched off after the start and must count nothing, while trace 1 is on but has no
// stored reading. Both active traces advance together, so the same index means the same moment in
// each. X is the time since the start: 2000 ms gives 2, a further 1000 ms gives 3.
TEST_F(LiveGraphTest, EveryActiveTraceCountsAPointButOnlyChannelsWithAReadingGetValues) {
  StartLive({{0, 0}, {0, 1}, {0, 2}});
  g.GraphConfig().SetTraceIndex(2);
  g.GraphConfig().TraceConfig()->SetEnabled(false);
  Dc(0, 0, 3.5, 0.25);
  clock.Advance(2000);
  g.PlotPointInRealTimeDC();
  Dc(0, 0, 3.6, 0.25);
  clock.Advance(1000);
  g.PlotPointInRealTimeDC();

  EXPECT_EQ(g.RealTimePointCount[0], 2);
  EXPECT_EQ(g.RealTimePointCount[1], 2);
  EXPECT_EQ(g.RealTimePointCount[2], 0);
  ASSERT_EQ(Series(0).size(), 2u);
  EXPECT_DOUBLE_EQ(Series(0)[0].x, 2);
  EXPECT_FLOAT_EQ(static_cast<float>(Series(0)[0].y), 3.5f);
  EXPECT_DOUBLE_EQ(Series(0)[1].x, 3);
  // Channel 1 has no reading yet: its points are counted gaps.
  ASSERT_EQ(Series(1).size(), 2u);
  EXPECT_FALSE(Series(1)[0].set);
  EXPECT_FALSE(Series(1)[1].set);
  EXPECT_DOUBLE_EQ(g.LastRealTimePoint[0].X, 3);
}

// One point is added per second, so a point's X equals the number of the call that made it. With a
// size of 10 the tenth call fills the window and drops one point, leaving nine that start at 2 s.
// With a size of 100 the hundredth call drops ten, leaving 90 that start at 11 s.
TEST_F(LiveGraphTest, AFullWindowDropsItsOldestTenth) {
  struct Case {
    int32_t arraySize;
    int calls;
    int32_t count;
    double firstX;  // seconds of the oldest point kept
  };
  // Points at 1 s, 2 s, ...: after the window fills, the oldest tenth goes.
  for (const Case& c : {Case{10, 9, 9, 1}, Case{10, 10, 9, 2}, Case{10, 11, 9, 3}, Case{100, 100, 90, 11},
                        Case{1000, 1000, 900, 101}}) {
    SCOPED_TRACE(c.arraySize * 1000 + c.calls);
    testsupport::TestGraph fresh;
    fresh.SetParentExperimentRunningForm(run);
    fresh.GraphConfig().SetRealTime(true);
    fresh.SetGraphDefaultsRealTime();
    fresh.GraphConfig().SetArraySize(c.arraySize);
    fresh.GraphConfig().SetTraceIndex(0);
    fresh.GraphConfig().TraceConfig()->SetEnabled(true);
    fresh.StartRealTimeGraph();
    // One stored reading serves all the calls: the plotter takes what the hardware list holds at
    // the time, so only the clock has to move between points.
    Dc(0, 0, 1, 1);
    for (int i = 0; i < c.calls; ++i) {
      clock.Advance(1000);
      fresh.PlotPointInRealTimeDC();
    }
    EXPECT_EQ(fresh.RealTimePointCount[0], c.count);
    const auto& pts = fresh.chart->Points(1, 1);
    ASSERT_EQ(static_cast<int32_t>(pts.size()), c.count);
    EXPECT_DOUBLE_EQ(pts.front().x, c.firstX);
    // The newest point must survive the scroll, so the last X is the call number even in the call
    // that drops the oldest tenth.
    EXPECT_DOUBLE_EQ(pts.back().x, c.calls);
  }
}

// A channel that stops early keeps no more history than one that runs on:
// when the window scrolls, every trace loses the same oldest points, so the
// running trace shows no gap at the start that the stopped one fills.
TEST_F(LiveGraphTest, AStoppedTraceScrollsWithTheRunningOnes) {
  struct Case {
    int stopAfter;              // calls before channel 1 stops
    int calls;                  // calls in all
    size_t runningKept, stoppedKept;
    double runningFirstX, stoppedFirstX;  // oldest point kept, seconds
  };
  // Window of 10 points: a scroll drops the oldest point of each trace.
  const Case cases[] = {
      {5, 9, 9, 5, 1, 1},    // window not full yet: nothing dropped
      {5, 10, 9, 4, 2, 2},   // one scroll: both lose the point at 1 s
      {5, 13, 9, 1, 5, 5},   // four scrolls: the stopped trace keeps its last point
      {3, 14, 9, 0, 6, 0},   // more scrolls than the stopped trace has points
      {10, 12, 9, 7, 4, 4},  // stopped as the window filled
  };
  // In the third row, calls 10, 11, 12 and 13 each scroll once. The running trace keeps 5 to 13 s,
  // nine points, and the stopped one, which ended at 5 s, keeps just that point. In the last row
  // three scrolls leave 4 to 12 s and 4 to 10 s.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAfter * 100 + c.calls);
    testsupport::TestGraph fresh;
    fresh.SetParentExperimentRunningForm(run);
    fresh.GraphConfig().SetRealTime(true);
    fresh.SetGraphDefaultsRealTime();
    fresh.GraphConfig().SetArraySize(10);
    for (int16_t t = 0; t < 2; ++t) {
      fresh.GraphConfig().SetTraceIndex(t);
      fresh.GraphConfig().TraceConfig()->SetEnabled(true);
      fresh.GraphConfig().TraceConfig()->SetUnitNumber(0);
      fresh.GraphConfig().TraceConfig()->SetChannelNumber(t);
    }
    fresh.StartRealTimeGraph();
    Dc(0, 0, 1, 1);
    Dc(0, 1, 2, 1);
    for (int i = 1; i <= c.calls; ++i) {
      clock.Advance(1000);
      fresh.PlotPointInRealTimeDC();
      // Stopping after the plot call lets the point of that call into the trace, so its last X is
      // stopAfter. Stopping before it would leave the trace one point shorter.
      if (i == c.stopAfter) fresh.TerminateTrace(0, 1);
    }
    const auto& running = fresh.chart->Points(1, 1);
    const auto& stopped = fresh.chart->Points(1, 2);
    ASSERT_EQ(running.size(), c.runningKept);
    ASSERT_EQ(stopped.size(), c.stoppedKept);
    EXPECT_DOUBLE_EQ(running.front().x, c.runningFirstX);
    EXPECT_DOUBLE_EQ(running.back().x, c.calls);
    // Three points and five scrolls empty the stopped trace. front() and back() are undefined on
    // an empty container, so the 0 given for stoppedFirstX in that row is not compared.
    if (!stopped.empty()) {
      EXPECT_DOUBLE_EQ(stopped.front().x, c.stoppedFirstX);
      EXPECT_DOUBLE_EQ(stopped.back().x, c.stopAfter);
    }
    // The graph's own count has to shrink together with the series on the chart, here even to 0.
    EXPECT_EQ(fresh.RealTimePointCount[1], static_cast<int32_t>(c.stoppedKept));
  }
}

// Draws are counted from a value taken after StartLive, so drawing done by the start does not
// matter. A batched chart has taken the point without drawing it. A draw also restarts the redraw
// timer, hence three starts after three draws.
TEST_F(LiveGraphTest, RedrawsComeFiveSecondsApartOrOnTheRunsTurn) {
  StartLive({{0, 0}});
  Dc(0, 0, 1, 1);
  const int before = g.chart->Draws();
  g.PlotPointInRealTimeDC();  // the first point always draws
  EXPECT_FALSE(g.chart->IsBatched());
  EXPECT_EQ(g.chart->Draws(), before + 1);
  EXPECT_EQ(redraw.timerStops, 1);
  EXPECT_EQ(redraw.timerStarts, 1);

  // 4999 ms after the last draw is one short of the limit and 5000 ms is enough. The interval runs
  // from the last draw, not from the last point, which came only 1 ms earlier.
  clock.Advance(4999);
  g.PlotPointInRealTimeDC();
  EXPECT_TRUE(g.chart->IsBatched());
  EXPECT_EQ(g.chart->Draws(), before + 1);

  clock.Advance(1);
  g.PlotPointInRealTimeDC();
  EXPECT_FALSE(g.chart->IsBatched());
  EXPECT_EQ(g.chart->Draws(), before + 2);

  // Only 100 ms have passed since the last draw, so this one comes from the run's slot matching
  // the redraw slot. Once the redraw slot moves on to 5, another 100 ms is not enough and the
  // point waits.
  clock.Advance(100);
  run->slot = 4;
  redraw.slot = 4;
  g.PlotPointInRealTimeDC();
  EXPECT_EQ(g.chart->Draws(), before + 3);
  EXPECT_EQ(redraw.timerStarts, 3);

  redraw.slot = 5;
  clock.Advance(100);
  g.PlotPointInRealTimeDC();
  EXPECT_EQ(g.chart->Draws(), before + 3);
}

// 25 hours are 90,000 s; a time of day that wrapped at midnight would give 3600 instead.
TEST_F(LiveGraphTest, LiveTimeCountsOnAcrossMidnightAndPastADay) {
  StartLive({{0, 0}});
  Dc(0, 0, 1, 1);
  clock.Advance(25 * kHour);
  g.PlotPointInRealTimeDC();
  EXPECT_DOUBLE_EQ(Series(0).back().x, 90000);
  // The 5-second test uses the same clock: a point 3 s later does not draw.
  const int draws = g.chart->Draws();
  clock.Advance(3000);
  g.PlotPointInRealTimeDC();
  EXPECT_EQ(g.chart->Draws(), draws);
  EXPECT_DOUBLE_EQ(Series(0).back().x, 90003);
}

TEST_F(LiveGraphTest, TimeIsInHoursOnlyOnATimeXAxisShownInHours) {
  // A GraphTimeScale of 2 selects hours, so 7,200,000 ms is plotted as 2.
  GraphOptions().GraphTimeScale = 2;
  StartLive({{0, 0}});
  Dc(0, 0, 1.5, 1);
  clock.Advance(2 * kHour);
  g.PlotPointInRealTimeDC();
  EXPECT_DOUBLE_EQ(Series(0).back().x, 2);
  // Once the X axis shows something other than time, the hour scale must not apply: 7200 s asked
  // for as quantity 0 comes back as 7200, not 2.
  g.GraphConfig().SetXAxisType(1);
  EXPECT_EQ(g.CalculateRealTimeValueDC(0, 7200, 0, 0, 0), 7200);
}

TEST_F(LiveGraphTest, DcQuantities) {
  struct Case {
    int16_t axis;
    float v, i, kelvin;
    int16_t unit;
    std::optional<double> value;
  };
  const Case cases[] = {
      {1, -2, 0.5f, 300, 0, -2},
      {2, -2, 0.5f, 300, 0, 0.5},
      {3, -2, 0.5f, 300, 0, 4},
      {3, -2, 0, 300, 0, 0},
      {4, -2, 0.5f, 300, 0, 1},
      {10, 0, 0, 300, 0, static_cast<double>(300.0f - 273.15f)},
      {10, 0, 0, 300, 1, static_cast<double>(KelvinToPreferedTemperatureUnits(300, 1))},
      {10, 0, 0, 300, 2, 300},
      // No temperature in the reading set: no value, not -274.15.
      {10, 0, 0, -1, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis * 100 + c.unit);
    ViewOptions().TemperatureUnit = c.unit;
    const auto v = g.CalculateRealTimeValueDC(c.axis, 10, c.v, c.i, c.kelvin);
    // An empty result means that no value can be given, which is not the same as 0. Presence has
    // to agree first, since both optionals are dereferenced below.
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.value, 1e-4);
    }
  }
}

TEST_F(LiveGraphTest, ATemperatureAxisWithoutATemperatureReadingGetsNoPoint) {
  StartLive({{0, 0}});
  g.GraphConfig().SetYAxisType(10);
  Dc(0, 0, 1, 1);  // no temperature in the set
  clock.Advance(1000);
  g.PlotPointInRealTimeDC();
  ASSERT_EQ(Series(0).size(), 1u);
  EXPECT_FALSE(Series(0)[0].set);
  Dc(0, 0, 1, 1, 298.15);
  g.PlotPointInRealTimeDC();
  ASSERT_TRUE(Series(0)[1].set);
  EXPECT_NEAR(Series(0)[1].y, 25, 1e-3);
}

// Two traces over three calls ask for the unsupported quantity up to six times, yet a single
// message is expected. The points are still added, with 0 as their Y.
TEST_F(LiveGraphTest, AnAxisLivePointsCannotGiveIsReportedOncePerSetUp) {
  StartLive({{0, 0}, {0, 1}});
  g.GraphConfig().SetYAxisType(5);  // charge
  Dc(0, 0, 1, 1);
  Dc(0, 1, 1, 1);
  ui.ExpectMsg("CalculateRealTimeValueDCDC : Illegal axis type detected!");
  for (int i = 0; i < 3; ++i) {
    clock.Advance(1000);
    g.PlotPointInRealTimeDC();
  }
  ui.VerifyAllShown();
  EXPECT_DOUBLE_EQ(Series(1).back().y, 0);

  // A new set-up reports it again.
  struct OkDialog : graph::GraphSetupDialog {
    GraphConfigClass config;
    GraphConfigClass& GraphConfig() override { return config; }
    void SetControls() override {}
    void ShowModal() override {}
    // Reporting OK without showing anything takes ShowConfigForm down its accepted path with no
    // user present, and that is what allows the message to appear again.
    bool OkWasPressed() const override { return true; }
  };
  struct Setup : graph::GraphSetupService {
    std::unique_ptr<graph::GraphSetupDialog> LoadDialog() override { return std::make_unique<OkDialog>(); }
  } setup;
  // The service object is declared before this registration and so is destroyed after it, which
  // keeps the registered pointer valid throughout.
  app::ScopedService<graph::GraphSetupService> use(&setup);
  g.ShowConfigForm();
  ui.ExpectMsg("Illegal axis type");
  g.PlotPointInRealTimeDC();
}

// The second argument of StartLive makes this an impedance graph, so the DC plotter must leave its
// count and batch state alone. The second half is the reverse: a graph left at its defaults with
// an impedance reading at hand, to which the FRA plotter must add nothing.
TEST_F(LiveGraphTest, PlottersIgnoreGraphsOfTheOtherKind) {
  StartLive({{0, 0}}, 1);
  Dc(0, 0, 1, 1);
  g.PlotPointInRealTimeDC();
  EXPECT_EQ(g.RealTimePointCount[0], 0);
  EXPECT_FALSE(g.chart->IsBatched());

  testsupport::TestGraph dc;
  dc.GraphConfig().SetTraceIndex(0);
  dc.GraphConfig().TraceConfig()->SetEnabled(true);
  Impedance(0, 0, 1000, 1, 1, true);
  dc.PlotPointInRealTimeFRA();
  EXPECT_EQ(dc.RealTimePointCount[0], 0);
}

TEST_F(LiveGraphTest, ImpedanceQuantities) {
  struct Case {
    int16_t axis;
    float freq, zr, zi;
    std::optional<double> value;
    double tolerance;
  };
  const Case cases[] = {
      {23, 1000, 1, 1, 1000, 0},
      {24, 10, 3, 4, 5, 1e-6},
      {25, 10, 1, 1, 45.0000094, 5e-8},
      {25, 10, -1, 1, 134.9999906, 5e-8},
      {25, 10, -1, -1, -134.9999906, 5e-8},
      {25, 10, 0, -2, -90, 0},
      {26, 10, 3, -4, 3, 1e-6},
      {27, 10, 3, -4, -4, 1e-6},
      {28, 10, 3, 4, 0.2, 1e-7},
      {29, 10, 1, 1, -45.0000094, 5e-8},
      {29, 10, -1, 1, -134.9999906, 5e-8},
      {29, 10, 0, 2, -90, 0},
      {29, 10, 0, -2, 90, 0},
      {30, 10, 3, 4, 0.12, 1e-7},
      {31, 10, 3, 4, -0.16, 1e-7},
      {32, 1000, 1, -10, 1.5758e-5, 1e-9},
      // A zero impedance: magnitude 0 and both phases +90, but no admittance.
      {24, 10, 0, 0, 0, 0},
      {25, 10, 0, 0, 90, 0},
      {29, 10, 0, 0, 90, 0},
      {28, 10, 0, 0, std::nullopt, 0},
      {30, 10, 0, 0, std::nullopt, 0},
      {31, 10, 0, 0, std::nullopt, 0},
      {32, 10, 0, 0, std::nullopt, 0},
      // Capacitance at 0 Hz.
      {32, 0, 1, -10, std::nullopt, 0},
  };
  // Angles are pinned to 45.0000094 within 5e-8, so changing the degree conversion to a more exact
  // factor would fail here. The quadrant counts too: -1 - 1j must give about -135, where a plain
  // arctangent of the ratio would give 45.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.axis) + " " + std::to_string(c.zr) + " " + std::to_string(c.zi));
    const auto v = g.CalculateRealTimeValueFRA(c.axis, c.freq, c.zr, c.zi, 1, 0);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_NEAR(*v, *c.value, c.tolerance);
    }
  }
}

// The flag that ends each Impedance call marks the first point of a sweep. Channel 0 builds up
// three points, and the flagged one at 2000 Hz then wipes them and becomes the only point left.
TEST_F(LiveGraphTest, EachSweepReplacesTheLastOnTheGraph) {
  StartLive({{0, 0}, {0, 1}}, 1);
  Impedance(0, 0, 1000, 1, 1, true);
  Impedance(0, 1, 1000, 2, 2, true);
  g.PlotPointInRealTimeFRA();
  Impedance(0, 0, 100, 3, 1, false);
  Impedance(0, 1, 500, 2, 2, false);
  g.PlotPointInRealTimeFRA();
  Impedance(0, 0, 10, 5, 1, false);
  g.PlotPointInRealTimeFRA();
  EXPECT_EQ(g.RealTimePointCount[0], 3);
  // Channel 1 measured no new point: its trace repeats its last one.
  ASSERT_EQ(Series(1).size(), 3u);
  EXPECT_DOUBLE_EQ(Series(1)[2].x, 500);

  Impedance(0, 0, 2000, 7, 1, true);
  g.PlotPointInRealTimeFRA();
  ASSERT_EQ(Series(0).size(), 1u);
  EXPECT_DOUBLE_EQ(Series(0)[0].x, 2000);
  EXPECT_EQ(g.RealTimePointCount[0], 1);
  // The reset is drawn at once instead of waiting for the redraw interval.
  EXPECT_FALSE(g.chart->IsBatched());
  EXPECT_TRUE(Traced("POINT = 1 (Reset trace!)"));
}

// Quantity 28 divides by the impedance, so Z = 0 leaves the point unset. The limits are checked as
// well because an infinite or NaN value reaching the autoscaling would spoil the axes.
TEST_F(LiveGraphTest, AnAdmittanceOfAZeroImpedanceLeavesAGap) {
  StartLive({{0, 0}}, 1);
  g.GraphConfig().SetYAxisType(28);
  Impedance(0, 0, 1000, 1, 1, true, 0);  // no current: Z = 0
  g.PlotPointInRealTimeFRA();
  ASSERT_EQ(Series(0).size(), 1u);
  EXPECT_FALSE(Series(0)[0].set);
  for (Axis a : {Axis::X, Axis::Y}) {
    EXPECT_TRUE(std::isfinite(g.chart->Min(a)));
    EXPECT_TRUE(std::isfinite(g.chart->Max(a)));
  }
}

// ---- Axis limits ----------------------------------------------------------------------

class AxisLimitsTest : public LiveGraphTest {
 protected:
  // Series 1 of group 1 holding the given Y values at X 1, 2, ...
  void Fill(std::initializer_list<double> ys) {
    int n = 0;
    for (double y : ys) {
      // The series grows by one before the point is written, so the index, which counts from 1,
      // lies inside it.
      g.chart->SetNumPoints(1, 1, ++n);
      g.chart->SetPoint(1, 1, n, n, y);
    }
  }
};

// The limits come from all the data; the new point only decides on headroom. For data up to 8 the
// threshold is 0.9 * 8 = 7.2: a point at 7.2 leaves the limit at 8, one at 7.5 raises it to 8 *
// 1.1 = 8.8. Negative data mirrors this with zero as the upper anchor, and data on both sides of
// zero needs no anchor.
TEST_F(AxisLimitsTest, NormalRegimeAnchorsAtZeroAndGivesHeadroom) {
  struct Case {
    std::initializer_list<double> ys;
    double point;
    double min, max;
  };
  const Case cases[] = {
      {{2, 8}, 7.2, 0, 8},         // inside 90 %: no headroom
      {{2, 8, 7.5}, 7.5, 0, 8.8},  // beyond 90 %: 10 % more
      {{-2, -8}, -2, -8, 0},
      {{-2, -8, -7.5}, -7.5, -8.8, 0},
      {{0, 5}, 5, 0, 5.5},  // reaches zero: no anchor
      {{-3, 5}, 1, -3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    g.chart->ClearGroup(1);
    Fill(c.ys);
    g.AdjustAxesForRealTimePoint({static_cast<double>(c.ys.size()), c.point});
    EXPECT_DOUBLE_EQ(g.chart->Min(Axis::Y), c.min);
    EXPECT_DOUBLE_EQ(g.chart->Max(Axis::Y), c.max);
  }
}

// The chart shows 0 to 8.8 on Y while the configuration holds the plain data range of 2 to 8, so
// anchor and headroom exist on the chart alone.
TEST_F(AxisLimitsTest, TheConfigurationKeepsTheAutomaticLimits) {
  Fill({2, 8, 7.5});
  g.AdjustAxesForRealTimePoint({3, 7.5});
  EXPECT_DOUBLE_EQ(g.GraphConfig().YAxisMin(), 2);
  EXPECT_DOUBLE_EQ(g.GraphConfig().YAxisMax(), 8);
  EXPECT_DOUBLE_EQ(g.GraphConfig().XAxisMin(), 1);
  EXPECT_DOUBLE_EQ(g.GraphConfig().XAxisMax(), 3);
  // Four numbered intervals on the Y axis; a clock X axis keeps its own.
  EXPECT_DOUBLE_EQ(g.chart->NumSpacing(Axis::Y), 8.8 / 4);
  EXPECT_DOUBLE_EQ(g.chart->NumSpacing(Axis::X), 2.0 / 5);
}

// On a linear axis data from 2 to 8 would be anchored at 0, which has no logarithm, so the lower
// limit stays at 2. Headroom still applies, since 8 is past the 7.2 threshold.
TEST_F(AxisLimitsTest, ALogarithmicAxisNeverGetsALimitOfZero) {
  g.GraphConfig().SetYAxisScaleLog(true);
  g.chart->Axes(Axis::Y).logarithmic = true;
  Fill({2, 8});
  g.AdjustAxesForRealTimePoint({2, 8});
  EXPECT_DOUBLE_EQ(g.chart->Min(Axis::Y), 2);
  EXPECT_GT(g.chart->Max(Axis::Y), 8);
}

// Equal scales need equal spans. X spans 10 and Y only 4, so Y grows by (10 - 4) / 2 = 3 at each
// end, from 1..5 to -2..8, and both axes get four intervals of 2.5. Unlike the normal regime, the
// configuration takes the widened limit too.
TEST_F(AxisLimitsTest, IsotropicRegimeWidensTheNarrowerAxisAtBothEnds) {
  g.GraphConfig().SetPlotType(2);
  g.GraphConfig().SetIsotropic(true);
  Fill({0, 0, 0});
  // The data limits are set by hand after Fill, so the two spans are known and unequal whatever
  // the points gave.
  g.chart->SetDataMax(Axis::X, 10);
  g.chart->SetDataMin(Axis::X, 0);
  g.chart->SetDataMax(Axis::Y, 5);
  g.chart->SetDataMin(Axis::Y, 1);
  g.AdjustAxesForRealTimePoint({5, 3});
  EXPECT_DOUBLE_EQ(g.chart->Min(Axis::X), 0);
  EXPECT_DOUBLE_EQ(g.chart->Max(Axis::X), 10);
  EXPECT_DOUBLE_EQ(g.chart->Min(Axis::Y), -2);
  EXPECT_DOUBLE_EQ(g.chart->Max(Axis::Y), 8);
  EXPECT_DOUBLE_EQ(g.chart->NumSpacing(Axis::X), 2.5);
  EXPECT_DOUBLE_EQ(g.chart->NumSpacing(Axis::Y), 2.5);
  EXPECT_DOUBLE_EQ(g.GraphConfig().YAxisMin(), -2);
}

// A single point has no extent on either axis, so there is no wider span to copy. The exact limits
// are left open: each axis needs a minimum below its maximum, and the point's Y must lie within
// its limits.
TEST_F(AxisLimitsTest, IsotropicFirstPointNeverHandsTheChartAZeroSpan) {
  g.GraphConfig().SetPlotType(2);
  g.GraphConfig().SetIsotropic(true);
  Fill({4});
  g.AdjustAxesForRealTimePoint({1, 4});
  EXPECT_LT(g.chart->Min(Axis::X), g.chart->Max(Axis::X));
  EXPECT_LT(g.chart->Min(Axis::Y), g.chart->Max(Axis::Y));
  EXPECT_LE(g.chart->Min(Axis::Y), 4);
  EXPECT_GE(g.chart->Max(Axis::Y), 4);
  EXPECT_GT(g.chart->NumSpacing(Axis::X), 0);
}

// ---- Life of a live graph -------------------------------------------------------------

class LifecycleTest : public LiveGraphTest {
 protected:
  // An experiment unit matched to system slot `slot` by unique id, with the
  // given channels configured.
  void Unit(int16_t expIndex, int16_t slot, const std::string& id, std::initializer_list<int16_t> channels) {
    // System slots and experiment indexes are separate numberings, so the id is written on both
    // sides to link them. The call leaves both current-unit indexes on the units just set.
    TheSystem().SetUnitIndex(slot);
    TheSystem().Unit().SetUniqueId(id);
    ExperimentClass& e = run->experiment;
    e.SetUnitIndex(expIndex);
    e.Unit().SetName("Unit " + id);
    e.Unit().SetUniqueId(id);
    for (int16_t c : channels) {
      e.Unit().SetMainChannelIndex(c);
      e.Unit().MainChannel().SetConfigured(true);
    }
  }
  // Lists unit and channel of the enabled traces in trace order. Selecting each trace moves the
  // configuration's current index and leaves it at 7, so a caller must select a trace again before
  // using TraceConfig().
  std::vector<std::pair<int16_t, int16_t>> Assigned() {
    std::vector<std::pair<int16_t, int16_t>> out;
    for (int16_t t = 0; t < 8; ++t) {
      g.GraphConfig().SetTraceIndex(t);
      auto tr = g.GraphConfig().TraceConfig();
      if (tr->Enabled()) out.emplace_back(tr->UnitNumber(), tr->ChannelNumber());
    }
    return out;
  }
  // Stops short of StartRealTimeGraph: the run and the defaults are in place, and traces can still
  // be assigned.
  void NewLiveGraph() {
    g.SetParentExperimentRunningForm(run);
    g.GraphConfig().SetRealTime(true);
    g.SetGraphDefaultsRealTime();
  }
};

// Traces hold the system slot, not the experiment index: units 0 and 1 of the run appear as 3 and
// 7. Overwriting the id in slot 9 leaves the third unit unmatched, so its channel takes no trace.
TEST_F(LifecycleTest, TheRunsChannelsFillTheTracesInUnitAndChannelOrder) {
  run->experiment.SetDataFile("/data/run.dat");
  run->experiment.SetFraFile("/data/run.fra");
  Unit(0, 3, "AAAA", {2, 5});
  Unit(1, 7, "BBBB", {0});
  Unit(2, 9, "CCCC", {1});
  TheSystem().SetUnitIndex(9);
  TheSystem().Unit().SetUniqueId("NOTC");  // no system unit matches CCCC
  NewLiveGraph();
  g.AutoAssignChannelsToTraces();
  EXPECT_EQ(Assigned(), (std::vector<std::pair<int16_t, int16_t>>{{3, 2}, {3, 5}, {7, 0}}));
  g.GraphConfig().SetTraceIndex(1);
  auto t = g.GraphConfig().TraceConfig();
  EXPECT_EQ(TrimString(t->DataFile()), "/data/run.dat");
  EXPECT_EQ(TrimString(t->FraFile()), "/data/run.fra");
  EXPECT_EQ(t->CycleNumber(), 1);
  EXPECT_EQ(t->StepNumber(), 1);
  EXPECT_EQ(t->StepRepeatNumber(), 1);
}

// Trace 0 keeps its unit 11 and filling begins at trace 1. Seven traces are then left for ten
// configured channels, so trace 7 gets channel 6 of the first unit and the last three channels get
// none.
TEST_F(LifecycleTest, TracesAlreadyEnabledKeepTheirSettingsAndOnlyEightAreFilled) {
  Unit(0, 0, "AAAA", {0, 1, 2, 3, 4, 5, 6, 7});
  Unit(1, 1, "BBBB", {0, 1});
  NewLiveGraph();
  g.GraphConfig().SetTraceIndex(0);
  g.GraphConfig().TraceConfig()->SetEnabled(true);
  g.GraphConfig().TraceConfig()->SetUnitNumber(11);
  g.AutoAssignChannelsToTraces();
  const auto a = Assigned();
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[0], (std::pair<int16_t, int16_t>{11, 0}));
  EXPECT_EQ(a[7], (std::pair<int16_t, int16_t>{0, 6}));
}

TEST_F(LifecycleTest, NoChannelToAssignSaysSo) {
  NewLiveGraph();
  ui.ExpectMsg("No traces were auto-allocated. No active channels were found in the experiment");
  g.AutoAssignChannelsToTraces();
  EXPECT_TRUE(Assigned().empty());
}

// Readings are stored for both channels before plotting, so the zero count of trace 0 comes from
// its completed mark and not from a lack of data.
TEST_F(LifecycleTest, AFinishedChannelStopsEveryTraceOfItWhileOthersGoOn) {
  StartLive({{1, 3}, {1, 3}, {1, 4}});
  g.GraphConfig().SetTraceIndex(3);
  g.GraphConfig().TraceConfig()->SetUnitNumber(1);
  g.GraphConfig().TraceConfig()->SetChannelNumber(3);  // disabled: not marked
  LiveGraph& asTheRunSeesIt = g;
  asTheRunSeesIt.TerminateTrace(1, 3);
  std::vector<bool> completed;
  for (int16_t t = 0; t < 4; ++t) {
    g.GraphConfig().SetTraceIndex(t);
    completed.push_back(g.GraphConfig().TraceConfig()->Completed());
  }
  EXPECT_EQ(completed, (std::vector<bool>{true, true, false, false}));
  EXPECT_TRUE(Traced("Stopping trace 1"));
  Dc(1, 3, 1, 1);
  Dc(1, 4, 1, 1);
  g.PlotPointInRealTimeDC();
  EXPECT_EQ(g.RealTimePointCount[0], 0);
  EXPECT_EQ(g.RealTimePointCount[2], 1);
}

// Either setting is enough to close the graph, which also clears has1, the run's flag for it. With
// both off the graph stays open, leaves real-time mode and gains the cursor and zoom of a historic
// one.
TEST_F(LifecycleTest, TheRunsEndClosesOrConvertsTheGraph) {
  struct Case {
    bool closeGraph, closeAfterRT, closes;
  };
  for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
    SCOPED_TRACE(c.closeGraph * 10 + c.closeAfterRT);
    GraphOptions().CloseGraph = c.closeGraph;
    run->has1 = true;
    run->experiment.SetLastSaveLocation("/home/lab/runs/cell.exp");
    testsupport::TestGraph live;
    live.SetParentExperimentRunningForm(run);
    live.GraphConfig().SetRealTime(true);
    live.SetGraphDefaultsRealTime();
    live.CloseAfterRT = c.closeAfterRT;
    live.Load();
    live.PrepareChart();
    live.StartRealTimeGraph();
    // Plotting stops first; DrawHistoricFromRealTime then chooses between closing and converting.
    live.StopRealTimeGraph();
    live.DrawHistoricFromRealTime();
    EXPECT_EQ(live.unloads, c.closes ? 1 : 0);
    EXPECT_EQ(run->has1, !c.closes);
    if (!c.closes) {
      EXPECT_FALSE(live.GraphConfig().RealTime());
      EXPECT_EQ(live.Controls().caption, "Historic Graph - '/home/lab/runs/cell.exp'");
      EXPECT_TRUE(live.GraphConfig().Cursor());
      EXPECT_EQ(live.GraphConfig().XAxisMin(), 0);
      EXPECT_TRUE(live.chart->Look().label1Showing);
      EXPECT_TRUE(live.chart->Look().zoomEnabled);
      EXPECT_FALSE(live.ConvertingToHistoric);
    }
  }
}

TEST_F(LifecycleTest, AGraphNeverCallsARunThatHasGone) {
  StartLive({{0, 0}});
  // With equal slots it would be the run's turn to redraw, so the plotter has a reason to ask the
  // run and must cope when there is none.
  run->slot = 3;
  redraw.slot = 3;
  run.reset();
  EXPECT_EQ(g.ParentExperimentRunningForm(), nullptr);
  Dc(0, 0, 1, 1);
  g.PlotPointInRealTimeDC();
  EXPECT_EQ(g.RealTimePointCount[0], 1);
  GraphOptions().CloseGraph = false;
  // The historic caption is built from the run's save location, so without a run the old text has
  // to stay.
  const std::string caption = g.Controls().caption;
  g.DrawHistoricFromRealTime();
  EXPECT_FALSE(g.GraphConfig().RealTime());
  EXPECT_EQ(g.Controls().caption, caption);
}

// Kinds 0, 1 and 2 belong to has1, has2 and has3, and closing clears only the flag of its own
// kind. The question comes only with CloseGraph off; answering No leaves the graph plotting and
// all three flags set.
TEST_F(LifecycleTest, ClosingALiveGraph) {
  struct Case {
    int16_t kind;
    bool closeGraph;
    MsgResult answer;  // OK: no question
    bool closes;
    std::array<bool, 3> flags;
  };
  const Case cases[] = {
      {0, true, MsgResult::OK, true, {false, true, true}},
      {1, true, MsgResult::OK, true, {true, false, true}},
      {2, true, MsgResult::OK, true, {true, true, false}},
      {0, false, MsgResult::No, false, {true, true, true}},
      {2, false, MsgResult::Yes, true, {true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.closeGraph);
    GraphOptions().CloseGraph = c.closeGraph;
    run->has1 = run->has2 = run->has3 = true;
    testsupport::TestGraph live;
    live.SetParentExperimentRunningForm(run);
    live.RTGraphType = c.kind;
    live.GraphConfig().SetRealTime(true);
    live.StartRealTimeGraph();
    if (c.answer != MsgResult::OK) ui.ExpectMsg("Warning! This graph is still plotting!", c.answer);
    // The handle is taken before the close and does not own the graph, so it can tell afterwards
    // whether the graph counts as gone.
    const auto handle = live.Handle();
    live.CloseGraph();
    ui.VerifyAllShown();
    EXPECT_EQ(live.unloads, c.closes ? 1 : 0);
    EXPECT_EQ(handle.expired(), c.closes);
    EXPECT_EQ((std::array<bool, 3>{run->has1, run->has2, run->has3}), c.flags);
    if (!c.closes) {
      EXPECT_TRUE(live.GraphConfig().Plotting());
    }
  }
}

// For kind 2, Complex picks between magnitude against frequency on two logarithmic axes and
// imaginary against real part on linear ones. Kinds 0 and 1 share the time axis and differ in the
// quantity on Y.
TEST_F(LifecycleTest, ARunOpensEachKindOfLiveGraph) {
  struct Case {
    int16_t kind;
    bool complex;
    int16_t plotType, x, y, y2;
    bool xLog, yLog;
    const char* yTitle;
    const char* question;
  };
  const Case cases[] = {
      {0, false, 0, 0, 1, 2, false, false, "Voltage (V)", "configure the real-time graph?"},
      {1, false, 0, 0, 2, 5, false, false, "Current (A)", "configure the second real-time graph?"},
      {2, false, 1, 23, 24, 25, true, true, "Impedance Magnitude (Ohms)", "configure the impedance real-time graph?"},
      {2, true, 2, 26, 27, 25, false, false, "Impedance Imaginary (Ohms)", "configure the impedance real-time graph?"},
  };
  Unit(0, 2, "AAAA", {1});
  GraphOptions().PromptForGraphSetup = true;
  run->experiment.SetLastSaveLocation("/home/lab/runs/cell.exp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.complex);
    GraphOptions().Complex = c.complex;
    testsupport::TestGraph live;
    live.Load();  // as the window registry makes it, before the run is known
    // Answering No leaves the set-up dialog out, so the checks below see the defaults chosen for
    // the kind.
    ui.ExpectMsg(c.question, MsgResult::No);
    live.OpenForRun(run, c.kind);
    ui.VerifyAllShown();
    EXPECT_EQ(live.Controls().caption, "cell.exp - Real-time");
    // This name hides the fixture's graph, so the checks below are on the graph opened in this
    // row.
    GraphConfigClass& g = live.GraphConfig();
    EXPECT_TRUE(g.RealTime());
    EXPECT_EQ(live.RTGraphType, c.kind);
    EXPECT_EQ(live.ParentExperimentRunningForm(), run);
    EXPECT_EQ(g.PlotType(), c.plotType);
    EXPECT_EQ(g.XAxisType(), c.x);
    EXPECT_EQ(g.YAxisType(), c.y);
    EXPECT_EQ(g.Y2AxisType(), c.y2);
    EXPECT_EQ(g.XAxisScaleLog(), c.xLog);
    EXPECT_EQ(g.YAxisScaleLog(), c.yLog);
    EXPECT_FALSE(g.Y2AxisEnabled());
    EXPECT_EQ(TrimString(g.YAxisTitle()), c.yTitle);
    g.SetTraceIndex(0);
    EXPECT_TRUE(g.TraceConfig()->Enabled());
    // 2 is the system slot passed to Unit(), which shows that opening for a run also assigns its
    // channels to traces.
    EXPECT_EQ(g.TraceConfig()->UnitNumber(), 2);
    EXPECT_EQ(g.TraceConfig()->ChannelNumber(), 1);
  }
}

TEST_F(LifecycleTest, MultisineRedrawsOnlyImpedanceGraphsOfThatChannel) {
  struct Data : graph::GraphDataService {
    int plots = 0;
    // A plot flagged as not ok adds 100, so one counter shows both the number of calls and a wrong
    // flag: two good calls give 2, a good and a bad one 101.
    void PlotData(graph::GraphDisplay&, bool ok) override { plots += ok ? 1 : 100; }
  } data;
  app::ScopedService<graph::GraphDataService> use(&data);
  StartLive({{0, 1}, {0, 1}, {0, 2}}, 1);
  // Traces 0 and 1 show channel 1 and are plotted once each, taking step 6 from the call; trace 2
  // shows another channel. With plot type 0 the same call must add nothing.
  g.DrawMultisineRealTime(0, 1, 6);
  EXPECT_EQ(data.plots, 2);
  g.GraphConfig().SetTraceIndex(1);
  EXPECT_EQ(g.GraphConfig().TraceConfig()->StepNumber(), 6);
  g.GraphConfig().SetPlotType(0);
  g.DrawMultisineRealTime(0, 1, 6);
  EXPECT_EQ(data.plots, 2);
}

}  // namespace
