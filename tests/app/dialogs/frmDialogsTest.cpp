// The application dialogs offscreen, driven as a user would, with the
// message boxes and choosers answered by the scripted Ui.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "../datafiles/DatBuilder.h"
#include "DialogsTestEnv.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DecodeData.h"
#include "dialogs/BackupSchedule.h"
#include "dialogs/Transfer.h"
#include "dialogs/Welcome.h"
#include "dialogs/frmBackup.h"
#include "dialogs/frmDebug.h"
#include "dialogs/frmOptions.h"
#include "dialogs/frmReports.h"
#include "dialogs/frmTip.h"
#include "dialogs/frmTransfer.h"
#include "dialogs/frmWelcome.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "session/SessionWindows.h"
#include "session/SessionDialogState.h"
#include "shared/Options.h"
#include "support/ScopedFileSizeLimit.h"
#include "shared/Diagnostics.h"
#include "session/SessionDiagnostics.h"
#include "shared/FrameServices.h"
#include "shared/WindowRegistry.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "platform/qt/Pictures.h"
#include "support/QtTestApp.h"
#include "support/WindowContexts.h"
#include "session/SessionOptions.h"
#include "shared/DbgTrace.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/PathText.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Settings.h"

using namespace dialogs;
using platform::MsgResult;

namespace {

// Saves a window's picture when GALVORA_SCREENSHOTS names a folder.
void Screenshot(QWidget& w, const char* name) {
  if (const char* dir = std::getenv("GALVORA_SCREENSHOTS")) {
    // A static initialiser runs once, so the icon theme is set before the first picture is taken
    // and not again for later ones.
    static bool themed = (platform::UseIconTheme(), true);
    (void)themed;
    w.show();
    // Gives the window the chance to lay itself out and paint before it is grabbed.
    QApplication::processEvents();
    w.grab().save(QString("%1/%2.png").arg(dir, name));
  }
}

// Binary mode hands the CR LF pairs to the comparisons unchanged. A file that cannot be opened
// reads as an empty string.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Puts the program's own dialog windows into the registry on top of the DialogsTest environment,
// so the tests open them by name as the program does. Each test starts with loaded options and an
// empty project.
class DialogWindows : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // Qt allows no widget before the application object exists, so this comes ahead of anything
    // that could make a window.
    testsupport::QtTestApp();
    LoadOptions();
    app::Windows().Clear();
    RegisterDialogWindows(app::Windows(), ProgramDialogsWindowsContext());
    Project() = ProjectClass();
  }
  void TearDown() override {
    // The windows are closed while they are still registered, and their pending events are run
    // before the registry is cleared. Cleared first, it would have nothing left to close them by
    // name.
    app::Windows().Close("frmDebug");
    app::Windows().Close("frmWelcome");
    QApplication::processEvents();
    app::Windows().Clear();
    DialogsTest::TearDown();
  }
  // The cast is not checked at run time, so T has to be the real widget type of the named control.
  template <class T>
  static T* Get(frmOptions& d, const char* name) {
    return static_cast<T*>(d.Control(name));
  }
};

}  // namespace

// ---- Options ------------------------------------------------------------------

