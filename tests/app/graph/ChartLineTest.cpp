// What a chart line is drawn through: of each pixel column's run of points
// the lowest and the highest; every column's extremes and the series'
// first and last point stay; the points themselves stay whole for
// picking; zoom and a new plotting area width work the line out again.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "LiveGraphFixture.h"
#include "graph/Chart.h"
#include "support/FakeChart.h"

using graph::Axis;
using graph::ChartPoint;
using testsupport::LiveGraphTest;

namespace {

std::vector<ChartPoint> Pts(std::initializer_list<std::pair<double, double>> xy) {
  std::vector<ChartPoint> v;
  for (auto [x, y] : xy) v.push_back({x, y, true});
  return v;
}

void Hold(graph::Chart& c, Axis a, double lo, double hi) {
  c.SetMinDefault(a, false), c.SetMaxDefault(a, false);
  c.SetMin(a, -1e9), c.SetMax(a, hi), c.SetMin(a, lo);
}

// A zig-zag of n points over X 0..10: many points to each pixel column of
// an 11-pixel plot, each column holding both high and low points.
std::vector<ChartPoint> ZigZag(int n) {
  std::vector<ChartPoint> v;
  for (int i = 0; i < n; ++i) v.push_back({i * 10.0 / n, (i * 37 % 100) / 10.0, true});
  return v;
}

// Checks a drawn line against its points column by column, the columns
// worked out here from the chart's shown X range and plotting area (over
// the logarithms on a logarithmic axis): each column's lowest and highest
// value are drawn, no column gets more than four points, every drawn point
// is one of the series' own, and the series' first and last point are
// drawn. Points the axes cannot place (not a number, or not above 0 on a
// logarithmic axis) are no one's extremes.
void ExpectLineKeepsEveryExtreme(const graph::Chart& c, const std::vector<ChartPoint>& points,
                                 const std::vector<ChartPoint>& drawn, int group = 1) {
  double lo = 0, hi = 0;
  c.ShownRange(Axis::X, lo, hi);
  const bool logX = c.Axes(Axis::X).logarithmic;
  const bool logY = c.Axes(group == 2 ? Axis::Y2 : Axis::Y).logarithmic;
  if (logX) lo = std::log10(lo), hi = std::log10(hi);
  const int width = c.PlotArea().width;
  // A point is in a column when its pixel rounds to it.
  auto column = [&](double x) { return std::lround(((logX ? std::log10(x) : x) - lo) / (hi - lo) * (width - 1)); };
  auto onPlot = [&](double x) { return column(x) >= 0 && column(x) < width; };
  auto placed = [&](const ChartPoint& p) {
    return p.set && std::isfinite(p.x) && std::isfinite(p.y) && !(logX && p.x <= 0) && !(logY && p.y <= 0);
  };
  struct Span {
    double low = INFINITY, high = -INFINITY;
    int count = 0;
  };
  std::map<long, Span> all, kept;
  std::vector<ChartPoint> shown;
  for (const ChartPoint& p : points) {
    if (!placed(p)) continue;
    shown.push_back(p);
    if (!onPlot(p.x)) continue;
    Span& s = all[column(p.x)];
    s.low = std::min(s.low, p.y), s.high = std::max(s.high, p.y);
  }
  for (const ChartPoint& p : drawn) {
    const bool own = std::any_of(shown.begin(), shown.end(),
                                 [&](const ChartPoint& q) { return q.x == p.x && q.y == p.y; });
    EXPECT_TRUE(own) << p.x << "," << p.y;
    if (!onPlot(p.x)) continue;
    Span& s = kept[column(p.x)];
    s.low = std::min(s.low, p.y), s.high = std::max(s.high, p.y);
    ++s.count;
  }
  ASSERT_EQ(kept.size(), all.size());
  for (const auto& [col, s] : all) {
    EXPECT_EQ(kept[col].low, s.low) << "column " << col;
    EXPECT_EQ(kept[col].high, s.high) << "column " << col;
    EXPECT_LE(kept[col].count, 4) << "column " << col;
  }
  ASSERT_EQ(drawn.empty(), shown.empty());
  if (shown.empty()) return;
  EXPECT_EQ(drawn.front().x, shown.front().x);
  EXPECT_EQ(drawn.front().y, shown.front().y);
  EXPECT_EQ(drawn.back().x, shown.back().x);
  EXPECT_EQ(drawn.back().y, shown.back().y);
}

TEST(ChartLine, EachColumnKeepsItsLowestAndHighest) {
  struct Case {
    const char* what;
    std::vector<ChartPoint> points;
    double xMin, xMax;
    int width;
    std::vector<ChartPoint> drawn;
  } cases[] = {
      {"a point to a column is drawn whole", Pts({{0, 1}, {1, 2}, {2, 3}, {10, 4}}), 0, 10, 11,
       Pts({{0, 1}, {1, 2}, {2, 3}, {10, 4}})},
      {"a column's run: its lowest and highest",
       Pts({{0, 5}, {4.6, 5}, {4.7, 9}, {4.8, 1}, {5.0, 7}, {5.2, 3}, {5.4, 6}, {10, 5}}), 0, 10, 11,
       Pts({{0, 5}, {4.8, 1}, {4.7, 9}, {10, 5}})},
      {"the extreme nearer the line so far comes first", Pts({{0, 8}, {4.6, 5}, {4.8, 1}, {5.0, 9}, {5.2, 2}, {10, 5}}),
       0, 10, 11, Pts({{0, 8}, {5.0, 9}, {4.8, 1}, {10, 5}})},
      {"the series' first and last point stay", Pts({{4.6, 5}, {4.7, 9}, {4.8, 1}, {5.4, 6}}), 0, 10, 11,
       Pts({{4.6, 5}, {4.8, 1}, {4.7, 9}, {5.4, 6}})},
      {"an extreme that is the first or last is drawn once", Pts({{4.6, 1}, {5.0, 5}, {5.4, 9}}), 0, 10, 11,
       Pts({{4.6, 1}, {5.4, 9}})},
      {"neighbouring columns each on their own", Pts({{0.9, 1}, {1.1, 9}, {1.6, 2}, {2.2, 8}, {2.4, 3}}), 0, 10, 11,
       Pts({{0.9, 1}, {1.1, 9}, {2.2, 8}, {1.6, 2}, {2.4, 3}})},
      {"a column met again later is a run of its own", Pts({{5, 1}, {6, 2}, {5, 3}, {5.1, 4}}), 0, 10, 11,
       Pts({{5, 1}, {6, 2}, {5, 3}, {5.1, 4}})},
      {"off the plot left and right: their first and last",
       Pts({{0, 1}, {1, 9}, {2, 2}, {5, 5}, {8, 3}, {9, 8}, {10, 4}}), 3, 7, 11,
       Pts({{0, 1}, {2, 2}, {5, 5}, {8, 3}, {10, 4}})},
      {"no plotting area yet: every point", Pts({{4.6, 5}, {4.7, 9}, {4.8, 1}}), 0, 10, 0,
       Pts({{4.6, 5}, {4.7, 9}, {4.8, 1}})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testsupport::FakeChart c;
    c.SetPlotArea({5, 5, k.width, 11});
    Hold(c, Axis::X, k.xMin, k.xMax);
    Hold(c, Axis::Y, 0, 10);
    c.SetSeriesData(1, 2, k.points);
    const std::vector<ChartPoint> drawn = c.DrawnLine(1, 2);
    ASSERT_EQ(drawn.size(), k.drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_EQ(drawn[i].x, k.drawn[i].x) << i;
      EXPECT_EQ(drawn[i].y, k.drawn[i].y) << i;
    }
    // The points themselves stay whole.
    EXPECT_EQ(c.Points(1, 2).size(), k.points.size());
  }
}

// Small cases against a brute-force lowest and highest of each column
// over the series' own points.
TEST(ChartLine, EachColumnsExtremesAreThoseOfItsPoints) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<ChartPoint> points;
    bool logX, logY;
    double xMin, xMax;
  } cases[] = {
      {"one point", Pts({{5, 3}}), false, false, 0, 10},
      {"no points", {}, false, false, 0, 10},
      {"not a number among them", Pts({{nan, 1}, {1, nan}, {1.1, 4}, {1.2, 2}, {5, 7}, {5.1, nan}, {9, 1}}), false,
       false, 0, 10},
      {"columns with no points between", Pts({{0, 1}, {0.1, 5}, {9.8, 2}, {9.9, 8}, {10, 3}}), false, false, 0, 10},
      {"logarithmic X", Pts({{0, 9}, {-1, 9}, {1, 2}, {1.1, 6}, {1.2, 1}, {10, 4}, {11, 8}, {900, 3}, {1000, 5}}), true,
       false, 1, 1000},
      {"logarithmic Y", Pts({{1, 2}, {1.05, 0}, {1.1, 0.5}, {1.15, -3}, {1.2, 9}, {6, 1e-3}, {6.1, 1e3}}), false, true,
       0, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (int width : {11, 64}) {
      testsupport::FakeChart c;
      c.SetPlotArea({5, 5, width, 11});
      c.Axes(Axis::X).logarithmic = k.logX;
      c.Axes(Axis::Y).logarithmic = k.logY;
      Hold(c, Axis::X, k.xMin, k.xMax);
      Hold(c, Axis::Y, k.logY ? 1e-4 : 0, 1e4);
      c.SetSeriesData(1, 2, k.points);
      ExpectLineKeepsEveryExtreme(c, k.points, c.DrawnLine(1, 2));
    }
  }
  // Many points to a column on a logarithmic axis.
  std::vector<ChartPoint> many;
  for (int i = 1; i <= 5000; ++i) many.push_back({std::pow(10.0, i / 1000.0), (i * 37 % 101) / 10.0 + 0.1, true});
  testsupport::FakeChart c;
  c.SetPlotArea({0, 0, 40, 11});
  c.Axes(Axis::X).logarithmic = true;
  Hold(c, Axis::X, 1, 1e5);
  Hold(c, Axis::Y, 0, 11);
  c.SetSeriesData(1, 1, many);
  ExpectLineKeepsEveryExtreme(c, many, c.DrawnLine(1, 1));
}

TEST(ChartLine, PointsTheAxesCannotPlaceAreNotDrawn) {
  testsupport::FakeChart c;
  c.SetPlotArea({0, 0, 11, 11});
  Hold(c, Axis::X, 0, 10);
  c.Axes(Axis::Y2).logarithmic = true;
  Hold(c, Axis::Y2, 1, 100);
  std::vector<ChartPoint> points = Pts({{1, 10}, {2, 0}, {3, -5}, {4, 20}, {5, 30}});
  points[4].set = false;  // counted but never given values
  c.SetSeriesData(2, 1, points);
  const std::vector<ChartPoint> drawn = c.DrawnLine(2, 1);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].y, 10);
  EXPECT_EQ(drawn[1].y, 20);
}

