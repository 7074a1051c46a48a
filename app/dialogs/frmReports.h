#pragma once
// "Generate a report...": chooses an experiment file and the report file,
// whether schedules and steps are included, and writes the report.
#include <QDialog>

#include "dialogs/DialogWindowsContext.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class frmReports : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContextId = 18;
  explicit frmReports(const DialogWindowsContext& cx, QWidget* parent = nullptr);

  QLineEdit* txtExperiment = nullptr;
  QPushButton* btnExpFilename = nullptr;
  QCheckBox* chkSched = nullptr;
  QCheckBox* chkSteps = nullptr;
  QLineEdit* txtReport = nullptr;
  QPushButton* btnReportFilename = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  void Form_Load();
  void btnExpFileName_Click();
  void btnReportFilename_Click();
  void chkSched_Click();
  void chkSteps_Click();
  void btnOK_Click();

 private:
  DialogWindowsContext cx_;
};
