#pragma once
// "Please choose a step type...": four picture buttons, one for each kind
// of entry the Add command can make.
#include <QDialog>

class frmStepType : public QDialog {
 public:
  explicit frmStepType(QWidget* parent = nullptr);
  // 0 until a button is clicked: 1 normal, 2 rest, 3 impedance, 4 loop.
  int ChosenStepType = 0;
};
