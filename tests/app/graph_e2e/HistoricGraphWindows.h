#pragma once
// Historic graphs in the program's graph windows, offscreen: the program's
// graph windows and loading registered as at start-up, a run of two
// channels on the simulated unit on 127.0.0.1 that writes its .dat file,
// the results of a channel as the file holds them, and the mouse and the
// graph pop-up on a window.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "graph/GraphServices.h"
#include "graph/frmGraphDisplay.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "session/SessionWindows.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "session/SessionBoosters.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/WindowContexts.h"
#include "../../sim/StepBuilders.h"
#include "../run/RunE2eFixture.h"
#include "session/SessionOptions.h"
#include "shared/FileIds.h"



namespace graphe2e {

// One result of the run's channel as the file holds it.
struct Reading {
  int32_t result = 0;    // 1-based over the whole file
  double seconds = 0;    // from the file's start, whole seconds rounded plus the fraction
  double whole = 0;      // the whole seconds alone
  double stamp = 0;      // the result's own time in seconds (date x 86400 + fraction)
  float voltage = 0, current = 0;
  int32_t step = 0, stepRepeat = 0, cycle = 0;
};

// The results of main channel `channel` (1-based) of unit 1.
inline std::vector<Reading> ReadingsOf(const std::string& path, int channel) {
  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = path;
  EXPECT_TRUE(reader.OpenFile());
  std::vector<Reading> out;
  ResultClass r;
  for (int32_t n = 1; reader.GetResult(r, n, true); ++n) {
    if (r.Unit != 1 || r.Channel != channel) continue;
    Reading k;
    k.result = n;
    k.whole = std::round((r.DateTime - reader.ExperimentStartDate) * 86400.0);
    k.seconds = k.whole + r.FractionOfSecond;
    k.stamp = r.DateTime * 86400.0 + r.FractionOfSecond;
    k.voltage = r.Voltage;
    k.current = r.Current;
    k.step = r.Step;
    k.stepRepeat = r.StepRepeat;
    k.cycle = r.ScheduleRepeat;
    out.push_back(k);
  }
  reader.CloseFile();
  return out;
}

// A voltage trace holds exactly `want`, in order, at their times.
inline void ExpectVoltages(const std::vector<graph::ChartPoint>& points, const std::vector<Reading>& want) {
  ASSERT_EQ(points.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(points[k].x, want[k].seconds, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(points[k].y), want[k].voltage);
  }
}

// The graph windows opened since `before` was taken.
inline frmGraphDisplay* NewGraphWindow(const std::set<QWidget*>& before) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* g = dynamic_cast<frmGraphDisplay*>(w); g && !before.count(w) && !g->Unloaded()) return g;
  return nullptr;
}

inline std::set<QWidget*> TopLevels() {
  const auto list = QApplication::topLevelWidgets();
  return {list.begin(), list.end()};
}

// The program's graph windows and loading, registered as at start-up, on
// the offscreen platform.
class GraphWindowsInProgram {
 public:
  GraphWindowsInProgram() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::QtTestApp();
    RegisterGraphWindows(app::Windows(), ProgramGraphWindowsContext());
    RegisterGraphLoadWindows(app::Windows(), ProgramGraphloadWindowsContext());
    RegisterRunGraphWindows(app::Windows(), ProgramRunWindowsContext());
    RegisterGraphSetupWindows(app::Windows(), ProgramGraphsetupWindowsContext());
    GraphOptions().GraphTimeScale = 3;  // seconds: the read-out prints plain numbers
    GraphOptions().EngCursor = false;
    GraphOptions().GraphCursorDecimalPlaces = 1;
    GraphOptions().GraphBackColour = 0xFFFFFF;
    GraphOptions().GraphTextColour = 0;
    GraphOptions().GraphGridColour = 0xE0E0E0;
    GraphOptions().GraphCursorColour = 0xFF00;
    GraphOptions().DefaultGraphFile = "";
  }
  ~GraphWindowsInProgram() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* g = dynamic_cast<frmGraphDisplay*>(w); g && !g->Unloaded()) g->CloseGraph();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::Windows().Clear();
    app::InstallService<graph::GraphSetupService>(nullptr);
    GraphOptions().GraphTimeScale = 0;
  }

  // Opens a file as the program's Open does, and gives the window it made.
  frmGraphDisplay* Open(const std::string& path) {
    const auto before = TopLevels();
    if (!app::Windows().Open("frmGraphDisplay", path)) return nullptr;
    frmGraphDisplay* w = NewGraphWindow(before);
    if (!w) return nullptr;
    w->resize(960, 600);
    QApplication::processEvents();
    w->Chart().UpdatePlotArea();
    return w;
  }
};

