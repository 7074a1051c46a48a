// Where a right-click lands on a graph window and what the graph pop-up
// then does: which window it acts on, whether it opens, and which of its
// entries are greyed.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>

#include "../graph/LiveGraphFixture.h"
#include "graph/frmGraphDisplay.h"
#include "platform/qt/Frame.h"
#include "shared/GraphOptions.h"
#include "support/QtTestApp.h"

namespace {

struct PressCase {
  const char* where;       // "chart", or "outside" the chart in the window
  int zoomLevel;           // the graph's zoom level at the press
  bool zoomUpBefore;       // "Zoom Up One Level" as the menu last had it
  bool resetZoomBefore;    // "Reset Zoom" as the menu last had it
  bool zoomUpAfter;        // as the opened menu shows them
  bool resetZoomAfter;
};

// The rows: a press on the chart sets both entries from the graph; one
// elsewhere in the window leaves them as they were last set.
const PressCase kPresses[] = {
    {"chart", 0, true, false, false, true},
    {"chart", 1, false, false, true, true},
    {"outside", 0, true, true, true, true},
    {"outside", 1, false, false, false, false},
    {"outside", 0, false, true, false, true},
};

class GraphPopUpTable : public testsupport::LiveGraphTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    LiveGraphTest::SetUp();
  }
  void TearDown() override {
    if (w) w->CloseGraph();
    QApplication::processEvents();
    platform::SetFrame(nullptr, nullptr);
    LiveGraphTest::TearDown();
  }
  // The window goes with the test's frame, before the tear-down.
  QPointer<frmGraphDisplay> w;
};

TEST_F(GraphPopUpTable, ARightClickAnywhereInTheWindowOpensThePopUpOnThatWindow) {
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  platform::SetFrame(&frame, mdi);
  auto* popup = new QMenu(&frame);
  popup->setObjectName("mnuGraphPopUp");
  QAction* zoomUp = popup->addAction("Zoom Up One Level");
  zoomUp->setObjectName("mnuGraphZoomUp");
  QAction* resetZoom = popup->addAction("Reset Zoom");
  resetZoom->setObjectName("mnuGraphResetZoom");
  frame.resize(1400, 900);
  frame.show();

  GraphOptions().CloseGraph = true;
  w = frmGraphDisplay::Create(graph::SessionGraphContext());
  w->resize(900, 560);
  w->SetParentExperimentRunningForm(run);
  w->GraphConfig().SetRealTime(true);
  w->SetGraphDefaultsRealTime();
  w->GraphConfig().SetTraceIndex(0);
  w->GraphConfig().TraceConfig()->SetEnabled(true);
  w->PrepareChart();
  w->ShowWindow();
  w->StartRealTimeGraph();
  QApplication::processEvents();

  QWidget* view = w->Chart().View();
  ASSERT_TRUE(view->isVisible());
  const QPoint onChart = view->mapTo(w, view->rect().center());
  const QPoint outside(onChart.x(), view->mapTo(w, view->rect().bottomLeft()).y() + 4);
  ASSERT_LT(outside.y(), w->height());
  ASSERT_FALSE(view->geometry().contains(outside));

  for (const PressCase& c : kPresses) {
    SCOPED_TRACE(std::string(c.where) + " at zoom level " + std::to_string(c.zoomLevel));
    graph::PopUpGraphForm().reset();
    w->ZoomLevel = static_cast<int16_t>(c.zoomLevel);
    zoomUp->setEnabled(c.zoomUpBefore);
    resetZoom->setEnabled(c.resetZoomBefore);
    const QPoint at = std::string(c.where) == "chart" ? onChart : outside;
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &click);
    EXPECT_EQ(graph::PopUpGraphForm().lock().get(), static_cast<graph::GraphDisplay*>(w));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(zoomUp->isEnabled(), c.zoomUpAfter);
    EXPECT_EQ(resetZoom->isEnabled(), c.resetZoomAfter);
    popup->hide();
  }
}

}  // namespace
