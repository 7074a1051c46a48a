// The program's entry: creates the application and loads the main window,
// whose loading is the program's start-up.
#include <QApplication>

#include "mainwindow/frmMain.h"
#include "platform/qt/QtStartup.h"

int main(int argc, char** argv) {
  platform::PrepareQtRuntimeDir();
  platform::InstallQtMessageFilter();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Galvora");
  QApplication::setApplicationVersion(GALVORA_VERSION);
  frmMain w;
  w.show();
  return app.exec();
}
