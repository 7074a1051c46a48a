// The program's end as the Qt waits and boxes see it, offscreen: once the
// end has begun, the Qt wait and yield of a command give up, also when the
// end came in the middle of the wait (a handler the wait handed on ended
// the program); the end's own waits wait; and with nobody to answer
// (ended from outside) neither a message box nor a modal dialog is shown
// during the end: each is taken as declined at once, without waiting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>

#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/Timer.h"
#include "platform/qt/Frame.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "support/QtTestApp.h"

namespace {

class QtProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    previousTimers_ = platform::CurrentServices().timers;
    platform::CurrentServices().timers = &timers;
  }
  void TearDown() override {
    closer_.stop();
    platform::CurrentServices().timers = previousTimers_;
  }
  // Counts every modal window that comes up and closes it, so that a box
  // shown by mistake fails the test instead of holding it.
  void CountModalWindows() {
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      if (QWidget* w = QApplication::activeModalWidget()) {
        ++shown;
        w->close();
      }
    });
    closer_.start(20);
  }
  platform::QtTimerService timers;
  platform::QtUi ui;
  int shown = 0;

 private:
  platform::TimerService* previousTimers_ = nullptr;
  QTimer closer_;
};

TEST_F(QtProgramEnd, ACommandsWaitAndYieldGiveUpOnceTheProgramIsEnding) {
  // The end comes from a handler the command's wait hands on.
  QTimer::singleShot(20, [] { platform::BeginProgramEnd(true); });
  EXPECT_THROW(platform::WaitDelay(200), platform::ProgramEnding);
  EXPECT_THROW(platform::WaitDelay(10), platform::ProgramEnding);
  EXPECT_THROW(ui.DoEvents(), platform::ProgramEnding);
  {
    platform::ProgramEndWork own;
    EXPECT_NO_THROW(platform::WaitDelay(10));
    EXPECT_NO_THROW(ui.DoEvents());
  }
}

// The display gone, the event loop is lost for good: the end's own wait
// waits out its time and its yield returns, neither handing on an event
// (the toolkit would end the process at the next one it reads).
TEST_F(QtProgramEnd, WithTheEventLoopLostTheEndsWaitsHandNothingOn) {
  bool handed = false;
  QTimer::singleShot(0, [&] { handed = true; });
  platform::BeginProgramEnd(false);
  platform::LoseEventLoop();
  EXPECT_TRUE(platform::EventLoopLost());
  platform::ProgramEndWork own;
  const auto before = std::chrono::steady_clock::now();
  platform::WaitDelay(50);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(50));
  ui.DoEvents();
  EXPECT_FALSE(handed);
}

TEST_F(QtProgramEnd, NothingShownDuringAnEndNobodyAnswersWaitsForAnAnswer) {
  CountModalWindows();
  platform::BeginProgramEnd(false);
  platform::ProgramEndWork own;
  EXPECT_EQ(ui.MsgBox("Please check the form", platform::MsgButtons::OK, platform::MsgIcon::Exclamation, {}),
            platform::MsgResult::OK);
  EXPECT_EQ(ui.MsgBox("Save the changes?", platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question, {}),
            platform::MsgResult::Cancel);
  QDialog dialog;
  dialog.setWindowTitle("Graph Configuration");
  EXPECT_EQ(platform::RunModal(dialog), QDialog::Rejected);
  EXPECT_EQ(shown, 0);
}

TEST_F(QtProgramEnd, TheUserWhoEndsTheProgramIsStillAskedWhatTheEndAsks) {
  CountModalWindows();
  platform::BeginProgramEnd(true);
  platform::ProgramEndWork own;
  ui.MsgBox("Temperature control DLL TcTerminate function failed", platform::MsgButtons::OK,
            platform::MsgIcon::Critical, {});
  EXPECT_EQ(shown, 1);
}

}  // namespace
