#include "frmMain.h"

#include <QApplication>
#include <QMdiArea>

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this)) {
  setCentralWidget(mdi_);
  setWindowTitle("Galvora v" + QApplication::applicationVersion());
  resize(1024, 768);
}
