/*
 * Walks the repair wizard through its pages by calling the button handlers directly, and checks
 * the current page after each step and the repaired file at the end. Data files are built in
 * temporary folders. Each message box is announced to the scripted user interface before the click
 * that raises it, so the order of those two lines matters. The preset file, the project and the
 * list of runs live outside the wizard: a test sets them before it constructs the window, which
 * takes them in as it opens.
 */
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/frmRepair.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/qt/Pictures.h"
#include "session/SessionRuns.h"
#include "shared/RunningExperiments.h"
#include "support/ScriptedUi.h"
#include "support/RecordingRun.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"

using dftest::DatBuilder;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// Qt needs one application object before any widget is made, and allows only one at a time, so it
// is created on the first call and kept. It holds on to argc and argv, which is why these are
// static too.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// Five readings on channel (0, 0) and one on (0, 1), with the last three bytes taken off. The cut
// falls in the single reading of (0, 1), so the five before it must survive a repair and this one
// must not.
std::string CutRun(TempDir& d) {
  DatBuilder b;
  b.Chan(0, 0).H(0x23, 1).H(0x15, 2);
  for (int k = 0; k < 5; ++k) b.Reading(10 + k, 20 + k, true);
  b.Chan(0, 1).H(0x23, 1).H(0x15, 2).Reading(1, 2, true);
  return d.Write("cell.dat", b.Raw().substr(0, b.Raw().size() - 3));
}

// A cut run in a folder of its own, the messages scripted, the program's
// application up for the wizard.
struct CutRunCase {
  // The members are built before this body runs, in the order declared: p needs the folder d, and
  // su needs ui. They go in reverse, so the scripted interface is taken out of use before it is
  // destroyed.
  CutRunCase() { EnsureApp(); }
  TempDir d;
  const std::string p = CutRun(d);
  ScriptedUi ui;
  ScopedUi su{&ui};
};

}  // namespace

TEST(frmRepair, DcRepairWithHandEnteredMapsAndBoosters) {
  CutRunCase c;
  frmRepair w(ProgramDatafilesWindowsContext());
  EXPECT_EQ(w.pages->currentWidget(), w.picIntro);
  EXPECT_TRUE(w.optOther->isChecked());  // the project has no data files
  EXPECT_FALSE(w.optProj->isEnabled());
  w.btnIntroNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picFile);

  c.ui.ExpectMsg("You must choose a file to repair");
  w.btnFileNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picFile);
  // A file that exists but holds plain text: refused by its content, and the wizard stays on the
  // file page just as it does with no file chosen.
  w.txtOtherDat->setText(QString::fromStdString(c.d.Write("x.txt", "hello")));
  c.ui.ExpectMsg("The selected file is not a valid Galvora DC or Impedance data file");
  w.btnFileNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picFile);

  w.txtOtherDat->setText(QString::fromStdString(c.p));
  // Without the backup no cell.old may appear beside the file, which is checked at the end.
  w.chkBackup->setChecked(false);
  w.btnFileNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picAuxQ);
  // Entering a map by hand makes sense only once auxiliary channels are said to exist, so this
  // choice opens with optAux.
  EXPECT_FALSE(w.optManual->isEnabled());
  w.optAux->setChecked(true);
  EXPECT_TRUE(w.optManual->isEnabled());
  w.optManual->setChecked(true);
  w.btnAuxQNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picAuxMap);
  // The box's index is the channel. The choice is read back below from AuxTMap[7][1], a unit
  // without any readings, so one box serves more than the unit in the file.
  w.cboThermoType[1]->setCurrentIndex(3);
  w.btnAuxMapNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picPBQ);
  w.optPB->setChecked(true);
  w.optPBManual->setChecked(true);
  w.btnPBQNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picPBMap);
  // List position 1 is stored as code 2.0, and the untouched box next to it as 1.0. Both are read
  // back on unit 3, which has no readings either.
  w.cboPBModel[0]->setCurrentIndex(1);
  c.ui.ExpectMsg("File repaired successfully");
  // The last page of questions: this click runs the whole repair before it returns, so the result
  // can be checked straight after it.
  w.btnPBMapNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picProgress);
  EXPECT_EQ(w.LastResult(), datafiles::RepairResult::Repaired);
  EXPECT_TRUE(w.btnFinish->isEnabled());
  // Index 1 is the progress page's Cancel button, which has nothing left to cancel once the repair
  // is done.
  EXPECT_TRUE(w.btnCancel[1]->isHidden());
  EXPECT_GT(w.lstProgress->count(), 5);
  EXPECT_FALSE(std::filesystem::exists(c.d / "cell.old"));

  SummaryArrayType s = dftest::SummaryOf(c.p);
  EXPECT_EQ(s.ResultCount[0][0], 5);
  EXPECT_EQ(s.AuxTMap[7][1], 3);
  EXPECT_EQ(s.PowerBoosterCode[3][0], 2.0f);
  EXPECT_EQ(s.PowerBoosterCode[3][1], 1.0f);
  // Channel 2 has an auxiliary thermocouple: its one reading lost its
  // delimiter to the cut, so it is not complete.
  EXPECT_EQ(s.ResultCount[0][1], 0);
}

