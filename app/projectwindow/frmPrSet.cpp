/*
 * Builds the settings dialog on two tabs, for a new project or for the open one, and hands the
 * entries over when OK is pressed. The constructor makes the widgets, fills them from the project
 * and then connects the buttons, in that order because the later steps use the earlier widgets. On
 * OK the widgets are gathered into one plain input value, checked, and applied; only a successful
 * apply closes the dialog and brings the project tree up to date. Which of the two cases applies
 * is read from the context once, at construction, and holds for the dialog's whole life.
 */
#include "frmPrSet.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "shared/FrameServices.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void MarkMissing(QWidget* w) { w->setStyleSheet("background-color: yellow;"); }

}  // namespace

frmPrSet::frmPrSet(const ProjectWindowsContext& cx, QWidget* parent)
    : QDialog(parent), cx_(cx), newProject_(cx.newProjectPending) {
  setObjectName("frmPrSet");
  setWindowTitle("Project Settings");
  setProperty("HelpContextID", 2);
  tabOptions = new QTabWidget(this);
  tabOptions->setObjectName("tabOptions");
  tabOptions->addTab(BuildGeneralTab(), "General Settings");
  // The doubled ampersand shows as one; a single one would make the next character a shortcut key.
  tabOptions->addTab(BuildFilesTab(), "Files && Directories");

  btnOK = new QPushButton("OK");
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Cancel");
  btnCancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(tabOptions);
  top->addLayout(buttons);

  ShowProject();
  ConnectButtons();
  // QDialog emits finished for OK and Cancel alike, so the pending flag is cleared however the
  // dialog ends.
  connect(this, &QDialog::finished, this, [this] { cx_.newProjectPending = false; });
  tabOptions->setCurrentIndex(0);
}

QWidget* frmPrSet::BuildGeneralTab() {
  auto* general = new QWidget;
  auto* g = new QVBoxLayout(general);
  txtName = new QLineEdit;
  txtName->setObjectName("txtName");
  txtName->setMaxLength(30);
  txtComment = new platform::TextBox;
  txtComment->setObjectName("txtComment");
  g->addWidget(new QLabel("Project name :"));
  g->addWidget(txtName);
  g->addWidget(new QLabel("Comment :"));
  g->addWidget(txtComment);
  return general;
}

QWidget* frmPrSet::BuildFilesTab() {
  auto* files = new QWidget;
  auto* f = new QVBoxLayout(files);
  // The lambda takes the member pointers by reference and sets them, so txtFilename, btnPath and
  // the others are valid only after their row has been built.
  auto row = [&](const char* label, QLineEdit*& edit, const char* editName, QPushButton*& button, const char* buttonName,
                 const char* icon) {
    f->addWidget(new QLabel(label));
    auto* h = new QHBoxLayout;
    edit = new QLineEdit;
    edit->setObjectName(editName);
    // Read-only for typing: the text changes through the row's button or, for a new project's file
    // name, through the project name.
    edit->setReadOnly(true);
    button = new QPushButton(QIcon::fromTheme(icon), "");
    button->setObjectName(buttonName);
    h->addWidget(edit);
    h->addWidget(button);
    f->addLayout(h);
  };
  row("Filename :", txtFilename, "txtFilename", btnFilename, "btnFilename", "document-save-as");
  row("Path :", txtPath, "txtPath", btnPath, "btnPath", "folder-open");
  chkProjectDir = new QCheckBox("Automatically create a new subdirectory for this project?");
  chkProjectDir->setObjectName("chkProjectDir");
  chkProjectDir->setChecked(true);
  chkSubDirs = new QCheckBox("Create further subdirectories for schedules, etc?");
  chkSubDirs->setObjectName("chkSubDirs");
  f->addWidget(chkProjectDir);
  f->addWidget(chkSubDirs);
  f->addStretch();
  return files;
}

