/*
 * Puts AuxSetupModel on screen: buttons and drops pass node keys to the model, and the tree is
 * redrawn from the model's rows. The model's Answer says whether to beep, show a message or
 * redraw, and Show carries that out. A redraw destroys the tree items, so the selection is carried
 * across it as a key in mSelectedKey.
 */
#include "frmAuxSetup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/ViewOptions.h"
#include "TreePictures.h"
#include "hardware/Unit.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"

namespace hwedit {

// The comma expression first copies the caller's unit into unit_ and then hands that copy to
// model_. This relies on unit_ being declared before model_, because members are initialised in
// declaration order.
frmAuxSetup::frmAuxSetup(UnitClass& unit, int numChannels, const ViewOptionsType& view, QWidget* parent)
    : QDialog(parent), unit_(std::make_unique<UnitClass>()), model_((unit_->Copy(unit), *unit_), numChannels) {
  setWindowTitle("Auxiliary Channel Setup");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setProperty("HelpContextID", 12);
  resize(12420 / 15, 7530 / 15);
  setMinimumSize(6000 / 15, 4000 / 15);
  auto* tree = new DropTree(view.TreeImageSize);
  TreeView = tree;
  tree->dropped = [this](const std::string& drag, const std::string& target) { DropOn(drag, target); };
  cboAuxLink = new QComboBox;
  // Offers 1 up to the smaller of 8 and the channel count, so 5 channels give the entries 1 to 5.
  for (int i = 1; i <= 8 && i <= model_.NumChannels(); ++i) cboAuxLink->addItem(QString::number(i));
  auto* frame = new QGroupBox;
  auto* inside = new QVBoxLayout(frame);
  inside->addWidget(TreeView);
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(new QLabel("Link selected main channel with auxiliary channel..."));
  linkRow->addWidget(cboAuxLink);
  linkRow->addStretch();
  inside->addLayout(linkRow);

  btnOK = SideButton("OK", "object-select");
  btnCancel = SideButton("Cancel", "process-stop");
  auto* btnLink = SideButton("Link Channels", "insert-link");
  auto* btnAutoLink = SideButton("Link All 1-to-1", "view-sort-ascending");
  auto* btnUnlink = SideButton("Unlink Channels", "edit-cut");
  auto* btnUnlinkAll = SideButton("Unlink All Channels", "edit-clear");
  auto* side = new QVBoxLayout;
  buttons_ = {btnOK, btnCancel, btnLink, btnAutoLink, btnUnlink, btnUnlinkAll};
  for (QPushButton* b : buttons_) side->addWidget(b);
  side->addStretch();
  auto* top = new QHBoxLayout(this);
  top->addWidget(frame, 1);
  top->addLayout(side);

  platform::ConnectOkCancel(*this, *btnOK, *btnCancel, ok_);
  connect(btnLink, &QPushButton::clicked, this, [this] { btnLink_Click(); });
  connect(btnAutoLink, &QPushButton::clicked, this, [this] { btnAutoLink_Click(); });
  connect(btnUnlink, &QPushButton::clicked, this, [this] { btnUnlink_Click(); });
  connect(btnUnlinkAll, &QPushButton::clicked, this, [this] { btnUnlinkAll_Click(); });
  RefreshTree();
}

// Defined here, where Unit.h is included, because unique_ptr needs the complete UnitClass to
// delete it and the header only declares the name.
frmAuxSetup::~frmAuxSetup() = default;

void frmAuxSetup::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // 6000 twips are 400 pixels, while the window can shrink to 266, so at small sizes the buttons
  // show captions only.
  FitSideButtons(buttons_, height(), 6000);
}

std::string frmAuxSetup::SelectedKey() const { return static_cast<DropTree*>(TreeView)->SelectedKey(); }

bool frmAuxSetup::SelectKey(const std::string& key) { return static_cast<DropTree*>(TreeView)->SelectKey(key); }

void frmAuxSetup::RefreshTree() {
  auto& tree = static_cast<DropTree&>(*TreeView);
  tree.ShowRows(
      model_.Rows(), [](const TreeRow& r) { return r.picture == "optionv"; },
      [](const TreeRow& r) { return r.picture == "main"; });
  // ShowRows has cleared the selection, so it is restored by key; if that key is gone, nothing is
  // selected.
  if (!mSelectedKey.empty()) tree.SelectKey(mSelectedKey);
}

void frmAuxSetup::Show(const AuxSetupModel::Answer& a) {
  if (a.beep) platform::ui().Beep();
  if (!a.message.empty())
    platform::ui().MsgBox(a.message, platform::MsgButtons::OK, platform::MsgIcon::Information);
  if (a.changed) RefreshTree();
}

void frmAuxSetup::btnLink_Click() {
  // The key must be read before Show, whose redraw clears the selection. List index 0 stands for
  // auxiliary channel 1, hence the + 1 below.
  mSelectedKey = SelectedKey();
  Show(model_.Link(mSelectedKey, cboAuxLink->currentIndex() + 1));
}

void frmAuxSetup::btnUnlink_Click() {
  mSelectedKey = SelectedKey();
  Show(model_.Unlink(mSelectedKey));
}

void frmAuxSetup::btnAutoLink_Click() {
  // mSelectedKey is not updated here, so the redraw selects the node remembered from the last Link
  // or Unlink.
  model_.LinkAll();
  RefreshTree();
}

void frmAuxSetup::btnUnlinkAll_Click() {
  model_.UnlinkAll();
  RefreshTree();
}

void frmAuxSetup::DropOn(const std::string& dragKey, const std::string& targetKey) {
  if (targetKey.empty() || targetKey == dragKey) return;
  const AuxSetupModel::Answer a = model_.Drop(dragKey, targetKey);
  Show(a);
  // Show redraws only after a change; this covers the other case, so each drop passed to the model
  // redraws the tree exactly once.
  if (!a.changed) RefreshTree();
}

}  // namespace hwedit
