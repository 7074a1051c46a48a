#pragma once
// "Add new hardware..." / "Editing hardware item details...": the
// equipment details dialog over NewHardwareForm. OK stores the item through
// StoreItem and closes the dialog unless a check refused it.
#include <QDialog>
#include <memory>

#include "HardwareEngine.h"
#include "HardwareTree.h"
#include "HardwareWindowsContext.h"
#include "NewHardware.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class SystemClass;
class UnitClass;

namespace hwedit {

class frmNewHardware : public QDialog {
 public:
  // The checks and the store work with what `cx` hands the editor when the
  // dialog opens; the search window is the one `windows` offers.
  frmNewHardware(SystemClass& system, HardwareEngine& engine, int commsMode, const HardwareWindowsContext& cx,
                 app::WindowRegistry& windows, QWidget* parent = nullptr);
  ~frmNewHardware() override;

  // Add: the type of the last stored item preselected with the edit index
  // at 0 (so that nothing is put in place), then the index -1.
  void PrepareAdd(int16_t type);
  // Edit: filled from the item, type and model locked, "Settings" shown.
  bool PrepareEdit(const ItemRef& item);

  void cboType_Click();
  void cboModel_Click();
  void cboNumAuxchan_Click();
  void btnOK_Click();
  void btnSearch_Click();
  void btnMap_Click();
  void btnThermo_Click();
  void btnSetTemp_Click();

  const NewHardwareForm& Form() const { return form_; }
  UnitClass& TempUnit() { return *tempUnit_; }

  QTabWidget* tabOptions = nullptr;
  QComboBox* cboType = nullptr;
  QComboBox* cboModel = nullptr;
  QLineEdit* txtComment = nullptr;
  QLabel* imgEquip = nullptr;
  QWidget* fraGPIB = nullptr;
  QComboBox* cboGpib = nullptr;
  QComboBox* cboCardNum = nullptr;
  QWidget* fraEthernet = nullptr;
  QLineEdit* txtEthernet[4] = {};
  QLineEdit* txtHost = nullptr;
  QLineEdit* txtEthernetPort = nullptr;
  QWidget* fraSerial = nullptr;
  QComboBox* cboInterfaceType = nullptr;
  QComboBox* cboPortNo = nullptr;
  QComboBox* cboSlaveAddress = nullptr;
  QWidget* fraAux = nullptr;
  QComboBox* cboNumAuxChan = nullptr;
  QWidget* fraUsedWith = nullptr;
  QComboBox* cboUnitUsedWith = nullptr;
  QComboBox* cboChanUsedWith = nullptr;
  QLineEdit* txtUniqueId = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnSearch = nullptr;
  QPushButton* btnMap = nullptr;
  QPushButton* btnThermo = nullptr;
  QPushButton* btnSetTemp = nullptr;

 private:
  // The window's parts, built in turn by the constructor.
  QWidget* DetailsPage();
  QWidget* SettingsPage();
  QWidget* EthernetFrame();
  QVBoxLayout* SideButtons();
  void ConnectControls();
  void SetEditItemIndex(int16_t index);
  void ReadControls();
  void ShowForm();
  void ShowFrames();
  void SetEquipImage();

  SystemClass& system_;
  HardwareEngine& engine_;
  HardwareWindowsContext cx_;
  app::WindowRegistry& windows_;
  HardwareEditorContext context_;
  NewHardwareForm form_;
  std::unique_ptr<UnitClass> tempUnit_;
  bool filling_ = false;
};

}  // namespace hwedit
