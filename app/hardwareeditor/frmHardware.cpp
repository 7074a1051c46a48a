/*
 * Runs the System Hardware window, where the items of a SystemClass are shown as a tree and added,
 * edited, removed, dragged or queried. Handlers turn the selected node's key into an ItemRef or
 * pass the key on, let functions outside this class change the system, and then rebuild the tree
 * from it. Sockets are started in the constructor and ended in the destructor. Each way of closing
 * goes through closeEvent, where session_ can keep the window open. The registered callbacks find
 * the open window through cx.open.instance, which the window sets and clears itself.
 */
#include "frmHardware.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <cstdint>
#include <string>

#include "HardwareEditorState.h"
#include "NewHardware.h"
#include "frmNewHardware.h"
#include "hardware/System.h"
#include "shared/InstrumentOptions.h"
#include "link/Winsock.h"
#include "platform/qt/Frame.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "TreePictures.h"
#include "platform/ProgramEnd.h"

namespace hwedit {
namespace {

constexpr int kTwipsPerPixel = 15;
// Whole-number division: 13860 twips give 924 pixels.
int Px(int twips) { return twips / kTwipsPerPixel; }

}  // namespace

// session_ takes its Ui from context_, so context_ must stay declared before it in the class; the
// order written here does not decide the order of initialisation.
frmHardware::frmHardware(SystemClass& system, HardwareEngine& engine, Winsock::SocketsLayer& sockets,
                         const HardwareWindowsContext& cx, app::WindowRegistry& windows, QWidget* parent)
    : QDialog(parent), system_(system), engine_(engine), sockets_(sockets), cx_(cx), windows_(windows),
      context_(cx.editor()), session_(context_.ui, system) {
  std::string description;
  Winsock::StartWinsock(sockets_, description);
  setWindowTitle("System Hardware");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setProperty("HelpContextID", 9);
  resize(Px(13860), Px(6825));
  setMinimumSize(Px(6000), Px(4000));

  auto* fraOption = new QGroupBox;
  auto* lblAvail = new QLabel("Available items :");
  auto* lblCommsMode = new QLabel("Instrument communications mode :");
  cboCommsMode = new QComboBox;
  cboCommsMode->addItems({"Ethernet", "GPIB"});
  auto* tree = new DropTree(cx_.view.TreeImageSize);
  TreeView = tree;
  tree->dropped = [this](const std::string& drag, const std::string& target) { DropOn(drag, target); };

  auto* head = new QHBoxLayout;
  head->addWidget(lblAvail);
  head->addStretch();
  head->addWidget(lblCommsMode);
  head->addWidget(cboCommsMode);
  auto* frame = new QVBoxLayout(fraOption);
  frame->addLayout(head);
  frame->addWidget(TreeView);

  btnAdd = SideButton("Add", "list-add");
  btnRemove = SideButton("Remove", "list-remove");
  btnEdit = SideButton("Edit", "document-properties");
  btnSearch = SideButton("Search", "system-search");
  btnSetIP = SideButton("Change IP Address", "network-wired");
  btnGetInfo = SideButton("Get Info", "dialog-information");
  btnClose = SideButton("Close", "window-close");
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {btnAdd, btnRemove, btnEdit, btnSearch, btnSetIP, btnGetInfo}) side->addWidget(b);
  side->addStretch();
  side->addWidget(btnClose);
  auto* top = new QHBoxLayout(this);
  top->addWidget(fraOption, 1);
  top->addLayout(side);

  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAdd_Click(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEdit_Click(); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { btnRemove_Click(); });
  connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearch_Click(); });
  connect(btnSetIP, &QPushButton::clicked, this, [this] { btnSetIP_Click(); });
  connect(btnGetInfo, &QPushButton::clicked, this, [this] { btnGetInfo_Click(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
  connect(TreeView, &QTreeWidget::itemClicked, this, [this] { TreeView_Click(); });
  // Both signals are needed: clicking the node that is already current raises only itemClicked,
  // and moving by keyboard raises only currentItemChanged. A click on another node runs the
  // handler twice with the same result.
  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeView_Click(); });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { btnEdit_Click(); });
  connect(cboCommsMode, &QComboBox::currentIndexChanged, this, [this] { cboCommsMode_Click(); });

  RefreshTree();
  // Setting the index raises currentIndexChanged, which cboCommsMode_Click would otherwise take
  // for a choice by the user. A mode other than 1 is shown as Ethernet.
  mIgnoreCommsModeClick = true;
  cboCommsMode->setCurrentIndex(system_.CommsMode() == 1 ? 1 : 0);
  mIgnoreCommsModeClick = false;
  // Called directly because an index that is already 0 raises no signal, so in Ethernet mode the
  // handler would not have run.
  SetButtonStates();
  cx_.open.instance = this;
}

frmHardware::~frmHardware() {
  const platform::InDestructor inDestructor;
  Winsock::EndWinsock(sockets_);
  // Clears the pointer only if it still names this window, so another window's registration is
  // left alone.
  if (cx_.open.instance == this) cx_.open.instance = nullptr;
}

void frmHardware::SetFormToAddingMode() { setWindowTitle("Choose the hardware to add to your experiment..."); }

void frmHardware::RefreshTree() {
  // Orphans are moved before the rows are read, so the tree shows them in their new place. The
  // rows are kept in rows_ because DropOn judges a drop against the rows on display.
  MoveOrphansToStore(system_);
  rows_ = HardwareTreeRows(system_);
  Tree().ShowRows(rows_, CanDrag, AcceptsDrop);
}

std::string frmHardware::SelectedKey() const { return Tree().SelectedKey(); }

bool frmHardware::SelectKey(const std::string& key) { return Tree().SelectKey(key); }

