/*
 * Shows an experiment held by editor_ and passes the user's actions on to it. The tree is a view
 * only: after a change it is rebuilt from the experiment, and the key stored in each row links it
 * back to a unit, channel or schedule. The button handlers read the selected key, run a dialog or
 * an editor call, and refresh. Changes of editor_.UnsavedChanges drive the caption of the Close
 * button, and closing asks editor_ first. Dragging inside the tree also ends in an editor_ call
 * instead of moving rows.
 */
#include "experimenteditor/frmExp.h"

#include <map>

#include <QCloseEvent>
#include <QHeaderView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "experimenteditor/ExpSafety.h"
#include "experimenteditor/frmCopy.h"
#include "experimenteditor/frmExpTm.h"
#include "experimenteditor/frmChannelSetup.h"
#include "experimenteditor/frmSafety.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/Pictures.h"
#include "shared/DialogPaths.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"

namespace {

// The item data role that holds a row's key. RefreshTree writes it; SelectedKey, SelectKey and the
// tree's KeyOf read it, so all of them must use the same role.
constexpr int kKeyRole = Qt::UserRole + 1;

// The hardware tree: schedule nodes may be dragged onto channels that are
// not configured, inside this tree only; Ctrl at the drop copies.
class ExpTree : public QTreeWidget {
 public:
  explicit ExpTree(frmExp& owner) : owner_(owner) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->source() == this)
      event->acceptProposedAction();
    else
      event->ignore();
  }
  // Tested again at each move, so the cursor shows whether the row beneath it can take the drop.
  // The dragged row is taken to be the current one, through SelectedKey.
  void dragMoveEvent(QDragMoveEvent* event) override {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (event->source() == this && target && owner_.Editor().CanDrop(owner_.SelectedKey().toStdString(), KeyOf(target)))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // A drop that reports a move makes Qt's item view remove the source row afterwards. Reporting
    // IgnoreAction, and not calling the base class, leaves the rows to RefreshTree, which rebuilds
    // them from the experiment.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (event->source() != this || !target) return;
    // Must be set before TreeView_DragDrop, which carries out the drop and then clears the flag.
    owner_.Editor().DragCopy = (event->modifiers() & Qt::ControlModifier) != 0;
    owner_.TreeView_DragDrop(owner_.SelectedKey(), QString::fromStdString(KeyOf(target)));
  }

 private:
  static std::string KeyOf(QTreeWidgetItem* item) { return item->data(0, kKeyRole).toString().toStdString(); }
  frmExp& owner_;
};

// An icon name outside the table gives an empty icon, so the row still appears with its text.
QIcon TreeIcon(const std::string& icon) {
  static const std::map<std::string, const char*> names = {
      {"pc", "computer"},          {"btu", "drive-harddisk"},     {"main", "media-playback-start"},
      {"mainoff", "media-playback-stop"}, {"sched", "x-office-calendar"}, {"optionv", "utilities-system-monitor"},
      {"optiont", "weather-clear"}, {"fra", "network-wireless"},   {"tmp", "weather-few-clouds"},
      {"boo", "battery"},
  };
  auto it = names.find(icon);
  return it == names.end() ? QIcon() : platform::ProgramPicture(it->second);
}

// A button of the right-hand column: its theme picture (or the program's
// own where the theme has none) beside its caption.
QPushButton* ColumnButton(const char* caption, const char* icon) {
  auto* b = new QPushButton(platform::ProgramPicture(icon), caption);
  b->setMinimumHeight(40);
  return b;
}

}  // namespace

