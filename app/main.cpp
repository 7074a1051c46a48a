// The program's entry: installs the services, creates the application and
// loads the main window, whose loading is the program's start-up.
#include <clocale>

#include <QApplication>

#include "mainwindow/frmMain.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtUi.h"
#include "shared/Diagnostics.h"

int main(int argc, char** argv) {
  platform::PrepareQtRuntimeDir();
  platform::InstallQtMessageFilter();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Galvora");
  QApplication::setApplicationVersion(GALVORA_VERSION);
  // Qt takes the user's locale for the C library too; numbers written to
  // files, settings and instruments must not follow it. Texts for the user
  // use DecimalChar (GetLocalDecimalChar reads the user's locale itself).
  std::setlocale(LC_NUMERIC, "C");

  platform::IniSettings settings(platform::IniSettings::DefaultPath());
  platform::SetSettings(&settings);
  platform::QtUi ui;
  platform::SetUi(&ui);
  platform::SetAppTitle("Galvora");
  InstallErrorTrace();

  frmMain w;
  ui.SetParentWindow(&w);
  w.show();
  int rc = app.exec();
  platform::SetUi(nullptr);
  platform::SetSettings(nullptr);
  return rc;
}
