#pragma once
// "System Hardware": the hardware list as a tree under "Host PC" with the
// commands that change it. A thin window over the hardware editor's model:
// every rule lives in HardwareTree, HardwareCommands and NewHardware.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "HardwareCommands.h"
#include "HardwareWindowsContext.h"
#include "HardwareTree.h"
#include "link/Winsock.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SystemClass;
namespace app {
class WindowRegistry;
}

namespace hwedit {

class DropTree;

class frmHardware : public QDialog {
 public:
  // Starts the sockets layer while open; the editor's commands work with
  // what `cx` hands them when the window opens, and the search and address
  // windows are those `windows` offers.
  frmHardware(SystemClass& system, HardwareEngine& engine, Winsock::SocketsLayer& sockets,
              const HardwareWindowsContext& cx, app::WindowRegistry& windows, QWidget* parent = nullptr);
  ~frmHardware() override;

  // Moves items of missing units into the store, then rebuilds the tree.
  void RefreshTree();
  // The caption used when the window is shown for choosing hardware.
  void SetFormToAddingMode();

  void btnAdd_Click();
  void btnEdit_Click();
  void btnRemove_Click();
  void btnSearch_Click();
  void btnSetIP_Click();
  void btnGetInfo_Click();
  void cboCommsMode_Click();
  void TreeView_Click();
  // A drop of the dragged node onto the target node ("" for no node).
  void DropOn(const std::string& dragKey, const std::string& targetKey);

  // Key of the selected node, "" when none; selects the node with the key.
  std::string SelectedKey() const;
  bool SelectKey(const std::string& key);
  const std::vector<TreeRow>& Rows() const { return rows_; }

  QTreeWidget* TreeView = nullptr;
  QComboBox* cboCommsMode = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnRemove = nullptr;
  QPushButton* btnEdit = nullptr;
  QPushButton* btnSearch = nullptr;
  QPushButton* btnSetIP = nullptr;
  QPushButton* btnGetInfo = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void reject() override;

 private:
  void SetButtonStates();
  DropTree& Tree() const;

  SystemClass& system_;
  HardwareEngine& engine_;
  Winsock::SocketsLayer& sockets_;
  HardwareWindowsContext cx_;
  app::WindowRegistry& windows_;
  HardwareEditorContext context_;
  HardwareSession session_;
  std::vector<TreeRow> rows_;
  bool mIgnoreCommsModeClick = false;
  bool closing_ = false;
};

// Registers "frmHardware", shown modally over `cx`'s hardware list.
void RegisterHardwareForms(app::WindowRegistry& registry, const HardwareWindowsContext& cx);

}  // namespace hwedit
