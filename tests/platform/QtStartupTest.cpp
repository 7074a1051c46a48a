// What every start makes of the program's QApplication: its own icon (the
// one its desktop entry shows) and the desktop entry's name, so that a
// desktop links its windows to the entry. An end asked from outside runs
// the program's shut-down inside the main loop. A library's exit() from
// inside the main loop runs the program's end first, the event loop lost.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/qt/EndingSignals.h"
#include "platform/qt/QtStartup.h"
#include "support/QtTestApp.h"

TEST(QtStartup, WindowsCarryTheProgramsOwnIconAndDesktopEntry) {
  testsupport::QtTestApp();
  platform::DressProgramApplication("1.6.0.0");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "galvora");
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_NE(icon.name(), "applications-science");
  // The picture is the program's own (packaging/galvora.svg), drawn even
  // where no installed theme holds it.
  const QImage own = QIcon(":/galvora/galvora.svg").pixmap(48, 48).toImage();
  ASSERT_FALSE(own.isNull());
  if (icon.name().isEmpty()) EXPECT_EQ(icon.pixmap(48, 48).toImage(), own);
  else EXPECT_EQ(icon.name(), "galvora");
}

// The program asked to end from outside while its main loop runs (an ending
// signal, or the session manager's Quit event): the program's own shut-down
// runs once, inside the loop (an end asked again meanwhile is the same
// end), and the loop ends with exit code 0. Each way in its own process, as
// the signal handlers are the process's.
class EndAskedFromOutside : public testing::TestWithParam<int> {};

TEST_P(EndAskedFromOutside, RunsTheShutDownOnceAndEndsTheLoop) {
  testsupport::QtTestApp();
  platform::EndOnTerminationSignals();
  const int sig = GetParam();
  int shutDowns = 0;
  bool loopRanDuringShutDown = false;
  platform::SetEndingHandler([&] {
    ++shutDowns;
    ::raise(SIGTERM);
    QCoreApplication::processEvents();
    loopRanDuringShutDown = true;
  });
  QTimer::singleShot(0, [sig] {
    if (sig != 0) {
      ::raise(sig);
      return;
    }
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  });
  // A bound on the wait: no end at all shows as exit code 7.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
  EXPECT_EQ(platform::ExecUnlessEnded(), 0);
  platform::SetEndingHandler(nullptr);
  EXPECT_EQ(shutDowns, 1);
  EXPECT_TRUE(loopRanDuringShutDown);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndAskedFromOutside, testing::Values(SIGTERM, SIGHUP, SIGINT, 0),
                         [](const testing::TestParamInfo<int>& i) {
                           switch (i.param) {
                             case SIGTERM: return std::string("Sigterm");
                             case SIGHUP: return std::string("Sighup");
                             case SIGINT: return std::string("Sigint");
                             default: return std::string("SessionQuitEvent");
                           }
                         });

namespace {

// A static object made while the program runs, as the engine's are (the
// GPIB driver, its threads' list).
struct Kept {
  bool gone = false;
  ~Kept() { gone = true; }
};
Kept& MadeLate() {
  static Kept kept;
  return kept;
}

// The program's main loop, in which a library calls exit(3) (as the
// toolkit does once its display's connection is broken).
void ExitFromInsideTheMainLoop() {
  // The program's service set, as the program keeps it: alive to the end.
  static platform::Services& set = *new platform::Services;
  const platform::CurrentServicesScope current(set);
  testsupport::QtTestApp();
  platform::EndOnTerminationSignals();
  platform::SetEventLoopLostHandler([] {
    std::fprintf(stderr, "the end ran: the event loop lost %d, the static object in place %d\n",
                 platform::EventLoopLost() ? 1 : 0, MadeLate().gone ? 0 : 1);
  });
  QTimer::singleShot(0, [] {
    MadeLate();
    std::exit(3);
  });
  QTimer::singleShot(10000, [] { QCoreApplication::exit(7); });
  platform::ExecUnlessEnded();
  std::fprintf(stderr, "the main loop returned\n");
  std::_Exit(9);
}

}  // namespace

// The end's own work runs before any static object goes, with the event
// loop lost, and the process leaves with exit code 0, as after a
// termination signal.
TEST(QtStartup, AnExitFromInsideALibraryRunsTheProgramsEndFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitFromInsideTheMainLoop(), testing::ExitedWithCode(0),
              "the end ran: the event loop lost 1, the static object in place 1");
}
