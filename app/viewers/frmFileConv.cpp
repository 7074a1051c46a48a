/*
 * Lets the user pick data files and a target, and converts them to CSV while the dialog is hidden.
 * The real sources are kept in sourceSelection_, since the source box may show a shortened path or
 * a placeholder, while the target is read back from its box. Ticking the filter box reads the
 * steps into exportFilters_ and a tree, and each tick in the tree is written back to
 * exportFilters_. OK passes all of this to RunConversion and brings the dialog back if the run is
 * refused or ends with a message. The registry entries at the end keep one dialog in the context's
 * slot and reuse it.
 */
#include "viewers/frmFileConv.h"

#include <memory>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "platform/ProgramEnd.h"
#include "platform/Shell.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/Frame.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/FrameServices.h"
#include "shared/Resources.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"
#include "viewers/FileConv.h"
#include "dialogs/Transfer.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ui;

namespace {

// For unit 1, channel 2, step 3 the text is "1,2,3". grdFilter_AfterEdit splits it at the commas
// and ignores a row that does not give three parts.
constexpr int kStepRole = Qt::UserRole + 1;  // "u,c,s" of a step row
// Indexed by the tree's column number, so the order must match the headings "Step", "t", "V", "I",
// "Q" set in the constructor. Column 0 holds the row's text and has no key.
const char* const kColumnKeys[] = {"", "Time", "Voltage", "Current", "Charge"};

}  // namespace

// The program's exports: cancelled from the transfer window, written in the
// format of the user's options, and each finished file opened in the shell
// and filed among the project's other files.
CsvExportHooks frmFileConv::ExportHooks() const {
  CsvExportHooks h(cx_.ui());
  h.Cancelled = cx_.cancelled;
  h.Format = cx_.csvFormat();
  h.Reader = cx_.readerOptions();
  // The context is captured by value, so the hook does not depend on the dialog still existing
  // when a file is finished.
  h.Finished = [cx = cx_](const std::string& target) {
    platform::shell().OpenDocument(target);
    // AddFile gets a string of its own, so whatever it does with it leaves target as it was.
    std::string filed = target;
    cx.project.AddFile(filed, "", false, false, "123");
    // The project tree is touched only while its window is loaded.
    if (cx.windows.Loaded("frmProject")) cx.projectTree().RefreshProject();
    ui().SetStatusText("");
    // Lets the cleared status text and the refreshed tree be painted before the next file is
    // worked on.
    ui().DoEvents();
  };
  return h;
}

