/*
 * Walks the user through stacked pages to pick a damaged data file, answer what the file itself is
 * not asked for (auxiliary channels, power boosters) and run the repair. The constructor builds
 * the pages and then loads them; each Next handler decides which page follows, so pages the
 * answers make needless are skipped. The chosen path waits in fileToRepair_ while the question
 * pages are shown, and the answers stay in the widgets until Choices() gathers them as the DC
 * repair starts. The repair runs inside a click handler and reports through the callbacks of
 * Progress(), which share cancelFlag_ with the Cancel buttons.
 */
#include "datafiles/frmRepair.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "datafiles/RepairWizard.h"
#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "shared/WindowRegistry.h"
#include "shared/DialogPaths.h"
#include "shared/DbgTrace.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::ui;

// Carries a file name into the next wizard opened. It must be set before the form is constructed,
// because the constructor reads it through Form_Load, which also empties it.
std::string frmRepair::PresetFileToRepair;

namespace {

// A twip is 1/1440 inch, so at 96 dots per inch a pixel is 1440 / 96 = 15 twips. The constructor's
// 7980 by 5925 twips thus become 532 by 395 pixels.
constexpr int kTwipsPerPixel = 15;

QString Q(const char* s) { return QString::fromUtf8(s); }

// The label is owned by the page given as its parent. Its font is copied, changed and set back, so
// the family stays that of the toolkit's default and only weight and size differ.
QLabel* Heading(QWidget* page, double points) {
  auto* l = new QLabel(Q("Repairing a data file..."), page);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSizeF(points);
  l->setFont(f);
  return l;
}

QLabel* Picture(QWidget* page) {
  auto* l = new QLabel(page);
  l->setPixmap(platform::ProgramPicture("drive-harddisk").pixmap(32, 32));
  l->setToolTip(Q("Do NOT click here!"));
  return l;
}

// Word wrap lets a long question grow downwards; without it the longest sentence would set the
// page's minimum width, and with it the wizard's fixed size.
QLabel* Text(const char* s, QWidget* parent) {
  auto* l = new QLabel(Q(s), parent);
  l->setWordWrap(true);
  return l;
}

// The order of the items is data: Choices() passes on the index of the selected item, not its
// text. Moving or inserting an item changes what the repair is told.
QComboBox* Combo(QWidget* parent, std::initializer_list<const char*> items) {
  auto* c = new QComboBox(parent);
  for (const char* i : items) c->addItem(Q(i));
  return c;
}

// A yes/no question with a second question about where the map comes
// from, enabled only with Yes.
struct QuestionTexts {
  // Both callers fill this struct by position, so the order of the fields must match the order of
  // their texts.
  const char* question;
  const char* no;
  const char* yes;
  const char* source;
  const char* fromHardware;
  const char* byHand;
};

// Builds both questions and hands the widgets back through the references, which are the form's
// members. "No" and "from hardware" start checked. The second question is not disabled here: the
// caller does that once and then connects the "yes" button, since toggled is signalled only when
// the state changes.
void Question(QWidget* page, QVBoxLayout* v, const QuestionTexts& t, QRadioButton*& no, QRadioButton*& yes,
              QLabel*& label, QRadioButton*& fromHardware, QRadioButton*& byHand) {
  v->addWidget(Text(t.question, page));
  no = new QRadioButton(Q(t.no), page);
  yes = new QRadioButton(Q(t.yes), page);
  // Radio buttons with the same parent exclude each other by default. The two groups keep the
  // questions apart; without them, choosing a map source would clear the Yes that enabled it.
  auto* g1 = new QButtonGroup(page);
  g1->addButton(no);
  g1->addButton(yes);
  no->setChecked(true);
  label = Text(t.source, page);
  fromHardware = new QRadioButton(Q(t.fromHardware), page);
  byHand = new QRadioButton(Q(t.byHand), page);
  auto* g2 = new QButtonGroup(page);
  g2->addButton(fromHardware);
  g2->addButton(byHand);
  fromHardware->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(no), static_cast<QWidget*>(yes), static_cast<QWidget*>(label),
                     static_cast<QWidget*>(fromHardware), static_cast<QWidget*>(byHand)})
    v->addWidget(w);
}

}  // namespace