TEST_F(DialogWindows, OptionsOkStoresAndSavesCancelDiscards) {
  {
    frmOptions dlg(ProgramDialogsWindowsContext());
    Screenshot(dlg, "frmOptions");
    dlg.tabOptions->setCurrentIndex(4);
    Screenshot(dlg, "frmOptionsGraphics");
    dlg.tabOptions->setCurrentIndex(3);
    Screenshot(dlg, "frmOptionsDisk");
    // The same four edits are made in both blocks. Here they end in Cancel, which must leave the
    // options as they were.
    Get<QCheckBox>(dlg, "chkCollapse")->setChecked(true);
    Get<QComboBox>(dlg, "cboPerformance")->setCurrentIndex(0);
    Get<QComboBox>(dlg, "cboSepChar")->setCurrentText("<tab>");
    Get<QLineEdit>(dlg, "txtFreeSpaceLimit")->setText("12.5");
    dlg.btnCancel_Click();
  }
  EXPECT_FALSE(Options().Collapse);
  // Not one write may have reached the settings store, neither while editing nor at Cancel.
  EXPECT_EQ(store.sets, 0);
  {
    frmOptions dlg(ProgramDialogsWindowsContext());
    Get<QCheckBox>(dlg, "chkCollapse")->setChecked(true);
    Get<QComboBox>(dlg, "cboPerformance")->setCurrentIndex(0);
    Get<QComboBox>(dlg, "cboSepChar")->setCurrentText("<tab>");
    Get<QLineEdit>(dlg, "txtFreeSpaceLimit")->setText("12.5");
    // Emptied just before OK, so the status text checked below comes from OK and not from opening
    // the dialog.
    ui.statusTexts.clear();
    dlg.btnOK_Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(Options().Collapse);
  EXPECT_EQ(Options().PerformanceIndex, 0);
  // The list shows the word "<tab>", but the option holds the tab character itself.
  EXPECT_EQ(Options().SepChar, "\t");
  EXPECT_EQ(Options().FreeSpaceLimit, 12.5f);
  EXPECT_EQ(store.Get(kSectionOptions, "PerformanceIndex", ""), "0");
  ASSERT_FALSE(ui.statusTexts.empty());
  EXPECT_EQ(ui.statusTexts.back(), "");
  // Read back at the next start.
  Options() = OptionsType{};
  // The options were just replaced by a fresh OptionsType, so the edited values can come back only
  // from the store.
  LoadOptions();
  EXPECT_TRUE(Options().Collapse);
  EXPECT_EQ(Options().SepChar, "\t");
}

// The options start away from their restored values, so a restore that did nothing would be seen.
// The data folder is the exception: "/srv/lab" must survive, while the graph file goes back to
// default.gra.
TEST_F(DialogWindows, OptionsRestoreThenOkStoresTheRestoreColumn) {
  Options().DataFolder = "/srv/lab";
  Options().ShowNewGraph = false;
  Options().CalDownload = 0;
  Options().AverageFilter = true;  // opening with both warnings' values stored shows neither
  Options().DefaultGraphFile = "/elsewhere/x.gra";
  frmOptions dlg(ProgramDialogsWindowsContext());
  dlg.btnDefaults_Click();  // shows no warning either
  EXPECT_EQ(Get<QComboBox>(dlg, "cboScheme")->currentIndex(), 0);
  dlg.btnOK_Click();
  EXPECT_TRUE(Options().ShowNewGraph);
  EXPECT_EQ(Options().CalDownload, 1);
  EXPECT_FALSE(Options().AverageFilter);
  EXPECT_EQ(Options().DataFolder, "/srv/lab");
  EXPECT_EQ(Options().DefaultGraphFile, JoinPath(GetPathMyData(), "default.gra"));
  // Colours keep red in the low byte, so 0xFFFF00 is full blue and full green, which is cyan.
  EXPECT_EQ(Options().GraphGridColour, 0xFFFF00);
}

TEST_F(DialogWindows, OptionsWarningsFollowTheUsersChoiceOnly) {
  frmOptions dlg(ProgramDialogsWindowsContext());
  // A box is scripted before the change that raises it, because setting the control runs its
  // handler at once.
  ui.ExpectMsg("use default calibration values");
  Get<QComboBox>(dlg, "cboCalDownload")->setCurrentIndex(0);
  ui.ExpectMsg("sampling instead of averaging");
  Get<QCheckBox>(dlg, "chkAverageFilter")->setChecked(true);
  Get<QCheckBox>(dlg, "chkAverageFilter")->setChecked(false);  // off: nothing
  ui.VerifyAllShown();
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Exclamation);
  // A free-space text of letters is refused and the dialog stays open.
  Get<QLineEdit>(dlg, "txtFreeSpaceLimit")->setText("lots");
  ui.ExpectMsg(kFreeSpaceNotNumber);
  dlg.btnOK_Click();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // The refused OK leaves the page with the free-space field in front, and the option keeps its
  // former 1.0.
  EXPECT_EQ(dlg.tabOptions->currentIndex(), 3);
  EXPECT_EQ(Options().FreeSpaceLimit, 1.0f);
}