frmFileConv::frmFileConv(const ViewerWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setProperty("HelpContextID", 22);
  setWindowTitle("File Conversion to CSV");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* frame = new QGridLayout;
  auto browse = [this](const char* tip) {
    auto* b = new QToolButton(this);
    b->setIcon(QIcon::fromTheme("document-open"));
    b->setText("...");  // shown where the theme has no icon
    b->setToolTip(tip);
    return b;
  };
  lblSource = new QLabel("Data file to convert :", this);
  txtSource = new QLineEdit(this);
  // Read-only, so the text changes through Setup, the file dialogs and FormLoad alone and stays in
  // step with sourceSelection_.
  txtSource->setReadOnly(true);
  txtSource->setMaxLength(256);
  btnSource = browse("Choose the data files to convert");
  lblTarget = new QLabel("Target filename :", this);
  txtTarget = new QLineEdit(this);
  txtTarget->setReadOnly(true);
  txtTarget->setMaxLength(256);
  btnTarget = browse("Choose the file to write to");
  frame->addWidget(lblSource, 0, 0, 1, 2);
  frame->addWidget(txtSource, 1, 0);
  frame->addWidget(btnSource, 1, 1);
  frame->addWidget(lblTarget, 2, 0, 1, 2);
  frame->addWidget(txtTarget, 3, 0);
  frame->addWidget(btnTarget, 3, 1);
  top->addLayout(frame, 1);
  auto* buttons = new QVBoxLayout;
  btnOK = new QPushButton(QIcon::fromTheme("dialog-ok"), "OK", this);
  btnCancel = new QPushButton(QIcon::fromTheme("dialog-cancel"), "Cancel", this);
  btnOK->setDefault(true);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  buttons->addStretch();
  top->addLayout(buttons);
  outer->addLayout(top);
  chkFilterResults = new QCheckBox("Only export the last measurement of each step", this);
  outer->addWidget(chkFilterResults);
  labFilter = new QLabel("Tick the values to export for each step :", this);
  outer->addWidget(labFilter);
  grdFilter = new QTreeView(this);
  filterModel = new QStandardItemModel(0, 5, this);
  filterModel->setHorizontalHeaderLabels({"Step", "t", "V", "I", "Q"});
  grdFilter->setModel(filterModel);
  grdFilter->setUniformRowHeights(true);
  grdFilter->header()->setStretchLastSection(false);
  grdFilter->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The four tick columns stay 32 pixels wide, and the step column takes the rest of the width.
  for (int c = 1; c <= 4; ++c) {
    grdFilter->header()->setSectionResizeMode(c, QHeaderView::Fixed);
    grdFilter->setColumnWidth(c, 32);
  }
  grdFilter->setMinimumHeight(180);
  outer->addWidget(grdFilter, 1);

  connect(btnSource, &QToolButton::clicked, this, &frmFileConv::btnSource_Click);
  connect(btnTarget, &QToolButton::clicked, this, &frmFileConv::btnTarget_Click);
  // The clicked signal comes from the user and not from setChecked, so code that changes the box
  // has to call the handler itself, as Setup does, or reset the rest by hand, as FormLoad does.
  connect(chkFilterResults, &QCheckBox::clicked, this, &frmFileConv::chkFilterResults_Click);
  // The model sends itemChanged for changes made by code as well as by the user, which is why the
  // handler checks populating_.
  connect(filterModel, &QStandardItemModel::itemChanged, this, &frmFileConv::grdFilter_AfterEdit);
  connect(btnOK, &QPushButton::clicked, this,
          [this] { platform::AtEntryPoint("frmFileConv.btnOK_Click", [this] { btnOK_Click(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &frmFileConv::btnCancel_Click);
  setMinimumWidth(420);
  FormLoad();
}

// Puts the dialog back to its empty state: no source, no target, no filter, tree hidden. It runs
// at the end of the constructor, when all the widgets exist, and again after Cancel.
void frmFileConv::FormLoad() {
  txtSource->clear();
  txtTarget->clear();
  chkFilterResults->setChecked(false);
  sourceSelection_.clear();
  exportFilters_ = {};
  filterModel->removeRows(0, filterModel->rowCount());
  ShowFilter(false);
}

void frmFileConv::ShowFilter(bool shown) {
  labFilter->setVisible(shown);
  grdFilter->setVisible(shown);
  // Lets the dialog shrink when the tree goes and grow when it comes back.
  adjustSize();
}

// The box gets the shown form of the path, while sourceSelection_ keeps the path as it was given,
// which is the one the conversion reads.
void frmFileConv::Setup(const std::string& Source, const std::string& target) {
  txtSource->setText(QString::fromStdString(ShownPath(Source)));
  sourceSelection_ = {Source};
  txtTarget->setText(QString::fromStdString(ShownPath(target)));
  // A kept dialog may still have the filter on for another file. Its steps would not belong to the
  // new source, so the filter is switched off. setChecked does not send clicked, so the handler is
  // called here to empty the filters, hide the tree and adjust the target just set.
  if (chkFilterResults->isChecked()) {
    chkFilterResults->setChecked(false);
    chkFilterResults_Click();
  }
}

// A single file becomes the project's default data file, and the target is worked out from it and
// the previous target. With several files both boxes show placeholders, and the default file is
// left alone.
void frmFileConv::btnSource_Click() {
  platform::FileDialogOptions o;
  o.title = "Choose a data file to convert...";
  o.filter = "DC Data Files (*.dat,*.res)|*.dat;*.res|Impedance data Files (*.fra)|*.fra|All Files (*.*)|*.*";
  const std::string proposed = TrimString(cx_.project.DataDefaultFileName());
  o.fileName = DialogFileName(proposed);
  o.initialDir = DialogStartFolder(proposed, cx_.dataFolder);
  o.multiSelect = true;
  o.fileMustExist = true;
  const std::vector<std::string> files = ui().OpenFileDialog(o);
  // Cancelling the file dialog leaves the source, the target and the filters as they were.
  if (files.empty()) return;
  const std::string target = txtTarget->text().toStdString();
  if (files.size() == 1) {
    cx_.project.SetDataDefaultFileName(files[0]);
    const std::string source = ShownPath(files[0]);
    txtSource->setText(QString::fromStdString(source));
    sourceSelection_ = files;
    txtTarget->setText(QString::fromStdString(ShownPath(TargetAfterSourceChoice(target, source))));
  } else {
    txtSource->setText(kPlaceholderSources);
    sourceSelection_ = files;
    // This placeholder reaches RunConversion as the target text unless the user picks a target
    // afterwards.
    txtTarget->setText(chkFilterResults->isChecked() ? kPlaceholderSumTarget : kPlaceholderTarget);
  }
  // The steps in the tree belong to the old source, so they are read again; ticks already made are
  // lost.
  if (chkFilterResults->isChecked()) PopulateFilterGrid();
}

void frmFileConv::btnTarget_Click() {
  platform::FileDialogOptions o;
  o.title = "Choose a file to write to...";
  o.filter = "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*";
  o.initialDir = DialogStartFolder(cx_.project.DataDefaultFileName(), cx_.dataFolder);
  // The question about overwriting is asked here, when the file is chosen. The file need not exist
  // yet.
  o.overwritePrompt = true;
  o.fileMustExist = false;
  const std::string chosen = ui().SaveFileDialog(o);
  if (!chosen.empty()) txtTarget->setText(QString::fromStdString(ShownPath(chosen)));
}

// Ticking reads the steps before the tree is shown. Unticking drops the ticks, so ticking again
// starts with a fresh set. The target follows in both cases, because its name depends on the kind
// of export.
void frmFileConv::chkFilterResults_Click() {
  const bool ticked = chkFilterResults->isChecked();
  if (ticked) PopulateFilterGrid();
  else exportFilters_ = {};
  ShowFilter(ticked);
  txtTarget->setText(QString::fromStdString(TargetAfterFilterSwitch(txtTarget->text().toStdString(), ticked)));
}

// Rebuilds exportFilters_ and the tree from the chosen sources. FilterSourceFor decides which
// messages are due and whether steps can be read at all; if not, the filters stay empty and
// FilterRows works on an empty set.
void frmFileConv::PopulateFilterGrid() {
  // While this is set grdFilter_AfterEdit returns at once, so filling the model cannot write ticks
  // into exportFilters_.
  populating_ = true;
  filterModel->removeRows(0, filterModel->rowCount());
  exportFilters_ = {};
  const FilterSource source = FilterSourceFor(sourceSelection_);
  for (const std::string& m : source.Informations) ui().MsgBox(m, MsgButtons::OK, MsgIcon::Information);
  for (const std::string& m : source.Warnings) ui().MsgBox(m, MsgButtons::OK, MsgIcon::Exclamation);
  // Steps are read from the first file of the selection, and only when FilterSourceFor has allowed
  // it.
  if (source.ReadSteps) GetSteps(sourceSelection_[0], exportFilters_);
  QStandardItem* unit = nullptr;
  QStandardItem* channel = nullptr;
  // Makes the five cells of one tree row. None can be typed into; ticking is a separate item flag,
  // so step rows can still be made checkable.
  auto nodeRow = [](const std::string& text) {
    QList<QStandardItem*> row{new QStandardItem(QString::fromStdString(text))};
    for (int c = 1; c <= 4; ++c) {
      row << new QStandardItem;
      row.back()->setEditable(false);
    }
    row[0]->setEditable(false);
    return row;
  };
  // The rows must come parents first: a channel row is hung on the last unit seen and a step row
  // on the last channel seen, and both pointers are null until such a row has come.
  for (const FilterRow& r : FilterRows(exportFilters_)) {
    QList<QStandardItem*> row = nodeRow(r.Text);
    if (r.Level == 0) {
      unit = row[0];
      filterModel->appendRow(row);
    } else if (r.Level == 1) {
      channel = row[0];
      unit->appendRow(row);
    } else {
      // Kept in column 0 of the row, where the edit handler finds it whichever of the four columns
      // was ticked.
      row[0]->setData(QString("%1,%2,%3").arg(r.Unit).arg(r.Channel).arg(r.Step), kStepRole);
      for (int c = 1; c <= 4; ++c) {
        row[c]->setCheckable(true);
        row[c]->setCheckState(Qt::Unchecked);
      }
      channel->appendRow(row);
    }
  }
  grdFilter->expandAll();
  populating_ = false;
}

// Carries one tick from the tree to exportFilters_. Ticking column 3 of the row marked "1,2,5"
// sets "Current" for unit 1, channel 2, step 5; clearing it passes false for the same key.
void frmFileConv::grdFilter_AfterEdit(QStandardItem* item) {
  if (populating_ || !item || item->column() < 1 || item->column() > 4) return;
  const QModelIndex first = item->index().siblingAtColumn(0);
  const QStringList ucs = filterModel->data(first, kStepRole).toString().split(',');
  if (ucs.size() != 3) return;  // a unit or channel row carries no step
  SetFilterTick(exportFilters_, ucs[0].toInt(), ucs[1].toInt(), ucs[2].toInt(), kColumnKeys[item->column()],
                item->checkState() == Qt::Checked);
}

void frmFileConv::btnOK_Click() {
  // Hiding ends a modal showing; the run goes on inside this handler.
  done(QDialog::Accepted);
  // Kept in this function and not in the dialog, so the result can still be read if the dialog is
  // closed during the run.
  ConversionOutcome outcome;
  auto ran = cx_.windows.Call(dialogs::kRunBehindTransferWindow, false, [&] {
    outcome = RunConversion(sourceSelection_, txtTarget->text().toStdString(), chkFilterResults->isChecked(),
                            exportFilters_, ExportHooks());
    return outcome.Result;
  });
  // The dialog was unloaded while the conversion ran: what the conversion
  // came to goes to the trace, and the dialog is left alone.
  if (platform::WindowClosed(this)) {
    if (ran && outcome.Result != 0) DbgBox("File conversion closed before it ended : " + outcome.Message);
    return;
  }
  if (!ran) {
    // Another conversion runs (it has been said): the dialog comes back.
    setModal(false);
    show();
    return;
  }
  if (outcome.Result == 0) return;
  ui().MsgBox(outcome.Message, MsgButtons::OK, outcome.Information ? MsgIcon::Information : MsgIcon::Exclamation,
              outcome.Title);
  setModal(false);
  show();
}

// Ends the showing first and then clears the fields, so the next opening through the menu starts
// empty.
void frmFileConv::btnCancel_Click() {
  done(QDialog::Rejected);
  FormLoad();
}

namespace {

// The one dialog, kept in the context's slot between openings: owned by
// the main window (or unloaded through the registry's close where there is
// none).
frmFileConv& Loaded(const ViewerWindowsContext& cx) {
  // A new dialog is made when the slot holds no open one; otherwise the existing dialog is
  // returned with its fields as they were left.
  if (!platform::OpenWindow(cx.fileConv)) cx.fileConv = new frmFileConv(cx, platform::FrameWindow());
  return *cx.fileConv;
}

void ShowModal(frmFileConv& dlg) {
  // After a failed run the dialog may still be on screen without being modal. Qt applies a change
  // of modality only when a window is shown anew, so it is hidden first.
  if (dlg.isVisible()) dlg.hide();
  platform::RunModal(dlg);
  if (QWidget* frame = platform::FrameWindow()) frame->activateWindow();
}

}  // namespace

void RegisterFileConvWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx) {
  registry.RegisterForm("frmFileConv", {.show = [cx] { ShowModal(Loaded(cx)); },
                                        .open =
                                            [cx](const std::string& path) {
                                              frmFileConv& dlg = Loaded(cx);
                                              // Presets the fields before the modal showing, which
                                              // does not return until the dialog is ended.
                                              dlg.Setup(path, ConvertTargetFor(path));
                                              ShowModal(dlg);
                                              return true;
                                            },
                                        .loaded = [cx] { return platform::OpenWindow(cx.fileConv) != nullptr; },
                                        .close =
                                            [cx] {
                                              // The dialog is deleted later, from the event loop,
                                              // so a handler of its own that is still running can
                                              // finish. The slot is emptied at once, and the next
                                              // opening makes a new dialog.
                                              if (cx.fileConv) cx.fileConv->deleteLater();
                                              cx.fileConv.clear();
                                            }, .helpId = 22});
}
