#pragma once
// "Auxiliary Channel Setup": links a unit's auxiliary voltage inputs to its
// main channels, on a working copy of the unit (AuxSetupModel holds the
// rules). The caller copies TempUnit back only when OkPressed.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "AuxSetup.h"

class QComboBox;
class QPushButton;
class QResizeEvent;
class QTreeWidget;
class UnitClass;
struct ViewOptionsType;

namespace hwedit {

class frmAuxSetup : public QDialog {
 public:
  // The tree is drawn with `view`'s picture size.
  frmAuxSetup(UnitClass& unit, int numChannels, const ViewOptionsType& view, QWidget* parent = nullptr);
  ~frmAuxSetup() override;

  bool OkPressed() const { return ok_; }
  UnitClass& TempUnit() { return *unit_; }

  void btnLink_Click();
  void btnUnlink_Click();
  void btnAutoLink_Click();
  void btnUnlinkAll_Click();
  void DropOn(const std::string& dragKey, const std::string& targetKey);
  void RefreshTree();
  bool SelectKey(const std::string& key);

  QTreeWidget* TreeView = nullptr;
  QComboBox* cboAuxLink = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Show(const AuxSetupModel::Answer& a);
  std::string SelectedKey() const;

  std::unique_ptr<UnitClass> unit_;
  AuxSetupModel model_;
  std::string mSelectedKey;
  std::vector<QPushButton*> buttons_;
  bool ok_ = false;
};

}  // namespace hwedit
