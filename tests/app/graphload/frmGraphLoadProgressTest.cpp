// A long historic load in the graph window offscreen: under the loading
// label the window shows the load's progress with a Cancel button while
// the file is read chunk by chunk and the points are drawn; Cancel stops
// the load and leaves the window empty, saying so; closing the window
// stops it too; the window's commands wait while it runs.
#include <QApplication>
#include <QPointer>

#include <functional>

#include "../datafiles/DatBuilder.h"
#include "../graph/GraphFixture.h"
#include "HistoricFixture.h"
#include "graph/SessionGraph.h"
#include "graph/frmGraphDisplay.h"
#include "graphload/GraphDataLoader.h"
#include "platform/ServiceSet.h"
#include "platform/Clock.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "support/FakeClock.h"
#include "support/QtTestApp.h"
#include "support/ScopedService.h"
#include "support/Screenshot.h"
#include "session/SessionOptions.h"
#include "platform/CurrentUi.h"
#include "platform/Ui.h"

namespace {

// Three chunks of the reader and more than a trace holds.
constexpr int kReadings = 40000;

std::string LongRun() {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x15, 2);
  for (int k = 0; k < kReadings; ++k) b.Chan(0, 0).Reading(8000 + (k % 1000), 0);
  b.End();
  SummaryArrayType s = dftest::Summary({});
  s.UnitPresent[0] = 1;
  s.ResultCount[0][0] = kReadings;
  s.StepList[0][0].Steps.push_back({1, 117, 1, dftest::kStart, 0, 2, 1});
  return b.Finish(s);
}

// Each reading is 100 ms after the last, so every occasional yield of the
// load is taken.
class SteppingClock : public platform::Clock {
 public:
  int64_t NowMs() const override { return ms_ += 100; }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  void SleepMs(int64_t) override {}

 private:
  mutable int64_t ms_ = 0;
};

// The load's yields run the window's events, then what the test does there.
struct YieldingUi : testsupport::ScriptedUi {
  std::function<void(int)> atYield;
  int yields = 0;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    QApplication::processEvents();
    if (atYield) atYield(++yields);
  }
};

// What the window showed at one yield.
struct Seen {
  bool bar = false, cancel = false, chart = false;
  int value = 0;
  std::string status;
};

class GraphLoadProgressTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    GraphTest::SetUp();
    outerUi_ = &platform::ui();
    platform::CurrentServices().ui = &yielding;
    LoadBoosterList();
    GraphOptions().GraphTimeScale = 3;
    w = frmGraphDisplay::Create(graph::SessionGraphContext());
    window = w;
    w->resize(900, 560);
    w->SetGraphDefaultsHistoric();
    GraphConfigClass& cfg = w->GraphConfig();
    cfg.SetXAxisType(0);
    cfg.SetYAxisType(1);
    cfg.SetTraceIndex(0);
    auto tr = cfg.TraceConfig();
    tr->SetEnabled(true);
    tr->SetDataFile(dir.Write("long.dat", LongRun()));
    tr->SetUnitNumber(0);
    tr->SetChannelNumber(0);
    tr->SetDateTimeMode(true);
    w->PrepareChart();
    w->ShowWindow();
    QApplication::processEvents();
    // The run is three chunks of the reader at this size on one thread,
    // and more than three regions on four.
    loader.PlotOf(*w).ResultsPerChunk = 1 << 14;
    loader.PlotOf(*w).DecodeThreads = 4;
    loader.PlotOf(*w).DecodeThreadChoice = datafiles::EveryThreadOffered;
  }
  void TearDown() override {
    yielding.atYield = nullptr;
    if (window && !w->Unloaded()) w->CloseGraph();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GraphOptions().GraphTimeScale = 0;
    GraphTest::TearDown();
    platform::CurrentServices().ui = outerUi_;
  }
  Seen Look() const {
    return {w->prgLoading->isVisible(), w->btnCancelLoad->isVisible(), w->Chart().View()->isVisible(),
            w->prgLoading->value(), yielding.statusTexts.empty() ? "" : yielding.statusTexts.back()};
  }
  void Load() { app::Service<graph::GraphDataService>().PlotData(*w, false); }

  YieldingUi yielding;
  platform::Ui* outerUi_ = nullptr;  // the Ui the test runs with, put back after
  SteppingClock clock;
  testsupport::ScopedClock useClock{&clock};
  graphload::GraphDataLoader loader{testsupport::SessionHistoricContext(), [] { return 0.5; }};
  app::ScopedService<graph::GraphDataService> use{&loader};
  frmGraphDisplay* w = nullptr;
  QPointer<QWidget> window;
};

