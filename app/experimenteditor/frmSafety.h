#pragma once
// The safety limits dialog: six limits, each a check box that enables its
// value box and unit; OK closes only when the entries pass the checks.
#include <array>
#include <functional>

#include <QDialog>

#include "experimenteditor/ExpSafety.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class frmSafety : public QDialog {
  Q_OBJECT
 public:
  // Numbers are shown and read in `units` as they are at each use.
  frmSafety(const expedit::SafetyForm& form, std::function<expedit::UserUnits()> units, QWidget* parent = nullptr);

  // The form as the user left it.
  expedit::SafetyForm Form() const;
  bool OkPressed() const { return okPressed_; }
  void btnOK_Click();

  std::array<QCheckBox*, expedit::kSafetyRows> chk{};
  std::array<QLineEdit*, expedit::kSafetyRows> txt{};
  std::array<QLabel*, expedit::kSafetyRows> unit{};

 private:
  void ShowYellow();
  expedit::SafetyForm form_;
  std::function<expedit::UserUnits()> units_;
  bool okPressed_ = false;
};
