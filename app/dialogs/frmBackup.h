#pragma once
// "Automatic-backup settings for this project...": when the open project is
// backed up (before each experiment, every so many minutes, hours, days or
// weeks, or every day at a chosen half hour), which files, and where to.
#include <QDialog>

#include "dialogs/BackupSchedule.h"
#include "dialogs/DialogWindowsContext.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmBackup : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpContextId = 3;
  explicit frmBackup(const DialogWindowsContext& cx, QWidget* parent = nullptr);

  QCheckBox* chkExp = nullptr;
  QCheckBox* chkEveryX = nullptr;
  QLineEdit* txtValue = nullptr;
  QComboBox* cboPeriod = nullptr;
  QCheckBox* chkEveryDay = nullptr;
  QComboBox* cboTime = nullptr;
  QRadioButton* optAll = nullptr;
  QRadioButton* optDataOnly = nullptr;
  QLineEdit* txtDir = nullptr;
  QPushButton* btnDir = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnBackupnow = nullptr;

  void Form_Load();
  void chkEveryX_Click();
  void chkEveryDay_Click();
  void btnDir_Click();
  bool ValidEntries();
  void btnOK_Click();
  void btnBackupNow_Click();
  void btnCancel_Click();

  dialogs::BackupEntries Entries() const;

 private:
  char Decimal() const;

  DialogWindowsContext cx_;
};
