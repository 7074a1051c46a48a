#include <gtest/gtest.h>

#include "../graph/GraphFixture.h"
#include "HistoricFixture.h"
#include "graph/GraphDisplay.h"
#include "graph/SessionGraph.h"
#include "graphload/CursorReadOut.h"
#include "graphload/GraphDataLoader.h"
#include "graphload/HistoricPlot.h"
#include "platform/CurrentUi.h"

using graph::Axis;
using graphload::CursorFormat;
using graphload::CursorTimeText;
using graphload::CursorValueText;
using graphload::GraphCursor;

namespace {

TEST(CursorText, TimeForms) {
  struct Case {
    double x;
    int16_t scale;
    bool eng;
    char decimal;
    const char* text;
  } cases[] = {
      {3725.25, 0, true, '.', "X = 01:02:05.2500"},
      {3725.25, 1, false, '.', "X = 01:02:05.2500"},
      {59.9999999, 0, false, '.', "X = 00:01:00.0000"},  // the fraction would print as a whole second
      {3725.25, 0, false, ',', "X = 01:02:05,2500"},
      // The carry goes by the number, so a comma locale carries too.
      {59.9999999, 0, false, ',', "X = 00:01:00,0000"},
      {12.5, 2, false, '.', "X = 12.500 hours"},
      {12.5, 2, true, '.', "X = 12.500h"},
      {1.9999999, 2, false, '.', "X = 2.000 hours"},
      {125.25, 3, false, '.', "X = 125.2500 s"},
      {125.123456, 3, false, '.', "X = 125.123456 s"},
      {0.25, 3, true, '.', "X = 250.000ms"},
      {0, 0, false, '.', "X = 00:00:00.0000"},
  };
  for (const Case& c : cases) {
    CursorFormat f{c.eng, 1, c.scale, c.decimal};
    EXPECT_EQ(CursorTimeText(c.x, f), c.text) << c.x << " scale " << c.scale;
  }
}

TEST(CursorText, ValueForms) {
  struct Case {
    double v;
    int16_t axis;
    bool eng;
    int16_t places;
    const char* text;
  } cases[] = {
      {3.25, 1, true, 0, "3.250V"},
      {0.00325, 1, true, 0, "3.250mV"},
      {1000, 23, true, 0, "1.000kHz"},
      {-0.0042, 27, true, 0, "-4.200mOhms"},
      {3.25, 1, false, 0, "3.250"},
      {3.2512345, 1, false, 1, "3.251235"},
      {3.2512345, 1, false, 2, "3.2512345"},
      {3.25, 1, false, 2, "3.250"},
  };
  for (const Case& c : cases) {
    CursorFormat f{c.eng, c.places, 0, '.'};
    EXPECT_EQ(CursorValueText(platform::ui(), c.v, c.axis, f), c.text) << c.v;
  }
}

// A graph window whose chart plots X 0..100 and Y 0..10 into 101 x 101
// pixels from (0, 0): pixel x = X, pixel y = 100 - 10 Y. Trace 1 (series
// 1) runs along Y 5, trace 2 of group 2 along Y2 0.5 (the same pixels).
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph::Chart& c = g.Chart2D1();
    c.SetPlotArea({0, 0, 101, 101});
    Hold(Axis::X, 0, 100);
    Hold(Axis::Y, 0, 10);
    Hold(Axis::Y2, 0, 1);
    c.SetSeriesData(1, 1, {{10, 5, true}, {20, 5, true}, {30, 5, true}});
    g.GraphConfig().SetXAxisType(0);
    g.GraphConfig().SetYAxisType(1);
    g.GraphConfig().SetY2AxisType(2);
  }
  void Hold(Axis a, double lo, double hi) {
    graph::Chart& c = g.Chart2D1();
    c.SetMinDefault(a, false), c.SetMaxDefault(a, false);
    c.SetMin(a, -1e9), c.SetMax(a, hi), c.SetMin(a, lo);
  }
  bool Move(int px, int py, int button = 0, int shift = 0) {
    return cursor.MouseMove(g, plot, button, shift, px, py, scroll, f);
  }
  graph::GraphDisplay g{graph::SessionGraphContext()};
  graphload::HistoricPlot plot{testsupport::SessionHistoricContext()};
  GraphCursor cursor;
  CursorFormat f{false, 0, 3, '.'};
  int scroll = 0;
};

TEST_F(CursorTest, PicksWithinFivePixels) {
  ASSERT_TRUE(Move(20, 45));  // five pixels above point 2
  EXPECT_EQ(plot.ReadOut, "X = 20.0000 s   Y1 = 5.000   Point = 2");
  EXPECT_EQ(plot.CursorPoint, 2);
  EXPECT_EQ(plot.CursorTrace, 1);
  EXPECT_EQ(scroll, 2);
  EXPECT_EQ(g.Chart2D1().Label1Attach().point, 2);
  EXPECT_DOUBLE_EQ(g.Chart2D1().CrosshairY(), 5.5);
  // Six pixels from every point: the line stays, the crosshair moves.
  EXPECT_FALSE(Move(30, 56));
  EXPECT_EQ(plot.ReadOut, "X = 20.0000 s   Y1 = 5.000   Point = 2");
  EXPECT_DOUBLE_EQ(g.Chart2D1().CrosshairX(), 30);
  // Ctrl alone, or a button held: nothing changes, not the crosshair.
  EXPECT_FALSE(Move(10, 50, 0, 2));
  EXPECT_FALSE(Move(10, 50, 1, 0));
  EXPECT_DOUBLE_EQ(g.Chart2D1().CrosshairX(), 30);
  EXPECT_EQ(plot.CursorPoint, 2);
  // Ctrl and Shift together work as usual.
  EXPECT_TRUE(Move(10, 50, 0, 3));
  EXPECT_EQ(plot.CursorPoint, 1);
  // Off the plot: no data coordinate, crosshair off the plot.
  EXPECT_FALSE(Move(200, 50));
  EXPECT_EQ(g.Chart2D1().CrosshairX(), graph::Chart::kNoCoord);
}

