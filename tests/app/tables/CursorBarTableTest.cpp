// The graph window's cursor bar over the plots of a historic graph: its
// range and large change after each plot, one plot after another.
#include <QApplication>
#include <QScrollBar>

#include "../datafiles/DatBuilder.h"
#include "../graph/GraphFixture.h"
#include "../graphload/HistoricFixture.h"
#include "graph/SessionGraph.h"
#include "graph/frmGraphDisplay.h"
#include "graphload/GraphDataLoader.h"
#include "session/SessionBoosters.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "support/QtTestApp.h"

namespace {

// n readings, one a second, of unit 0 channel 0.
std::string Readings(int n) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x15, 2);
  for (int k = 0; k < n; ++k) b.Chan(0, 0).Reading(8000 + k % 400, 0);
  b.End();
  SummaryArrayType s = dftest::Summary({});
  s.UnitPresent[0] = 1;
  s.ResultCount[0][0] = n;
  s.StepList[0][0].Steps.push_back({1, 117, 1, dftest::kStart, 0, 2, 1});
  return b.Finish(s);
}

struct Plot {
  int points;          // readings in the file plotted
  int maximum;         // the cursor bar's range afterwards: 1 .. maximum
  int largeChange;
};

struct CursorBarCase {
  const char* name;
  std::vector<Plot> plots;  // one after another in the same window
};

const CursorBarCase kCases[] = {
    {"a first plot of 9 points", {{9, 9, 1}}},
    {"a replot of fewer points keeps the bar", {{5000, 5000, 500}, {100, 5000, 500}}},
    {"a replot of more points widens it", {{200, 200, 20}, {450, 450, 45}, {3, 450, 45}}},
};

class CursorBarTable : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    GraphTest::SetUp();
    LoadBoosterList();
  }
  void TearDown() override {
    QApplication::processEvents();
    GraphTest::TearDown();
  }
  graphload::GraphDataLoader loader{testsupport::SessionHistoricContext(), [] { return 0.5; }};
  app::ScopedService<graph::GraphDataService> use{&loader};
};

TEST_F(CursorBarTable, TheBarGrowsToTheLongestTraceAndNeverShrinks) {
  for (const CursorBarCase& c : kCases) {
    SCOPED_TRACE(c.name);
    frmGraphDisplay* w = frmGraphDisplay::Create(graph::SessionGraphContext());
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
    tr->SetUnitNumber(0);
    tr->SetChannelNumber(0);
    tr->SetDateTimeMode(true);
    w->ShowWindow();
    int file = 0;
    for (const Plot& p : c.plots) {
      SCOPED_TRACE(p.points);
      cfg.SetTraceIndex(0);
      cfg.TraceConfig()->SetDataFile(dir.Write("cell" + std::to_string(++file) + ".dat", Readings(p.points)));
      cfg.SetGraphPlotted(false);  // the whole file, as a changed set-up reads it
      w->PrepareChart();
      loader.PlotData(*w, false);
      QApplication::processEvents();
      ASSERT_EQ(w->Chart().NumPoints(1, 1), p.points);
      EXPECT_TRUE(w->scrCursor->isVisible());
      EXPECT_EQ(w->scrCursor->minimum(), 1);
      EXPECT_EQ(w->scrCursor->maximum(), p.maximum);
      EXPECT_EQ(w->scrCursor->pageStep(), p.largeChange);
    }
    w->CloseGraph();
    QApplication::processEvents();
  }
}

}  // namespace
