#pragma once
// The impedance step dialog "Impedance Step Setup": pages DC Setup, FRA
// Setup, Termination and Control Outputs over an ImpedStepForm, with OK,
// Cancel, Previous Step and Next Step at the right. Select opens the
// harmonics dialog through the chooser its owner gives.
#include <QDialog>

#include "stepeditors/ImpedStepForm.h"
#include "stepeditors/StepDialogWidgets.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QLabel;
class QRadioButton;
class QTabWidget;

class frmImped : public QDialog {
 public:
  frmImped(ImpedStepForm& form, ImpedStepForm::HarmonicChooser chooser, QWidget* parent = nullptr);
  void Push();
  QTabWidget* tabOptions = nullptr;

 private:
  QWidget* DcPage();
  QWidget* FraPage();
  // The analyser page's parts, top to bottom; each adds its rows at `r`.
  void FraSettingRows(QWidget* page, QGridLayout* grid, int& r);
  void FraModeRows(QWidget* page, QGridLayout* grid, int& r);
  QWidget* FraSweepFrame(QWidget* page);
  QWidget* FraSpectralFrame(QWidget* page);
  // A box or list whose edits go straight into the form's field.
  void BindText(QLineEdit* box, std::string ImpedStepForm::*field);
  void BindList(QComboBox* box, int ImpedStepForm::*field);
  ImpedStepForm& form_;
  ImpedStepForm::HarmonicChooser chooser_;
  QLineEdit *txtComment = nullptr, *txtDcLevel = nullptr, *txtIntegrationPeriod = nullptr,
            *txtPreMeasurementDelay = nullptr, *txtACLevel = nullptr, *txtNumFreqPoints = nullptr,
            *txtFreqStart = nullptr, *txtFreqEnd = nullptr, *txtMinFreq = nullptr;
  QComboBox *cboMode = nullptr, *cboVoltageRelAbs = nullptr, *cboRate = nullptr, *cboVRange = nullptr,
            *cboIRange = nullptr, *cboBandwidth = nullptr, *cboIntegrationMode = nullptr, *cboAux = nullptr,
            *cboMainInputRange = nullptr, *cboRefInputRange = nullptr, *cboNumDecades = nullptr;
  QLabel *lblDcLevelUnit = nullptr, *lblAcLevelUnit = nullptr, *lblVoltageRelAbs = nullptr,
         *lblIntegrationPeriod = nullptr, *lblPoints = nullptr, *lblFreqTo = nullptr;
  QRadioButton *optSeconds = nullptr, *optCycles = nullptr, *optFixed = nullptr, *optSweep = nullptr,
               *optSpectral = nullptr, *optAll = nullptr, *optCustom = nullptr;
  QCheckBox* chkLogSweep = nullptr;
  QWidget *fraNormal = nullptr, *fraSpectral = nullptr, *inputRanges = nullptr;
  QToolButton* btnFreqSelect = nullptr;
  stepui::ExitRowsPage* rows_ = nullptr;
  stepui::OutputsPage* outputs_ = nullptr;
};