TEST_F(DialogWindows, OptionsEnablingRules) {
  // These are set before the dialog is built, because the first checks are about the state it
  // opens in, before any click.
  Options().MonitorDiskSpace = false;
  Options().ShowNewGraph = false;
  Options().ShowThirdGraph = true;
  frmOptions dlg(ProgramDialogsWindowsContext());
  // Three groups start disabled: the disk-space controls while monitoring is off, the further
  // graph boxes while ShowNewGraph is off, and the cursor decimal places while chkEngCursor is
  // ticked. The steps below release a member of each group in turn.
  for (const char* c : {"lblDrive", "drvMonitor", "chkShowRegularFreeSpaceMessage", "lblWarn", "txtFreeSpaceLimit",
                        "lblMB", "chkBeepBelowLimit", "chkShowSecondGraph", "chkShowThirdGraph",
                        "chkPromptForGraphSetup", "lblCursorDecimalPlaces", "cboCursorDecimalPlaces"})
    EXPECT_FALSE(dlg.Control(c)->isEnabled()) << c;
  EXPECT_TRUE(Get<QCheckBox>(dlg, "chkShowThirdGraph")->isChecked());  // opening clears no box
  Get<QCheckBox>(dlg, "chkShowNewGraph")->setChecked(true);
  EXPECT_TRUE(dlg.Control("chkShowThirdGraph")->isEnabled());
  // Unlike opening, a click that turns the first graph off also clears the box that depends on it.
  Get<QCheckBox>(dlg, "chkShowNewGraph")->setChecked(false);
  EXPECT_FALSE(Get<QCheckBox>(dlg, "chkShowThirdGraph")->isChecked());
  Get<QCheckBox>(dlg, "chkEngCursor")->setChecked(false);
  EXPECT_TRUE(dlg.Control("cboCursorDecimalPlaces")->isEnabled());
  Get<QCheckBox>(dlg, "chkMonitorDiskSpace")->setChecked(true);
  EXPECT_TRUE(dlg.Control("txtFreeSpaceLimit")->isEnabled());
}

TEST_F(DialogWindows, OptionsNameTheDataSubFolderAsLinuxDoes) {
  frmOptions dlg(ProgramDialogsWindowsContext());
  // The label is found by its object name, so that name has to stay. The null check is fatal
  // because the pointer is used next.
  auto* note = dlg.findChild<QLabel*>("lblDataFolderNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text().toStdString(), "Note : A sub-folder \"Galvora\" will be created automatically");
}

