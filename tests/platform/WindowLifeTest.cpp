// The program's application under the offscreen platform: a window closed
// while one of its handlers waits in a nested event loop is hidden at once,
// counts as closed, and is deleted only once the handler has returned; a
// window closed while nothing waits goes at once; an exception that
// escapes a handler is reported through the Ui with its text and traced,
// and the event loop goes on serving the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ErrorReport.h"
#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "platform/qt/Frame.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/WindowPlacement.h"
#include "support/AsEvent.h"
#include "support/QtTestApp.h"
#include "support/ScopedService.h"
#include "support/ScriptedUi.h"

namespace {

using TimersScope = testsupport::ScopedInstall<platform::TimerService, &platform::Services::timers>;

using testsupport::RunAsEvent;

// Carries out the deletions the event loop would at its next turn.
void DeleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class WindowLife : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.setCentralWidget(area);
    frame.resize(800, 600);
    platform::SetFrame(&frame, area);
    frame.show();
    platform::SetTraceSink([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    platform::SetTraceSink(nullptr);
    platform::SetFrame(nullptr, nullptr);
  }
  // A document window whose handler waits `waitMs` in the event loop and
  // then writes into the window; `during` runs from the loop meanwhile.
  QWidget* WindowThatWaits(int waitMs, std::function<void()> during) {
    auto* w = new QWidget;
    w->setObjectName("frmWaits");
    w->setWindowTitle("Waits");
    platform::ShowInFrame(w, true);
    QTimer::singleShot(waitMs / 4, w, std::move(during));
    return w;
  }

  bool app_ = (testsupport::QtTestApp(), true);
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  platform::QtTimerService timers;
  TimersScope timersScope{&timers};
  QMainWindow frame;
  QMdiArea* area = new QMdiArea;
  std::vector<std::string> trace;
};

}  // namespace

TEST_F(WindowLife, AWindowClosedWhileItsHandlerWaitsIsDeletedAfterTheHandlerReturns) {
  QPointer<QWidget> w;
  QPointer<QMdiSubWindow> sub;
  bool closedDuringWait = false, aliveAfterWait = false;
  w = WindowThatWaits(200, [&] {
    sub->close();  // the title bar's close box
    closedDuringWait = true;
  });
  sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_TRUE(sub);
  EXPECT_EQ(platform::OpenSubWindows(*area).size(), 1);
  RunAsEvent(w, [&] {
    platform::WaitDelay(200);
    aliveAfterWait = !w.isNull();
    EXPECT_TRUE(platform::WindowClosed(w));
    EXPECT_FALSE(sub->isVisible());
    // The closed window is no longer among the open ones.
    EXPECT_TRUE(platform::OpenSubWindows(*area).isEmpty());
    EXPECT_EQ(platform::OpenWindow(w), nullptr);
    w->setWindowTitle("written after the wait");
  });
  EXPECT_TRUE(closedDuringWait);
  EXPECT_TRUE(aliveAfterWait);
  DeleteLaterNow();
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(sub.isNull());
  EXPECT_FALSE(platform::HandlersBusy());
}

TEST_F(WindowLife, ADeleteLaterDuringAYieldWaitsAsWellAndAWindowClosedWhileNothingWaitsGoesAtOnce) {
  QPointer<QWidget> dialog = new QWidget(&frame, Qt::Dialog);
  dialog->show();
  RunAsEvent(dialog, [&] {
    QTimer::singleShot(0, &frame, [&] { dialog->deleteLater(); });
    for (int i = 0; i < 20; ++i) ui.DoEvents(), QCoreApplication::processEvents();
    platform::WaitDelay(20);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(platform::WindowClosed(dialog));
    EXPECT_FALSE(dialog->isVisible());
  });
  DeleteLaterNow();
  EXPECT_TRUE(dialog.isNull());

  QPointer<QWidget> w = new QWidget;
  platform::ShowInFrame(w, true);
  EXPECT_FALSE(platform::WindowClosed(w));
  EXPECT_EQ(platform::OpenWindow(w), w.data());
  RunAsEvent(w, [&] { qobject_cast<QMdiSubWindow*>(w->parentWidget())->close(); });
  DeleteLaterNow();
  EXPECT_TRUE(w.isNull());
}

TEST_F(WindowLife, AnExceptionFromAHandlerIsReportedAndTheProgramGoesOn) {
  auto* window = new QWidget;
  window->setObjectName("frmThrows");
  auto* go = new QPushButton("Go", window);
  go->setObjectName("btnGo");
  auto* other = new QPushButton("Other", window);
  other->setObjectName("btnOther");
  platform::ShowInFrame(window, true);
  // The handlers run as events for the buttons. (Thrown through Qt's own
  // widget code, such as a button's click, an exception skips the clean-up
  // of Qt's frames, which are built without exceptions: the report comes
  // all the same, a few bytes of Qt's are not freed.)
  int clicks = 0;
  auto goHandler = [&] {
    ++clicks;
    throw platform::AppError(13, "Type mismatch");
  };
  auto otherHandler = [] { throw std::runtime_error("out of range"); };

  ui.ExpectMsg("Error 13 in frmThrows.btnGo_MetaCall: Type mismatch");
  RunAsEvent(go, goHandler);
  ui.VerifyAllShown();
  EXPECT_EQ(clicks, 1);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "Error 13 in frmThrows.btnGo_MetaCall: Type mismatch");

  // The event loop goes on: a timer ticks, a second click is handled and
  // reported the same way, a standard exception with number 5.
  bool ticked = false;
  QTimer::singleShot(0, window, [&] { ticked = true; });
  ui.ExpectMsg("Error 5 in frmThrows.btnOther_MetaCall: out of range");
  RunAsEvent(other, otherHandler);
  ui.VerifyAllShown();
  EXPECT_TRUE(ticked);

  // A handler that fails while the report of another is shown goes to the
  // trace alone: boxes do not pile up on a handler that fails every time.
  struct NestingReport : platform::ErrorReport {
    std::function<void()> whileShown;
    std::vector<std::string> shown;
    void Report(const platform::ErrorInfo& info) override {
      shown.push_back(platform::FormatErrorReport(info));
      if (whileShown) std::exchange(whileShown, nullptr)();
    }
  } nesting;
  nesting.whileShown = [&] { RunAsEvent(other, otherHandler); };
  testsupport::ScopedInstall<platform::ErrorReport, &platform::Services::errorReport> scopedReport{&nesting};
  trace.clear();
  RunAsEvent(go, goHandler);
  EXPECT_EQ(nesting.shown, std::vector<std::string>{"Error 13 in frmThrows.btnGo_MetaCall: Type mismatch"});
  EXPECT_EQ(trace, std::vector<std::string>{"Error 5 in frmThrows.btnOther_MetaCall: out of range"});
  EXPECT_EQ(clicks, 2);
}
