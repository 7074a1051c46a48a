#include <gtest/gtest.h>

#include "graph/Chart.h"

using graph::Axis;
using graph::Chart;

namespace {

// A chart whose plotting area is 101 x 101 pixels from (10, 20), X held
// at 0..100 and Y at 0..10, so pixel = 10 + x and 120 - 10 y.
class ChartPickingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    c.SetPlotArea({10, 20, 101, 101});
    Hold(Axis::X, 0, 100);
    Hold(Axis::Y, 0, 10);
    Hold(Axis::Y2, 0, 1);
  }
  void Hold(Axis a, double lo, double hi) {
    c.SetMinDefault(a, false), c.SetMaxDefault(a, false);
    c.SetMin(a, -1e9), c.SetMax(a, hi), c.SetMin(a, lo);
  }
  Chart c;
};

TEST_F(ChartPickingTest, PixelsAndValuesMapBothWays) {
  struct Case {
    int px, py;
    double x, y;
  } cases[] = {{10, 120, 0, 0}, {110, 20, 100, 10}, {60, 70, 50, 5}, {35, 110, 25, 1}};
  for (const Case& k : cases) {
    double x = 0, y = 0;
    c.CoordToDataCoord(1, k.px, k.py, x, y);
    EXPECT_DOUBLE_EQ(x, k.x) << k.px;
    EXPECT_DOUBLE_EQ(y, k.y) << k.py;
  }
  // Outside the plotting area a pixel has no data coordinate.
  for (auto [px, py] : {std::pair{9, 70}, {111, 70}, {60, 19}, {60, 121}}) {
    double x = 0, y = 0;
    c.CoordToDataCoord(1, px, py, x, y);
    EXPECT_EQ(x, Chart::kNoCoord) << px << "," << py;
  }
  // Group 2 maps against Y2.
  double x = 0, y = 0;
  c.CoordToDataCoord(2, 60, 70, x, y);
  EXPECT_DOUBLE_EQ(y, 0.5);
  // A log axis maps by decades.
  c.Axes(Axis::Y).logarithmic = true;
  Hold(Axis::Y, 1, 100);
  c.CoordToDataCoord(1, 60, 70, x, y);
  EXPECT_NEAR(y, 10, 1e-9);
}

TEST_F(ChartPickingTest, NearestPointWithinTheDrawnArea) {
  c.SetSeriesData(1, 1, {{10, 5, true}, {20, 5, true}, {30, 5, true}});
  c.SetSeriesData(1, 3, {{20, 6, true}, {200, 5, true}});  // the second point is off the plot
  c.SetSeriesData(1, 4, {{20, 5, false}});                 // unset points are never picked
  struct Case {
    int px, py;
    int series, point, distance;
  } cases[] = {
      {30, 70, 1, 2, 0},   // on point (20, 5)
      {30, 75, 1, 2, 5},   // five pixels below it
      {30, 62, 3, 1, 2},   // nearer the series-3 point at (20, 6)
      {30, 65, 1, 2, 5},   // equal to both: the lower series wins
      {110, 70, 1, 3, 70}, // the point at x 200 is outside and never nearest
  };
  for (const Case& k : cases) {
    graph::NearestIndex n = c.CoordToDataIndex(1, k.px, k.py);
    EXPECT_EQ(n.region, Chart::kRegionInChartArea);
    EXPECT_EQ(n.series, k.series) << k.px << "," << k.py;
    EXPECT_EQ(n.point, k.point) << k.px << "," << k.py;
    EXPECT_EQ(n.distance, k.distance) << k.px << "," << k.py;
  }
  EXPECT_EQ(c.CoordToDataIndex(2, 30, 70).point, -1);  // group 2 holds nothing
  EXPECT_EQ(c.CoordToDataIndex(1, 5, 70).region, Chart::kRegionOutside);
  int px = 0, py = 0;
  ASSERT_TRUE(c.DataIndexToCoord(1, 1, 3, px, py));
  EXPECT_EQ(px, 40);
  EXPECT_EQ(py, 70);
  EXPECT_FALSE(c.DataIndexToCoord(1, 1, 4, px, py));
  EXPECT_FALSE(c.DataIndexToCoord(1, 0, 1, px, py));  // series 0: no point
}

TEST_F(ChartPickingTest, ZoomGestureRaisesTheEventBeforeSettingLimits) {
  std::vector<graph::ZoomLimits> events;
  std::vector<double> maxSeen;
  std::vector<double> maxAtEnd;  // limits seen when the view change ends
  c.ModifyEnd = [&] { maxAtEnd.push_back(c.Max(Axis::X)); };
  bool refuse = false;
  c.ZoomAxisModify = [&](const graph::ZoomLimits& z, bool& ok) {
    events.push_back(z);
    maxSeen.push_back(c.Max(Axis::X));  // still the old limits
    ok = !refuse;
  };
  // Not offered: no drag starts.
  EXPECT_FALSE(c.ZoomStart(20, 30));
  c.Look().zoomEnabled = true;
  EXPECT_FALSE(c.ZoomStart(5, 30));  // outside the plot
  ASSERT_TRUE(c.ZoomStart(20, 30));
  c.ZoomUpdate(60, 70);
  EXPECT_EQ(c.ZoomBox().width, 40);
  ASSERT_TRUE(c.ZoomEnd(60, 70));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_DOUBLE_EQ(events[0].xMin, 10);
  EXPECT_DOUBLE_EQ(events[0].xMax, 50);
  EXPECT_DOUBLE_EQ(events[0].yMin, 5);
  EXPECT_DOUBLE_EQ(events[0].yMax, 9);
  EXPECT_DOUBLE_EQ(events[0].y2Max, 0.9);
  EXPECT_DOUBLE_EQ(maxSeen[0], 100);
  EXPECT_DOUBLE_EQ(c.Min(Axis::X), 10);
  EXPECT_DOUBLE_EQ(c.Max(Axis::X), 50);
  EXPECT_DOUBLE_EQ(c.Max(Axis::Y), 9);
  EXPECT_EQ(maxAtEnd, std::vector<double>{50});

  // Escape cancels: no event, limits kept.
  ASSERT_TRUE(c.ZoomStart(20, 30));
  c.ZoomCancel();
  EXPECT_FALSE(c.ZoomEnd(60, 70));
  EXPECT_EQ(events.size(), 1u);
  // A box without width zooms nowhere.
  ASSERT_TRUE(c.ZoomStart(20, 30));
  EXPECT_FALSE(c.ZoomEnd(20, 90));
  EXPECT_EQ(events.size(), 1u);
  // A refused zoom keeps the limits.
  refuse = true;
  ASSERT_TRUE(c.ZoomStart(20, 30));
  EXPECT_FALSE(c.ZoomEnd(60, 70));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_DOUBLE_EQ(c.Max(Axis::X), 50);
  EXPECT_EQ(maxAtEnd.size(), 1u);  // only a zoom that set limits ends a change

  // Reset gives the chart's own limits over the data back.
  c.SetSeriesData(1, 1, {{0, 1, true}, {300, 2, true}});
  c.CallAction(Chart::kActionReset);
  EXPECT_TRUE(c.MinIsDefault(Axis::X));
  EXPECT_DOUBLE_EQ(c.Max(Axis::X), 300);
}

}  // namespace
