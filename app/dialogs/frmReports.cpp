/*
 * Builds the report dialog, lets the user pick an experiment file and a report file, and hands
 * both to GenerateReport with the two content choices. The project's default file names fill the
 * path fields on opening, and a file picked with either browse button is stored back in the
 * project as the new default. The two check boxes correct each other through their toggled
 * handlers, so steps are not requested without schedules. OK takes paths and choices from the
 * controls, and closes the dialog as accepted only when GenerateReport returns true.
 */
#include "dialogs/frmReports.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/Report.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/Ui.h"
#include "shared/Format.h"
#include "shared/FrameServices.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"
#include "platform/Clock.h"

using namespace dialogs;

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

frmReports::frmReports(const DialogWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setObjectName("frmReports");
  setWindowTitle("Generate a report...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setProperty("HelpContextID", kHelpContextId);
  auto* v = new QVBoxLayout(this);
  // field and button are references to the member pointers, so each call fills a different pair.
  // The fields are read-only: a path arrives from Form_Load or a file dialog, not from typing.
  auto pathRow = [&](const char* heading, QLineEdit*& field, QPushButton*& button, const char* icon) {
    v->addWidget(new QLabel(heading, this));
    auto* h = new QHBoxLayout;
    field = new QLineEdit(this);
    field->setReadOnly(true);
    field->setMaxLength(256);
    field->setMinimumWidth(360);
    button = new QPushButton(QIcon::fromTheme(icon), "", this);
    h->addWidget(field, 1);
    h->addWidget(button);
    v->addLayout(h);
  };
  pathRow("Experiment to base report on...", txtExperiment, btnExpFilename, "document-open");
  v->addWidget(new QLabel("Information to include :", this));
  auto* boxes = new QHBoxLayout;
  chkSched = new QCheckBox("Schedules", this);
  chkSteps = new QCheckBox("Steps", this);
  boxes->addWidget(chkSched);
  boxes->addWidget(chkSteps);
  boxes->addStretch();
  v->addLayout(boxes);
  pathRow("Save report as...", txtReport, btnReportFilename, "document-save-as");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOK = new QPushButton(QIcon::fromTheme("dialog-ok"), "OK", this);
  btnCancel = new QPushButton(QIcon::fromTheme("dialog-cancel"), "Cancel", this);
  btnOK->setDefault(true);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  v->addLayout(buttons);

  connect(btnExpFilename, &QPushButton::clicked, this, [this] { btnExpFileName_Click(); });
  connect(btnReportFilename, &QPushButton::clicked, this, [this] { btnReportFilename_Click(); });
  connect(chkSched, &QCheckBox::toggled, this, [this] { chkSched_Click(); });
  connect(chkSteps, &QCheckBox::toggled, this, [this] { chkSteps_Click(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { platform::Guard("frmReports", "btnOK_Click", [this] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Comes last because it needs the fields and boxes to exist; ticking the boxes also runs the
  // handlers connected above.
  Form_Load();
}

void frmReports::Form_Load() {
  txtExperiment->setText(Q(TrimString(cx_.project.ExperimentDefaultFileName())));
  txtReport->setText(Q(TrimString(cx_.project.ReportDefaultFileName())));
  chkSched->setChecked(true);
  chkSteps->setChecked(true);
}

void frmReports::btnExpFileName_Click() {
  const std::string current = TrimString(cx_.project.ExperimentDefaultFileName());
  platform::FileDialogOptions o;
  o.title = "Choose an Experiment file to open...";
  o.filter = "Experiment Setup (*.exp)|*.exp|All Files (*.*)|*.*";
  o.initialDir = TrimToDir(current);
  o.fileName = current;
  o.fileMustExist = true;
  std::vector<std::string> files = platform::ui().OpenFileDialog(o);
  // An empty list means that no file was chosen: the project's default and both fields stay as
  // they were.
  if (files.empty()) return;
  cx_.project.SetExperimentDefaultFileName(files[0]);
  txtExperiment->setText(Q(files[0]));
  // Proposes a report path derived from the experiment only while the field is empty, so a path
  // already shown is kept. The proposal goes into the field alone; this handler does not make it
  // the project's default.
  if (txtReport->text().isEmpty()) txtReport->setText(Q(ReportPathFor(files[0])));
}

void frmReports::btnReportFilename_Click() {
  const std::string folder = TrimToDir(TrimString(cx_.project.ReportDefaultFileName()));
  platform::FileDialogOptions o;
  o.title = "Choose a report filename to save to...";
  o.filter = "Reports (*.txt)|*.txt|All Files (*.*)|*.*";
  o.initialDir = folder;
  // With a ReportCount() of 3, the proposed name is Report3.txt in the folder of the current
  // default report.
  o.fileName = JoinPath(folder, "Report" + std::to_string(cx_.project.ReportCount()) + ".txt");
  o.fileMustExist = false;
  o.overwritePrompt = true;
  std::string chosen = platform::ui().SaveFileDialog(o);
  if (chosen.empty()) return;
  cx_.project.SetReportDefaultFileName(chosen);
  txtReport->setText(Q(chosen));
}

// Clearing Schedules clears Steps too. That fires chkSteps_Click, which finds its box unticked and
// changes nothing, so the two handlers cannot loop.
void frmReports::chkSched_Click() {
  if (!chkSched->isChecked()) chkSteps->setChecked(false);
}

// The same rule from the other side: ticking Steps ticks Schedules, while clearing Steps leaves
// Schedules alone.
void frmReports::chkSteps_Click() {
  if (chkSteps->isChecked()) chkSched->setChecked(true);
}

void frmReports::btnOK_Click() {
  ReportRequest r;
  r.experimentPath = txtExperiment->text().toStdString();
  r.schedules = chkSched->isChecked();
  r.steps = chkSteps->isChecked();
  r.reportPath = txtReport->text().toStdString();
  // A generation that stops on an error leaves the dialog open, fields as
  // they were, so the user can change a path and try again.
  const ReportFiling filing{cx_.project, cx_.windows, platform::ui(),
                            [tree = cx_.projectTree] { tree().RefreshProject(); }};
  // The communication mode and the time are read at the click, not when the dialog opened.
  if (GenerateReport(r, cx_.system().CommsMode(), OleNow(platform::clock()), filing)) accept();
}