TEST(frmRepair, QuestionsLeadByTheAnswersGivenLast) {
  CutRunCase c;
  frmRepair w(ProgramDatafilesWindowsContext());
  w.txtOtherDat->setText(QString::fromStdString(c.p));
  w.btnFileNext_Click();
  w.optAux->setChecked(true);
  w.optManual->setChecked(true);
  // The manual choice made just before stays behind a "No" and must not lead to the map page: Next
  // goes on to the booster question.
  w.optMainOnly->setChecked(true);  // back to "No": no map page
  w.btnAuxQNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picPBQ);
  c.ui.ExpectMsg("File repaired successfully");
  // No booster is chosen, so there is no booster map to ask for and this click starts the repair.
  w.btnPBQNext_Click();
  EXPECT_TRUE(std::filesystem::exists(c.d / "cell.old"));  // backup checked by default
  // The map page was skipped, so the thermocouple map stays at zero.
  EXPECT_EQ(dftest::SummaryOf(c.p).AuxTMap[0][0], 0);
}

TEST(frmRepair, ImpedanceFileGoesStraightToProgressAndPresetIsUsedOnce) {
  EnsureApp();
  TempDir d;
  const std::string f = d.Write("z.fra", dftest::FraFile("5", {dftest::FraPoint{}}, false));
  ScriptedUi ui;
  ScopedUi su(&ui);
  {
    // The preset must be set before the window is constructed, because the constructor reads it to
    // choose the first page. It is emptied at once, so that the next wizard opens on the
    // introduction, as the second window below shows.
    frmRepair::PresetFileToRepair = f;
    frmRepair w(ProgramDatafilesWindowsContext());
    EXPECT_EQ(w.pages->currentWidget(), w.picFile);
    EXPECT_EQ(frmRepair::PresetFileToRepair, "");
    w.txtOtherDat->setText(QString::fromStdString(f));
    w.chkBackup->setChecked(false);
    ui.ExpectMsg("File repaired successfully");
    // An impedance file has no auxiliary or booster questions, so this one click goes from the
    // file page through the repair.
    w.btnFileNext_Click();
    EXPECT_EQ(w.pages->currentWidget(), w.picProgress);
    EXPECT_FALSE(w.btnFinish->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(d / "z.old"));
    EXPECT_EQ(TempDir::Read(f).substr(TempDir::Read(f).size() - 4), "HTFN");
  }
  frmRepair again(ProgramDatafilesWindowsContext());
  EXPECT_EQ(again.pages->currentWidget(), again.picIntro);
  again.btnCancel_Click(0);
  EXPECT_EQ(again.result(), QDialog::Rejected);
  EXPECT_EQ(ui.statusTexts.back(), "");
}

// Every page of the wizard shows its own Cancel button in its button row.
TEST(frmRepair, EveryPageHasItsOwnCancelButton) {
  EnsureApp();
  ScriptedUi ui;
  ScopedUi su(&ui);
  frmRepair w(ProgramDatafilesWindowsContext());
  // In the order of the btnCancel indices, not of the walk through the pages: the progress page is
  // 1. The table is indexed by button, so a button added to btnCancel needs its page added here.
  const QWidget* pages[] = {w.picIntro, w.picProgress, w.picFile, w.picAuxQ, w.picAuxMap, w.picPBQ, w.picPBMap};
  for (size_t i = 0; i < w.btnCancel.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(w.btnCancel[i], nullptr);
    EXPECT_EQ(w.btnCancel[i]->parentWidget(), pages[i]);
    bool inRow = false;
    // Layouts nested in the page's layout are its QObject children. indexOf gives -1 for a widget
    // that is not directly in a layout, so the button must sit in a row one level down.
    for (QObject* o : pages[i]->layout()->children())
      if (auto* l = qobject_cast<QLayout*>(o); l && l->indexOf(w.btnCancel[i]) >= 0) inRow = true;
    EXPECT_TRUE(inRow);
  }
}

