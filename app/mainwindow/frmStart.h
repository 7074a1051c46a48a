#pragma once
// The start dialog offered when the program starts without a file: a
// guided first run, a new project, or the previous project.
#include <QDialog>

#include "mainwindow/MainWindowsContext.h"

class QPushButton;

class frmStart : public QDialog {
  Q_OBJECT
 public:
  explicit frmStart(const MainWindowsContext& cx, QWidget* parent = nullptr);
  void btnGettingStarted_Click();
  void btnCreateNew_Click();
  void btnOpenPrev_Click();
  QPushButton* btnGettingStarted() const { return btnGettingStarted_; }
  QPushButton* btnCreateNew() const { return btnCreateNew_; }
  QPushButton* btnOpenPrev() const { return btnOpenPrev_; }

 private:
  MainWindowsContext cx_;
  QPushButton* btnGettingStarted_;
  QPushButton* btnCreateNew_;
  QPushButton* btnOpenPrev_;
};
