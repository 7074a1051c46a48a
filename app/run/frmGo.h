#pragma once
// The start dialog: the project's experiments in a list, Start for the
// selected one (a double-click does the same), Browse for an experiment
// file, Cancel. The rules are the start dialog's model (run/StartDialog.h).
#include <QDialog>
#include <optional>
#include <vector>

#include "run/StartDialog.h"

class QListWidget;
class QPushButton;

class frmGo : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kHelpContextId = 14;

  // context: what a start works with, taken when the dialog acts;
  // controls: the main window's Start command, disabled while a start runs.
  frmGo(run::RunContextSource context, run::StartCommandControls& controls, QWidget* parent = nullptr);

  void btnStart_Click();
  void btnBrowse_Click();
  void btnCancel_Click();
  // What Start hands the chosen file to (the run creator's StartRunInSlot
  // unless replaced).
  void SetRunStarter(run::RunStarter starter) { starter_ = std::move(starter); }
  // The outcome of the last Start (nothing before one).
  std::optional<run::StartOutcome> LastOutcome() const { return outcome_; }

  QListWidget* lstExp() const { return lstExp_; }
  QPushButton* btnStart() const { return btnStart_; }
  QPushButton* btnBrowse() const { return btnBrowse_; }
  QPushButton* btnCancel() const { return btnCancel_; }

 private:
  void RefreshList();

  run::RunContextSource context_;
  run::StartCommandControls& controls_;
  QListWidget* lstExp_;
  QPushButton* btnStart_;
  QPushButton* btnBrowse_;
  QPushButton* btnCancel_;
  run::RunStarter starter_;
  std::optional<run::StartOutcome> outcome_;
};
