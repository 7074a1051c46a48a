#pragma once
// "Add loop markers...": the repeat count of a loop over a LoopForm.
#include <QDialog>

#include "scheduleeditor/LoopForm.h"

class QLineEdit;

class frmLoop : public QDialog {
 public:
  explicit frmLoop(LoopForm& form, QWidget* parent = nullptr);
  QLineEdit* txtRepetitions = nullptr;

 private:
  LoopForm& form_;
};
