// The program's entry: installs the services, creates the application,
// checks that every library installed what the program needs and loads the
// main window, whose loading is the program's start-up.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <iostream>
#include <string>
#include <vector>

#include "mainwindow/Startup.h"
#include "mainwindow/frmMain.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "program/ProgramServices.h"
#include "shared/Diagnostics.h"
#include "shared/Session.h"
#include "shared/WindowRegistry.h"

int main(int argc, char** argv) {
  ProgramEnvironment environment(argc, argv, GALVORA_VERSION);
  platform::QtUi& ui = environment.Ui();
  InstallErrorTrace();

  // Every service the program needs is in place before the main window
  // shows; start-up refuses, naming what is missing (also on the standard
  // error, as the trace is not written before the diagnostics window loads).
  int rc = 1;
  const std::vector<app::RequiredService> required = ProgramRequiredServices();
  for (const std::string& name : app::MissingServices(required))
    std::cerr << "Galvora cannot start: no part of the program offers the service " << name << '\n';
  if (mainwindow::RequiredServicesInstalled(required)) {
    rc = 0;
    frmMain w;
    ui.SetParentWindow(&w);
    ui.SetStatusHandler([&w](const std::string& text) { w.ShowStatus(text); });
    ui.SetProgressHandler([&w](int percent) { w.proProgress()->setValue(percent); });

    // The command line after the program name is one file path.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (w.MDIForm_Load(args)) rc = environment.App().exec();
    ui.SetStatusHandler(nullptr);
    ui.SetProgressHandler(nullptr);
    ui.SetParentWindow(nullptr);
  }
  return rc;
}