// Every page carries the heading's picture near its top right corner, two
// of them on the first and the file page; clicking one does nothing.
TEST(frmRepair, EveryPageCarriesTheHeadingPicture) {
  EnsureApp();
  platform::UseIconTheme();
  ScriptedUi ui;
  ScopedUi su(&ui);
  frmRepair w(ProgramDatafilesWindowsContext());
  const struct {
    const QWidget* page;
    int pictures;
  } pages[] = {{w.picIntro, 2}, {w.picFile, 2},  {w.picProgress, 1}, {w.picAuxQ, 1},
               {w.picAuxMap, 1}, {w.picPBQ, 1}, {w.picPBMap, 1}};
  for (const auto& p : pages) {
    int n = 0;
    // The pictures have no names of their own to look up; their tool tip tells them from the
    // page's other labels.
    for (const QLabel* l : p.page->findChildren<QLabel*>())
      if (l->toolTip() == "Do NOT click here!") {
        ++n;
        EXPECT_FALSE(l->pixmap().isNull());
      }
    EXPECT_EQ(n, p.pictures) << p.page->objectName().toStdString();
  }
}

// The user opened a damaged file outside the project and asked for its
// repair while another run records into the project's first data file:
// the wizard is on the opened file, and the live file is neither offered
// nor accepted when typed in.
TEST(frmRepair, OpenedOnAFileOutsideTheProjectWhileARunRecords) {
  CutRunCase c;
  TempDir project;
  DatBuilder whole;
  whole.Chan(0, 0).H(0x23, 1).Reading(1, 2, true);
  const std::string live = project.Write("live.dat", whole.Raw());
  const std::string older = project.Write("older.dat", whole.Raw());
  for (std::string file : {live, older}) Project().AddFile(file, "", false, false);
  // The list checked below should hold one file less than the project, so both files must really
  // have been added first.
  ASSERT_EQ(Project().DataCount(), 2);
  Runs().Install(0, std::make_unique<testsupport::RecordingRun>(live, "/lab/cell run.exp"));

  frmRepair::PresetFileToRepair = c.p;
  frmRepair w(ProgramDatafilesWindowsContext());
  EXPECT_EQ(w.pages->currentWidget(), w.picFile);
  EXPECT_TRUE(w.optOther->isChecked());
  EXPECT_EQ(w.txtOtherDat->text().toStdString(), c.p);
  // Only the older file is offered. No row is selected, since the wizard stands on the file
  // outside the project.
  ASSERT_EQ(w.lstProjDats->count(), 1);
  EXPECT_EQ(w.lstProjDats->item(0)->text().toStdString(), older);
  EXPECT_EQ(w.lstProjDats->currentRow(), -1);

  const std::string liveBytes = TempDir::Read(live);
  w.txtOtherDat->setText(QString::fromStdString(live));
  // The message names the run by its file name, without the /lab folder.
  c.ui.ExpectMsg("cannot be repaired because the running experiment cell run.exp is still recording into it");
  w.btnFileNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picFile);
  // The refusal must come before the first write: a run is still appending to these bytes.
  EXPECT_EQ(TempDir::Read(live), liveBytes);

  w.txtOtherDat->setText(QString::fromStdString(c.p));
  // A refusal does not block the wizard; with the cut file typed in again the same click goes on.
  w.btnFileNext_Click();
  EXPECT_EQ(w.pages->currentWidget(), w.picAuxQ);
  EXPECT_EQ(w.FileToRepair(), c.p);
  // The list of runs outlives this test, and a run left in it would still guard its file in the
  // tests that follow.
  Runs().RemoveAll();
}

// Every answer and check box of every page shows whole inside the wizard:
// none runs past its right edge ("...assignment infor").
TEST(frmRepair, EveryAnswerShowsWhole) {
  EnsureApp();
  ScriptedUi ui;
  ScopedUi su(&ui);
  frmRepair w(ProgramDatafilesWindowsContext());
  w.show();
  for (QWidget* page : {w.picIntro, w.picFile, w.picProgress, w.picAuxQ, w.picAuxMap, w.picPBQ, w.picPBMap}) {
    w.pages->setCurrentWidget(page);
    // Pages get their final geometry only when shown, so each is made current and its pending
    // layout events are run before anything is measured.
    QApplication::processEvents();
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
      if (!qobject_cast<QRadioButton*>(b) && !qobject_cast<QCheckBox*>(b)) continue;
      // Measured with the width the text asks for, not the width the button was given: a button
      // squeezed by its layout would lie inside the window and still cut its text.
      const int right = b->mapTo(&w, QPoint(b->sizeHint().width(), 0)).x();
      EXPECT_LE(right, w.width()) << b->text().toStdString();
    }
  }
}