DropTree& frmHardware::Tree() const { return static_cast<DropTree&>(*TreeView); }

// Get Info is for units and FRAs. Other kinds of node, and an empty selection, leave the button in
// its last state.
void frmHardware::TreeView_Click() {
  const ItemRef item = ItemOfKey(SelectedKey());
  if (item.kind == ItemKind::Unit || item.kind == ItemKind::Fra) btnGetInfo->setEnabled(true);
  else if (item.kind == ItemKind::TemperatureController || item.kind == ItemKind::PowerBooster)
    btnGetInfo->setEnabled(false);
}

void frmHardware::DropOn(const std::string& dragKey, const std::string& targetKey) {
  if (DropItem(context_.ui, system_, rows_, dragKey, targetKey).rebuild) RefreshTree();
}

void frmHardware::btnAdd_Click() {
  frmNewHardware dlg(system_, engine_, cboCommsMode->currentIndex(), cx_, windows_, this);
  dlg.PrepareAdd(context_.lastHardwareType);
  platform::RunModal(dlg);
  // Runs whether the dialog was confirmed or cancelled, so the selection is lost in both cases.
  RefreshTree();
  activateWindow();
}

void frmHardware::btnEdit_Click() {
  const ItemRef item = ItemOfKey(SelectedKey());
  // Double-clicks also arrive here, so a node that stands for no item is passed over silently.
  if (item.kind == ItemKind::None) return;
  frmNewHardware dlg(system_, engine_, cboCommsMode->currentIndex(), cx_, windows_, this);
  if (!dlg.PrepareEdit(item)) return;
  platform::RunModal(dlg);
  activateWindow();
  RefreshTree();
}

void frmHardware::btnRemove_Click() {
  // The tree, and with it the selection, is left alone when RemoveItem returns false.
  if (RemoveItem(system_, SelectedKey(), engine_, context_)) RefreshTree();
}

void frmHardware::btnSearch_Click() { windows_.Show("frmAuto"); }

void frmHardware::btnSetIP_Click() {
  const ItemRef item = ItemOfKey(SelectedKey());
  if (item.kind == ItemKind::Unit || item.kind == ItemKind::Fra) {
    // One number tells the window both kind and slot: unit 2 is passed as "2", FRA 2 as 2 +
    // kFraIdOffset.
    const int id = item.kind == ItemKind::Unit ? item.index : item.index + kFraIdOffset;
    windows_.Open("frmSetIP", std::to_string(id));
  }
  RefreshTree();
}

void frmHardware::btnGetInfo_Click() { GetInfo(system_, SelectedKey(), engine_, context_); }

void frmHardware::cboCommsMode_Click() {
  if (!mIgnoreCommsModeClick) {
    const int16_t chosen = static_cast<int16_t>(cboCommsMode->currentIndex());
    if (chosen != system_.CommsMode()) {
      ChangeCommsMode(system_, chosen, engine_, context_);
      RefreshTree();
      // The box is set from the system's mode after the call, not from the choice. If GPIB was
      // picked but the mode is still 0, the box returns to Ethernet. The flag keeps this
      // correction from starting another change.
      mIgnoreCommsModeClick = true;
      cboCommsMode->setCurrentIndex(system_.CommsMode() == 1 ? 1 : 0);
      mIgnoreCommsModeClick = false;
    }
  }
  SetButtonStates();
}

void frmHardware::SetButtonStates() {
  const bool gpib = system_.CommsMode() == 1;
  btnSearch->setVisible(gpib);
  btnSearch->setEnabled(gpib);
  btnSetIP->setVisible(!gpib);
  // Without AllowIP the button still shows in Ethernet mode, but greyed out.
  btnSetIP->setEnabled(!gpib && context_.instrument.AllowIP);
}

void frmHardware::closeEvent(QCloseEvent* e) {
  // closing_ is set before done(), so a further close event passes without asking session_ again.
  // If session_.Close() returns false, the event is ignored and the window stays open.
  if (closing_ || session_.Close()) {
    closing_ = true;
    e->accept();
    QDialog::done(QDialog::Accepted);
    if (QWidget* main = platform::FrameWindow()) main->activateWindow();
  } else {
    e->ignore();
  }
}

// Escape calls reject, which in QDialog would hide the window without a close event; going through
// close() makes sure session_ is asked.
void frmHardware::reject() { close(); }

void frmHardware::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FitSideButtons({btnAdd, btnRemove, btnEdit, btnSearch, btnSetIP, btnGetInfo, btnClose}, height(), 6000);
}

// The callbacks run long after this function returns, so they hold their own copy of cx, while
// registry is held by reference and must outlive them.
void RegisterHardwareForms(app::WindowRegistry& registry, const HardwareWindowsContext& cx) {
  registry.RegisterForm("frmHardware", {.show =
                                            [&registry, cx] {
                                              // A second request brings the open window forward
                                              // instead of creating another.
                                              if (frmHardware* open = cx.open.instance) {
                                                open->activateWindow();
                                                return;
                                              }
                                              // The system and engine are fetched at each showing,
                                              // not at registration. The dialog lives on the
                                              // stack, so it counts as loaded from the end of its
                                              // constructor until its destructor runs, after
                                              // RunModal returns.
                                              frmHardware dlg(cx.system(), cx.engine(), cx.sockets, cx, registry,
                                                              platform::FrameWindow());
                                              platform::RunModal(dlg);
                                            },
                                        .open = {},
                                        .loaded = [cx] { return cx.open.instance != nullptr; },
                                        .close =
                                            [cx] {
                                              // This is an ordinary close request, so session_ can
                                              // refuse it and the window may still be open
                                              // afterwards.
                                              if (frmHardware* open = cx.open.instance) open->close();
                                            }, .helpId = 9});
}

}  // namespace hwedit
