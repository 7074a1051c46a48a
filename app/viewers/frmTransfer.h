#pragma once
// "Converting files...": the modeless progress window shown while files are
// converted. Its Cancel button sets TransferCancelled and closes it. The
// least the CSV exports need, until the application dialogs own it.
#include <QDialog>

class QProgressBar;
class QPushButton;

class frmTransfer : public QDialog {
  Q_OBJECT

 public:
  explicit frmTransfer(QWidget* parent = nullptr);

  QProgressBar* aniTransfer = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnCancel_Click();
};
