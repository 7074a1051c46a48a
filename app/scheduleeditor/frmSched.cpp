/*
 * Shows a ScheduleEditor model in a widget and turns clicks, keys and edits into calls on it.
 * Commands go through Run, which calls the model and then Push, and Push redraws the whole window
 * from the model. Typing a comment or picking a booster goes straight to the model and refreshes
 * only the Close button. When the model needs a dialog it asks the StepDialogs interface, which is
 * implemented here with Qt windows. While Push fills the step list, pushing_ keeps the list's own
 * selection signals from reaching the model. Closing is put to the model first, which may refuse.
 */
#include "scheduleeditor/frmSched.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "scheduleeditor/frmLoop.h"
#include "scheduleeditor/frmRest.h"
#include "scheduleeditor/frmSpectral.h"
#include "scheduleeditor/frmStepType.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "stepeditors/StepDialogCalls.h"

using stepui::Q;
using stepui::S;

namespace {

// The step dialogs as the user meets them: modal over the main window.
class QtStepDialogs : public sched::StepDialogs {
 public:
  explicit QtStepDialogs(app::WindowRegistry& windows) : windows_(windows) {}
  int ChooseStepType() override {
    frmStepType dlg(platform::FrameWindow());
    platform::RunModal(dlg);
    // Still 0 when the dialog was closed without a click on a kind, so 0 stands for no choice.
    return dlg.ChosenStepType;
  }
  // Asks for the keys held at the moment of the call, not those of the last event handled, so call
  // it before opening a dialog that gives the user time to let go of Shift.
  bool ShiftDown() override { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }
  void ShowNormal(NormalStepForm& form) override { windows_.Call(stepforms::kShowNormalStep, form); }
  void ShowRest(RestStepForm& form) override {
    frmRest dlg(form, platform::FrameWindow());
    platform::RunModal(dlg);
  }
  void ShowImpedance(ImpedStepForm& form) override {
    // The impedance dialog is reached through the registry, so it gets the harmonics dialog as a
    // function beside its form. A cancelled choice comes back as nullopt, which is distinct from
    // an accepted empty list.
    const ImpedStepForm::HarmonicChooser chooser =
        [](const ImpedStepForm::HarmonicChoice& in) -> std::optional<ImpedStepForm::HarmonicChoice> {
      frmSpectral spectral(in.text, in.measureUnstimulated, platform::FrameWindow());
      if (platform::RunModal(spectral) != QDialog::Accepted) return std::nullopt;
      return ImpedStepForm::HarmonicChoice{spectral.Harmonics(), spectral.MeasureUnstimulated()};
    };
    windows_.Call(stepforms::kShowImpedanceStep, form, chooser);
  }
  void ShowLoop(LoopForm& form) override {
    frmLoop dlg(form, platform::FrameWindow());
    platform::RunModal(dlg);
  }
  void BringMainWindowForward() override {
    // Without a main window there is nothing to raise, and the call does nothing.
    if (QWidget* frame = platform::FrameWindow()) {
      frame->raise();
      frame->activateWindow();
    }
  }

 private:
  app::WindowRegistry& windows_;
};

QToolButton* PictureButton(QWidget* parent, const char* name, const char* caption, const QIcon& icon) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setIcon(icon);
  b->setIconSize(QSize(32, 32));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  b->setMinimumWidth(108);
  b->setMaximumHeight(67);  // 1000 twips
  return b;
}

}  // namespace

// The editor is given *dialogs_, so dialogs_ has to exist first. Members are built in the order
// the class declares them, whatever the order of this list, so keep dialogs_ declared above
// editor_; that also destroys the editor before the dialogs.
frmSched::frmSched(sched::ScheduleEditorContext context, app::WindowRegistry& windows, const ViewOptionsType& view,
                   QWidget* parent)
    : QWidget(parent),
      windows_(windows),
      view_(view),
      dialogs_(std::make_unique<QtStepDialogs>(windows)),
      editor_(std::make_unique<sched::ScheduleEditor>(*dialogs_, std::move(context))) {
  setObjectName("frmSched");
  setProperty("HelpContextID", sched::kHelpContextId);
  auto* h = new QHBoxLayout(this);
  h->addWidget(BuildOptionFrame(), 1);
  h->addLayout(BuildButtonColumn());
  // Both calls need the widgets made just above: ConnectControls uses the buttons, boxes and list,
  // and AddShortcuts hangs two keys on TreeView.
  ConnectControls();
  AddShortcuts();

  // The model can change its unsaved mark at times when no Push follows, so the button listens to
  // the mark itself.
  unsavedChanged_ = editor_->Unsaved.Changed().Connect([this] { UpdateCloseButton(); });

  // Defaults go into the model first, so that the first Push has a complete schedule to show.
  editor_->SetDefaults();
  Push();
  // 6000 x 4000 twips at the least; 8640 x 7600 at first.
  setMinimumSize(400, 267);
  // At 15 twips to the pixel, 8640 / 15 = 576 and 7600 / 15 = 506.7, cut to 506.
  resize(576, 506);
}

