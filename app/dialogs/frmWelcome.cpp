/*
 * Guides the user through four set-up steps, each a button that opens a tool and a tick that marks
 * the step as done. Whenever the guide becomes the active window it checks the ticks and, if gate_
 * agrees, offers to start a test; Yes closes the guide and opens the start window. The guide is
 * modeless and deletes itself on closing, while cx_.open.welcome tracks the current one and
 * setWelcomeLoaded tells the rest of the program whether one exists.
 */
#include "dialogs/frmWelcome.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/WindowLife.h"
#include "shared/DialogState.h"
#include "shared/FrameServices.h"
#include "shared/WindowRegistry.h"
#include "platform/ProgramEnd.h"

using namespace dialogs;

namespace {

// One step of the guide: the object names of its button and tick, the theme icon, and the two
// texts beside the button.
struct StepRow {
  const char* button;
  const char* tick;
  const char* icon;
  const char* heading;
  const char* text;
};

// The order is fixed: row i becomes button i and tick i + 1, and the constructor assigns
// btnProject to btnNewExp and img1 to img4 by position.
constexpr StepRow kSteps[4] = {
    {"btnProject", "img1", "folder-documents", "Creating your project...",
     "Your project groups all of your files together. Here you specify a name for your project and say where you "
     "would like your files to be saved."},
    {"btnNewHardware", "img2", "computer", "Connecting the equipment to your computer...",
     "This window allows you to specify which equipment you are using in your system and decide on addresses and "
     "options."},
    {"btnNewSchedule", "img3", "x-office-document", "Designing your test sequence...",
     "This allows you to create a 'schedule' of test steps to perform on a particular channel."},
    {"btnNewExp", "img4", "battery", "Specify which channels you wish to use...",
     "Here you assign your different schedules to the physical channels on the 7350 units."},
};

}  // namespace

frmWelcome::frmWelcome(const DialogWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setObjectName("frmWelcome");
  setWindowTitle("Getting Started with Galvora!");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // ShowWelcomeWindow creates the guide with new and no parent, so closing it has to free it.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setProperty("HelpContextID", kHelpContextId);
  auto* v = new QVBoxLayout(this);
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSizeF(9.75);
  auto* title = new QLabel("Getting started...", this);
  title->setFont(bold);
  v->addWidget(title);
  v->addWidget(new QLabel("There are 4 simple steps to running experiments with this software...", this));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  std::array<QPushButton*, 4> buttons{};
  for (int i = 0; i < 4; ++i) {
    const StepRow& s = kSteps[i];
    auto* b = new QPushButton(this);
    b->setObjectName(s.button);
    b->setIcon(QIcon::fromTheme(s.icon));
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(85, 65);
    buttons[static_cast<size_t>(i)] = b;
    auto* heading = new QLabel(s.heading, this);
    heading->setFont(bold);
    auto* text = new QLabel(s.text, this);
    text->setWordWrap(true);
    text->setMinimumWidth(381);
    auto* words = new QVBoxLayout;
    words->addWidget(heading);
    words->addWidget(text);
    auto* tick = new QLabel(this);
    tick->setObjectName(s.tick);
    // The second icon is the fallback for themes that lack the first.
    tick->setPixmap(QIcon::fromTheme("emblem-ok-symbolic", QIcon::fromTheme("object-select")).pixmap(33, 33));
    tick->setFixedSize(33, 33);
    // Hidden explicitly, so that showing the dialog does not show the tick along with its other
    // children.
    tick->setVisible(false);
    ticks_[static_cast<size_t>(i)] = tick;
    grid->addWidget(b, i, 0);
    grid->addLayout(words, i, 1);
    grid->addWidget(tick, i, 2);
  }
  v->addLayout(grid);
  v->addStretch();
  btnProject = buttons[0];
  btnNewHardware = buttons[1];
  btnNewSchedule = buttons[2];
  btnNewExp = buttons[3];
  img1 = ticks_[0];
  img2 = ticks_[1];
  img3 = ticks_[2];
  img4 = ticks_[3];
  connect(btnProject, &QPushButton::clicked, this, [this] { platform::Guard("frmWelcome", "btnProject_Click", [this] { btnProject_Click(); }); });
  connect(btnNewHardware, &QPushButton::clicked, this,
          [this] { platform::Guard("frmWelcome", "btnNewHardware_Click", [this] { btnNewHardware_Click(); }); });
  connect(btnNewSchedule, &QPushButton::clicked, this,
          [this] { platform::Guard("frmWelcome", "btnNewSchedule_Click", [this] { btnNewSchedule_Click(); }); });
  connect(btnNewExp, &QPushButton::clicked, this,
          [this] { platform::Guard("frmWelcome", "btnNewExp_Click", [this] { btnNewExp_Click(); }); });
  cx_.setWelcomeLoaded(true);
}

