#pragma once
// The assembled program: what every windows library registers, and the
// services the program cannot run without.
#include <QApplication>
#include <vector>

#include "platform/Settings.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "shared/AppServices.h"
#include "shared/Session.h"

namespace app {
class WindowRegistry;
}

// Made by the build: registers what every windows library offers; each
// library installs the services it owns as it registers.
void RegisterProgramWindows(app::WindowRegistry& registry);

// The services the program needs, in the order start-up names them when
// missing. A service optional by design is not among them.
std::vector<app::RequiredService> ProgramRequiredServices();

// The program's application, state and the platform services its windows
// use (settings from the user's file, Qt dialogs and timers), in place for as
// long as this lives. Qt is prepared first (its runtime folder and message
// filter), then the application is made and dressed as the program, and the
// session comes after it, so that windows the session holds go before the
// application.
class ProgramEnvironment {
 public:
  ProgramEnvironment(int& argc, char** argv, const char* version);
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
  QApplication app_;
  Dressed dressed_;
  app::Session session_;
  app::CurrentSessionScope current_{session_};
  platform::IniSettings settings_;
  platform::QtUi ui_;
  platform::QtTimerService timers_;
};
