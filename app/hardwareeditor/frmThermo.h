#pragma once
// "Thermocouple Types": the type of each of a unit's eight auxiliary
// temperature inputs, on a working copy of the unit. The caller copies
// TempUnit back only when OkPressed.
#include <QDialog>
#include <memory>

class QComboBox;
class UnitClass;

namespace hwedit {

class frmThermo : public QDialog {
 public:
  explicit frmThermo(UnitClass& unit, QWidget* parent = nullptr);
  ~frmThermo() override;

  bool OkPressed() const { return ok_; }
  UnitClass& TempUnit() { return *unit_; }
  void btnOK_Click();

  QComboBox* cboThermoType[8] = {};

 private:
  std::unique_ptr<UnitClass> unit_;
  bool ok_ = false;
};

}  // namespace hwedit
