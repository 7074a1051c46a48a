#pragma once
// "Change Instrument IP Address": changes the network address an Ethernet
// unit or analyser keeps in itself, and the address the hardware list
// knows it by. Opened modally by the hardware editor through the window
// registry: Open("frmSetIP", "<EquipIndex>") on the registry, the unit slot
// 0-11 or the analyser slot + 100, as decimal text.
#include <QDialog>
#include <array>

#include "link/SetIP.h"

class QLineEdit;
class QPushButton;

class frmSetIP : public QDialog {
  Q_OBJECT
 public:
  // Changes an instrument of the context's hardware list through its engine.
  explicit frmSetIP(const LinkContext& link, QWidget* parent = nullptr);

  // The instrument: unit 0-11 or analyser slot + 100.
  void SetEquipIndex(int16_t index) { EquipIndex_ = index; }
  // Fills the mask row with the default mask for the new row's first
  // octet (nothing when that box holds no number).
  void SetDefaultSubnetMask();
  // What the hardware editor does before showing the dialog: both address
  // rows from the stored address, the default mask, the mask boxes
  // enabled for an analyser only.
  void Prepare(int16_t equipIndex);

  void btnOK_Click();

  std::array<QLineEdit*, 4> txtEthernet{};
  std::array<QLineEdit*, 4> txtEthernetNew{};
  std::array<QLineEdit*, 4> txtSubnet{};
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  setip::Row RowOf(const std::array<QLineEdit*, 4>& boxes) const;
  LinkContext link_;
  int16_t EquipIndex_ = -1;
  QString remembered_;  // the text of the box a key last went down in
};

// Prepares and shows the dialog modally for one instrument; true when it
// was shown (a text that is no instrument index shows nothing).
bool ShowSetIP(const LinkContext& link, const std::string& equipIndex);
