// Chart preparation on the fake chart: what each configuration setting
// becomes on the chart and the window's labels.
#include "LiveGraphFixture.h"
#include "shared/GraphOptions.h"
#include "session/SessionOptions.h"

namespace {

using graph::Axis;
using testsupport::LiveGraphTest;

// Starts each test with a historic graph that has its defaults but is not yet prepared, so a test
// can change settings first and then call PrepareChart. Tests of live behaviour switch over with
// StartLive.
class PrepareChartTest : public LiveGraphTest {
 protected:
  void SetUp() override {
    LiveGraphTest::SetUp();
    g.GraphConfig().SetRealTime(false);
    g.SetGraphDefaultsHistoric();
  }
  GraphConfigClass& C() { return g.GraphConfig(); }
  // Selects trace i as a side effect: the configuration stays on that trace after the call.
  std::shared_ptr<TraceConfigClass> T(int16_t i) {
    C().SetTraceIndex(i);
    return C().TraceConfig();
  }
};

TEST_F(PrepareChartTest, AHistoricGraphWaitsBehindTheLoadingLabel) {
  g.PrepareChart();
  EXPECT_FALSE(g.chart->Visible());
  EXPECT_TRUE(g.Controls().loadingVisible);
  EXPECT_EQ(g.Controls().loadingCaption, "Loading data, please wait...");
  EXPECT_FALSE(g.Controls().dataLabelVisible);
  EXPECT_FALSE(g.Controls().cursorBarVisible);
  EXPECT_FALSE(g.chart->IsBatched());
  // PrepareChart walks through the traces with the shared index and leaves it on the last one, so
  // code that runs after it has to select its trace again.
  EXPECT_EQ(C().TraceIndex(), 7);
}

TEST_F(PrepareChartTest, ALiveGraphShowsItsChartAtOnceWithItsPointsKept) {
  // StartLive already prepares the chart once. The call below is a second preparation, made with
  // one point plotted, and must not drop that point.
  StartLive({{0, 0}});
  // Only stores the reading in the hardware list; the plot call that follows reads it from there.
  Dc(0, 0, 1, 1);
  g.PlotPointInRealTimeDC();
  g.PrepareChart();
  EXPECT_TRUE(g.chart->Visible());
  EXPECT_FALSE(g.Controls().loadingVisible);
  EXPECT_EQ(g.Controls().loadingCaption, "");
  EXPECT_TRUE(g.Controls().dataLabelVisible);
  EXPECT_EQ(Series(0).size(), 1u);
  // A live graph starts with the cursor's point label hidden.
  EXPECT_FALSE(g.chart->Look().label1Showing);
}

// A logarithmic axis gets the pure exponent format even when LinearExponent is set. On linear axes
// that option gives plain decimals, and without it the exponent form is used, except on a Y axis
// of type 25 or 29, which stays plain.
TEST_F(PrepareChartTest, NumberFormats) {
  struct Case {
    bool linearExponent;
    bool log;
    int16_t yType;
    int16_t xCategory, yCategory;
    const char* xFormat;
    const char* yFormat;
  };
  const Case cases[] = {
      {true, true, 1, 9, 9, "0e-#0", "0e-#0"},
      {true, false, 1, 2, 2, "0.0###", "0.0###"},
      {false, true, 25, 9, 9, "0e-#0", "0e-#0"},
      {false, false, 25, 9, 2, "0.0###e-#0", "0.0###"},
      {false, false, 29, 9, 2, "0.0###e-#0", "0.0###"},
      {false, false, 1, 9, 9, "0.0###e-#0", "0.0###e-#0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yType * 10 + c.log);
    GraphOptions().LinearExponent = c.linearExponent;
    // Moves X off its default time type, which has labels of its own, so that the number formats
    // apply to it.
    C().SetXAxisType(23);
    C().SetXAxisScaleLog(c.log);
    C().SetYAxisScaleLog(c.log);
    C().SetYAxisType(c.yType);
    g.PrepareChart();
    EXPECT_EQ(g.chart->Axes(Axis::X).labelCategory, c.xCategory);
    EXPECT_EQ(g.chart->Axes(Axis::X).labelFormat, c.xFormat);
    EXPECT_EQ(g.chart->Axes(Axis::Y).labelCategory, c.yCategory);
    EXPECT_EQ(g.chart->Axes(Axis::Y).labelFormat, c.yFormat);
    EXPECT_EQ(g.chart->Axes(Axis::Y).logarithmic, c.log);
  }
}

// The cases run on one graph and their order matters: time scale 0 leaves the format set by scale
// 1 in place. With scale 2 the grid step is 1800, and minor grid lines cut it to a quarter, 450.
TEST_F(PrepareChartTest, TimeAxisLabelsAndGrid) {
  struct Case {
    int16_t timeScale;
    bool minor;
    int16_t method;
    int16_t category;
    double gridSpacing;  // 0: the chart's own
  };
  const Case cases[] = {
      {1, false, 3, 9, 0},
      {0, false, 3, 9, 0},  // keeps the day format of the case before
      {2, false, 0, 2, 1800},
      {2, true, 0, 2, 450},
      {3, false, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeScale * 10 + c.minor);
    GraphOptions().GraphTimeScale = c.timeScale;
    C().SetGridMinor(c.minor);
    g.PrepareChart();
    const auto& x = g.chart->Axes(Axis::X);
    EXPECT_EQ(x.annotationMethod, c.method);
    EXPECT_EQ(x.labelCategory, c.category);
    EXPECT_EQ(x.timeFormat, "Day %j %H:%M:%S");
    EXPECT_EQ(x.gridPattern, 2);
    // Zero marks a case where no spacing is expected of PrepareChart, so there is nothing to
    // compare.
    if (c.gridSpacing > 0) {
      EXPECT_DOUBLE_EQ(g.chart->GridSpacing(Axis::X), c.gridSpacing);
    }
  }
  // Without the grid both axes go to pattern 1; the cases above had pattern 2 on X.
  C().SetGrid(false);
  g.PrepareChart();
  EXPECT_EQ(g.chart->Axes(Axis::X).gridPattern, 1);
  EXPECT_EQ(g.chart->Axes(Axis::Y).gridPattern, 1);
}

// Y is reversed only when plot type 2 and the invert setting come together, and the X annotation
// then moves to placement 3. An enabled Y2 axis shows for type 0 but stays hidden for type 2.
TEST_F(PrepareChartTest, OrientationAndVisibleAxes) {
  struct Case {
    int16_t plotType;
    bool invert, y2Enabled;
    bool yReversed, atMax, y2Showing;
  };
  const Case cases[] = {
      {2, true, true, true, true, false},   {2, false, false, false, false, false},
      {0, true, true, false, false, true},  {1, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    // Packs the case into one number: plot type 2 with both flags set reads 211.
    SCOPED_TRACE(c.plotType * 100 + c.invert * 10 + c.y2Enabled);
    C().SetPlotType(c.plotType);
    C().SetInvertYAxis(c.invert);
    C().SetY2AxisEnabled(c.y2Enabled);
    g.PrepareChart();
    EXPECT_EQ(g.chart->Axes(Axis::Y).reversed, c.yReversed);
    EXPECT_EQ(g.chart->Axes(Axis::X).annotationPlacement, c.atMax ? 3 : 0);
    EXPECT_EQ(g.chart->Axes(Axis::Y2).showing, c.y2Showing);
    EXPECT_EQ(g.chart->Axes(Axis::X).originPlacement, 2);
  }
}

TEST_F(PrepareChartTest, TitlesHeaderColoursAndCursor) {
  C().SetXAxisTitle("  Time (hh:mm:ss) ");
  C().SetY2AxisTitle("Current (A)");
  C().SetGraphTitle(" Cell 7 ");
  C().SetTitleFont(" Courier ");
  C().SetTitleSize(14);
  C().SetTitleBold(true);
  C().SetBackgroundColour(0x102030);
  C().SetTextColour(0x405060);
  C().SetCursor(true);
  C().SetCursorColour(0xFF00);
  // Planted so that a title written to the disabled Y2 axis would show; the configuration holds a
  // different one.
  g.chart->Axes(Axis::Y2).title = "kept";
  g.PrepareChart();
  const auto& look = g.chart->Look();
  EXPECT_EQ(g.chart->Axes(Axis::X).title, "Time (hh:mm:ss)");
  EXPECT_EQ(g.chart->Axes(Axis::Y2).title, "kept");  // Y2 disabled
  EXPECT_EQ(look.headerText, "Cell 7");
  EXPECT_EQ(look.headerFont, "Courier");
  EXPECT_EQ(look.headerSize, 14);
  EXPECT_TRUE(look.headerBold);
  EXPECT_EQ(look.backColour, 0x102030);
  EXPECT_EQ(look.textColour, 0x405060);
  // The background also goes to the window and the read-out label, and the text colour to the
  // read-out and loading labels, so they match the chart.
  EXPECT_EQ(g.Controls().backColour, 0x102030);
  EXPECT_EQ(g.Controls().dataLabelBackColour, 0x102030);
  EXPECT_EQ(g.Controls().dataLabelForeColour, 0x405060);
  EXPECT_EQ(g.Controls().loadingForeColour, 0x405060);
  EXPECT_TRUE(look.markersShowing);
  EXPECT_EQ(look.markerColour, 0xFF00);
}

// One case for each of the eight traces. A blank legend is replaced by a made-up one: channels are
// shown counted from 1, so channel 4 reads Ch 5, and the unit is V, or A on Y2. With source 1, a
// positive auxiliary channel reads Aux n; zero or a negative one reads Main - Aux n without the
// sign, so -2 gives Aux 2.
TEST_F(PrepareChartTest, TraceStylesAndLegendTexts) {
  struct Case {
    bool enabled, y2;
    std::string legend;
    int16_t source, channel, aux;
    std::string label1, label2;
  };
  const Case cases[] = {
      {true, false, "", 0, 0, 0, "Ch 1 (V)", ""},
      {true, false, "   ", 0, 4, 0, "Ch 5 (V)", ""},
      {true, false, " Anode ", 0, 0, 0, "Anode", ""},
      {true, true, "", 0, 1, 0, "", "Ch 2 (A)"},  // Y2 disabled: still group 2
      {true, false, "", 1, 0, 3, "Aux 3 (V)", ""},
      {true, false, "", 1, 0, 0, "Main - Aux 0 (V)", ""},
      {true, false, "", 1, 0, -2, "Main - Aux 2 (V)", ""},
      {false, false, "ignored", 0, 0, 0, "", ""},
  };
  for (int16_t i = 0; i < 8; ++i) {
    const Case& c = cases[i];
    auto t = T(i);
    t->SetEnabled(c.enabled);
    t->SetAttachToY2Axis(c.y2);
    t->SetLegend(c.legend);
    t->SetChannelSource(c.source);
    t->SetChannelNumber(c.channel);
    t->SetAuxiliaryVoltageChannel(c.aux);
    t->SetStyle(static_cast<int16_t>(i % 6 + 1));
    t->SetSymbol(static_cast<int16_t>(i + 1));
    t->SetThickness(3);
    t->SetColour(0x0000FF + i);
  }
  // Series 8 belongs to the disabled trace. Its old label has to be cleared, or the legend would
  // go on naming a trace that is not drawn.
  g.chart->SeriesLabel(1, 8) = "old";
  g.PrepareChart();
  for (int16_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    // Both groups are checked, because a trace's label belongs in its own group and must be empty
    // in the other.
    EXPECT_EQ(g.chart->SeriesLabel(1, i + 1), c.label1);
    EXPECT_EQ(g.chart->SeriesLabel(2, i + 1), c.label2);
    if (!c.enabled) continue;
    // A trace keeps its series number, index + 1, in whichever group it is attached to.
    const auto& s = g.chart->Style(c.y2 ? 2 : 1, i + 1);
    // The chart's line pattern is the configured style plus one: trace 7 has style 7 % 6 + 1 = 2
    // and so pattern 3. Symbol, width and colour pass through unchanged.
    EXPECT_EQ(s.linePattern, i % 6 + 2);
    EXPECT_EQ(s.symbolShape, i + 1);
    EXPECT_EQ(s.lineWidth, 3);
    EXPECT_EQ(s.lineColour, 0x0000FF + i);
    EXPECT_EQ(s.symbolSize, 4);
  }
}

}  // namespace
