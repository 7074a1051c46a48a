#include "QtStartup.h"
#include "EndingSignals.h"

#include "platform/ProgramEnd.h"
#include "platform/ServiceSet.h"
#include "platform/RuntimeFolder.h"
#include "Pictures.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QEvent>
#include <QWidget>
#include <QIcon>
#include <QtGlobal>
#include <QString>

namespace platform {
namespace {

// A folder of ours alone: a real folder (no link), owned by this user,
// readable by nobody else. Our own folder left too open is closed again.
bool IsPrivateFolder(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0777) != 0700)
    ::chmod(dir.c_str(), 0700);
  return PrivateFolderProblem(dir).empty();
}

QtMessageHandler g_previous = nullptr;

void FilterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
    return;
  if (g_previous) g_previous(type, context, message);
}

}  // namespace

void PrepareQtRuntimeDir() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set && *set) return;
  // The fallback runtime folder the station link and the simulated station
  // use as well, so the program looks for the station where it listens.
  std::string dir = FallbackRuntimeFolder();
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) dir.clear();
  if (!dir.empty() && !IsPrivateFolder(dir)) {
    // Someone else's folder of that name: take a fresh one.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/galvora-runtime-XXXXXX";
    dir = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  if (!dir.empty()) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

namespace {
// The one thing a signal handler may reach: the pipe it writes the signal
// to, which the event loop reads.
int g_signalPipe[2] = {-1, -1};

void OnEndingSignal(int sig) {
  const unsigned char byte = static_cast<unsigned char>(sig);
  const int saved = errno;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// Closes every modal window that shows, once the program is to end.
class ClosesModalWindows : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      if (w->isWindow() && w->isModal()) QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection);
    }
    return false;
  }
};

// The application's reading of the signal pipe, owned by the application:
// whether an end was asked and whether the main loop runs. It also watches
// the application's Quit events: the session manager ends the session
// with one.
class EndingWatch : public QSocketNotifier {
 public:
  EndingWatch() : QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance()) {
    setObjectName(kName);
    connect(this, &QSocketNotifier::activated, this, [this] {
      unsigned char byte = 0;
      if (::read(g_signalPipe[0], &byte, 1) == 1) EndAsked();
    });
    QCoreApplication::instance()->installEventFilter(this);
  }
  static EndingWatch* Of(QCoreApplication* app) {
    return app ? dynamic_cast<EndingWatch*>(app->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) : nullptr;
  }

  bool endRequested = false;
  bool mainLoopRunning = false;
  std::function<void()> endHandler;
  std::function<void()> lostLoopHandler;

  // Watches the display's connection, when the program has one (X11): the
  // X server gone (stopped, killed, a remote session dropped) leaves the
  // connection at its end, and the watch sees that in the event loop's
  // pass that reads it, ahead of the toolkit's own reading of the
  // connection, which would end the process with exit().
  void WatchDisplay() {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const int fd = xcb_get_file_descriptor(connection);
    auto* display = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(display, &QSocketNotifier::activated, this, [this, display, connection, fd] {
      if (!ConnectionLost(connection, fd) || !lostLoopHandler) return;
      display->setEnabled(false);
      EndWithoutEventLoop("The display is gone");
    });
  }

  // The program's end once its event loop is lost (the display gone, a
  // library ending the process from inside): the handler does the end's
  // work with nobody to answer and no event handed on, and the process
  // leaves at once after it with exit code 0, as after a termination
  // signal. Nothing of the program's teardown runs: its windows would talk
  // to the lost display, and no static object goes while something of the
  // program could still reach it.
  [[noreturn]] void EndWithoutEventLoop(const char* why) {
    endRequested = true;
    LoseEventLoop();
    TraceToCurrentSet(std::string(why) + ": the program ends with nobody to answer");
    if (lostLoopHandler) {
      try {
        lostLoopHandler();
      } catch (...) {
        // The handler reports its own failures; the program ends all the same.
      }
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(0);
  }

  // A Quit event to the application while the main loop runs: the
  // program's shut-down runs before Qt closes the windows over it.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == QCoreApplication::instance() && e->type() == QEvent::Quit && mainLoopRunning) EndProgram();
    return false;
  }

 private:
  // The program's shut-down, once, then the main loop ends.
  void EndProgram() {
    if (ending_) return;
    ending_ = true;
    if (endHandler) {
      try {
        endHandler();
      } catch (...) {
        // The handler reports its own failures; the program ends all the same.
      }
    }
    QCoreApplication::exit(0);
  }

  // The signal as the event loop sees it: the main loop ends; during the
  // start-up, whose waits need the event loop, its modal windows close and
  // the main loop is never entered.
  void EndAsked() {
    endRequested = true;
    if (mainLoopRunning) {
      EndProgram();
      return;
    }
    // The program is ending with nobody to answer: the start-up gives up
    // at its next wait, and its caller does the end's own work.
    BeginProgramEnd(false);
    // Modal windows open now, and those the rest of the start-up opens,
    // close as soon as they show.
    QCoreApplication::instance()->installEventFilter(&closer_);
    if (QWidget* modal = QApplication::activeModalWidget())
      QMetaObject::invokeMethod(modal, &QWidget::close, Qt::QueuedConnection);
  }

  // The display's connection has broken, or its server has closed it.
  static bool ConnectionLost(xcb_connection_t* connection, int fd) {
    if (xcb_connection_has_error(connection)) return true;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }

  static constexpr const char* kName = "galvora-ending-watch";
  ClosesModalWindows closer_;
  bool ending_ = false;
};
// Held by the user-interface thread once its main loop has run: a
// thread's own objects go as it calls exit(), before any static object
// does. An exit() from inside a library while the program runs (the
// toolkit's or Xlib's on a broken display connection, a library's fatal
// error) ends the program there, before the static objects the engine's
// threads use (the GPIB driver, their lists) go.
class EndAtExitFromInside {
 public:
  EndAtExitFromInside() = default;
  ~EndAtExitFromInside() {
    const platform::InDestructor inDestructor;
    QCoreApplication* app = QCoreApplication::instance();
    EndingWatch* watch = EndingWatch::Of(app);
    if (watch && watch->lostLoopHandler && QThread::currentThread() == app->thread())
      watch->EndWithoutEventLoop("The process is ending from inside a library");
  }
  EndAtExitFromInside(const EndAtExitFromInside&) = delete;
  EndAtExitFromInside& operator=(const EndAtExitFromInside&) = delete;
};
}  // namespace

