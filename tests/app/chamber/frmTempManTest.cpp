// The sweep's progress window offscreen: its grid and captions for sweeps
// with and without humidity, and Stop Tests.
#include "platform/CurrentUi.h"
#include "chamber/frmTempMan.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "SweepFixture.h"
#include "hardware/SessionSystem.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "shared/WindowRegistry.h"
#include "support/EndingUi.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "support/WindowContexts.h"
#include "session/SessionServices.h"

namespace chambertest {
namespace {

class TempManWindow : public SweepFixture {
 protected:
  TempManWindow() {
    testsupport::QtTestApp();
    platform::UseIconTheme();
  }
  frmTempMan* OpenSweep(bool humidity) { return OpenSweep(humidity, control); }
  frmTempMan* OpenSweep(bool humidity, chamber::TemperatureControl& tc) {
    SweepSpec spec;
    Ctl a{0, "Chamber A", "UID-A", humidity ? int16_t{1} : int16_t{0}, -1, 1, ""};
    Ctl b{5, "Chamber B", "UID-B", humidity ? int16_t{1} : int16_t{0}, -103, 2, "walk-in room"};
    spec.controllers = {a, b};
    spec.temps = {298.15F, 310.65F};
    spec.humidity = humidity;
    if (humidity) chambers.identity = "Polvenn Controllers";
    Make(spec);
    sweep.reset();
    return frmTempMan::Open(expFile, tc, runs, testsupport::SessionSweepContext());
  }
  static std::vector<std::string> Headings(QTableWidget* g) {
    std::vector<std::string> out;
    for (int c = 0; c < g->columnCount(); ++c) out.push_back(g->horizontalHeaderItem(c)->text().toStdString());
    return out;
  }
};

TEST_F(TempManWindow, GridAndCaptionsWithAndWithoutHumidity) {
  struct Case {
    bool humidity;
    std::vector<std::string> headings;
    const char* shot;
  };
  const std::vector<Case> cases = {
      {false, {"Controller", "Port", "Address", "Status", "Temp. Now", "Target Temp."}, "chamber_tempman_6"},
      {true,
       {"Controller", "Port", "Address", "Status", "Temp. Now", "Target Temp.", "Hum. Now", "Target Hum."},
       "chamber_tempman_8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.humidity);
    ResetTheSystem();
    chambers = FakeChambers{};
    chamber::TemperatureControl tc(std::make_unique<FakeLoader>(chambers), []() -> platform::Ui& { return platform::ui(); }, dir / "appdata", dir / "program",
                                   dir / "data");
    frmTempMan* w = OpenSweep(c.humidity, tc);
    QPointer<frmTempMan> alive(w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Temperature Sweep Progress - sweep.exp");
    EXPECT_EQ(w->height(), w->width() / 4);
    clock.Advance(1000);  // set-up
    EXPECT_EQ(w->windowTitle().toStdString(), "Temperature Sweep Progress : sweep.exp");
    EXPECT_EQ(Headings(w->grdData), c.headings);
    ASSERT_EQ(w->grdData->rowCount(), 2);
    EXPECT_EQ(w->grdData->item(1, 1)->text().toStdString(), "RS485 COM3");
    EXPECT_EQ(w->grdData->item(1, 0)->textAlignment(), int(Qt::AlignCenter));
    // The controller cells: the name without its fill blanks, the comment
    // after " : " only where there is one.
    EXPECT_EQ(w->grdData->item(0, 0)->text().toStdString(), "1) Chamber A");
    EXPECT_EQ(w->grdData->item(1, 0)->text().toStdString(), "2) Chamber B : walk-in room");
    clock.Advance(5000);  // read back, stable: the first point's run starts
    EXPECT_EQ(w->windowTitle().toStdString(), "Temperature Sweep Progress : sweep.exp (Running experiment)");
    EXPECT_EQ(w->grdData->item(0, 4)->text().toStdString(), "25.00 'C");
    if (c.humidity) {
      EXPECT_EQ(w->grdData->item(0, 7)->text().toStdString(), "50 %");
    }
    // Columns share the grid's width as laid out.
    int total = 0;
    for (int col = 0; col < w->grdData->columnCount(); ++col) total += w->grdData->columnWidth(col);
    EXPECT_NEAR(total, w->grdData->width(), w->grdData->columnCount() + 4);
    w->resize(900, 300);
    QCoreApplication::processEvents();
    // Every heading shows whole: it wraps at its blanks, and each word fits
    // its column.
    for (int col = 0; col < w->grdData->columnCount(); ++col) {
      const QTableWidgetItem* head = w->grdData->horizontalHeaderItem(col);
      EXPECT_TRUE(head->textAlignment() & Qt::TextWordWrap) << col;
      const QFontMetrics fm(w->grdData->horizontalHeader()->font());
      EXPECT_GE(w->grdData->horizontalHeader()->font().pointSizeF(), 6) << col;
      for (const QString& word : head->text().split(' '))
        EXPECT_LE(fm.horizontalAdvance(word) + 8, w->grdData->columnWidth(col)) << word.toStdString();
    }
    testsupport::SaveScreenshot(w->grab(), c.shot);
    w->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
  }
}

// The progress grid is for reading only: clicked or tabbed to, it takes no
// focus, so no cell of it shows a focus frame.
TEST_F(TempManWindow, TheGridTakesNoFocus) {
  frmTempMan* w = OpenSweep(false);
  clock.Advance(1000);
  EXPECT_EQ(w->grdData->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(w->grdData->viewport()->focusPolicy(), Qt::NoFocus);
  w->btnClose->click();
}

TEST_F(TempManWindow, StopTestsFreesTheControllersAtOnce) {
  frmTempMan* w = OpenSweep(false);
  QPointer<frmTempMan> alive(w);
  clock.Advance(1000);
  clock.Advance(5000);
  ASSERT_EQ(runs.started.size(), 1u);
  EXPECT_TRUE(Booked("UID-A"));
  EXPECT_TRUE(Booked("UID-B"));
  w->btnClose->click();
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_FALSE(Booked("UID-B"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  // The point's run goes on; the sweep sends nothing more.
  const size_t calls = chambers.calls.size();
  clock.Advance(60000);
  EXPECT_EQ(chambers.calls.size(), calls);
  EXPECT_NE(runs.Run(0), nullptr);
}

TEST_F(TempManWindow, AFinishedSweepSaysSoAndHasNothingLeftToStop) {
  frmTempMan* w = OpenSweep(false);
  QPointer<frmTempMan> alive(w);
  clock.Advance(1000);
  for (int point = 0; point < 2; ++point) {
    clock.Advance(5000);  // stable: the point's run starts
    ASSERT_EQ(runs.started.size(), static_cast<size_t>(point + 1));
    runs.End(0);
    clock.Advance(5000);  // its end is seen
  }
  EXPECT_EQ(w->windowTitle().toStdString(), "Temperature Sweep Progress : sweep.exp (Finished)");
  EXPECT_EQ(w->grdData->item(0, 3)->text().toStdString(), "Finished");
  EXPECT_EQ(w->grdData->item(1, 3)->text().toStdString(), "Finished");
  EXPECT_FALSE(w->btnClose->isEnabled());
  EXPECT_FALSE(Booked("UID-A"));
  EXPECT_FALSE(Booked("UID-B"));
  w->resize(900, 300);
  testsupport::SaveScreenshot(w->grab(), "chamber_tempman_finished");
  w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(TempManWindow, AnMdiChildOfTheFrame) {
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  frame.resize(1000, 420);
  frame.show();
  platform::SetFrame(&frame, mdi);
  frmTempMan* w = OpenSweep(false);
  QPointer<frmTempMan> alive(w);
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  clock.Advance(1000);
  clock.Advance(5000);
  EXPECT_EQ(mdi->subWindowList().front()->windowTitle().toStdString(),
            "Temperature Sweep Progress : sweep.exp (Running experiment)");
  testsupport::SaveScreenshot(frame.grab(), "chamber_tempman_mdi");
  w->btnClose->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(mdi->subWindowList().isEmpty());
  EXPECT_FALSE(Booked("UID-A"));
  platform::SetFrame(nullptr, nullptr);
}

// A second sweep closes the window of a sweep that has finished, so the
// Window menu holds one "Temperature Sweep Progress"; a sweep still running
// keeps its window.
TEST_F(TempManWindow, ASecondSweepClosesTheFinishedSweepsWindow) {
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  frame.resize(1000, 600);
  frame.show();
  platform::SetFrame(&frame, mdi);
  frmTempMan* first = OpenSweep(false);
  QPointer<frmTempMan> alive(first);
  clock.Advance(1000);
  for (int point = 0; point < 2; ++point) {
    clock.Advance(5000);
    runs.End(0);
    clock.Advance(5000);
  }
  ASSERT_TRUE(first->Sweep().Finished());
  frmTempMan* second = OpenSweep(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  EXPECT_EQ(mdi->subWindowList().front()->widget(), second);
  // A third sweep leaves the second, which has not finished, in place.
  clock.Advance(1000);
  QPointer<frmTempMan> running(second);
  frmTempMan* third = OpenSweep(false);
  EXPECT_FALSE(running.isNull());
  EXPECT_EQ(mdi->subWindowList().size(), 2);
  third->btnClose->click();
  second->btnClose->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::SetFrame(nullptr, nullptr);
}

// Between temperatures the windows a point's run brings forward by itself,
// the project window (the run filed in the project) and the status grid
// (shown at the run's start), do not stay over the sweep window.
class TempManWindowFront : public TempManWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(TempManWindowFront, WindowsTheRunBringsForwardDoNotStayOverTheSweepBetweenTemperatures) {
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  frame.resize(1000, 600);
  frame.show();
  platform::SetFrame(&frame, mdi);
  auto* runWindow = new QWidget;
  runWindow->setObjectName(GetParam());
  QMdiSubWindow* other = mdi->addSubWindow(runWindow);
  other->show();
  frmTempMan* w = OpenSweep(false);
  clock.Advance(1000);
  clock.Advance(5000);  // the first point's run starts
  ASSERT_EQ(runs.started.size(), 1u);
  mdi->setActiveSubWindow(other);
  runs.End(0);
  clock.Advance(5000);  // its end is seen: on to the second temperature
  EXPECT_EQ(w->Sweep().CurrentPoint(), 1);
  ASSERT_NE(mdi->activeSubWindow(), nullptr);
  EXPECT_EQ(mdi->activeSubWindow()->widget(), w);
  w->btnClose->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::SetFrame(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(ProjectAndStatusGrid, TempManWindowFront, ::testing::Values("frmProject", "frmOverAll"));

// A point's live graph opens over the sweep window and closes when the
// point's run ends: the window the user was in before it, the sweep window,
// comes back forward, not the project window opened first.
TEST_F(TempManWindow, ThePointsGraphClosingGivesTheSweepWindowBackNotTheProjectWindow) {
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  frame.resize(1000, 600);
  frame.show();
  platform::SetFrame(&frame, mdi);
  auto* projectWindow = new QWidget;
  projectWindow->setObjectName("frmProject");
  platform::ShowInFrame(projectWindow, false);
  frmTempMan* w = OpenSweep(false);
  auto* sweepFrame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sweepFrame, nullptr);
  clock.Advance(1000);
  clock.Advance(5000);  // the first point's run starts and opens its graph
  ASSERT_EQ(runs.started.size(), 1u);
  auto* graph = new QWidget;
  graph->setWindowTitle("Real-time Graph : sweep.exp");
  platform::ShowInFrame(graph, false);
  QCoreApplication::processEvents();
  ASSERT_EQ(mdi->activeSubWindow()->widget(), graph);
  runs.End(0);
  graph->parentWidget()->close();  // the run's end closes its graph
  QCoreApplication::processEvents();
  ASSERT_NE(mdi->activeSubWindow(), nullptr);
  EXPECT_EQ(mdi->activeSubWindow(), sweepFrame);
  const QPoint sweepCentre = sweepFrame->geometry().center();
  EXPECT_TRUE(sweepFrame->isAncestorOf(mdi->viewport()->childAt(sweepCentre)));
  clock.Advance(5000);  // its end is seen: on to the second temperature
  EXPECT_EQ(w->Sweep().CurrentPoint(), 1);
  EXPECT_EQ(mdi->activeSubWindow(), sweepFrame);
  w->btnClose->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  platform::SetFrame(nullptr, nullptr);
}

// The program's end may begin in the yield of a sweep window's unloading,
// which its destructor runs (the window deleted as the program ends, the
// close answered Yes handed on there): the window goes, its controllers
// free, and nothing throws out of the destructor, which would end the
// process on the spot.
TEST_F(TempManWindow, AnEndBegunAsTheWindowIsDeletedLeavesItUnloaded) {
  frmTempMan* w = OpenSweep(false);
  QPointer<frmTempMan> alive(w);
  clock.Advance(1000);
  clock.Advance(5000);
  ASSERT_TRUE(Booked("UID-A"));
  testsupport::FreshServiceSet set;
  testsupport::EndingUi ending;
  testsupport::ScopedUi useEnding{&ending};
  ending.EndAtNextYield();
  delete w;
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(platform::ProgramIsEnding());
  EXPECT_FALSE(Booked("UID-A"));
}

TEST_F(TempManWindow, TheProgramOpensSweepsByFormNameAndUsesTheBindingForItsChambers) {
  app::WindowRegistry registry;
  RegisterTempManWindows(registry, ProgramChamberWindowsContext());
  EXPECT_TRUE(registry.HasForm("frmTempMan"));
  EXPECT_EQ(&app::Service<app::TemperatureControlService>(),
            static_cast<app::TemperatureControlService*>(&chamber::ProgramTemperatureControl()));
  EXPECT_EQ(&app::Service<app::ChamberService>(), static_cast<app::ChamberService*>(&chamber::ProgramTemperatureControl()));
  EXPECT_FALSE(app::Service<app::ChamberService>().ChamberDriverLoaded());
  app::InstallService<app::TemperatureControlService>(nullptr);
  app::InstallService<app::ChamberService>(nullptr);
}

}  // namespace
}  // namespace chambertest