// The comment, the power booster and the schedule's steps.
QWidget* frmSched::BuildOptionFrame() {
  auto* frame = new QWidget(this);
  frame->setObjectName("fraOption");
  auto* grid = new QGridLayout(frame);
  grid->addWidget(new QLabel("Comment :", frame), 0, 0);
  txtComment = stepui::Box(frame, "txtComment", false);
  txtComment->setMaxLength(400);
  grid->addWidget(txtComment, 0, 1);
  grid->addWidget(new QLabel("Power Booster :", frame), 1, 0);
  cboPB = new QComboBox(frame);
  cboPB->setObjectName("cboPB");
  stepui::MarkInput(cboPB);
  // The model and the box exchange positions in this list (SelectBooster, BoosterIndex), so the
  // entries must keep the order of BoosterItems.
  for (const sched::BoosterItem& item : editor_->BoosterItems()) cboPB->addItem(Q(item.text), item.data);
  grid->addWidget(cboPB, 1, 1);
  grid->addWidget(new QLabel("Schedule steps :", frame), 2, 0, 1, 2);
  TreeView = new QTreeWidget(frame);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setRootIsDecorated(false);
  TreeView->setUniformRowHeights(true);
  TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
  // The picture size is read once, here; a later change of the option does not resize this list.
  platform::ApplyTreeSize(*TreeView, view_.TreeImageSize);
  grid->addWidget(TreeView, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);
  return frame;
}

// The step buttons, Save and Close down the right.
QVBoxLayout* frmSched::BuildButtonColumn() {
  auto* column = new QVBoxLayout;
  btnAdd = PictureButton(this, "btnAdd", "Add Step", QIcon::fromTheme("list-add"));
  btnAdd->setToolTip("Shift-click to add to end");
  btnRemove = PictureButton(this, "btnRemove", "Remove Step", QIcon::fromTheme("list-remove"));
  btnEdit = PictureButton(this, "btnEdit", "Edit Step", QIcon::fromTheme("document-properties"));
  btnCopy = PictureButton(this, "btnCopy", "Copy Step", QIcon::fromTheme("edit-copy"));
  btnCopy->setToolTip("Shift-click to copy to end");
  btnUp = PictureButton(this, "btnUp", "Move Step Up", QIcon::fromTheme("go-up"));
  btnDown = PictureButton(this, "btnDown", "Move Step Down", QIcon::fromTheme("go-down"));
  btnSaveAs = PictureButton(this, "btnSaveAs", "Save", platform::ProgramPicture("imgSave"));
  btnClose = PictureButton(this, "btnClose", "Close", QIcon::fromTheme("window-close"));
  for (QToolButton* b : {btnAdd, btnRemove, btnEdit, btnCopy, btnUp, btnDown, btnSaveAs, btnClose})
    column->addWidget(b);
  column->addStretch(1);
  return column;
}

void frmSched::ConnectControls() {
  using E = sched::ScheduleEditor;
  connect(btnAdd, &QToolButton::clicked, this, [this] { Run(&E::Add); });
  connect(btnRemove, &QToolButton::clicked, this, [this] { Run(&E::Remove); });
  connect(btnEdit, &QToolButton::clicked, this, [this] { Run(&E::Edit); });
  connect(btnCopy, &QToolButton::clicked, this, [this] { Run(&E::Copy); });
  connect(btnUp, &QToolButton::clicked, this, [this] { Run(&E::Up); });
  connect(btnDown, &QToolButton::clicked, this, [this] { Run(&E::Down); });
  connect(btnSaveAs, &QToolButton::clicked, this, [this] { Run(&E::SaveAs); });
  // Inside the document area the surrounding subwindow is closed, and it passes the request on to
  // this widget's closeEvent. Standing alone, the widget closes itself. Either way QueryClose has
  // its say.
  connect(btnClose, &QToolButton::clicked, this, [this] {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
      sub->close();
    else
      close();
  });
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { Run(&E::Edit); });
  // Clearing and refilling the list in Push changes the current item too. Without the guard the
  // clear would send -1 to the model and lose the selection that Push is about to restore. A null
  // item from the user's side does mean no selection and is passed on as -1.
  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!pushing_) editor_->Select(item ? TreeView->indexOfTopLevelItem(item) : -1);
  });
  // textEdited is sent for the user's typing but not for text set by code, so showing the model's
  // comment does not come back here as an edit.
  connect(txtComment, &QLineEdit::textEdited, this, [this](const QString& t) {
    editor_->SetComment(S(t));
    UpdateCloseButton();
  });
  // activated likewise comes only from the user's pick, also when the same entry is picked again.
  connect(cboPB, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    editor_->SelectBooster(i);
    UpdateCloseButton();
  });
}

