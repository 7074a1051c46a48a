#pragma once
// The safety limits dialog: six limits, each a check box that enables its
// value box and unit; OK closes only when the entries pass the checks.
#include <array>

#include <QDialog>

#include "experimenteditor/ExpSafety.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class frmSafety : public QDialog {
  Q_OBJECT
 public:
  explicit frmSafety(const expedit::SafetyForm& form, QWidget* parent = nullptr);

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
  bool okPressed_ = false;
};