class HistoricGraphE2e : public runtest::RunE2e {
 protected:
  void SetUp() override {
    RunE2e::SetUp();
    LoadBoosterList();
    GraphOptions().ShowNewGraph = false;  // the run opens no live graph
  }
  void TearDown() override {
    windows.reset();
    RunE2e::TearDown();
  }

  // Runs a 1 A charge of 100 s and a rest of 50 s, one reading a second,
  // on channel 1 (a cell of 0.1 ohm) and channel 2 (a cell of twice the
  // capacity and 0.2 ohm), and gives the data file.
  std::string RunChargeAndRest() {
    gsim::SimCell cell;
    cell.capacity = 360;
    cell.seriesResistance = 0.1;
    sim.Schedules().SetCell(1, cell);
    cell.capacity = 720;
    cell.seriesResistance = 0.2;
    sim.Schedules().SetCell(2, cell);
    // A hundred unit seconds a second: the run lasts 1.5 s, well beyond
    // the time its start takes to hear the trigger's answer.
    sim.Schedules().SetTimeScale(100);
    ScheduleClass sched = simtest::Schedule({simtest::Normal(ModeCurrent, 1.0f, 100), simtest::Rest(50)});
    for (int i = 0; i < sched.StepCount; ++i) sched.StepAt(i).Name("Step " + std::to_string(i + 1));
    sched.FileId(kIdSchedule);
    sched.version(kVerSchedule);
    const std::string schedule = dir / "charge.tsc";
    EXPECT_TRUE(sched.Save(platform::ui(), schedule));
    ExperimentClass e;
    runtest::SetUpChannelOneExperiment(e, schedule, dir / "cell.dat");
    MainChannelClass& second = e.UnitAt(0).MainChannelAt(1);
    second.SetConfigured(true);
    second.SetScheduleFilename(schedule);
    const std::string exp = dir / "cell.exp";
    EXPECT_TRUE(e.Save(platform::ui(), exp));
    EXPECT_TRUE(run::StartRunInSlot(run::ProgramRunContext(), 0, exp));
    EXPECT_TRUE(RunUntilFree(0)) << "the run did not end";
    return dir / "cell.dat";
  }

  QWidget* Viewport() { return w->Chart().View()->viewport(); }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::NoButton,
             Qt::MouseButtons held = Qt::NoButton) {
    QMouseEvent e(type, p, Viewport()->mapToGlobal(p), button, held, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &e);
  }
  QPoint Pixel(int group, int series, int point) {
    int px = 0, py = 0;
    EXPECT_TRUE(w->Chart().DataIndexToCoord(group, series, point, px, py));
    return {px, py};
  }
  // A pop-up menu command of the main window on this graph: the right
  // button opens the menu on it first.
  void PopUp(const std::string& item) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), w->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(w, &e);
    ASSERT_TRUE(app::Windows().Run(item)) << item;
    QApplication::processEvents();
  }
  std::string ReadOut() const { return w->lblChart1Data->text().toStdString(); }
  const std::vector<graph::ChartPoint>& Voltage() const { return w->Chart().Points(1, 1); }
  const std::vector<graph::ChartPoint>& Current() const { return w->Chart().Points(2, 2); }

  std::optional<GraphWindowsInProgram> windows{std::in_place};
  frmGraphDisplay* w = nullptr;
};

}  // namespace graphe2e