TEST_F(CursorTest, EqualDistancesGoToTheY2Group) {
  g.Chart2D1().SetSeriesData(2, 3, {{20, 0.5, true}});
  ASSERT_TRUE(Move(20, 52));
  EXPECT_EQ(plot.ReadOut, "X = 20.0000 s   Y2 = 0.500   Point = 1");
  EXPECT_EQ(plot.CursorTrace, 3);
  EXPECT_EQ(g.Chart2D1().Label1Attach().group, 2);
  EXPECT_TRUE(cursor.CursorOnY2);
}

TEST_F(CursorTest, ScrollBarStepsAlongThePickedSeries) {
  // Before any pick a step shows nothing.
  EXPECT_FALSE(cursor.ScrollChange(g, plot, 3, f));
  EXPECT_EQ(plot.ReadOut, "");
  ASSERT_TRUE(Move(10, 50));
  ASSERT_TRUE(cursor.ScrollChange(g, plot, 3, f));
  EXPECT_EQ(plot.ReadOut, "X = 30.0000 s   Y1 = 5.000   Point = 3");
  EXPECT_EQ(g.Chart2D1().Label1Attach().point, 3);
  // The marked point stays the one picked with the mouse.
  EXPECT_EQ(plot.CursorPoint, 1);
  plot.Set1();
  EXPECT_EQ(plot.MarkedPoint1, 1);
  // A point that does not exist, or lies outside the visible axes, gives
  // no read-out.
  EXPECT_FALSE(cursor.ScrollChange(g, plot, 9, f));
  Hold(Axis::X, 0, 25);
  EXPECT_FALSE(cursor.ScrollChange(g, plot, 3, f));
  EXPECT_EQ(plot.ReadOut, "X = 30.0000 s   Y1 = 5.000   Point = 3");
}

TEST_F(CursorTest, ComplexPlaneShowsThePickedPointsFrequency) {
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetPlotType(2);
  cfg.SetXAxisType(26);
  cfg.SetYAxisType(27);
  f = {true, 0, 0, '.'};
  graph::Chart& c = g.Chart2D1();
  Hold(Axis::X, 0, 0.1);
  Hold(Axis::Y, -0.01, 0);
  c.SetSeriesData(1, 1, {{0.0125, -0.0042, true}, {0.05, -0.005, true}});
  plot.PointFrequency[0] = {1000, 100};
  int px = 0, py = 0;
  ASSERT_TRUE(c.DataIndexToCoord(1, 1, 1, px, py));
  ASSERT_TRUE(Move(px, py));
  EXPECT_EQ(plot.ReadOut, "Frequency = 1.000kHz   Real = 12.500mOhms   Imag = -4.200mOhms   Point = 1");
  ASSERT_TRUE(cursor.ScrollChange(g, plot, 2, f));
  EXPECT_EQ(plot.ReadOut, "Frequency = 100.000 Hz   Real = 50.000mOhms   Imag = -5.000mOhms   Point = 2");
}

}  // namespace

namespace {

class ZoomGestureTest : public testsupport::GraphTest {};

// Each dragged box is one zoom level through the plot; at the deepest
// level the gesture is no longer offered until the user zooms up again.
TEST_F(ZoomGestureTest, BoxesClimbTheZoomLevelsUpToTheDeepest) {
  graph::GraphDisplay g{graph::SessionGraphContext()};
  graphload::GraphDataLoader loader{testsupport::SessionHistoricContext(), [] { return 0.5; }};
  graphload::HistoricPlot& plot = loader.PlotOf(g);
  graph::Chart& c = g.Chart2D1();
  c.SetPlotArea({0, 0, 101, 101});
  c.SetSeriesData(1, 1, {{0, 0, true}, {100, 10, true}});
  c.Look().zoomEnabled = true;
  for (int level = 1; level <= graphload::HistoricPlot::kMaxZoomLevel; ++level) {
    ASSERT_TRUE(c.ZoomStart(10, 10)) << level;
    ASSERT_TRUE(c.ZoomEnd(90, 90)) << level;
    EXPECT_EQ(g.ZoomLevel, level);
    EXPECT_EQ(g.Controls().dataLabelCaption, "Current zoom level is " + std::to_string(level + 1));
  }
  const double xMax = c.Max(Axis::X);
  // The tenth box is refused and switches the gesture off.
  ASSERT_TRUE(c.ZoomStart(10, 10));
  EXPECT_FALSE(c.ZoomEnd(90, 90));
  EXPECT_EQ(g.ZoomLevel, graphload::HistoricPlot::kMaxZoomLevel);
  EXPECT_DOUBLE_EQ(c.Max(Axis::X), xMax);
  EXPECT_FALSE(c.ZoomStart(10, 10));
  // Zooming up one level offers it again, with the level above's limits.
  plot.ZoomUpOneLevel(g);
  EXPECT_EQ(g.ZoomLevel, graphload::HistoricPlot::kMaxZoomLevel - 1);
  EXPECT_TRUE(c.ZoomStart(10, 10));
  c.ZoomCancel();
}

}  // namespace