TEST_F(GraphLoadProgressTest, ProgressWithCancelShowsWhileALongPlotLoadsAndDraws) {
  std::vector<Seen> seen;
  yielding.atYield = [&](int n) {
    seen.push_back(Look());
    if (n == 2) {
      // The window's commands wait for the load: nothing moves or opens.
      EXPECT_TRUE(w->CallMember("ScrollForwardsBlock"));
      EXPECT_TRUE(w->CallMember("ShowConfigForm"));
      EXPECT_TRUE(w->CallMember("ResetZoom"));
    }
  };
  Load();

  // Reading: the three chunks, the bar moving on.
  ASSERT_GE(seen.size(), 3u);
  std::vector<int> reading, drawing;
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.bar);
    EXPECT_TRUE(s.cancel);
    EXPECT_FALSE(s.chart);
    (s.status.rfind("Drawing trace", 0) == 0 ? drawing : reading).push_back(s.value);
  }
  ASSERT_GE(reading.size(), 3u);
  EXPECT_GT(reading[1], reading[0]);
  // Drawing: the trace's points block by block.
  ASSERT_GE(drawing.size(), 3u);
  EXPECT_GT(drawing.back(), 50);
  EXPECT_LT(drawing.back(), 100);

  // Each refused with a beep: no scroll replotted, no set-up was offered.
  EXPECT_EQ(yielding.beeps, 3);
  EXPECT_FALSE(loader.PlotOf(*w).ScrollPending);
  for (const std::string& text : yielding.statusTexts)
    EXPECT_EQ(text.find("not available"), std::string::npos) << text;

  // Done: the bar and Cancel go, the chart shows the whole run spread
  // over the trace's points.
  const Seen done = Look();
  EXPECT_FALSE(done.bar);
  EXPECT_FALSE(done.cancel);
  EXPECT_TRUE(done.chart);
  EXPECT_FALSE(w->lblLoading->isVisible());
  EXPECT_GE(w->Chart().NumPoints(1, 1), 5000);
  EXPECT_GT(w->Chart().Points(1, 1).back().x, kReadings * 0.99);
  EXPECT_EQ(yielding.progress.back(), 0);
  testsupport::SaveScreenshot(w->grab(), "graphload_done");
}

TEST_F(GraphLoadProgressTest, CancelStopsTheLoadWhileReadingOrDrawing) {
  struct Case {
    const char* phase;
    bool drawing;
  };
  for (const Case c : {Case{"reading", false}, Case{"drawing", true}}) {
    SCOPED_TRACE(c.phase);
    int clickedAt = 0;
    yielding.yields = 0;
    yielding.atYield = [&](int n) {
      const bool drawing = Look().status.rfind("Drawing trace", 0) == 0;
      if (clickedAt == 0 && drawing == c.drawing && n >= 2) {
        ASSERT_TRUE(w->btnCancelLoad->isVisible());
        if (!c.drawing) testsupport::SaveScreenshot(w->grab(), "graphload_progress");
        w->btnCancelLoad->click();
        clickedAt = n;
      }
    };
    Load();
    ASSERT_GT(clickedAt, 0);
    // The load stopped at the yield the click came in.
    EXPECT_EQ(yielding.yields, clickedAt);
    QApplication::processEvents();
    EXPECT_FALSE(w->Chart().View()->isVisible());
    EXPECT_TRUE(w->lblLoading->isVisible());
    EXPECT_EQ(w->lblLoading->text().toStdString(), "Loading cancelled");
    EXPECT_FALSE(w->prgLoading->isVisible());
    EXPECT_FALSE(w->btnCancelLoad->isVisible());
    EXPECT_FALSE(w->scrCursor->isVisible());
    EXPECT_EQ(w->Chart().NumPoints(1, 1), 0);
    EXPECT_EQ(loader.PlotOf(*w).TracePointCount[0], 0);
    EXPECT_EQ(yielding.statusTexts.back(), "");
    EXPECT_EQ(yielding.progress.back(), 0);
    if (c.drawing) testsupport::SaveScreenshot(w->grab(), "graphload_cancelled");

    // The window takes commands again: Show All plots the whole run.
    yielding.atYield = nullptr;
    EXPECT_TRUE(w->CallMember("FilterAll"));
    EXPECT_TRUE(w->Chart().View()->isVisible());
    EXPECT_GE(w->Chart().NumPoints(1, 1), 5000);
    w->PrepareChart();
  }
}

TEST_F(GraphLoadProgressTest, ClosingTheWindowStopsTheLoad) {
  int closedAt = 0;
  yielding.atYield = [&](int n) {
    if (n == 2) {
      window->close();
      closedAt = n;
    }
  };
  Load();
  ASSERT_EQ(closedAt, 2);
  EXPECT_EQ(yielding.yields, 2);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(yielding.progress.back(), 0);
}

}  // namespace
