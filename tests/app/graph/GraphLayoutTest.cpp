// The graph window's layout and printed rectangle, and what the chart
// refuses to hold.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "graph/Chart.h"
#include "graph/GraphLayout.h"

namespace {

using namespace graph;

// Options 0 to 3 have their own share; 4 and the values outside the range, such as 5 and -1, get
// three quarters.
TEST(GraphLayout, WindowShareOfTheScreen) {
  const std::pair<int16_t, double> cases[] = {{0, 0.25}, {1, 0.33}, {2, 0.5}, {3, 0.66},
                                              {4, 0.75}, {5, 0.75}, {-1, 0.75}};
  for (auto [option, share] : cases) EXPECT_DOUBLE_EQ(GraphWindowFraction(option), share) << option;
}

// The cases fit a size of 6 plus one for each full 5000 of width, held at 11: 14999 holds two
// steps and gives 8, 25000 holds five and gives 11.
TEST(GraphLayout, FontSizeFollowsTheWindowWidth) {
  const std::pair<double, int16_t> cases[] = {{0, 6}, {4999, 6}, {5000, 7}, {14999, 8}, {24999, 10}, {25000, 11},
                                              {90000, 11}};
  for (auto [width, size] : cases) EXPECT_EQ(GraphFontSize(width), size) << width;
}

// The free area is the window less 90 in width and 300 in height, and the shorter side sets the
// square. For 9090 by 5000 that is 9000 by 4700, so the side is 4700 and left is 45 + (9000 -
// 4700) / 2 = 2195.
TEST(GraphLayout, EqualScaleComplexPlaneChartIsACentredSquare) {
  struct Case {
    double w, h;
    TwipRect chart;
  };
  const Case cases[] = {
      {9090, 5000, {2195, 45, 4700, 4700}},
      {5090, 9000, {45, 1895, 5000, 5000}},
  };
  for (const Case& c : cases) {
    GraphWindowMetrics m;
    m.innerWidth = c.w;
    m.innerHeight = c.h;
    const TwipRect r = LayoutGraphWindow(m, true).chart;
    EXPECT_DOUBLE_EQ(r.left, c.chart.left);
    EXPECT_DOUBLE_EQ(r.top, c.chart.top);
    EXPECT_DOUBLE_EQ(r.width, c.chart.width);
    EXPECT_DOUBLE_EQ(r.height, c.chart.height);
  }
}

TEST(GraphLayout, OtherGraphsFillTheWindowAboveTheReadOut) {
  GraphWindowMetrics m;
  m.innerWidth = 9090;
  m.innerHeight = 5000;
  const GraphWindowLayout l = LayoutGraphWindow(m, false);
  EXPECT_DOUBLE_EQ(l.chart.left, 45);
  EXPECT_DOUBLE_EQ(l.chart.top, 45);
  EXPECT_DOUBLE_EQ(l.chart.width, 9000);
  EXPECT_DOUBLE_EQ(l.chart.height, 4700);
  // The read-out starts where the chart ends: 45 + 4700.
  EXPECT_DOUBLE_EQ(l.dataLabel.top, 4745);
  EXPECT_DOUBLE_EQ(l.dataLabel.left, 500);
  // The label stops at 80% of the width, exactly where the cursor bar begins, so the two do not
  // overlap.
  EXPECT_DOUBLE_EQ(l.dataLabel.width, 9090 * 0.8 - 500);
  EXPECT_DOUBLE_EQ(l.cursorBar.left, 9090 * 0.8);
  EXPECT_DOUBLE_EQ(l.cursorBar.top, 5000 - 255 - 75);
  // Centres a label 3435 wide in the window.
  EXPECT_DOUBLE_EQ(l.loading.left, 9090 / 2.0 - 3435 / 2.0);
}

// Plot types 0 and 1 leave a tenth of the page free on each side. Type 2 takes 60% of each
// dimension and is centred across the page: (1000 - 600) / 2 = 200.
TEST(GraphLayout, PrintedRectangle) {
  struct Case {
    int w, h;
    int16_t plotType;
    DrawRect r;
  };
  const Case cases[] = {
      {1000, 800, 0, {100, 80, 800, 640}},
      {1000, 800, 1, {100, 80, 800, 640}},
      {1000, 800, 2, {200, 0, 600, 480}},  // at the top edge
      {3300, 2550, 0, {330, 255, 2640, 2040}},
  };
  for (const Case& c : cases) {
    const DrawRect r = PrintRect(c.w, c.h, c.plotType);
    EXPECT_EQ(r.left, c.r.left);
    EXPECT_EQ(r.top, c.r.top);
    EXPECT_EQ(r.width, c.r.width);
    EXPECT_EQ(r.height, c.r.height);
  }
}

// A refused limit returns false and changes nothing. A minimum equal to the maximum is refused,
// and so is zero or less on a logarithmic axis, while -5 is fine on a linear one.
TEST(ChartLimits, RefusedValuesLeaveThePreviousOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    bool log;
    double min;  // the value tried as a new minimum with maximum 10
    bool taken;
  };
  const Case cases[] = {{false, 2, true},  {false, 10, false}, {false, nan, false}, {false, -inf, false},
                        {false, -5, true}, {true, 0, false},   {true, -1, false},   {true, 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    // A new chart for each case, so the value to fall back on is 1 and not one left by the case
    // before.
    Chart chart;
    chart.Axes(Axis::Y).logarithmic = c.log;
    ASSERT_TRUE(chart.SetMax(Axis::Y, 10));
    ASSERT_TRUE(chart.SetMin(Axis::Y, 1));
    EXPECT_EQ(chart.SetMin(Axis::Y, c.min), c.taken);
    EXPECT_DOUBLE_EQ(chart.Min(Axis::Y), c.taken ? c.min : 1);
  }
  Chart chart;
  ASSERT_TRUE(chart.SetNumSpacing(Axis::X, 2));
  for (double bad : {0.0, -1.0, nan, inf}) EXPECT_FALSE(chart.SetNumSpacing(Axis::X, bad));
  EXPECT_DOUBLE_EQ(chart.NumSpacing(Axis::X), 2);
}

TEST(ChartLimits, AutomaticLimitsFollowTheDataAndHeldOnesStay) {
  Chart chart;
  // Room for three points, of which two are set at first; the third is filled later to make the
  // data outgrow a held limit.
  chart.SetNumPoints(1, 1, 3);
  chart.SetPoint(1, 1, 1, 1, 5);
  chart.SetPoint(1, 1, 2, 2, -3);
  EXPECT_DOUBLE_EQ(chart.Min(Axis::Y), -3);
  EXPECT_DOUBLE_EQ(chart.Max(Axis::Y), 5);
  EXPECT_DOUBLE_EQ(chart.Max(Axis::X), 2);
  // Holding keeps the present value while the data grow.
  chart.SetMaxDefault(Axis::Y, false);
  chart.SetPoint(1, 1, 3, 3, 9);
  EXPECT_DOUBLE_EQ(chart.Max(Axis::Y), 5);
  EXPECT_DOUBLE_EQ(chart.DataMax(Axis::Y), 9);
  chart.SetMaxDefault(Axis::Y, true);
  EXPECT_DOUBLE_EQ(chart.Max(Axis::Y), 9);
  // Dropping points takes them out of the range.
  chart.DropOldest(1, 1, 2);
  // Only the point (3, 9) is left. A range of a single value is widened by a tenth of it, which
  // puts the minimum at 8.1.
  EXPECT_DOUBLE_EQ(chart.Min(Axis::Y), 9 - 0.9);
  // A point that is not a finite number never enters.
  chart.SetNumPoints(1, 2, 1);
  EXPECT_FALSE(chart.SetPoint(1, 2, 1, 4, std::numeric_limits<double>::infinity()));
  // SetPoint counts points from 1, the vector returned by Points from 0.
  EXPECT_FALSE(chart.Points(1, 2)[0].set);
  // Still 3 + 0.3 from the one remaining point; the refused point's X of 4 has not widened the
  // axis.
  EXPECT_NEAR(chart.Max(Axis::X), 3.3, 1e-12);
}

TEST(ChartLimits, ABatchDrawsOnceWhenItEnds) {
  Chart chart;
  // Counted from here, since setting up the chart may already have drawn.
  const int before = chart.Draws();
  chart.SetBatched(true);
  chart.SetVisible(true);
  chart.Refresh();
  EXPECT_EQ(chart.Draws(), before);
  chart.SetBatched(false);
  EXPECT_EQ(chart.Draws(), before + 1);
}

}  // namespace
