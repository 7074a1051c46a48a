#pragma once
// The normal step dialog "Schedule Step Settings": pages General,
// Measurements, Termination and Control Outputs over a NormalStepForm,
// with OK, Cancel, Previous Step and Next Step at the right.
#include <QDialog>
#include <array>

#include "stepeditors/NormalStepForm.h"
#include "stepeditors/StepDialogWidgets.h"

class QLabel;
class QTabWidget;
class QRadioButton;

class frmStep : public QDialog {
 public:
  explicit frmStep(NormalStepForm& form, QWidget* parent = nullptr);
  // Shows the form's values, enabled states, marks and page.
  void Push();
  QTabWidget* tabOptions = nullptr;

 private:
  QWidget* GeneralPage();
  QWidget* MeasurementsPage();
  NormalStepForm& form_;
  QLineEdit *txtComment = nullptr, *txtDuration = nullptr, *txtMinVoltage = nullptr, *txtChange = nullptr;
  std::array<QLineEdit*, 5> txtValue{};
  std::array<QLabel*, 5> lblValue{};
  QComboBox *cboMode = nullptr, *cboSignal = nullptr, *cboDuration = nullptr, *cboVoltageRelAbs = nullptr;
  QComboBox *cboVRange = nullptr, *cboIRange = nullptr, *cboBandwidth = nullptr;
  QComboBox *cboNormal = nullptr, *cboChangeUnit = nullptr, *cboMax = nullptr, *cboBackground = nullptr;
  QLabel *lblVoltageRelAbs = nullptr, *lblMinVoltage = nullptr, *imgSignalChosen = nullptr;
  QRadioButton *optNormal = nullptr, *optOnchange = nullptr;
  stepui::ExitRowsPage* rows_ = nullptr;
  stepui::OutputsPage* outputs_ = nullptr;
};