frmRepair::frmRepair(const RepairWindowsContext& cx, QWidget* parent) : QDialog(parent), cx_(cx) {
  setProperty("HelpContextID", 21);
  setWindowTitle(Q("Data File Repair Wizard"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* outer = new QVBoxLayout(this);
  pages = new QStackedWidget(this);
  outer->addWidget(pages);

  // All pages must exist before the size is fixed below, because the layout's minimum size takes
  // in each page of the stack. They are added in this order, which differs from the index given to
  // MakePage, so a page is shown by its widget and not by a number.
  BuildIntroPage();
  BuildFilePage();
  BuildAuxQuestionPage();
  BuildAuxMapPage();
  BuildBoosterQuestionPage();
  BuildBoosterMapPage();
  BuildProgressPage();
  // The design size, widened where a page's answers need more: an answer
  // is never cut at the wizard's edge.
  setFixedSize(QSize(7980 / kTwipsPerPixel, 5925 / kTwipsPerPixel).expandedTo(outer->totalMinimumSize()));
  // Comes last, since it fills and selects widgets that the page builders create.
  Form_Load();
}

// A page of the wizard: its heading, with a picture near the top right
// corner that does nothing when clicked (two on the first pages the user
// sees), and its Cancel button; the page's layout is returned.
QVBoxLayout* frmRepair::MakePage(int index, double headingPoints, QWidget*& page) {
  // Sets the caller's member before anything else, as the builders go on to use it as the parent
  // of their own widgets.
  page = new QWidget(pages);
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  top->addWidget(Heading(page, headingPoints));
  top->addStretch(1);
  for (int n = index == 0 || index == 2 ? 2 : 1; n > 0; --n) top->addWidget(Picture(page));
  v->addLayout(top);
  // The index is the button's slot in btnCancel, not the page's place in the stack. The button is
  // only created here; PageBottom puts it into the layout after the builder has added the page's
  // contents.
  btnCancel[index] = new QPushButton(Q("Cancel"), page);
  connect(btnCancel[index], &QPushButton::clicked, this, [this, index] { btnCancel_Click(index); });
  pages->addWidget(page);
  return v;
}

// The page's Cancel and Next buttons at its foot, on the right.
void frmRepair::PageBottom(QVBoxLayout* v, QPushButton* cancel, QPushButton* next) {
  // The stretch takes up the spare height, which keeps the buttons at the foot of pages with
  // little text.
  v->addStretch(1);
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(cancel);
  if (next) h->addWidget(next);
  v->addLayout(h);
}

// Introduction
void frmRepair::BuildIntroPage() {
  QVBoxLayout* v = MakePage(0, 12, picIntro);
  v->addWidget(Text("Data files can sometimes be left in an incomplete state due to unexpected system failure (eg: a "
                    "power cut). If a file is closed before the summary table is written to the end of the file "
                    "then the file will need to be repaired using this wizard.",
                    picIntro));
  v->addWidget(Text("This process will attempt to build a new summary table by analysing the data that was written "
                    "to the file before it was closed. This data should then be usable by the graphs etc.",
                    picIntro));
  v->addWidget(Text("To select the file and start the repair process click the 'Next' button below...", picIntro));
  btnIntroNext = new QPushButton(Q("Next >>"), picIntro);
  btnIntroNext->setDefault(true);
  connect(btnIntroNext, &QPushButton::clicked, this, &frmRepair::btnIntroNext_Click);
  PageBottom(v, btnCancel[0], btnIntroNext);
}

// File choice
void frmRepair::BuildFilePage() {
  QVBoxLayout* v = MakePage(2, 9.75, picFile);
  v->addWidget(Text("Please choose the file to process...", picFile));
  optProj = new QRadioButton(Q("From project..."), picFile);
  lstProjDats = new QListWidget(picFile);
  optOther = new QRadioButton(Q("Other..."), picFile);
  txtOtherDat = new QLineEdit(picFile);
  txtOtherDat->setReadOnly(true);
  txtOtherDat->setMaxLength(256);
  btnDatBrowse = new QPushButton(Q("..."), picFile);
  chkBackup = new QCheckBox(Q("Backup the original file before repairing it ?   (Recommended)"), picFile);
  auto* group = new QButtonGroup(picFile);
  group->addButton(optProj);
  group->addButton(optOther);
  optProj->setChecked(true);
  v->addWidget(optProj);
  v->addWidget(lstProjDats);
  v->addWidget(optOther);
  auto* h = new QHBoxLayout;
  h->addWidget(txtOtherDat);
  h->addWidget(btnDatBrowse);
  v->addLayout(h);
  v->addWidget(chkBackup);
  btnFileNext = new QPushButton(Q("Next >>"), picFile);
  // Clicking a file in the list also answers the question above it, so the file clicked is the one
  // btnFileNext_Click takes even if "Other..." was chosen before.
  connect(lstProjDats, &QListWidget::itemClicked, this, [this] { optProj->setChecked(true); });
  connect(btnDatBrowse, &QPushButton::clicked, this, &frmRepair::btnDatBrowse_Click);
  connect(btnFileNext, &QPushButton::clicked, this, &frmRepair::btnFileNext_Click);
  PageBottom(v, btnCancel[2], btnFileNext);
}

// Auxiliary question
void frmRepair::BuildAuxQuestionPage() {
  QVBoxLayout* v = MakePage(3, 9.75, picAuxQ);
  Question(picAuxQ, v,
           {"Did the experiment which generated this file use Auxiliary Voltage and/or Temperature option "
            "channels?",
            "No, the data was collected using main channels only",
            "Yes, my experiment collected data from auxiliary channels",
            "The auxiliary channel assignment map needs to be rebuilt. Woud you like to copy the assignment maps "
            "from the units currently in your hardware list?",
            "Yes, use the assignment maps from the units in my hardware list",
            "No, I would like to manually enter the map information"},
           optMainOnly, optAux, lblHardware, optHardware, optManual);
  // Brings the second question into line with the "No" that Question() has checked; the connection
  // below reports only later changes.
  optAux_Click(false);
  connect(optAux, &QRadioButton::toggled, this, &frmRepair::optAux_Click);
  btnAuxQNext = new QPushButton(Q("Next >>"), picAuxQ);
  connect(btnAuxQNext, &QPushButton::clicked, this, &frmRepair::btnAuxQNext_Click);
  PageBottom(v, btnCancel[3], btnAuxQNext);
}

// Auxiliary maps by hand
void frmRepair::BuildAuxMapPage() {
  QVBoxLayout* v = MakePage(4, 9.75, picAuxMap);
  v->addWidget(Text("Select the auxiliary temperature channel thermocouple types, and the main channel that each "
                    "auxiliary voltage channel was linked with...",
                    picAuxMap));
  auto* grid = new QGridLayout;
  grid->addWidget(Text("Auxiliary temperature channels :", picAuxMap), 0, 0, 1, 2);
  grid->addWidget(Text("Auxiliary voltage channels :", picAuxMap), 0, 2, 1, 2);
  for (int i = 0; i < 8; ++i) {
    // The index is the code handed to SetManualAuxMaps: 0 for "Not used", 1 for "E Type", up to 4
    // for "T Type".
    cboThermoType[i] = Combo(picAuxMap, {"Not used", "E Type", "J Type", "K Type", "T Type"});
    grid->addWidget(new QLabel(QString::number(i + 1), picAuxMap), i + 1, 0);
    grid->addWidget(cboThermoType[i], i + 1, 1);
  }
  for (int i = 0; i < 16; ++i) {
    // Index 0 means not linked and any other index equals the 1-based main channel, so choosing
    // "3" hands on 3.
    cboAuxVmain[i] = Combo(picAuxMap, {"Not used", "1", "2", "3", "4", "5", "6", "7", "8"});
    if (i < 8) {
      grid->addWidget(new QLabel(QString::number(i + 1), picAuxMap), i + 1, 2);
      grid->addWidget(cboAuxVmain[i], i + 1, 3);
    } else {
      // Inputs 9 to 16 are not offered, but their boxes exist because Choices() reads all 16. They
      // stay at index 0 and so count as "Not used". Having no place in the grid, they are owned by
      // the page alone.
      cboAuxVmain[i]->setVisible(false);
      cboAuxVmain[i]->setEnabled(false);
    }
  }
  v->addLayout(grid);
  btnAuxMapNext = new QPushButton(Q("Next >>"), picAuxMap);
  connect(btnAuxMapNext, &QPushButton::clicked, this, &frmRepair::btnAuxMapNext_Click);
  PageBottom(v, btnCancel[4], btnAuxMapNext);
}

// Booster question
void frmRepair::BuildBoosterQuestionPage() {
  QVBoxLayout* v = MakePage(5, 9.75, picPBQ);
  Question(picPBQ, v,
           {"Did the experiment which generated this file use power booster(s) ?",
            "No, none of the channels used a power booster",
            "Yes, one or more channels had a power booster connected",
            "The power booster assignment map needs to be rebuilt. Woud you like to construct this using the "
            "power booster channel assignments currently in your hardware list?",
            "Yes, use my current list of power boosters to build the map",
            "No, I would like to manually enter the power booster channel assignment information"},
           optNoPB, optPB, lblPBHardware, optPBHardware, optPBManual);
  optPB_Click(false);
  connect(optPB, &QRadioButton::toggled, this, &frmRepair::optPB_Click);
  btnPBQNext = new QPushButton(Q("Next >>"), picPBQ);
  connect(btnPBQNext, &QPushButton::clicked, this, &frmRepair::btnPBQNext_Click);
  PageBottom(v, btnCancel[5], btnPBQNext);
}

// Boosters by hand
void frmRepair::BuildBoosterMapPage() {
  QVBoxLayout* v = MakePage(6, 9.75, picPBMap);
  v->addWidget(Text("Select the power boosters used...", picPBMap));
  v->addWidget(Text("Main channel power booster model :", picPBMap));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    // Choices() hands on the index, 0 for no booster and 1 for the model listed.
    cboPBModel[i] = Combo(picPBMap, {"No Booster", "Norvane 2860 Power Booster"});
    grid->addWidget(new QLabel(QString::number(i + 1), picPBMap), i, 0);
    grid->addWidget(cboPBModel[i], i, 1);
  }
  v->addLayout(grid);
  btnPBMapNext = new QPushButton(Q("Next >>"), picPBMap);
  connect(btnPBMapNext, &QPushButton::clicked, this, &frmRepair::btnPBMapNext_Click);
  PageBottom(v, btnCancel[6], btnPBMapNext);
}

// Progress
void frmRepair::BuildProgressPage() {
  QVBoxLayout* v = MakePage(1, 9.75, picProgress);
  v->addWidget(Text("Progress...", picProgress));
  lstProgress = new QListWidget(picProgress);
  v->addWidget(lstProgress);
  btnFinish = new QPushButton(Q("Finish"), picProgress);
  // Finish stays disabled until RunRepairDC has its result, so the page cannot be accepted while a
  // DC repair is still working.
  btnFinish->setEnabled(false);
  connect(btnFinish, &QPushButton::clicked, this, &frmRepair::btnFinish_Click);
  PageBottom(v, btnCancel[1], btnFinish);
}

void frmRepair::ShowPage(QWidget* page) { pages->setCurrentWidget(page); }

void frmRepair::Form_Load() {
  std::vector<std::string> entries;
  // If reading the project throws, entries stays empty and the form goes on as for a project
  // without files; a file can still be chosen by browsing.
  platform::Guard("frmRepair", "Form_Load", [&] { entries = datafiles::RepairCandidateEntries(cx_.project, &cx_.hooks); });
  // Each file shows as Linux writes a path and keeps its stored name.
  for (const std::string& e : entries) {
    auto* item = new QListWidgetItem(QString::fromStdString(ShownProjectEntry(e)), lstProjDats);
    item->setData(Qt::UserRole, QString::fromStdString(e));
  }
  // The file the user opened is the one selected; with none, the first
  // project file (files a run records into are not offered).
  const datafiles::RepairFileChoice choice = datafiles::ChooseRepairFile(entries, PresetFileToRepair);
  // The placeholder is an ordinary list row without a stored name. Disabling the list is what
  // marks it as no file: btnFileNext_Click tests isEnabled() as well as the current row.
  if (entries.empty()) {
    lstProjDats->addItem(Q("No files found in project"));
    lstProjDats->setEnabled(false);
    optProj->setEnabled(false);
  }
  // The row can be used directly because the list was filled with one item per entry, in the same
  // order.
  lstProjDats->setCurrentRow(choice.row);
  (choice.fromProject ? optProj : optOther)->setChecked(true);
  txtOtherDat->setText(QString::fromStdString(choice.otherFile));
  ShowPage(picIntro);
  // With a file already given, the introduction is passed over and the wizard opens where that
  // choice can be seen and changed.
  if (!PresetFileToRepair.empty()) {
    ShowPage(picFile);
    // Used once: a later opening from the menu starts afresh.
    PresetFileToRepair.clear();
  }
  chkBackup->setChecked(true);
  for (QComboBox* c : cboThermoType) c->setCurrentIndex(0);
  for (QComboBox* c : cboAuxVmain) c->setCurrentIndex(0);
  for (QComboBox* c : cboPBModel) c->setCurrentIndex(0);
}

void frmRepair::btnIntroNext_Click() { ShowPage(picFile); }

void frmRepair::btnDatBrowse_Click() {
  // Done before the dialog opens, so "Other..." stays chosen even when the user closes the dialog
  // without picking a file.
  optOther->setChecked(true);
  platform::FileDialogOptions o;
  o.title = "Choose a data file to repair...";
  o.filter = "DC Data Files (*.dat)|*.dat|Impedance data Files (*.fra)|*.fra|All Files (*.*)|*.*";
  o.fileMustExist = true;
  try {
    o.initialDir = TrimToDir(TrimString(cx_.project.DataDefaultFileName()));
  } catch (const std::exception& e) {
    // The dialog then opens where the toolkit chooses.
    DbgBox(std::string("Repair: no data folder to browse from: ") + e.what());
  }
  std::vector<std::string> chosen = ui().OpenFileDialog(o);
  // An empty result means nothing was picked; the earlier path in the text box and the project's
  // default file name are left as they were.
  if (chosen.empty()) return;
  // Remembered in the project, so the next browse takes its starting folder from this file.
  cx_.project.SetDataDefaultFileName(chosen.front());
  txtOtherDat->setText(QString::fromStdString(chosen.front()));
}

void frmRepair::btnFileNext_Click() {
  const bool fromProject = optProj->isChecked();
  if ((fromProject && (lstProjDats->currentRow() < 0 || !lstProjDats->isEnabled())) ||
      (!fromProject && txtOtherDat->text().isEmpty())) {
    ui().MsgBox("You must choose a file to repair", MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  // The stored name is read from the item's user data, because the text on show has been rewritten
  // for display. It is made absolute here; a browsed path is used as it stands.
  fileToRepair_ = fromProject ? CreateAbsolutePath(lstProjDats->currentItem()->data(Qt::UserRole).toString().toStdString())
                              : txtOtherDat->text().toStdString();
  // An empty text means no objection. The check is made before any page changes, so after a
  // refusal the user is still on the file page and can choose another file.
  if (const std::string refusal = datafiles::RecordingRefusal(&cx_.hooks, fileToRepair_); !refusal.empty()) {
    ui().MsgBox(refusal, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  // Only a DC file goes on to the questions about maps. An impedance file is repaired at once with
  // the backup choice of this page, and an invalid one leaves the page as it is.
  switch (datafiles::RepairFileKindOf(fileToRepair_)) {
    case datafiles::RepairFileKind::Dc:
      ShowPage(picAuxQ);
      break;
    case datafiles::RepairFileKind::Impedance: {
      ShowPage(picProgress);
      lastResult_ = datafiles::RepairImped(ui(), fileToRepair_, chkBackup->isChecked(), Progress(), &cx_.hooks);
      break;
    }
    case datafiles::RepairFileKind::NotValid:
      ui().MsgBox("The selected file is not a valid Galvora DC or Impedance data file", MsgButtons::OK,
                  MsgIcon::Exclamation);
      break;
  }
}

void frmRepair::optAux_Click(bool aux) {
  lblHardware->setEnabled(aux);
  optHardware->setEnabled(aux);
  optManual->setEnabled(aux);
}

// Both buttons are tested because a disabled radio button keeps its check. After Yes, "manually",
// then No, optManual is still checked, yet the map page must be skipped.
void frmRepair::btnAuxQNext_Click() { ShowPage(optAux->isChecked() && optManual->isChecked() ? picAuxMap : picPBQ); }

void frmRepair::btnAuxMapNext_Click() { ShowPage(picPBQ); }

void frmRepair::optPB_Click(bool pb) {
  lblPBHardware->setEnabled(pb);
  optPBHardware->setEnabled(pb);
  optPBManual->setEnabled(pb);
}

void frmRepair::btnPBQNext_Click() {
  // The repair starts from here unless the boosters are to be entered by hand; then it starts from
  // the next page. As before, optPBManual counts only together with Yes.
  if (optPB->isChecked() && optPBManual->isChecked()) {
    ShowPage(picPBMap);
    return;
  }
  RunRepairDC();
}

void frmRepair::btnPBMapNext_Click() { RunRepairDC(); }

void frmRepair::btnFinish_Click() { accept(); }

void frmRepair::btnCancel_Click(int) {
  // Set before the dialog is closed: a repair in progress learns of the cancel only by asking
  // Progress().Cancelled, and closing the dialog does not by itself stop it.
  cancelFlag_ = true;
  reject();
}

// Turns the widgets into the repair's input. With a "No" the matching map is not touched and keeps
// the default of RepairChoices. The hardware list is read at this moment, not when the question
// was answered.
datafiles::RepairChoices frmRepair::Choices() {
  datafiles::RepairChoices c;
  c.Backup = chkBackup->isChecked();
  auto index = [](QComboBox* b) {
    // A combo box with nothing selected has index -1. It is set to the first entry, so the box
    // shows the same "not used" or "no booster" that is handed on.
    if (b->currentIndex() < 0) b->setCurrentIndex(0);
    return b->currentIndex();
  };
  if (optAux->isChecked()) {
    if (optManual->isChecked()) {
      std::array<int, 8> thermo{};
      std::array<int, 16> auxV{};
      for (int i = 0; i < 8; ++i) thermo[i] = index(cboThermoType[i]);
      for (int i = 0; i < 16; ++i) auxV[i] = index(cboAuxVmain[i]);
      c.SetManualAuxMaps(thermo, auxV);
    } else {
      datafiles::AuxMapsFromHardware(cx_.system(), c);
    }
  }
  if (optPB->isChecked()) {
    if (optPBManual->isChecked()) {
      std::array<int, 8> model{};
      for (int i = 0; i < 8; ++i) model[i] = index(cboPBModel[i]);
      c.SetManualBoosters(model);
    } else {
      datafiles::BoostersFromHardware(cx_.system(), c);
    }
  }
  return c;
}

datafiles::RepairProgress frmRepair::Progress() {
  datafiles::RepairProgress p;
  // The callbacks hold a pointer to this form and must not be called once it is gone; the repairs
  // they are given to run while the form is open.
  p.AddLine = [this](const std::string& line, bool select) {
    lstProgress->addItem(QString::fromStdString(line));
    // Selecting the newest line makes the list scroll to it. Rows count from 0, so with three
    // lines the last is row 2.
    if (select) lstProgress->setCurrentRow(lstProgress->count() - 1);
  };
  p.Cancelled = [this] { return cancelFlag_; };
  p.DecimalChar = cx_.decimalChar();
  return p;
}

void frmRepair::RunRepairDC() {
  // Shown first, so the lines added during the repair and the Cancel button are in view while it
  // runs.
  ShowPage(picProgress);
  // Cleared before the repair can ask for it, so that only a cancel made from now on stops this
  // run.
  cancelFlag_ = false;
  datafiles::RepairChoices c;
  // The choices are gathered under a guard because reading the hardware list may fail; the repair
  // is then not started and the file is not touched by it.
  if (!platform::Guard("frmRepair", "RepairDC", [&] { c = Choices(); })) return;
  lastResult_ = datafiles::RepairDC(ui(), fileToRepair_, c, Progress(), &cx_.hooks);
  // Once the repair has returned there is nothing left to cancel, so Finish takes over from Cancel
  // as the way out.
  btnCancel[1]->setVisible(false);
  btnFinish->setEnabled(true);
}

// QDialog's accept() and reject() both end here, so the main window's status text and progress bar
// are reset however the wizard is left.
void frmRepair::done(int r) {
  ui().SetStatusText("");
  ui().SetProgress(0);
  QDialog::done(r);
}

// The repair wizard opens modal over the main window.
void RegisterDataFileWindows(app::WindowRegistry& registry, const RepairWindowsContext& cx) {
  // Opened on a file (the data information's Repair), the wizard starts
  // with that file chosen.
  registry.RegisterForm("frmRepair", {.show = [cx] {
                                        // The context is captured by copy, as the registry can
                                        // call this after RegisterDataFileWindows has returned.
                                        // The dialog is a local, so each opening starts with fresh
                                        // widgets and flags.
                                        frmRepair dlg(cx, platform::FrameWindow());
                                        platform::RunModal(dlg);
                                      },
                                      .open = [cx](const std::string& path) {
                                        // Must come before the dialog is constructed, as its
                                        // constructor takes the name and clears it.
                                        frmRepair::PresetFileToRepair = path;
                                        frmRepair dlg(cx, platform::FrameWindow());
                                        platform::RunModal(dlg);
                                        // Says that the wizard was opened, not that a file was
                                        // repaired: the result is the same after a cancel.
                                        return true;
                                      },
                                      .helpId = 21});
}
