/*
 * Builds the channel settings dialog from a ChannelSetup and turns the widgets back into one on
 * request. The constructor creates the three tabs and the side buttons, connects them, and only
 * then applies the caller's values, so that the handlers bring dependent fields into line. OK
 * passes the typed texts through the shared checks and closes only if they hold; Setup and
 * okPressed_ then tell the caller what was entered and whether to use it. Nothing here writes to
 * the channel itself.
 */
#include "experimenteditor/frmChannelSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "platform/CurrentUi.h"
#include "platform/qt/Pictures.h"
#include "shared/DialogPaths.h"
#include "shared/WindowRegistry.h"

namespace {

QLineEdit* InputBox() {
  auto* box = new QLineEdit;
  box->setStyleSheet("color: navy");
  return box;
}

// Fixes a common minimum width: at 15 twips to the pixel, 1620 / 15 = 108. If the icon theme lacks
// the picture, the icon is empty and the caption stands alone.
QPushButton* PictureButton(const QString& text, const char* picture) {
  auto* b = new QPushButton(QIcon::fromTheme(picture), text);
  b->setMinimumWidth(108);  // 1620 twips
  return b;
}

}  // namespace

// The tab builders and SideButtons must run before ConnectControls, because they create the
// widgets that it connects.
frmChannelSetup::frmChannelSetup(const expedit::ChannelSetup& setup, const ExperimentEditorWindowsContext& cx,
                                 app::WindowRegistry& windows, QWidget* parent)
    : QDialog(parent), cx_(cx), windows_(windows), schedules_(setup.schedules) {
  setProperty("HelpContextID", 11);
  setObjectName("frmChannelSetup");
  setWindowTitle("Channel Settings");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  tabOptions = new QTabWidget;
  tabOptions->addTab(ScheduleTab(setup.schedules), "Schedule To Run");
  tabOptions->addTab(CellTab(), "Cell Details");
  tabOptions->addTab(OtherTab(), "Other Settings");
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(tabOptions, 1);
  layout->addLayout(SideButtons());
  ConnectControls();

  // The design state, then the caller's fields.
  optNotUsed->setChecked(true);
  // optSingle has not been checked yet, so its toggled handler has not run; the list is therefore
  // disabled directly.
  cboSched->setEnabled(false);
  // A new check box is already unchecked, and toggled is sent only on a change. Going to true and
  // back to false makes the handler run and grey out the repetition fields, even if the caller's
  // repeat is false.
  chkRepeat->setChecked(true);
  chkRepeat->setChecked(false);
  // Checking this button clears "Not used" beside it and runs the handler that enables the
  // schedule list.
  if (setup.configured) optSingle->setChecked(true);
  cboSched->setCurrentIndex(setup.selected);
  chkRepeat->setChecked(setup.repeat);
  ShowEntries(setup.entries);
  // Depends on the item order in OtherTab: index 0 is Internal and stands for weGrounded true,
  // index 1 is External. Setup reads it back the same way.
  cboWeGrounded->setCurrentIndex(setup.weGrounded ? 0 : 1);
  tabOptions->setCurrentIndex(0);
}