TEST_F(DialogWindows, OptionsTabIsRememberedAndCtrlTabWraps) {
  {
    frmOptions dlg(ProgramDialogsWindowsContext());
    EXPECT_EQ(dlg.tabOptions->currentIndex(), 0);
    dlg.tabOptions->setCurrentIndex(3);
    dlg.btnCancel_Click();
  }
  // The page is remembered even though the dialog was cancelled.
  EXPECT_EQ(LastOptionsTab(), 3);
  frmOptions dlg(ProgramDialogsWindowsContext());
  EXPECT_EQ(dlg.tabOptions->currentIndex(), 3);
  // Page 5 is the last one, so the next Ctrl+Tab has to wrap round to 0.
  dlg.tabOptions->setCurrentIndex(5);
  // The keys go to a control on a page and not to the dialog, because that is where the focus is
  // when a user presses them. The dialog has to catch them all the same.
  QWidget* inside = dlg.Control("chkAllowIP");
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m) {
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(inside, &press);
  };
  key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(dlg.tabOptions->currentIndex(), 0);
  // Only plain Ctrl+Tab changes the page. With Shift or Alt added the dialog stays on page 0, and
  // the last key shows that it still listens.
  key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(dlg.tabOptions->currentIndex(), 0);
  key(Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(dlg.tabOptions->currentIndex(), 0);
  key(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(dlg.tabOptions->currentIndex(), 1);
}

TEST_F(DialogWindows, OptionsColourPanels) {
  Options().GraphColourScheme = 3;  // "Soft tone"
  Options().GraphBackColour = 0x000000;
  frmOptions dlg(ProgramDialogsWindowsContext());
  auto* back = Get<QPushButton>(dlg, "btnBackground");
  EXPECT_FALSE(back->isEnabled());
  // The panel shows the colour of the chosen scheme, not the stored black, and it is disabled
  // because the user may edit only the custom scheme.
  EXPECT_EQ(dlg.Form()["btnBackground"].value, 0xC0FFFF);
  // "Custom" brings the stored colours back and enables the panels.
  Get<QComboBox>(dlg, "cboScheme")->setCurrentIndex(kCustomScheme);
  EXPECT_TRUE(back->isEnabled());
  EXPECT_EQ(dlg.Form()["btnBackground"].value, 0x000000);
  EXPECT_NE(back->styleSheet().indexOf("color: #ffffff"), -1);  // white caption on black
  // The first chooser answers red and the second is cancelled, which is what nullopt stands for.
  ui.ExpectColour(0x0000FF).ExpectColour(std::nullopt);
  back->click();
  EXPECT_EQ(dlg.Form()["btnBackground"].value, 0x0000FF);
  EXPECT_NE(back->styleSheet().indexOf("background-color: #ff0000"), -1);  // red is the low byte
  // The caption follows the panel's colour to stay readable: white on black before, black on this
  // red.
  EXPECT_NE(back->styleSheet().indexOf("color: #000000"), -1);
  back->click();  // cancelled: unchanged
  EXPECT_EQ(dlg.Form()["btnBackground"].value, 0x0000FF);
  dlg.btnOK_Click();
  EXPECT_EQ(Options().GraphColourScheme, kCustomScheme);
  EXPECT_EQ(Options().GraphBackColour, 0x0000FF);
}

// ---- Diagnostics -------------------------------------------------------------------

TEST_F(DialogWindows, DiagnosticsListsTheLastThousandLinesAndLogsThemAll) {
  const std::string log = GetPathLogFile();
  DbgBox("before");  // closed: nothing at all
  EXPECT_FALSE(std::filesystem::exists(log));
  platform::UseIconTheme();  // as the program does at its start
  ASSERT_TRUE(app::Windows().Show("frmDebug"));
  frmDebug* w = DebugWindow();
  ASSERT_TRUE(w);
  EXPECT_TRUE(DebugWindowLoaded());
  for (int i = 1; i <= 1001; ++i) DbgBox("line " + std::to_string(i));
  ASSERT_EQ(w->lstDebug->count(), 1000);
  EXPECT_TRUE(w->lstDebug->item(0)->text().endsWith(" - line 2"));
  EXPECT_TRUE(w->lstDebug->item(999)->text().endsWith(" - line 1001"));
  QApplication::processEvents();
  EXPECT_EQ(w->lstDebug->currentRow(), 999);
  Screenshot(*w, "frmDebug");
  EXPECT_FALSE(w->windowIcon().isNull()) << "the window shows a picture of its own, not the toolkit's";
  app::Windows().Close("frmDebug");
  EXPECT_FALSE(DebugWindowLoaded());
  DbgBox("after");
  // "before" and "after" were traced while the window was closed, so neither may be in the file.
  // The numbered lines must all have been written, including the one that left the list.
  std::string text = Read(log);
  EXPECT_NE(text.find(" - line 1\r\n"), std::string::npos);
  EXPECT_NE(text.find(" - line 1001\r\n"), std::string::npos);
  EXPECT_EQ(text.find("before"), std::string::npos);
  EXPECT_EQ(text.find("after"), std::string::npos);
}

TEST_F(DialogWindows, DiagnosticsReopenedAtOnceKeepsTracing) {
  // "Clear Log File": the window unloaded and shown again at once; the old
  // window is deleted afterwards and must leave the new trace alone.
  app::Windows().Show("frmDebug");
  app::Windows().Close("frmDebug");
  std::filesystem::remove(GetPathLogFile());
  app::Windows().Show("frmDebug");
  QApplication::processEvents();
  // Qt's processEvents leaves deferred deletions waiting, so they are sent by hand. Without this
  // the old window would still exist and the checks below would prove nothing.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(DebugWindowLoaded());
  DbgBox("after clearing");
  ASSERT_TRUE(DebugWindow());
  // One line shows that the list belongs to the new window and that tracing still reaches it after
  // the old one is gone.
  EXPECT_EQ(DebugWindow()->lstDebug->count(), 1);
  EXPECT_NE(Read(GetPathLogFile()).find(" - after clearing\r\n"), std::string::npos);
}

TEST_F(DialogWindows, DiagnosticsOnAFullDiskShowsOneBox) {
  ui.ExpectMsg("On error occurred whilst writing to the log file");
  app::Windows().Show("frmDebug");
  {
    // The limit starts after the window has been shown, so it is writing that fails and not
    // opening the log. It is lifted at the end of the block.
    testsupport::ScopedFileSizeLimit full(0);  // the disk takes no more bytes
    for (int i = 0; i < 50; ++i) DbgBox("line " + std::to_string(i));
  }
  EXPECT_EQ(ui.shown.size(), 1u);
  // After the first failure the messages stop but the listing goes on: fifty lines and a single
  // box.
  EXPECT_EQ(DebugWindow()->lstDebug->count(), 50);
}

TEST_F(DialogWindows, DiagnosticsWithALogThatCannotBeOpenedStillLists) {
  // The log's folder is a file: the log cannot be made.
  std::filesystem::create_directories(home / "data");
  std::ofstream(GetPathAppData() + "/galvora.log/x");
  // A folder now stands at the path of the log itself, so opening it as a file fails.
  std::filesystem::create_directories(GetPathLogFile());
  ui.ExpectMsg("The log file could not be opened");
  app::Windows().Show("frmDebug");
  DbgBox("kept");
  EXPECT_EQ(DebugWindow()->lstDebug->count(), 1);
  EXPECT_EQ(ui.shown.size(), 1u);
}

// ---- Backup -----------------------------------------------------------------------------

TEST_F(DialogWindows, BackupChecksInOrderAndTurnsTheFieldYellow) {
  frmBackup dlg(ProgramDialogsWindowsContext());
  Screenshot(dlg, "frmBackup");
  EXPECT_TRUE(dlg.optDataOnly->isChecked());
  dlg.txtValue->setText("");
  dlg.txtDir->setText("");
  // Both fields are empty, yet only the period is reported and coloured: the checks stop at the
  // first failure, and the folder comes later.
  ui.ExpectMsg(kBackupPeriodEmpty);
  dlg.btnOK_Click();
  EXPECT_NE(dlg.txtValue->styleSheet().indexOf("#ffff00"), -1);
  EXPECT_EQ(dlg.txtDir->styleSheet().indexOf("#ffff00"), -1);
  dlg.txtValue->setText("0.5");
  // The text is a number this time, but half a period is refused as well, with a message of its
  // own.
  ui.ExpectMsg(kBackupPeriodInvalid);
  dlg.btnOK_Click();
  dlg.txtValue->setText("90");
  ui.ExpectMsg(kBackupFolderEmpty);
  dlg.btnOK_Click();
  EXPECT_NE(dlg.txtDir->styleSheet().indexOf("#ffff00"), -1);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // Three refused attempts have stored nothing in the project.
  EXPECT_EQ(Project().BackupEveryX(), 0);

  dlg.txtDir->setText(QString::fromStdString(home / "backups"));
  dlg.chkEveryX->setChecked(true);
  dlg.cboPeriod->setCurrentIndex(0);
  EXPECT_TRUE(dlg.txtValue->isEnabled());
  dlg.chkEveryDay->setChecked(true);  // the two exclude each other
  EXPECT_FALSE(dlg.chkEveryX->isChecked());
  // The period field is usable only while the "every X" box is ticked, so ticking the daily box
  // disables it.
  EXPECT_FALSE(dlg.txtValue->isEnabled());
  dlg.chkEveryX->setChecked(true);
  EXPECT_FALSE(dlg.chkEveryDay->isChecked());
  dlg.btnOK_Click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Period index 0 is minutes and the interval is kept in days: 90 / 1440 = 0.0625.
  EXPECT_DOUBLE_EQ(Project().BackupInterval(), 0.0625);
  ASSERT_FALSE(ui.statusTexts.empty());
  EXPECT_EQ(ui.statusTexts.back(), NextBackupStatusText(NextBackupTime()));
  // The test never makes this folder; accepting the dialog does.
  EXPECT_TRUE(std::filesystem::is_directory(home / "backups"));
}

TEST_F(DialogWindows, BackupNowWritesTheDatedFolder) {
  // The clock is declared first because the other two refer to it. Locals are destroyed in reverse
  // order, so it outlives them.
  testsupport::FakeClock clock;
  testsupport::ScopedClock useClock(&clock);
  testsupport::FakeTimers timers(clock);
  std::string data = home.Write("cell.dat", "readings");
  std::string d = data;
  // A backup copies the files listed in the project, so the data file has to be added before the
  // button is pressed.
  Project().AddFile(d, "", false, false, kIdData);
  frmBackup dlg(ProgramDialogsWindowsContext());
  dlg.txtDir->setText(QString::fromStdString(home / "bk"));
  dlg.btnBackupNow_Click();
  ASSERT_TRUE(std::filesystem::is_directory(home / "bk"));
  int folders = 0;
  for (auto& f : std::filesystem::directory_iterator(home / "bk")) {
    ++folders;
    // Four digits for the year and five two-digit parts, each led by an underscore: 4 + 5 * 3 =
    // 19.
    EXPECT_EQ(f.path().filename().string().size(), 19u);  // 2024_03_05_14_07_09
    EXPECT_EQ(Read((f.path() / "cell.dat").string()), "readings");
  }
  EXPECT_EQ(folders, 1);
  EXPECT_EQ(dlg.result(), 0);  // the dialog stays open
}

// ---- Report -------------------------------------------------------------------------------

TEST_F(DialogWindows, ReportDialogFieldsRulesAndGeneration) {
  // The experiment is built on the session's project, and after it is saved the dialog opens with
  // its path already filled in.
  ExperimentClass e(Project());
  e.SetFileId(kIdExperiment);
  e.SetVersion("11");
  e.UnitAt(0).SetName("Rack A");
  const std::string exp = home / "cell1.exp";
  ASSERT_TRUE(e.Save(platform::ui(), exp));
  Project().SetReportDefaultFileName("");
  frmReports dlg(ProgramDialogsWindowsContext());
  Screenshot(dlg, "frmReports");
  EXPECT_EQ(dlg.txtExperiment->text().toStdString(), exp);
  EXPECT_TRUE(dlg.chkSched->isChecked());
  EXPECT_TRUE(dlg.chkSteps->isChecked());
  // Steps are printed under their schedule, so the boxes keep each other in line: clearing the
  // schedules clears the steps, and ticking the steps brings the schedules back. Steps alone
  // cannot be chosen this way.
  dlg.chkSched->setChecked(false);
  EXPECT_FALSE(dlg.chkSteps->isChecked());
  dlg.chkSteps->setChecked(true);
  EXPECT_TRUE(dlg.chkSched->isChecked());
  ui.ExpectOpen({exp});
  // Choosing an experiment also proposes the report's path, here cell1.exp to cell1.txt in the
  // same folder.
  dlg.btnExpFileName_Click();
  EXPECT_EQ(dlg.txtReport->text().toStdString(), home / "cell1.txt");
  std::vector<std::string> opened;
  // The handler writes to a local through a reference, so nothing may open this window once the
  // test body has ended. TearDown clears the registry without opening it.
  app::Windows().RegisterForm("frmTextView", {.open = [&](const std::string& p) {
                                                opened.push_back(p);
                                                return true;
                                              }});
  dlg.btnOK_Click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(opened, std::vector<std::string>{home / "cell1.txt"});
  EXPECT_EQ(Project().ReportCount(), 1);
}

// ---- Getting started --------------------------------------------------------------------

TEST_F(DialogWindows, GuideTicksAndAsksOnceToStart) {
  int goShown = 0;
  // Stands in for the start dialog and counts how often the guide opens it.
  app::Windows().RegisterForm("frmGo", {.show = [&] { ++goShown; }});
  app::Windows().Run(kScheduleEditorClosed);  // closed guide: nothing remembered
  ASSERT_TRUE(app::Windows().Show("frmWelcome"));
  frmWelcome* w = WelcomeWindow();
  ASSERT_TRUE(w);
  EXPECT_TRUE(WelcomeWindowLoaded());
  Screenshot(*w, "frmWelcome");
  for (int n = 1; n <= 4; ++n) EXPECT_FALSE(w->TickShown(n));
  w->btnProject->click();  // no project-settings dialog registered: ticked all the same
  EXPECT_TRUE(w->TickShown(1));
  EXPECT_FALSE(app::NewProjectPending());
  // This earns the second tick, and the schedule editor closing in the next line earns the third.
  w->btnNewHardware->click();
  app::Windows().Run(kScheduleEditorClosed);
  EXPECT_TRUE(w->TickShown(3));
  w->Form_Activate();  // three ticks: no question
  app::Windows().Run(kExperimentEditorClosed);
  w->Form_Activate();  // four ticks but no experiment: no question
  std::string exp = home / "a.exp";
  // With four ticks in place, an experiment in the project is the last condition the question
  // waits for.
  Project().AddFile(exp, "", false, false, kIdExperiment);

  ui.ExpectMsg(kStartQuestion, MsgResult::No);
  // The activation handler is called directly, so each activation comes exactly when the test
  // wants it and does not depend on the window system's focus.
  w->Form_Activate();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].buttons, platform::MsgButtons::YesNo);
  w->Form_Activate();  // the focus coming back from the box: not asked again
  EXPECT_EQ(ui.shown.size(), 1u);
  // The user clicks elsewhere and back into the guide.
  QEvent leave(QEvent::WindowDeactivate);
  // Only a deactivation in between makes the guide ask again. Without it this activation would
  // stay as silent as the one before.
  QApplication::sendEvent(w, &leave);
  ui.ExpectMsg(kStartQuestion, MsgResult::Yes);
  // Yes opens the start dialog and closes the guide. The guide is deleted later through the event
  // queue, so the deferred deletions are sent by hand before it is checked to be gone.
  w->Form_Activate();
  EXPECT_EQ(goShown, 1);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(WelcomeWindowLoaded());
  EXPECT_EQ(WelcomeWindow(), nullptr);
}