// The controls are connected before the tree is filled, so selecting the root row at the end also
// sets the Edit button's caption through the selection handler.
frmExp::frmExp(const ExperimentEditorWindowsContext& cx, app::WindowRegistry& windows, QWidget* parent)
    : QWidget(parent), cx_(cx), windows_(windows), editor_(cx.editor()) {
  setProperty("HelpContextID", 10);
  setObjectName("frmExp");
  setWindowTitle("Experiment Editor");
  setWindowIcon(platform::ProgramPicture("imgExp"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(BuildOptionFrame(), 1);
  layout->addLayout(BuildButtonColumn());
  // Twips at 15 to the pixel: 9405 x 6600 becomes 627 x 440 pixels, and the minimum 6000 x 4000
  // becomes 400 x 266 by whole-number division.
  resize(9405 / 15, 6600 / 15);
  setMinimumSize(6000 / 15, 4000 / 15);
  ConnectControls();

  editor_.SetDefaults();
  editor_.AddAllSystemHardware();
  RefreshTree();
  SelectKey("pc");
}

// The comment, the data file and the hardware tree.
QGroupBox* frmExp::BuildOptionFrame() {
  auto* fraOption = new QGroupBox;
  auto* grid = new QGridLayout(fraOption);
  grid->addWidget(new QLabel("Comment :"), 0, 0, 1, 2);
  txtComment = new QLineEdit;
  txtComment->setMaxLength(400);
  txtComment->setStyleSheet("color: navy");
  grid->addWidget(txtComment, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Data file :"), 2, 0, 1, 2);
  lblDatafile = new QLabel;
  lblDatafile->setFrameShape(QFrame::Panel);
  lblDatafile->setFrameShadow(QFrame::Sunken);
  lblDatafile->setStyleSheet("color: navy");
  grid->addWidget(lblDatafile, 3, 0);
  btnFilename = new QPushButton(QIcon::fromTheme("document-open"), "");
  btnFilename->setToolTip("Choose a data file for this experiment...");
  btnFilename->setFixedWidth(375 / 15);
  grid->addWidget(btnFilename, 3, 1);
  grid->setColumnStretch(0, 1);
  // Captions wrap rather than being cut when the window is narrower than
  // they are.
  auto* hardware = new QLabel("Hardware to be used by this experiment :");
  hardware->setWordWrap(true);
  grid->addWidget(hardware, 4, 0, 1, 2);
  TreeView = new ExpTree(*this);
  TreeView->setHeaderHidden(true);
  // Long hardware names scroll sideways rather than end in "...".
  TreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TreeView->header()->setStretchLastSection(false);
  // Size setting 1 gives 24 pixels, 2 gives 32, and any other value 16.
  const int size = cx_.view.TreeImageSize == 1 ? 24 : cx_.view.TreeImageSize == 2 ? 32 : 16;
  TreeView->setIconSize(QSize(size, size));
  grid->addWidget(TreeView, 5, 0, 1, 2);
  return fraOption;
}

QVBoxLayout* frmExp::BuildButtonColumn() {
  auto* column = new QVBoxLayout;
  btnUpdate = ColumnButton("Update Hardware", "view-refresh");
  btnEdit = ColumnButton("Edit", "document-properties");
  btnCopy = ColumnButton("Copy Channel", "edit-copy");
  btnTempCtrl = ColumnButton("Temperature", "weather-few-clouds");
  btnSafety = ColumnButton("Safety Limits", "security-high");
  btnSaveAs = ColumnButton("Save", "document-save");
  btnClose = ColumnButton("Close", "window-close");
  for (QPushButton* b : {btnUpdate, btnEdit, btnCopy, btnTempCtrl, btnSafety, btnSaveAs, btnClose})
    column->addWidget(b);
  column->addStretch();
  return column;
}

void frmExp::ConnectControls() {
  connect(txtComment, &QLineEdit::textChanged, this, [this](const QString& text) {
    editor_.SetComment(text.toStdString());
  });
  connect(btnFilename, &QPushButton::clicked, this, [this] { btnFileName_Click(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { btnEdit_Click(); });
  connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopy_Click(); });
  connect(btnTempCtrl, &QPushButton::clicked, this, [this] { btnTempCtrl_Click(); });
  connect(btnSafety, &QPushButton::clicked, this, [this] { btnSafety_Click(); });
  connect(btnSaveAs, &QPushButton::clicked, this, [this] { btnSaveAs_Click(); });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    // Inside an MDI area the frame is what has to close; closing only this widget would leave its
    // frame behind. The frame passes the close on to this widget, so closeEvent can still refuse
    // it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      sub->close();
    else
      close();
  });
  connect(btnUpdate, &QPushButton::clicked, this, [this] { btnUpdate_Click(); });
  connect(TreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
    btnEdit->setText(QString::fromStdString(expedit::EditCaption(SelectedKey().toStdString())));
  });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView_DblClick(); });
  unsavedChanged_ = editor_.UnsavedChanges.Changed().Connect([this] { ShowUnsavedChanges(); });
}