// The combo box must keep the order of `schedules`, since Setup returns the chosen index next to
// the schedules_ copy. Sorting or filtering the shown texts would make that index point to another
// schedule.
QWidget* frmChannelSetup::ScheduleTab(const std::vector<std::string>& schedules) {
  optNotUsed = new QRadioButton("Not used");
  optSingle = new QRadioButton("Schedule to run on this channel...");
  cboSched = new QComboBox;
  cboSched->setStyleSheet("color: navy");
  // Shown as Linux writes a path; the choice is taken by its place.
  for (const std::string& entry : schedules) cboSched->addItem(QString::fromStdString(ShownProjectEntry(entry)));
  btnBrowse = new QPushButton(platform::ProgramPicture("imgOpen"), QString());
  btnBrowse->setToolTip("Browse to a schedule on disk");
  btnNewSched = new QPushButton(platform::ProgramPicture("imgNew"), QString());
  btnNewSched->setToolTip("Create a new schedule");
  chkRepeat = new QCheckBox("Repeat this schedule after the first run?");
  lblRepeat = new QLabel("Repeat...");
  txtRepetitions = InputBox();
  txtRepetitions->setAlignment(Qt::AlignCenter);
  txtRepetitions->setMaximumWidth(90);
  lblRepeatTimes = new QLabel("...times");
  auto* schedRow = new QHBoxLayout;
  schedRow->addWidget(cboSched, 1);
  schedRow->addWidget(btnBrowse);
  schedRow->addWidget(btnNewSched);
  auto* repeatRow = new QHBoxLayout;
  repeatRow->addWidget(lblRepeat);
  repeatRow->addWidget(txtRepetitions);
  repeatRow->addWidget(lblRepeatTimes);
  repeatRow->addStretch();
  auto* tab1 = new QWidget;
  auto* l1 = new QVBoxLayout(tab1);
  l1->addWidget(optNotUsed);
  l1->addWidget(optSingle);
  l1->addLayout(schedRow);
  l1->addWidget(chkRepeat);
  l1->addLayout(repeatRow);
  l1->addStretch();

  return tab1;
}

QWidget* frmChannelSetup::CellTab() {
  txtWeight = InputBox();
  txtVolume = InputBox();
  txtCapacity = InputBox();
  auto* tab2 = new QWidget;
  auto* l2 = new QVBoxLayout(tab2);
  l2->addWidget(new QLabel("Cell properties (used for calculating Charge/Energy Density) :"));
  auto* cell = new QFormLayout;
  cell->addRow("Weight (kg) :", txtWeight);
  cell->addRow("Volume (m^3) :", txtVolume);
  cell->addRow("Capacity (Ah) :", txtCapacity);
  l2->addLayout(cell);
  l2->addStretch();

  return tab2;
}

QWidget* frmChannelSetup::OtherTab() {
  cboWeGrounded = new QComboBox;
  cboWeGrounded->setStyleSheet("color: navy");
  cboWeGrounded->addItems({"Internal", "External"});
  auto* tab3 = new QWidget;
  auto* l3 = new QVBoxLayout(tab3);
  auto* ground = new QFormLayout;
  ground->addRow("Ground connection :", cboWeGrounded);
  l3->addLayout(ground);
  for (const char* text : {"Choose internal if the cell under test is not connected to ground at any point.",
                           "Choose external if a ground connection exists."}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    l3->addWidget(label);
  }
  l3->addStretch();

  return tab3;
}

QVBoxLayout* frmChannelSetup::SideButtons() {
  btnOK = PictureButton("OK", "dialog-ok");
  btnOK->setObjectName("btnOK");
  // As the default button, OK also answers Enter pressed in one of the text boxes.
  btnOK->setDefault(true);
  btnCancel = PictureButton("Cancel", "dialog-cancel");
  btnCancel->setObjectName("btnCancel");
  auto* emblem = new QLabel;
  emblem->setPixmap(platform::ProgramPicture("imgSched").pixmap(48, 48));
  auto* side = new QVBoxLayout;
  side->addWidget(btnOK);
  side->addWidget(btnCancel);
  side->addStretch();
  side->addWidget(emblem, 0, Qt::AlignHCenter);
  return side;
}

void frmChannelSetup::ConnectControls() {
  connect(optSingle, &QRadioButton::toggled, this, [this](bool single) {
    cboSched->setEnabled(single);
    btnBrowse->setEnabled(single);
  });
  // The casts give the braced list a single element type; QLabel* and QLineEdit* would not deduce
  // to one by themselves.
  connect(chkRepeat, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget* w : {static_cast<QWidget*>(lblRepeat), static_cast<QWidget*>(txtRepetitions),
                       static_cast<QWidget*>(lblRepeatTimes)})
      w->setEnabled(on);
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
  connect(btnNewSched, &QPushButton::clicked, this, [this] { btnNewSched_Click(); });
  // Ctrl+Tab from anywhere in the dialog, Ctrl the only modifier.
  tabOptions->installEventFilter(this);
  // Works together with the event filter and keyPressEvent below, which deal with Tab presses that
  // arrive as ordinary key events.
  auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
  connect(nextTab, &QShortcut::activated, this, [this] { SelectNextTab(); });
}

