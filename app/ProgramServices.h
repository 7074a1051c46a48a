#pragma once
// The assembled program: what every windows library registers, and the
// services the program cannot run without.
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

// The program's state and the platform services its windows use (settings
// from the user's file, Qt dialogs and timers), in place for as long as this
// lives. Made after the QApplication, so that windows the session holds go
// before the application.
class ProgramEnvironment {
 public:
  ProgramEnvironment();
  ~ProgramEnvironment();
  ProgramEnvironment(const ProgramEnvironment&) = delete;
  ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

  platform::QtUi& Ui() { return ui_; }

 private:
  app::Session session_;
  app::CurrentSessionScope current_{session_};
  platform::IniSettings settings_;
  platform::QtUi ui_;
  platform::QtTimerService timers_;
};