TEST_F(DialogWindows, GuideShownAgainKeepsItsTicks) {
  app::Windows().Show("frmWelcome");
  frmWelcome* w = WelcomeWindow();
  app::Windows().Run(kExperimentEditorClosed);
  app::Windows().Show("frmWelcome");
  // The same pointer shows that the second Show brought back the open guide. A new window would
  // have started without the fourth tick.
  EXPECT_EQ(WelcomeWindow(), w);
  EXPECT_TRUE(w->TickShown(4));
}

// ---- Tip of the day ----------------------------------------------------------------------

TEST_F(DialogWindows, TipBoxStoresItsStateAtOnce) {
  const std::string tips = home.Write("TIPOFDAY.TXT", "First tip\r\nSecond tip\r\n");
  // Stored as off beforehand, so the -1 read after opening proves that opening the box wrote it.
  // The store holds -1 for true and 0 for false.
  store.Set(kSectionOptions, "ShowTipOfDay", "0");
  // With two tips, 0.9 * 2 = 1.8 picks index 1 and 0.1 * 2 = 0.2 picks index 0, so the second tip
  // comes before the first.
  std::vector<double> draws = {0.9, 0.1};
  size_t n = 0;
  frmTip dlg(nullptr, [&] { return draws[n++ % 2]; }, tips);
  Screenshot(dlg, "frmTip");
  // Every opening ticks the box and stores it.
  EXPECT_TRUE(dlg.chkLoadTipsAtStartup->isChecked());
  EXPECT_EQ(store.Get(kSectionOptions, "ShowTipOfDay", ""), "-1");
  EXPECT_EQ(dlg.lblTipText->text(), "Second tip");
  dlg.cmdNextTip_Click();
  EXPECT_EQ(dlg.lblTipText->text(), "First tip");
  // The change is checked in the store before OK is pressed, because the box does not wait for the
  // dialog to be accepted.
  dlg.chkLoadTipsAtStartup->setChecked(false);
  EXPECT_EQ(store.Get(kSectionOptions, "ShowTipOfDay", ""), "0");
  EXPECT_FALSE(GetShowTipOfDay(platform::settings()));
  dlg.cmdOK_Click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);

  frmTip missing(nullptr, {}, home / "none/TIPOFDAY.TXT");
  EXPECT_EQ(missing.lblTipText->text().toStdString(), TipsMissingText());
}