void frmChannelSetup::ShowEntries(const expedit::ChannelForm& f) {
  txtRepetitions->setText(QString::fromStdString(f.repetitions));
  txtWeight->setText(QString::fromStdString(f.weight));
  txtVolume->setText(QString::fromStdString(f.volume));
  txtCapacity->setText(QString::fromStdString(f.capacity));
}

// Rebuilds the structure from the widgets at each call. The schedules come from schedules_ and not
// from the combo box, whose texts were changed for display. The four entries are filled by
// position, so they have to stay in the order repetitions, weight, volume, capacity.
expedit::ChannelSetup frmChannelSetup::Setup() const {
  expedit::ChannelSetup s;
  s.configured = optSingle->isChecked();
  s.schedules = schedules_;
  s.selected = cboSched->currentIndex();
  s.repeat = chkRepeat->isChecked();
  s.entries = {txtRepetitions->text().toStdString(), txtWeight->text().toStdString(),
               txtVolume->text().toStdString(), txtCapacity->text().toStdString()};
  s.weGrounded = cboWeGrounded->currentIndex() == 0;
  return s;
}

// The decimal character is asked for at the moment of the click, so a setting changed while the
// dialog was open is respected. okPressed_ is set only after the checks pass, as the caller uses
// it to decide whether to store Setup().
void frmChannelSetup::btnOK_Click() {
  expedit::ChannelForm entries = Setup().entries;
  const bool ok = expedit::ValidChannelEntries(platform::ui(), entries, cx_.units().decimal);
  // The checks' normalised texts stay, also when the dialog stays open.
  ShowEntries(entries);
  if (!ok) return;
  okPressed_ = true;
  accept();
}

void frmChannelSetup::btnCancel_Click() {
  okPressed_ = false;
  reject();
}

// Asks for the editor context at each click instead of keeping one from construction.
void frmChannelSetup::btnBrowse_Click() {
  const expedit::ExpEditorContext editor = cx_.editor();
  expedit::BrowseForSchedule(editor.ui, editor.project, editor.windows);
}

// The dialog closes first, as a modal dialog still on screen would keep input from the schedule
// editor. okPressed_ stays false, so the caller drops the entries.
void frmChannelSetup::btnNewSched_Click() {
  reject();
  windows_.Show("frmSched");
}

// With three tabs, index 2 gives (2 + 1) % 3 = 0, the first tab again.
void frmChannelSetup::SelectNextTab() {
  tabOptions->setCurrentIndex((tabOptions->currentIndex() + 1) % tabOptions->count());
}

// Ctrl+Shift+Tab arrives as Key_Backtab with Ctrl held, so the filter returns true and the press
// is swallowed. Plain Tab and Shift+Tab return false and go on to move the focus as usual.
// Ctrl+Tab alone fails the inner test and takes the base class path.
bool frmChannelSetup::eventFilter(QObject* watched, QEvent* event) {
  // The tab strip would go back a tab on Ctrl+Shift+Tab; only Ctrl+Tab moves.
  if (watched == tabOptions && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && key->modifiers() != Qt::ControlModifier))
      return (key->modifiers() & Qt::ControlModifier) != 0;
  }
  return QDialog::eventFilter(watched, event);
}

// Covers a Ctrl+Tab that reaches the dialog as a key press. When the shortcut fires it consumes
// the press, so one stroke does not advance two tabs.
void frmChannelSetup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
    SelectNextTab();
    return;
  }
  QDialog::keyPressEvent(event);
}