// Form and tree are refreshed whether or not the load succeeded, so the window shows what editor_
// now holds; the result only tells the caller.
bool frmExp::AutoLoadFile(const std::string& sFilename) {
  const bool ok = editor_.AutoLoadFile(sFilename);
  FillInForm();
  RefreshTree();
  return ok;
}

void frmExp::FillInForm() {
  filling_ = true;
  txtComment->setText(QString::fromStdString(editor_.Comment()));
  filling_ = false;
  lblDatafile->setText(QString::fromStdString(ShownProjectEntry(editor_.DataFile())));
  ShowCaption();
}

// In an MDI area the frame carries the visible title, so it is set there as well as on the widget.
void frmExp::ShowCaption() {
  setWindowTitle(QString::fromStdString(editor_.Caption));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(windowTitle());
}

void frmExp::ShowInvalid() {
  if (editor_.invalid.comment) txtComment->setStyleSheet("color: navy; background: yellow");
  if (editor_.invalid.dataFile) lblDatafile->setStyleSheet("color: navy; background: yellow");
}

// Rebuilds every row, which makes all earlier QTreeWidgetItem pointers invalid. Rows must come
// with parents before children: a parent key not yet in byKey puts the row at the top level.
void frmExp::RefreshTree() {
  platform::BusyCursor busy;
  TreeView->setUpdatesEnabled(false);
  TreeView->clear();
  std::map<std::string, QTreeWidgetItem*> byKey;
  for (const auto& row : expedit::BuildTreeRows(editor_.Context().ui, editor_.Experiment(), editor_.Context().system.CommsMode())) {
    QTreeWidgetItem* item = nullptr;
    auto parent = byKey.find(row.parentKey);
    if (parent == byKey.end())
      item = new QTreeWidgetItem(TreeView);
    else
      item = new QTreeWidgetItem(parent->second);
    item->setText(0, QString::fromStdString(row.text));
    item->setIcon(0, TreeIcon(row.icon));
    item->setData(0, kKeyRole, QString::fromStdString(row.key));
    byKey[row.key] = item;
  }
  TreeView->expandAll();
  // Clearing the tree lost the current row, so the last edited one is selected again. If its key
  // no longer exists, SelectKey finds nothing and changes nothing.
  if (!editor_.LastEditedKey.empty()) SelectKey(QString::fromStdString(editor_.LastEditedKey));
  TreeView->setUpdatesEnabled(true);
}

// Gives an empty string when no row is current, which the handlers treat as a key that matches
// none of their cases.
QString frmExp::SelectedKey() const {
  QTreeWidgetItem* item = TreeView->currentItem();
  return item ? item->data(0, kKeyRole).toString() : QString();
}

bool frmExp::SelectKey(const QString& key) {
  for (QTreeWidgetItemIterator it(TreeView); *it; ++it) {
    if ((*it)->data(0, kKeyRole).toString() != key) continue;
    TreeView->setCurrentItem(*it);
    TreeView->scrollToItem(*it);
    return true;
  }
  return false;
}

void frmExp::btnFileName_Click() {
  editor_.ChooseDataFile();
  lblDatafile->setText(QString::fromStdString(ShownProjectEntry(editor_.DataFile())));
}

// The change mark is set before any test, so it stands even when no channel is selected or the
// dialog is cancelled.
void frmExp::btnCopy_Click() {
  editor_.UnsavedChanges = true;
  const std::string key = SelectedKey().toStdString();
  // Only a main channel row qualifies; a key that also contains "sch" belongs to a schedule row.
  if (key.find("mch") == std::string::npos || key.find("sch") != std::string::npos) return;
  const auto choices = editor_.CopyChoices();
  // Finds the selected channel's place among the choices by unit and channel. If it is not among
  // them, -1 tells frmCopy to preselect nothing.
  int current = -1;
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].first.unit == expedit::KeyUnit(key) && choices[i].first.channel == expedit::KeyChannel(key))
      current = static_cast<int>(i);
  frmCopy dlg(choices, current, this);
  if (platform::RunModal(dlg) != QDialog::Accepted) return;
  // The question is asked only if the option is on, and any answer other than Yes ends the copy
  // before the experiment is touched.
  if (editor_.Context().prompts.ConfirmChannelCopy &&
      editor_.Context().ui.MsgBox("Are you sure you wish to copy the settings to the selected channels",
                            platform::MsgButtons::YesNo, platform::MsgIcon::Question) != platform::MsgResult::Yes)
    return;
  editor_.CopyChannel(dlg.Source(), dlg.Targets());
  RefreshTree();
}