// ---- Conversion progress ---------------------------------------------------------------

namespace {

// Writes a data file with the given number of readings on one channel. The summary has to agree
// with the records: its [0][2] entries belong to Chan(0, 2), and the finish time and result count
// both follow the number of readings.
std::string GeneratedDat(const testsupport::TempDir& d, int readings) {
  dftest::DatBuilder b;
  b.Chan(0, 2).H(0x15, 4).H(0x23, 1);
  for (int i = 0; i < readings; ++i) b.Reading(8000 + i, 100, true);
  b.End();
  SummaryArrayType s = dftest::Summary({});
  s.UnitPresent[0] = 1;
  s.FinishTime[0][2] = dftest::kStart + readings;
  s.ResultCount[0][2] = readings;
  s.StepList[0][2].Steps = {{1, 117, 1, dftest::kStart, 0, 4, 1}};
  return d.Write("cell.dat", b.Finish(s));
}

}  // namespace

TEST_F(DialogWindows, CancelStopsADecodeTheCloseBoxLetsItFinish) {
  const std::string dat = GeneratedDat(home, 200);
  struct Case {
    bool cancel;
    int16_t result;
    bool flag;
  };
  // Cancel ends the decode with result 1 and sets the flag. Closing the window only takes it off
  // the screen, so the decode runs to its end, returns 0 and leaves the flag clear.
  for (const Case k : {Case{true, 1, true}, Case{false, 0, false}}) {
    SCOPED_TRACE(k.cancel);
    int records = 0;
    bool shownDuring = false;
    DecodeDataHooks hooks;
    // The decoder calls this again and again while it works, which gives the test a place to act
    // in the middle of a run, as a user would.
    hooks.Cancelled = [&] {
      // The fifth call is early in a file of 200 readings, so a decode that stopped, with 5 calls,
      // is easily told from one that ran on, with more than 100.
      if (++records == 5) {
        frmTransfer* w = ShownTransferWindow();
        shownDuring = w && w->isVisible();
        // With no visible window there is nothing to click, so the null pointer is left alone and
        // the check after the run reports the failure.
        if (!shownDuring) return TransferCancelled();
        if (k.cancel) w->btnCancel->click();
        else w->close();
        EXPECT_FALSE(w->isVisible());
      }
      // The flag is read after the click, so a cancel takes effect within the same call. That is
      // why the count stops at exactly 5.
      return TransferCancelled();
    };
    auto result = RunBehindTransferWindow(ProgramDialogsWindowsContext(), false, [&] { return DecodeDataFile(dat, datafiles::ProgramDataFileOptions(), hooks); });
    EXPECT_TRUE(shownDuring);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, k.result);
    EXPECT_EQ(TransferCancelled(), k.flag);
    if (k.cancel) EXPECT_EQ(records, 5);
    else EXPECT_GT(records, 100);
    EXPECT_EQ(ShownTransferWindow(), nullptr);
  }
  // Esc is Cancel.
  RunBehindTransferWindow(ProgramDialogsWindowsContext(), false, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key is sent from inside the work function, because the window exists only while that
    // function runs.
    QApplication::sendEvent(ShownTransferWindow(), &esc);
    return int16_t{1};
  });
  EXPECT_TRUE(TransferCancelled());
}