// Ctrl+L, Ctrl+S and Ctrl+Shift+S on the window; Delete and Backspace on
// the step list.
void frmSched::AddShortcuts() {
  using E = sched::ScheduleEditor;
  auto shortcut = [this](QKeySequence keys, void (E::*command)()) {
    auto* s = new QShortcut(keys, this);
    // The keys work while the focus is in this window or one of its children, so several open
    // editors can each have their own Ctrl+S without a clash.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, [this, command] { Run(command); });
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &E::Load);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &E::Save);
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &E::SaveAs);
  // Bound to the list alone, so that Delete and Backspace still edit text while the focus is in
  // the comment box.
  auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), TreeView);
  remove->setContext(Qt::WidgetShortcut);
  connect(remove, &QShortcut::activated, this, [this] { Run(&E::Remove); });
  auto* back = new QShortcut(QKeySequence(Qt::Key_Backspace), TreeView);
  back->setContext(Qt::WidgetShortcut);
  connect(back, &QShortcut::activated, this, [this] { Run(&E::Remove); });
}

frmSched::~frmSched() = default;

bool frmSched::AutoLoadFile(const std::string& path) {
  const bool loaded = editor_->AutoLoadFile(path);
  // Shown after a failed load as well, so the window matches whatever state the model was left in.
  Push();
  return loaded;
}

// Commands return nothing, so there is no telling whether one changed the schedule or was
// cancelled; the window is redrawn after each.
void frmSched::Run(void (sched::ScheduleEditor::*command)()) {
  (editor_.get()->*command)();
  Push();
}

// Data flows one way here, from the model to the widgets. The rows are rebuilt from scratch, so
// pointers to list items must not be kept across a call.
void frmSched::Push() {
  pushing_ = true;
  const std::string caption = editor_->Caption();
  setWindowTitle(Q(caption));
  // The subwindow draws the title bar in the document area and has a title of its own.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->setWindowTitle(Q(caption));
  stepui::ShowText(txtComment, editor_->Comment());
  txtComment->setStyleSheet(editor_->CommentYellow ? "background-color: rgb(255, 255, 0);" : "");
  {
    QSignalBlocker block(cboPB);
    cboPB->setCurrentIndex(editor_->BoosterIndex());
  }
  TreeView->clear();
  for (const sched::StepRow& row : editor_->Rows()) {
    auto* item = new QTreeWidgetItem(TreeView, {Q(row.text)});
    item->setData(0, Qt::UserRole, Q(row.key));
    item->setIcon(0, stepui::StepPicture(row.picture));
  }
  // Rows are added in the model's order, so its selected index is also the row number: 2 marks the
  // third row. A negative index means no selection and leaves no row marked.
  if (editor_->Selected() >= 0) {
    QTreeWidgetItem* item = TreeView->topLevelItem(editor_->Selected());
    TreeView->setCurrentItem(item);
    TreeView->scrollToItem(item);
  }
  pushing_ = false;
  UpdateCloseButton();
}

// Only the look changes. A click runs the same close, with the same question to the model, under
// either caption.
void frmSched::UpdateCloseButton() {
  const bool unsaved = editor_->Unsaved;
  btnClose->setText(unsaved ? "Cancel" : "Close");
  btnClose->setIcon(QIcon::fromTheme(unsaved ? "process-stop" : "window-close"));
}

// At the opening height of 506 the pictures show; at 499 only the captions remain, which lets the
// eight buttons fit a lower window.
void frmSched::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Short windows show the buttons' captions without pictures.
  const bool pictures = height() >= 500;
  for (QToolButton* b : {btnAdd, btnRemove, btnEdit, btnCopy, btnUp, btnDown, btnSaveAs, btnClose})
    b->setToolButtonStyle(pictures ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextOnly);
}

void frmSched::closeEvent(QCloseEvent* e) {
  // On a refusal the window stays open, and Push shows what the model may have changed while it
  // was asking.
  if (!editor_->QueryClose()) {
    Push();
    e->ignore();
    return;
  }
  // From here on a change of the unsaved mark no longer touches the button of a window that is
  // closing.
  unsavedChanged_.Disconnect();
  e->accept();
  // The getting-started guide ticks its schedule step whenever an editor
  // closes, saved or not.
  windows_.Run("frmWelcome.ScheduleEditorClosed");
}