// The QPointer still points here at this stage, as it is cleared later, in the base class
// destructors. If it already names a newer open guide, the loaded flag belongs to that one and
// stays true.
frmWelcome::~frmWelcome() {
  const platform::InDestructor inDestructor;
  // A window closed while a handler waited goes later: the one opened
  // meanwhile stays loaded.
  if (cx_.open.welcome == this || !platform::OpenWindow(cx_.open.welcome)) cx_.setWelcomeLoaded(false);
}

void frmWelcome::ShowTick(int n) {
  // Steps count from 1 and the array from 0: step 4 uses ticks_[3], and numbers outside 1 to 4 are
  // ignored.
  if (n < 1 || n > 4) return;
  ticks_[static_cast<size_t>(n - 1)]->setVisible(true);
  raise();
}

bool frmWelcome::TickShown(int n) const {
  // isHidden() reports the tick's own state. isVisible() would also be false for a shown tick
  // whenever the guide itself is not visible.
  return n >= 1 && n <= 4 && !ticks_[static_cast<size_t>(n - 1)]->isHidden();
}

void frmWelcome::btnProject_Click() {
  // The project-settings dialog works as the new-project dialog; the tick
  // shows whether the user confirmed or cancelled.
  cx_.showNewProjectSettings();
  ShowTick(1);
}

void frmWelcome::btnNewHardware_Click() {
  cx_.windows.Show("frmHardware");
  ShowTick(2);
}

// Unlike the first two steps, opening the window sets no tick here; tick 3 appears through
// ShowTick(3).
void frmWelcome::btnNewSchedule_Click() { cx_.windows.Show("frmSched"); }

// Tick 4 likewise waits for ShowTick(4).
void frmWelcome::btnNewExp_Click() { cx_.windows.Show("frmExp"); }

void frmWelcome::Form_Activate() {
  if (!isVisible()) return;  // closing: an activation queued before is stale
  bool all = true;
  // One missing tick is enough to make all false: with 1, 2 and 4 shown, n = 3 clears it and it
  // stays false.
  for (int n = 1; n <= 4; ++n) all = all && TickShown(n);
  if (!gate_.Activated(all, cx_.project.ExperimentCount())) return;
  // The message box takes the activation from the guide and gives it back on closing, which sends
  // both events through event() again. Asking and Answered mark that span for the gate.
  gate_.Asking();
  platform::MsgResult r =
      platform::ui().MsgBox(kStartQuestion, platform::MsgButtons::YesNo, platform::MsgIcon::Question);
  gate_.Answered();
  if (r != platform::MsgResult::Yes) return;
  // The guide closes before the start dialog opens.
  close();
  // cx_ is still valid after close(), because Qt defers the deletion until control is back in the
  // event loop.
  cx_.windows.Show("frmGo");
}

bool frmWelcome::event(QEvent* e) {
  // The check is queued, so a message box never opens inside the activation event itself. With the
  // guide as context object, Qt drops the call if the guide is destroyed first.
  if (e->type() == QEvent::WindowActivate)
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Still the active window once the activation is handled.
          if (isActiveWindow()) platform::Guard("frmWelcome", "Form_Activate", [this] { Form_Activate(); });
        },
        Qt::QueuedConnection);
  else if (e->type() == QEvent::WindowDeactivate)
    gate_.Deactivated();
  // Both events still go to QDialog, which needs them for its own handling.
  return QDialog::event(e);
}

namespace dialogs {

void ShowWelcomeWindow(const DialogWindowsContext& cx) {
  // A reference to the shared slot, so assigning a new guide below also updates what other holders
  // of cx.open see. Being a QPointer, it turns null when the guide deletes itself, and the next
  // call creates a fresh one with no ticks shown.
  QPointer<frmWelcome>& shown = cx.open.welcome;
  if (!platform::OpenWindow(shown)) shown = new frmWelcome(cx, nullptr);
  shown->show();
  shown->raise();
  shown->activateWindow();
}

}  // namespace dialogs
