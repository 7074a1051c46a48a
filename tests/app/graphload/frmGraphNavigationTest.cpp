// A historic graph of a .dat file in the graph window offscreen: the data
// cursor under the mouse and on the cursor bar, a zoom box dragged with the
// mouse (and one cancelled with Escape), the time window scrolled.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "../datafiles/DatBuilder.h"
#include "../graph/GraphFixture.h"
#include "HistoricFixture.h"
#include "graph/SessionGraph.h"
#include "graph/frmGraphDisplay.h"
#include "graphload/GraphDataLoader.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "session/SessionOptions.h"

namespace {

// n readings, one a second, of unit 0 channel 0, the voltage rising.
std::string Readings(int n) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x15, 2);
  for (int k = 0; k < n; ++k) b.Chan(0, 0).Reading(8000 + 40 * k, 0);
  b.End();
  SummaryArrayType s = dftest::Summary({});
  s.UnitPresent[0] = 1;
  s.ResultCount[0][0] = n;
  s.StepList[0][0].Steps.push_back({1, 117, 1, dftest::kStart, 0, 2, 1});
  return b.Finish(s);
}

class GraphNavigationWindowTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    GraphTest::SetUp();
    LoadBoosterList();
    GraphOptions().GraphTimeScale = 3;  // seconds, so the read-out is plain
    GraphOptions().EngCursor = false;
    GraphOptions().GraphCursorDecimalPlaces = 0;
    GraphOptions().GraphBackColour = 0xFFFFFF;
    GraphOptions().GraphTextColour = 0;
    GraphOptions().GraphGridColour = 0xFFFF80;
    GraphOptions().GraphCursorColour = 0xFF00;
    w = frmGraphDisplay::Create(graph::SessionGraphContext());
    w->resize(900, 560);
    w->SetGraphDefaultsHistoric();
    GraphConfigClass& cfg = w->GraphConfig();
    cfg.SetXAxisType(0);
    cfg.SetYAxisType(1);
    cfg.SetXAxisScaleAuto(true);
    cfg.SetYAxisScaleAuto(true);
    cfg.SetTraceIndex(0);
    auto tr = cfg.TraceConfig();
    tr->SetEnabled(true);
    tr->SetDataFile(dir.Write("cell.dat", Readings(200)));
    tr->SetUnitNumber(0);
    tr->SetChannelNumber(0);
    tr->SetDateTimeMode(true);
    w->PrepareChart();
    w->ShowWindow();
    loader.PlotData(*w, false);
    QApplication::processEvents();
    w->Chart().UpdatePlotArea();
  }
  void TearDown() override {
    if (w) w->CloseGraph();
    QApplication::processEvents();
    GraphOptions().GraphTimeScale = 0;
    GraphTest::TearDown();
  }
  QWidget* Viewport() { return w->Chart().View()->viewport(); }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::NoButton,
             Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(type, p, Viewport()->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &e);
  }
  QPoint PointPixel(int point) {
    int px = 0, py = 0;
    EXPECT_TRUE(w->Chart().DataIndexToCoord(1, 1, point, px, py));
    return {px, py};
  }
  std::string ReadOut() const { return w->lblChart1Data->text().toStdString(); }

  graphload::GraphDataLoader loader{testsupport::SessionHistoricContext(), [] { return 0.5; }};
  app::ScopedService<graph::GraphDataService> use{&loader};
  frmGraphDisplay* w = nullptr;
};

TEST_F(GraphNavigationWindowTest, CursorZoomAndScrollOnAHistoricDatGraph) {
  ASSERT_EQ(w->Chart().NumPoints(1, 1), 200);
  EXPECT_TRUE(w->scrCursor->isVisible());
  EXPECT_EQ(w->scrCursor->maximum(), 200);

  // The point under the mouse is read out and the cursor bar goes to it.
  Mouse(QEvent::MouseMove, PointPixel(50) + QPoint(0, 2));
  EXPECT_EQ(ReadOut().rfind("X = 50.0000 s   Y1 = ", 0), 0u) << ReadOut();
  EXPECT_NE(ReadOut().find("   Point = 50"), std::string::npos) << ReadOut();
  EXPECT_EQ(w->scrCursor->value(), 50);
  testsupport::SaveScreenshot(w->grab().toImage(), "graphnav_cursor");

  // The cursor bar steps along the trace.
  w->scrCursor->setValue(60);
  EXPECT_EQ(ReadOut().rfind("X = 60.0000 s", 0), 0u) << ReadOut();
  EXPECT_NE(ReadOut().find("   Point = 60"), std::string::npos);

  // A box from point 20 to point 80 zooms in one level.
  const QPoint from = PointPixel(20) - QPoint(0, 40), to = PointPixel(80) + QPoint(0, 40);
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
  EXPECT_EQ(w->ZoomLevel, 1);
  EXPECT_EQ(ReadOut(), "Current zoom level is 2");
  EXPECT_NEAR(w->Chart().Min(graph::Axis::X), 20, 1);
  EXPECT_NEAR(w->Chart().Max(graph::Axis::X), 80, 1);
  testsupport::SaveScreenshot(w->grab().toImage(), "graphnav_zoom");

  // Escape cancels a box being dragged.
  w->Chart().UpdatePlotArea();
  const QPoint a = PointPixel(30) - QPoint(0, 20), b = PointPixel(40) + QPoint(0, 20);
  Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w->Chart().View(), &esc);
  Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(w->ZoomLevel, 1);

  // Back to full size through the pop-up's command.
  EXPECT_TRUE(w->CallMember("ResetZoom"));
  EXPECT_EQ(w->ZoomLevel, 0);
  EXPECT_EQ(ReadOut(), "Current zoom level is full size");
  EXPECT_NEAR(w->Chart().Max(graph::Axis::X), 200, 20);

  // Scrolling moves the time window a block on and replots.
  GraphConfigClass& cfg = w->GraphConfig();
  const double lo = cfg.XAxisMin(), hi = cfg.XAxisMax();
  ASSERT_GT(hi, lo);
  EXPECT_TRUE(w->CallMember("ScrollBackwardsBlock"));
  EXPECT_TRUE(w->CallMember("ScrollReset"));
  QApplication::processEvents();
  EXPECT_EQ(cfg.XAxisMin(), 0);
  EXPECT_DOUBLE_EQ(cfg.XAxisMax(), hi - lo);
  EXPECT_TRUE(w->Chart().View()->isVisible());
  testsupport::SaveScreenshot(w->grab().toImage(), "graphnav_scroll");
}

}  // namespace
