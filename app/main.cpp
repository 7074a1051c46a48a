// The program's entry: installs the services, creates the application and
// loads the main window, whose loading is the program's start-up.
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <string>
#include <vector>

#include "mainwindow/frmMain.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/QtUi.h"
#include "shared/Diagnostics.h"
#include "shared/WindowRegistry.h"

// Made by the build: registers what every windows library offers.
void RegisterProgramWindows(app::WindowRegistry& registry);

int main(int argc, char** argv) {
  platform::PrepareQtRuntimeDir();
  platform::InstallQtMessageFilter();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Galvora");
  QApplication::setApplicationVersion(GALVORA_VERSION);
  platform::KeepNumbersInCLocale();
  platform::UseIconTheme();
  // Any window without a picture of its own shows the program's.
  QApplication::setWindowIcon(platform::ProgramPicture("imgExp"));

  platform::IniSettings settings(platform::IniSettings::DefaultPath());
  platform::SetSettings(&settings);
  platform::QtUi ui;
  platform::SetUi(&ui);
  platform::QtTimerService timers;
  platform::SetTimerService(&timers);
  platform::SetAppTitle("Galvora");
  InstallErrorTrace();

  RegisterProgramWindows(app::Windows());

  int rc = 0;
  {
    frmMain w;
    ui.SetParentWindow(&w);
    ui.SetStatusHandler([&w](const std::string& text) { w.lblStatus()->setText(QString::fromStdString(text)); });
    ui.SetProgressHandler([&w](int percent) { w.proProgress()->setValue(percent); });

    // The command line after the program name is one file path.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (w.MDIForm_Load(args)) rc = app.exec();
    ui.SetStatusHandler(nullptr);
    ui.SetProgressHandler(nullptr);
    ui.SetParentWindow(nullptr);
  }
  platform::SetTimerService(nullptr);
  platform::SetUi(nullptr);
  platform::SetSettings(nullptr);
  return rc;
}
