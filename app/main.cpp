// The program's entry: creates the application and loads the main window,
// whose loading is the program's start-up.
#include <QApplication>

#include "mainwindow/frmMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Galvora");
  QApplication::setApplicationVersion(GALVORA_VERSION);
  frmMain w;
  w.show();
  return app.exec();
}