void frmExp::btnTempCtrl_Click() {
  // Opening the sweep counts as an edit, even when the dialog is cancelled.
  editor_.UnsavedChanges = true;
  // The dialog works on a form converted from the experiment, which is written back only after OK.
  // It receives the units function itself, so it can ask for the current units when it needs them.
  frmExpTm dlg(expedit::SetPointsFromExperiment(editor_.Experiment(), cx_.units()), cx_.units, this);
  platform::RunModal(dlg);
  if (dlg.OkPressed()) expedit::SetPointsToExperiment(dlg.Form(), editor_.Experiment(), cx_.units());
}

void frmExp::btnSafety_Click() {
  // Opening the limits counts as an edit, even when the dialog is cancelled.
  editor_.UnsavedChanges = true;
  // Same pattern as the temperature sweep: convert to a form, let the dialog edit it, and convert
  // back only after OK.
  frmSafety dlg(expedit::SafetyFromExperiment(editor_.Experiment(), cx_.units()), cx_.units, this);
  platform::RunModal(dlg);
  if (dlg.OkPressed()) expedit::SafetyToExperiment(dlg.Form(), editor_.Experiment(), cx_.units());
}

void frmExp::btnSaveAs_Click() {
  // Has to run before the two calls below, which display the invalid flags, caption and data file
  // name as they stand after the save.
  editor_.SaveAs();
  ShowInvalid();
  FillInForm();
}

// Chooses the action from the parts found in the key. A schedule row's key may contain "btu" and
// "mch" as well as "sch", so the earlier branches exclude the deeper parts; without those
// exclusions such a row would open the hardware window or the channel dialog. A key that fits no
// branch only marks the change and refreshes the tree.
void frmExp::btnEdit_Click() {
  const std::string key = SelectedKey().toStdString();
  // Edit counts as a change whatever follows, also when cancelled.
  editor_.UnsavedChanges = true;
  // RefreshTree at the end discards the current item and uses this key to find the row again.
  editor_.LastEditedKey = key;
  ExperimentClass& e = editor_.Experiment();
  const auto has = [&key](const char* part) { return key.find(part) != std::string::npos; };
  // Both numbers are tested for being at least 0 before they index a unit or channel.
  const int u = expedit::KeyUnit(key), c = expedit::KeyChannel(key);
  bool hardware = false;
  if (key == "pc") {
    // The root row leads to the hardware window only while it has no children.
    hardware = TreeView->topLevelItemCount() > 0 && TreeView->topLevelItem(0)->childCount() == 0;
  } else if (has("btu") && !has("mch") && !has("opv") && !has("opt")) {
    hardware = true;
  } else if (has("mch") && !has("sch") && u >= 0 && c >= 0) {
    // A reference into the experiment, so StoreChannelSetup below changes the real channel. The
    // dialog edits its own copy, and Cancel or New Schedule leaves the channel as it was.
    MainChannelClass& ch = e.UnitAt(u).MainChannelAt(c);
    frmChannelSetup dlg(
        expedit::ChannelSetupFromProject(editor_.Context().ui, ch, editor_.Context().project, cx_.units().decimal), cx_,
        windows_, this);
    platform::RunModal(dlg);
    if (dlg.OkPressed()) expedit::StoreChannelSetup(dlg.Setup(), ch, cx_.units().decimal);
  } else if (has("sch") && u >= 0 && c >= 0) {
    // The stored name is trimmed and made absolute, because the schedule editor is opened by path.
    const std::string schedule = TrimString(e.UnitAt(u).MainChannelAt(c).ScheduleFilename());
    windows_.Open("frmSched", CreateAbsolutePath(schedule));
  } else if (has("fra") || has("tmp") || has("boo")) {
    hardware = true;
  }
  if (hardware) {
    windows_.Show("frmHardware");
    e.CheckForSystemHardwareChanges(editor_.Context().system, editor_.Context().ui);
  }
  RefreshTree();
}

