#pragma once
// The services of a program without windows or event loop, all in one
// object: a quiet Ui (prompts on standard error, first button taken),
// settings in memory, the system clock, the desktop shell, the error
// report shown through the Ui, timers fired while a wait passes, the
// termios serial port and the system's GPIB bus. Command-line tools, benchmarks and fuzz targets make
// one and install it in their service set; a test installs it with its
// own Ui in place of the quiet one.
#include <memory>

#include "ErrorReport.h"
#include "Gpib.h"
#include "QuietUi.h"
#include "Serial.h"
#include "ServiceSet.h"
#include "Settings.h"
#include "Shell.h"
#include "Timer.h"
#include "Clock.h"

namespace platform {

struct HeadlessServices {
  QuietUi ui;
  MemorySettings settings;
  SystemClock clock;
  DesktopShell shell;
  DefaultErrorReport errorReport;
  HeadlessTimers timers;
  TermiosSerial serial;
  std::shared_ptr<gpib::GpibBus> gpibBus = gpib::SystemBus();

  void InstallInto(Services& s) { s.Install(ui, settings, clock, shell, errorReport, timers, serial, gpibBus); }
};

}  // namespace platform
