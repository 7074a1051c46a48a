#pragma once
// The assembled program: what every windows library registers, and the
// services the program cannot run without.
#include <QApplication>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Serial.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "platform/qt/ProgramApplication.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "shared/AppServices.h"
#include "session/Session.h"
#include "platform/Ui.h"

namespace app {
class WindowRegistry;
}
class frmMain;

// Made by the build: registers what every windows library offers; each
// library installs the services it owns as it registers.
void RegisterProgramWindows(app::WindowRegistry& registry);

// The services the program needs, in the order start-up names them when
// missing. A service optional by design is not among them.
std::vector<app::RequiredService> ProgramRequiredServices();
// The platform services the program needs in its session's service set
// (Ui, settings, clock, shell, error report, timers, GPIB bus), in the
// order start-up names them when missing, before the services above.
std::vector<app::RequiredService> PlatformRequiredServices();

// The program's application, state and the platform services its windows
// use (settings from the user's file, Qt dialogs and timers, the system's
// clock, shell and GPIB bus), installed in the session, in place for as
// long as this lives. Qt is prepared first (its runtime folder and message
// filter), then the application is made and dressed as the program, then
// the platform services, and the session comes last: its parts (the runs
// with their helpers and timers, windows it holds) go first, in the
// program's shut-down order, while the timers, dialogs and settings they
// use are still there, and all of it before the application.
//
// `timeScale` other than 1 runs the program's clock, waits and timers that
// many times as fast as real time: a test's, whose simulated instruments
// run on the same scale.
class ProgramEnvironment {
 public:
  ProgramEnvironment(int& argc, char** argv, const char* version, double timeScale = 1);
  ~ProgramEnvironment();
  ProgramEnvironment(const ProgramEnvironment&) = delete;
  ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

  QApplication& App() { return app_; }
  platform::QtUi& Ui() { return ui_; }

 private:
  struct QtPrepared {
    QtPrepared();
  };
  struct Dressed {
    explicit Dressed(const char* version);
  };

  QtPrepared prepared_;
  platform::ProgramApplication app_;
  Dressed dressed_;
  platform::IniSettings settings_;
  platform::QtUi ui_;
  platform::QtTimerService timers_;
  std::unique_ptr<platform::Clock> clock_;
  platform::DesktopShell shell_;
  platform::DefaultErrorReport errorReport_;
  platform::TermiosSerial serial_;
  app::Session session_;
  app::CurrentSessionScope current_{session_};
};

class QMessageBox;
class QWidget;

// The note the try-out hands the program (why its units run on 127.0.0.1):
// shown over `parent` in a box that does not hold the program up, with a
// check box that turns it off for later try-outs (kept in `settings`).
// nullptr when there is no note or the user has turned it off.
QMessageBox* ShowTryOutNote(QWidget* parent, platform::Settings& settings, const char* note);
// Where the try-out kept an earlier try-out whole: shown the same way each
// time there is such a note, with nothing to turn off. nullptr without one.
QMessageBox* ShowTryOutKept(QWidget* parent, const char* kept);

// The program's run, as main runs it: the environment, the check of the
// services it needs, the main window loaded with the command line (argv
// after the program name, one file path) and the event loop until the
// program ends. A tool or test that drives the program hooks in: `starting`
// is called with the main window before it loads (its start-up may ask the
// user already), `loaded` once it has loaded, before the loop runs; and it
// may run the program on a faster clock (`timeScale`, as for
// ProgramEnvironment). Returns the program's exit code.
struct ProgramHooks {
  std::function<void(frmMain&)> starting;
  std::function<void(frmMain&)> loaded;
  double timeScale = 1;
};
int RunProgram(int argc, char** argv, const char* version, const ProgramHooks& hooks = {});