void frmExp::btnUpdate_Click() {
  editor_.UpdateHardware();
  RefreshTree();
}

// Rows with children are left to the tree's own expanding and collapsing; only a leaf row is
// edited.
void frmExp::TreeView_DblClick() {
  QTreeWidgetItem* item = TreeView->currentItem();
  if (!item || item->childCount() > 0) return;
  // The text is copied now because btnEdit_Click rebuilds the tree and deletes the item; reading
  // it afterwards would use a dangling pointer.
  const QString text = item->text(0);
  btnEdit_Click();
  // The root of a tree without hardware: what was just added is offered.
  if (TreeView->topLevelItemCount() > 0 && text == TreeView->topLevelItem(0)->text(0)) btnUpdate_Click();
}

// The tree is rebuilt only if the editor took the drop. DragCopy is cleared either way, so a copy
// made with Ctrl does not carry over to the next drop.
void frmExp::TreeView_DragDrop(const QString& sourceKey, const QString& targetKey) {
  if (editor_.Drop(sourceKey.toStdString(), targetKey.toStdString())) RefreshTree();
  editor_.DragCopy = false;
}

void frmExp::TreeView_KeyDelete() {
  editor_.DeleteKey(SelectedKey().toStdString());
  RefreshTree();
}

// With unsaved changes the button reads Cancel, otherwise Close; its click handler is the same in
// both cases.
void frmExp::ShowUnsavedChanges() {
  const bool unsaved = editor_.UnsavedChanges;
  btnClose->setText(unsaved ? "Cancel" : "Close");
  btnClose->setIcon(platform::ProgramPicture(unsaved ? "process-stop" : "window-close"));
}

void frmExp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The buttons keep their pictures at every size. Below 6500 twips of
  // height they take a smaller picture and height so that the column still
  // fits; a button never grows taller than 1000 twips.
  const bool roomy = height() * 15 >= 6500;
  const int normal = style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, btnUpdate);
  const int side = roomy ? normal : std::min(normal, 16);
  // In the tight case the height follows the larger of icon and text plus 8 pixels: a 16 pixel
  // icon with a 14 pixel font gives 24. The upper limit below is 1000 / 15 = 66 pixels.
  const int least = roomy ? 40 : std::max(side, fontMetrics().height()) + 8;
  for (QPushButton* b : {btnUpdate, btnEdit, btnCopy, btnTempCtrl, btnSafety, btnSaveAs, btnClose}) {
    b->setIconSize(QSize(side, side));
    b->setMinimumHeight(least);
    b->setMaximumHeight(1000 / 15);
  }
}

void frmExp::keyPressEvent(QKeyEvent* event) {
  // The focus test keeps Delete and Backspace from removing a tree row while the user is in
  // another control.
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && TreeView->hasFocus()) {
    TreeView_KeyDelete();
    return;
  }
  QWidget::keyPressEvent(event);
}

// If QueryClose refuses, the window stays open and shows the marked fields and current values. The
// closed hook runs only after the close is accepted, and is tested first because it may be empty.
void frmExp::closeEvent(QCloseEvent* event) {
  if (!editor_.QueryClose()) {
    ShowInvalid();
    FillInForm();
    event->ignore();
    return;
  }
  event->accept();
  if (expedit::EditorClosedHook()) expedit::EditorClosedHook()();
}

// The title is copied to the MDI frame because the editor had no frame while it was being
// constructed. Without an MDI area the editor is a window of its own that deletes itself on
// closing, so the returned pointer must not be used after that.
frmExp* NewExperimentEditor(const ExperimentEditorWindowsContext& cx, app::WindowRegistry& windows) {
  auto* editor = new frmExp(cx, windows, nullptr);
  if (QMdiSubWindow* sub = platform::AddDocumentWindow(editor)) {
    sub->setWindowTitle(editor->windowTitle());
  } else {
    editor->setAttribute(Qt::WA_DeleteOnClose);
  }
  return editor;
}
