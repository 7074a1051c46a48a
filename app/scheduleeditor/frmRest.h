#pragma once
// The rest step dialog "Rest step setup": pages General, Termination and
// Control Outputs over a RestStepForm, with OK, Cancel, Previous Step and
// Next Step at the right.
#include <QDialog>

#include "scheduleeditor/RestStepForm.h"
#include "stepeditors/StepDialogWidgets.h"

class QLabel;
class QRadioButton;
class QTabWidget;

class frmRest : public QDialog {
 public:
  explicit frmRest(RestStepForm& form, QWidget* parent = nullptr);
  void Push();
  QTabWidget* tabOptions = nullptr;

 private:
  RestStepForm& form_;
  QLineEdit *txtComment = nullptr, *txtDuration = nullptr, *txtChange = nullptr;
  QComboBox *cboDuration = nullptr, *cboNormal = nullptr, *cboMax = nullptr, *cboBackground = nullptr;
  QRadioButton *optNormal = nullptr, *optOnchange = nullptr;
  QLabel *lblNormal = nullptr, *lblChange = nullptr, *lblVunit = nullptr, *lblMax = nullptr, *lblBackground = nullptr;
  stepui::ExitRowsPage* rows_ = nullptr;
  stepui::OutputsPage* outputs_ = nullptr;
};