TEST_F(DialogWindows, OneConversionAtATime) {
  bool innerRan = false;
  auto outer = RunBehindTransferWindow(ProgramDialogsWindowsContext(), false, [&] {
    frmTransfer* running = ShownTransferWindow();
    if (running) Screenshot(*running, "frmTransfer");
    // Scripted inside the outer run, since it is the second conversion that must raise the
    // message.
    ui.ExpectMsg(kConversionBusy);
    // The call returns only when its work is done, so a second conversion can meet a running one
    // only if it is started from inside it.
    auto inner = RunBehindTransferWindow(ProgramDialogsWindowsContext(), true, [&] {
      innerRan = true;
      return int16_t{0};
    });
    // A refused conversion gives no result at all, which keeps it apart from a finished one that
    // returns 0.
    EXPECT_FALSE(inner);
    // The running conversion keeps its window and flag.
    EXPECT_EQ(ShownTransferWindow(), running);
    EXPECT_TRUE(running && running->isVisible());
    EXPECT_FALSE(TransferCancelled());
    return int16_t{0};
  });
  EXPECT_FALSE(innerRan);
  ASSERT_TRUE(outer);
  // The busy state has to end with the outer run, or each later conversion would be refused.
  EXPECT_FALSE(ConversionInProgress());
}
