#pragma once
// The firmware upgrade window: four firmware names, the port, "Send
// Upgrade" and "Close". The rules live in firmware/FirmwareUpgrade.h.
#include <QDialog>
#include <array>
#include <memory>

#include "firmware/FirmwareUpgrade.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class frmProg : public QDialog {
  Q_OBJECT
 public:
  explicit frmProg(QWidget* parent = nullptr, firmware::BootTimings timings = {},
                   firmware::UpgradeRun::LogViewer viewLog = {}, firmware::ProgramEnding ending = {});
  ~frmProg() override;

  void Form_Load();
  void CmdProgram_Click();
  void CmdExit_Click();
  void ChooseFile(firmware::FirmwareBox box);
  void saveSettings();
  bool Busy() const { return run_.Busy(); }
  // The names and port as the boxes and buttons show them.
  firmware::Configuration BoxConfiguration() const;
  int SelectedComPort() const;

  QLineEdit* TxtMarshallingCode = nullptr;
  QLineEdit* TxtChannelCode = nullptr;
  QLineEdit* TxtTmpChannelCode = nullptr;
  QLineEdit* TxtOpChannelCode = nullptr;
  std::array<QToolButton*, 4> chooserButtons{};
  std::array<QRadioButton*, 4> OptionCom{};
  QPushButton* cmdProgram = nullptr;
  QPushButton* cmdExit = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  QLineEdit* Box(firmware::FirmwareBox box) const;

  firmware::Configuration cfg_;
  firmware::UpgradeRun run_;
};