// A new project: its default file name in the data folder, named after the
// project as it is typed. The open project: its entries, its file fixed.
void frmPrSet::ShowProject() {
  ProjectClass& p = cx_.project;
  if (newProject_) {
    txtFilename->setText("untitled.gvp");
    txtPath->setText(Q(cx_.dataFolder()));
    // Connected after the default has been set, so "untitled.gvp" stands until the name is first
    // edited; from then on each edit of the name replaces the file name shown.
    connect(txtName, &QLineEdit::textChanged, this,
            [this](const QString& t) { txtFilename->setText(Q(projectwindow::ProjectFileNameFor(t.toStdString()))); });
  } else {
    txtName->setText(Q(TrimString(p.Name())));
    txtComment->setPlainText(Q(TrimString(p.Comment())));
    // An empty save location leaves both fields blank; otherwise it is split, the file part into
    // one field and the folder into the other.
    const std::string saved = TrimString(p.LastSaveLocation());
    txtFilename->setText(Q(saved.empty() ? std::string{} : TrimToFile(saved)));
    txtPath->setText(Q(saved.empty() ? std::string{} : TrimToDir(saved)));
    // Disabling leaves the ticks as they are, so Input still reports chkProjectDir as ticked for
    // an open project; its first value, newProject_, tells the cases apart.
    for (QWidget* w : std::initializer_list<QWidget*>{btnFilename, btnPath, chkProjectDir, chkSubDirs}) w->setEnabled(false);
  }
}

void frmPrSet::ConnectButtons() {
  connect(btnFilename, &QPushButton::clicked, this, [this] {
    platform::FileDialogOptions o;
    o.title = "Choose a project file...";
    o.filter = "Galvora Project (*.gvp)|*.gvp";
    o.initialDir = txtPath->text().toStdString();
    o.fileName = txtPath->text().toStdString() + "/" + txtFilename->text().toStdString();
    // The file is about to be made, so a name that does not exist yet has to be accepted.
    o.fileMustExist = false;
    const std::string chosen = platform::ui().SaveFileDialog(o);
    // An empty result means nothing was chosen, and both fields keep their text.
    if (chosen.empty()) return;
    // The choice is split over both fields, so picking a file can change the folder too.
    txtFilename->setText(Q(TrimToFile(chosen)));
    txtPath->setText(Q(TrimToDir(chosen)));
  });
  connect(btnPath, &QPushButton::clicked, this, [this] {
    const std::string folder = platform::ui().FolderDialog("Select a Directory", txtPath->text().toStdString());
    if (!folder.empty()) txtPath->setText(Q(folder));
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { platform::Guard("frmPrSet", "btnOK_Click", [this] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The values are matched by position and must stay in the order of ProjectSettingsInput's fields.
// The comment is cut to 400 characters here because its box sets no limit in this dialog, while
// txtName limits itself to 30. The cut is made before the conversion to UTF-8, so the resulting
// string can be longer than 400 bytes.
projectwindow::ProjectSettingsInput frmPrSet::Input() const {
  return {newProject_,
          txtName->text().toStdString(),
          txtComment->toPlainText().left(400).toStdString(),
          txtFilename->text().toStdString(),
          txtPath->text().toStdString(),
          chkProjectDir->isChecked(),
          chkSubDirs->isChecked()};
}

// CheckEntries only decides which tab comes forward and which field is marked, one field for each
// press. ApplyProjectSettings runs in either case, and its result alone decides whether the dialog
// stays open.
void frmPrSet::btnOK_Click() {
  const auto in = Input();
  switch (projectwindow::CheckEntries(in)) {
    case projectwindow::MissingEntry::Name:
      tabOptions->setCurrentIndex(0);
      MarkMissing(txtName);
      break;
    case projectwindow::MissingEntry::Filename:
      tabOptions->setCurrentIndex(1);
      MarkMissing(txtFilename);
      break;
    case projectwindow::MissingEntry::Path:
      tabOptions->setCurrentIndex(1);
      MarkMissing(txtPath);
      break;
    default:
      break;
  }
  if (!projectwindow::ApplyProjectSettings(platform::ui(), in, cx_.project, cx_.dataFolder())) return;
  // The dialog leaves the screen before the project window is refreshed or shown. A loaded window
  // needs the refresh; a new frmProject builds its tree in its constructor.
  hide();
  if (cx_.windows.Loaded("frmProject"))
    cx_.projectTree().RefreshProject();
  else
    cx_.windows.Show("frmProject");
  accept();
}

// Each showing makes a fresh dialog, so the new-project flag is read again every time. The dialog
// lives on the stack and has to outlast RunModal.
void RegisterProjectSettingsForm(app::WindowRegistry& registry, const ProjectWindowsContext& cx) {
  registry.RegisterForm("frmPrSet", {.show =
                                               [cx] {
                                                 frmPrSet dlg(cx, platform::FrameWindow());
                                                 platform::RunModal(dlg);
                                               },
                                           .open = {},
                                           .loaded = {},
                                           .close = {}, .helpId = 2});
}
