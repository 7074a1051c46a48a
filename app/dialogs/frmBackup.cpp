/*
 * Builds the backup dialog in code and moves its values between the widgets and the project. The
 * constructor lays out the widgets, connects the signals and then calls Form_Load(), so loading
 * runs the same click handlers as the user does, and these keep the two timed schedules exclusive.
 * Entries() gathers the widgets into one BackupEntries, which ValidEntries() checks before
 * btnOK_Click() applies it. "Backup now" takes a shorter path: it checks the folder, stores folder
 * and scope in the project and backs up, leaving the schedule alone and the dialog open.
 */
#include "dialogs/frmBackup.h"

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Backup.h"
#include "shared/DialogState.h"
#include "shared/Format.h"
#include "shared/Folders.h"
#include "shared/Resources.h"
#include "platform/Clock.h"

using namespace dialogs;

namespace {
constexpr const char* kYellow = "background-color: #ffff00;";
}  // namespace

char frmBackup::Decimal() const { return cx_.decimalChar.empty() ? '.' : cx_.decimalChar[0]; }

frmBackup::frmBackup(const DialogWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setObjectName("frmBackup");
  setWindowTitle("Automatic-backup settings for this project...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setProperty("HelpContextID", kHelpContextId);
  auto* outer = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;

  left->addWidget(new QLabel("Automatically backup files...", this));
  auto* when = new QGridLayout;
  chkExp = new QCheckBox("Before each experiment starts", this);
  chkEveryX = new QCheckBox("Every...", this);
  txtValue = new QLineEdit("60", this);
  txtValue->setAlignment(Qt::AlignCenter);
  txtValue->setMaximumWidth(70);
  cboPeriod = new QComboBox(this);
  cboPeriod->addItems({"Minutes", "Hours", "Days", "Weeks"});
  chkEveryDay = new QCheckBox("Every day at...", this);
  cboTime = new QComboBox(this);
  // The list index is the half-hour slot of the day and is what dayTime holds: slot 17 gives 17 /
  // 2 = 8 and an odd remainder, so "08:30"; slot 47 gives "23:30".
  for (int slot = 0; slot < 48; ++slot) cboTime->addItem(QString("%1:%2").arg(slot / 2, 2, 10, QChar('0')).arg(slot % 2 ? "30" : "00"));
  when->addWidget(chkExp, 0, 0, 1, 3);
  when->addWidget(chkEveryX, 1, 0);
  when->addWidget(txtValue, 1, 1);
  when->addWidget(cboPeriod, 1, 2);
  when->addWidget(chkEveryDay, 2, 0);
  when->addWidget(cboTime, 2, 1, 1, 2);
  left->addLayout(when);

  left->addWidget(new QLabel("Apply to...", this));
  optAll = new QRadioButton("All files for current project", this);
  optDataOnly = new QRadioButton("Data files only for current project", this);
  optDataOnly->setChecked(true);
  left->addWidget(optAll);
  left->addWidget(optDataOnly);

  left->addWidget(new QLabel("Back up to directory...", this));
  auto* dirRow = new QHBoxLayout;
  txtDir = new QLineEdit(this);
  txtDir->setReadOnly(true);
  txtDir->setMinimumWidth(280);
  btnDir = new QPushButton(QIcon::fromTheme("folder-open"), "...", this);
  btnDir->setToolTip("Choose the backup folder");
  dirRow->addWidget(txtDir, 1);
  dirRow->addWidget(btnDir);
  left->addLayout(dirRow);
  left->addStretch();
  outer->addLayout(left, 1);

  auto* side = new QVBoxLayout;
  btnOK = new QPushButton(QIcon::fromTheme("dialog-ok"), "OK", this);
  btnCancel = new QPushButton(QIcon::fromTheme("dialog-cancel"), "Cancel", this);
  btnBackupnow = new QPushButton(QIcon::fromTheme("document-save-as"), "Backup now", this);
  btnOK->setDefault(true);
  for (auto* b : {btnOK, btnCancel, btnBackupnow}) side->addWidget(b);
  side->addStretch();
  outer->addLayout(side);

  // The fields start disabled because toggled fires only on a change: a box that Form_Load()
  // leaves unticked runs no handler to disable them.
  txtValue->setEnabled(false);
  cboPeriod->setEnabled(false);
  cboTime->setEnabled(false);

  connect(chkEveryX, &QCheckBox::toggled, this, [this] { chkEveryX_Click(); });
  connect(chkEveryDay, &QCheckBox::toggled, this, [this] { chkEveryDay_Click(); });
  connect(btnDir, &QPushButton::clicked, this, [this] { btnDir_Click(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { platform::Guard("frmBackup", "btnOK_Click", [this] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
  connect(btnBackupnow, &QPushButton::clicked, this,
          [this] { platform::Guard("frmBackup", "btnBackupNow_Click", [this] { btnBackupNow_Click(); }); });
  // Comes after the connections, since the handlers that toggled runs are what enable the fields
  // of a ticked schedule.
  Form_Load();
}

void frmBackup::Form_Load() {
  const BackupEntries e = BackupEntriesOf(cx_.project);
  optAll->setChecked(e.allFiles);
  optDataOnly->setChecked(!e.allFiles);
  chkExp->setChecked(e.beforeExp);
  chkEveryX->setChecked(e.everyX);
  txtValue->setText(QString::fromStdString(e.value));
  // An index outside the list falls back to the first entry, "Minutes"; the time below falls back
  // to "00:00" in the same way.
  cboPeriod->setCurrentIndex(e.period >= 0 && e.period < kBackupPeriods ? e.period : 0);
  // Set after chkEveryX, so if the project holds both schedules this one wins: its handler unticks
  // the other.
  chkEveryDay->setChecked(e.everyDay);
  cboTime->setCurrentIndex(e.dayTime >= 0 && e.dayTime < 48 ? e.dayTime : 0);
  txtDir->setText(QString::fromStdString(e.folder));
}

void frmBackup::chkEveryX_Click() {
  const bool on = chkEveryX->isChecked();
  txtValue->setEnabled(on);
  cboPeriod->setEnabled(on);
  if (on) {
    // Unticking the other box runs its handler inside this one, with its own state off, so it
    // disables its field and does not come back here. Both boxes may be off at once, but never
    // both on through these handlers.
    chkEveryDay->setChecked(false);
    cboTime->setEnabled(false);
  }
}

void frmBackup::chkEveryDay_Click() {
  const bool on = chkEveryDay->isChecked();
  cboTime->setEnabled(on);
  if (on) {
    chkEveryX->setChecked(false);
    txtValue->setEnabled(false);
    cboPeriod->setEnabled(false);
  }
}

void frmBackup::btnDir_Click() {
  std::string folder = platform::ui().FolderDialog("Select a Directory", "");
  // An empty result keeps the folder already shown.
  if (!folder.empty()) txtDir->setText(QString::fromStdString(folder));
}

BackupEntries frmBackup::Entries() const {
  BackupEntries e;
  e.allFiles = optAll->isChecked();
  e.beforeExp = chkExp->isChecked();
  e.everyX = chkEveryX->isChecked();
  // The text goes out as typed; CheckBackupEntries() judges it, with the decimal character from
  // Decimal().
  e.value = txtValue->text().toStdString();
  e.period = cboPeriod->currentIndex();
  e.everyDay = chkEveryDay->isChecked();
  e.dayTime = cboTime->currentIndex();
  e.folder = txtDir->text().toStdString();
  return e;
}

bool frmBackup::ValidEntries() {
  auto fault = CheckBackupEntries(Entries(), OleNow(platform::clock()), Decimal());
  if (!fault) return true;
  // The field stays yellow while the dialog is open.
  (fault->field == "txtDir" ? txtDir : txtValue)->setStyleSheet(kYellow);
  platform::ui().MsgBox(fault->message, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  return false;
}

void frmBackup::btnOK_Click() {
  // Checked before anything is written, so a refused entry leaves the project unchanged and the
  // dialog open.
  if (!ValidEntries()) return;
  const BackupEntries e = Entries();
  std::string status = ApplyBackupEntries(cx_.project, e, OleNow(platform::clock()), Decimal(), cx_.nextBackup);
  // One level; a folder that cannot be made is said by the backup itself.
  if (!DirExists(e.folder)) {
    std::error_code ec;
    // The overload with an error code reports a failure there instead of throwing, so the status
    // text is still set and the dialog still closes.
    std::filesystem::create_directory(e.folder, ec);
  }
  platform::ui().SetStatusText(status);
  accept();
}

void frmBackup::btnBackupNow_Click() {
  // Only the folder is checked here: a faulty interval does not stop a backup made by hand.
  if (!BackupFolderFits(txtDir->text().toStdString())) {
    txtDir->setStyleSheet(kYellow);
    platform::ui().MsgBox(kBackupFolderUnfit, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  // -1 stands for all files and 0 for data files only. Scope and folder are in the project from
  // here on, and a later Cancel does not take them back.
  cx_.project.SetBackupAllFiles(optAll->isChecked() ? -1 : 0);
  cx_.project.SetBackupDirectory(txtDir->text().toStdString());
  PerformBackUp(platform::ui(), platform::clock(), cx_.project);
}

void frmBackup::btnCancel_Click() { reject(); }