TEST(ChartLine, ZoomAndANewWidthWorkTheLineOutAgain) {
  testsupport::FakeChart c;
  c.recordLines = true;
  c.SetPlotArea({0, 0, 11, 11});
  Hold(c, Axis::X, 0, 10);
  Hold(c, Axis::Y, 0, 10);
  const std::vector<ChartPoint> points = ZigZag(1000);
  c.SetBatched(true);
  c.SetSeriesData(1, 1, points);
  c.SetBatched(false);
  const auto& drawn = c.drawnLines[0][0];
  {
    SCOPED_TRACE("full view");
    ExpectLineKeepsEveryExtreme(c, points, drawn);
    EXPECT_LE(drawn.size(), 4u * 11);
  }
  const size_t full = drawn.size();

  // A zoom box over the left half of the plot: the half is spread over
  // all the columns, the rest is off the plot to the right.
  c.Look().zoomEnabled = true;
  ASSERT_TRUE(c.ZoomStart(0, 0));
  ASSERT_TRUE(c.ZoomEnd(5, 10));
  ASSERT_DOUBLE_EQ(c.Max(Axis::X), 5);
  {
    SCOPED_TRACE("zoomed");
    ExpectLineKeepsEveryExtreme(c, points, drawn);
    const size_t onPlot =
        std::count_if(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.x <= 5; });
    EXPECT_GT(onPlot, full / 2 + 4);
  }

  // The window grows: the plotting area is 101 pixels wide.
  c.SetPlotArea({0, 0, 101, 11});
  c.Refresh();
  {
    SCOPED_TRACE("wider");
    ExpectLineKeepsEveryExtreme(c, points, drawn);
    EXPECT_GT(drawn.size(), 4u * 11);
    EXPECT_LE(drawn.size(), 4u * 101 + 2);
  }
  // Picking and the read-outs still see every point.
  EXPECT_EQ(c.Points(1, 1).size(), points.size());
}

// A live graph redraws at each reading on its run's turn: each drawing
// goes through the extremes of the points it holds by then.
TEST_F(LiveGraphTest, ALiveLineGoesThroughEachColumnsExtremes) {
  StartLive({{0, 0}});
  redraw.slot = run->slot;
  g.chart->recordLines = true;
  g.chart->SetPlotArea({0, 0, 11, 11});
  for (int k = 0; k < 300; ++k) {
    Dc(0, 0, 3 + (k * 37 % 100) / 100.0, 0.5);
    clock.Advance(100);
    g.PlotPointInRealTimeDC();
    if (k % 100 != 99) continue;
    SCOPED_TRACE(k);
    ExpectLineKeepsEveryExtreme(*g.chart, Series(0), g.chart->drawnLines[0][0]);
    EXPECT_LE(g.chart->drawnLines[0][0].size(), 2u * 11 + 2);
  }
  // The chart keeps every point of its window.
  EXPECT_LT(g.chart->drawnLines[0][0].size(), Series(0).size());
}

}  // namespace