void EndOnTerminationSignals() {
  if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  (new EndingWatch)->WatchDisplay();
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  ::sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

void SetEndingHandler(std::function<void()> end) {
  if (EndingWatch* watch = EndingWatch::Of(QCoreApplication::instance())) watch->endHandler = std::move(end);
}

void SetEventLoopLostHandler(std::function<void()> end) {
  if (EndingWatch* watch = EndingWatch::Of(QCoreApplication::instance())) watch->lostLoopHandler = std::move(end);
}

int ExecUnlessEnded() {
  // Made as late as can be: the objects of this thread made after it go
  // before it does.
  [[maybe_unused]] static thread_local EndAtExitFromInside endAtExit;
  EndingWatch* watch = EndingWatch::Of(QCoreApplication::instance());
  // An end begun during the start-up (File > Exit or the close button
  // answered while it waited, a signal) has done or leaves its own work:
  // there is no main loop for it to end.
  if ((watch && watch->endRequested) || ProgramIsEnding()) return 0;
  if (watch) watch->mainLoopRunning = true;
  const int rc = QApplication::exec();
  if (watch) watch->mainLoopRunning = false;
  return rc;
}

void InstallQtMessageFilter() { g_previous = qInstallMessageHandler(FilterMessage); }

void KeepNumbersInCLocale() { std::setlocale(LC_NUMERIC, "C"); }

namespace {

// The program's own icon, the one its desktop entry shows.
QIcon ProgramIcon() {
  // The installed icon through the theme (hicolor), else the same picture
  // built into the program (the build tree, an install outside the data
  // folders the desktop searches).
  return QIcon::fromTheme("galvora", QIcon(":/galvora/galvora.svg"));
}

}  // namespace

void DressProgramApplication(const char* version) {
  QApplication::setApplicationName("Galvora");
  QApplication::setApplicationVersion(version);
  // The desktop entry galvora.desktop: a desktop links the windows to it.
  QGuiApplication::setDesktopFileName("galvora");
  KeepNumbersInCLocale();
  UseIconTheme();
  QApplication::setWindowIcon(ProgramIcon());
}

}  // namespace platform
