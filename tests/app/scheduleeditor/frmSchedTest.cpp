// The schedule editor's windows offscreen: opened through the window
// registry on a .tsc, walked with Next and Previous, saved and closed.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/ServiceSet.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "scheduleeditor/ScheduleEditorWindows.h"
#include "scheduleeditor/frmLoop.h"
#include "scheduleeditor/frmRest.h"
#include "scheduleeditor/frmSched.h"
#include "scheduleeditor/frmSpectral.h"
#include "scheduleeditor/frmStepType.h"
#include "session/SessionWindows.h"
#include "shared/TextHelpers.h"
#include "session/SessionBoosters.h"
#include "shared/PromptOptions.h"
#include "session/CurrentSettings.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "stepeditors/frmImped.h"
#include "stepeditors/frmStep.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"
#include "support/Screenshot.h"
#include "session/SessionOptions.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

using platform::MsgResult;

void RegisterStepEditorWindows(app::WindowRegistry& registry);

namespace {

class frmSchedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    platform::UseIconTheme();
    outerUi_ = &platform::ui();
    platform::CurrentServices().ui = &ui;
    LoadBoosterList();
    PromptOptions().WarnUnsavedFile = true;
    PromptOptions().ConfirmStepRemoval = false;
    ViewOptions().TreeImageSize = 2;
    Project() = ProjectClass();
    Project().SetScheduleDefaultFileName(dir / "untitled.tsc");
    app::Windows().Clear();
    RegisterScheduleEditorWindows(app::Windows(), ProgramScheduleeditorWindowsContext());
    RegisterStepEditorWindows(app::Windows());
  }
  void TearDown() override {
    platform::ModalRunner() = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = dynamic_cast<frmSched*>(w)) {
        e->Model().Unsaved = false;
        delete e;
      }
    app::Windows().Clear();
    platform::CurrentServices().ui = outerUi_;
  }
  static std::vector<frmSched*> Editors() {
    std::vector<frmSched*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = dynamic_cast<frmSched*>(w); e && e->isVisible()) out.push_back(e);
    return out;
  }
  // A schedule of a normal step, a rest step and another normal step.
  std::string ThreeStepFile() {
    ScheduleClass s;
    s.FileId("Galvora_Schedule");
    s.version("12");
    for (int i = 0; i < 3; ++i) {
      StepClass& step = s.StepAt(i);
      step.StepType = i == 1 ? StepTypeRest : StepTypeNormal;
      step.Name(i == 1 ? "Rest for 60 Seconds 1 Sample/sec*" : "step " + std::to_string(i + 1));
      step.Duration = 60;
      step.NormalMode = true;
      step.NormalRate = 2;
      step.Period = 10;
      step.Dwell = 5;
      step.BandWidth = 1;
    }
    s.StepCount = 3;
    const std::string path = dir / "three.tsc";
    EXPECT_TRUE(s.Save(platform::ui(), path));
    return path;
  }
  static void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
    }
  }
  // Draws the window; with GALVORA_SCREENSHOTS set, into that folder.
  static void Picture(QWidget& w, const char* name) {
    const QPixmap pm = w.grab();
    EXPECT_FALSE(pm.isNull());
    testsupport::SaveScreenshot(pm, name);
  }
  static void Click(QDialog& d, const char* button) { d.findChild<QToolButton*>(button)->click(); }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  platform::Ui* outerUi_ = nullptr;  // the Ui the test runs with, put back after
};

TEST_F(frmSchedTest, OpeningAFileTwiceBringsTheSameEditorForward) {
  const std::string path = ThreeStepFile();
  ASSERT_TRUE(app::Windows().Open("frmSched", path));
  ASSERT_TRUE(app::Windows().Open("frmSched", path));
  ASSERT_EQ(Editors().size(), 1u);
  frmSched* e = Editors()[0];
  EXPECT_EQ(e->windowTitle().toStdString(), "Schedule Editor - '" + path + "'");
  EXPECT_EQ(e->TreeView->topLevelItemCount(), 3);
  EXPECT_EQ(e->TreeView->topLevelItem(1)->text(0).toStdString(), "2) Rest for 60 Seconds 1 Sample/sec");
  EXPECT_EQ(e->btnClose->text().toStdString(), "Close");
  EXPECT_TRUE(app::Windows().Show("frmSched"));
  EXPECT_EQ(Editors().size(), 2u);
  int empty = 0;
  for (frmSched* w : Editors()) empty += w->windowTitle() == "Schedule Editor" ? 1 : 0;
  EXPECT_EQ(empty, 1);
}

TEST_F(frmSchedTest, InTheMainWindowEditorsAreDocumentWindowsFoundByCaption) {
  QMainWindow main;
  auto* area = new QMdiArea(&main);
  main.setCentralWidget(area);
  platform::SetFrame(&main, area);
  main.show();
  const std::string path = ThreeStepFile();
  ASSERT_TRUE(app::Windows().Open("frmSched", path));
  ASSERT_TRUE(app::Windows().Show("frmSched"));
  ASSERT_TRUE(app::Windows().Open("frmSched", path));
  ASSERT_EQ(area->subWindowList().size(), 2);
  QMdiSubWindow* sub = area->activeSubWindow();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->windowTitle().toStdString(), "Schedule Editor - '" + path + "'");
  EXPECT_EQ(sub->widget()->objectName(), "frmSched");
  auto* editor = dynamic_cast<frmSched*>(sub->widget());
  Type(editor->txtComment, "x");
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::Cancel);
  sub->close();
  EXPECT_EQ(area->subWindowList().size(), 2);
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::No);
  editor->btnClose->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(area->subWindowList().size(), 1);
  EXPECT_TRUE(app::Windows().Loaded("frmSched"));
  area->closeAllSubWindows();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(app::Windows().Loaded("frmSched"));
  platform::SetFrame(nullptr, nullptr);
}

TEST_F(frmSchedTest, EditWalksWithNextAndPrevious) {
  ASSERT_TRUE(app::Windows().Open("frmSched", ThreeStepFile()));
  frmSched* e = Editors()[0];
  e->TreeView->setCurrentItem(e->TreeView->topLevelItem(0));
  std::vector<std::string> script = {"btnNext", "btnNext", "btnPrevious", "btnOK"};
  std::vector<std::string> seen;
  platform::ModalRunner() = [&](QDialog& d) {
    seen.push_back(d.objectName().toStdString());
    const std::string button = script.at(seen.size() - 1);
    Click(d, button.c_str());
    return d.result();
  };
  e->btnEdit->click();
  EXPECT_EQ(seen, (std::vector<std::string>{"frmStep", "frmRest", "frmStep", "frmRest"}));
  EXPECT_EQ(e->TreeView->currentItem(), e->TreeView->topLevelItem(1));
  EXPECT_EQ(e->btnClose->text().toStdString(), "Cancel");
}

TEST_F(frmSchedTest, SavedWindowClosesWithoutAQuestionAndAChangedOneAsks) {
  const std::string path = ThreeStepFile();
  ASSERT_TRUE(app::Windows().Open("frmSched", path));
  frmSched* e = Editors()[0];
  Type(e->txtComment, "cells");
  EXPECT_EQ(e->btnClose->text().toStdString(), "Cancel");
  ui.ExpectSave(path);  // the window's own file is proposed again
  e->btnSaveAs->click();
  EXPECT_EQ(e->btnClose->text().toStdString(), "Close");
  EXPECT_EQ(Project().ScheduleCount(), 1);
  ScheduleClass back;
  ASSERT_TRUE(back.Load(platform::ui(), path));
  EXPECT_EQ(TrimString(back.Comment()), "cells");

  int ticks = 0;
  app::Windows().RegisterCommand("frmWelcome.ScheduleEditorClosed", [&] { ++ticks; });
  e->btnClose->click();
  EXPECT_TRUE(Editors().empty());
  EXPECT_EQ(ticks, 1);

  ASSERT_TRUE(app::Windows().Open("frmSched", path));
  e = Editors()[0];
  Type(e->txtComment, "!");
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::Cancel);
  e->btnClose->click();
  ASSERT_EQ(Editors().size(), 1u);
  ui.ExpectMsg("Do you wish to save this schedule?", MsgResult::No);
  e->btnClose->click();
  EXPECT_TRUE(Editors().empty());
}

TEST_F(frmSchedTest, AddingARestStepThroughTheChooser) {
  ASSERT_TRUE(app::Windows().Show("frmSched"));
  frmSched* e = Editors()[0];
  platform::ModalRunner() = [&](QDialog& d) {
    if (d.objectName() == "frmStepType") Click(d, "btnRest");
    if (d.objectName() == "frmRest") Click(d, "btnOK");
    return d.result();
  };
  e->btnAdd->click();
  ASSERT_EQ(e->TreeView->topLevelItemCount(), 1);
  EXPECT_EQ(e->TreeView->topLevelItem(0)->text(0).toStdString(), "1) Rest for 60 Seconds 1 Sample/sec");
}

// Pictures of every window of the editor, for a look at them.
TEST_F(frmSchedTest, WindowsDrawOffscreen) {
  ASSERT_TRUE(app::Windows().Open("frmSched", ThreeStepFile()));
  frmSched* e = Editors()[0];
  e->resize(620, 520);
  e->TreeView->setCurrentItem(e->TreeView->topLevelItem(0));
  Picture(*e, "frmSched");

  const stepforms::UserUnits units{UserDecimalChar(), TemperatureUnitOption()};
  NormalStepForm normal(units, PowerBoosterTable());
  normal.FillNew(false);
  normal.SetSignal(SignalRamp);
  normal.SetRowTicked(0, true);
  frmStep step(normal);
  Picture(step, "frmStep");
  normal.DurationText = "";
  ui.ExpectMsg("You must enter a Duration value");
  Click(step, "btnOK");  // refused: the duration box turns yellow
  step.tabOptions->setCurrentIndex(2);
  Picture(step, "frmStep_rows");

  RestStepForm rest(units, PowerBoosterTable());
  rest.FillNew();
  frmRest restDlg(rest);
  Picture(restDlg, "frmRest");

  ImpedStepForm imped(false, units, PowerBoosterTable());
  imped.FillNew(false, 1);
  frmImped impedDlg(imped, nullptr);
  impedDlg.tabOptions->setCurrentIndex(1);
  Picture(impedDlg, "frmImped");

  LoopForm loop(units.decimal);
  frmLoop loopDlg(loop);
  Picture(loopDlg, "frmLoop");
  frmStepType chooser;
  Picture(chooser, "frmStepType");
  frmSpectral spectral(kDefaultHarmonicText, true);
  Picture(spectral, "frmSpectral");
}

}  // namespace

namespace {

// The Close button follows the editor's unsaved mark the moment it
// changes: no timer, no pending events.
TEST_F(frmSchedTest, CloseButtonFollowsTheUnsavedMarkAtOnce) {
  ASSERT_TRUE(app::Windows().Show("frmSched"));
  ASSERT_EQ(Editors().size(), 1u);
  frmSched* e = Editors()[0];
  ASSERT_EQ(e->btnClose->text().toStdString(), "Close");
  e->Model().SetComment("a change");
  EXPECT_EQ(e->btnClose->text().toStdString(), "Cancel");
  e->Model().Unsaved = false;
  EXPECT_EQ(e->btnClose->text().toStdString(), "Close");
  e->Model().SelectBooster(0);
  EXPECT_EQ(e->btnClose->text().toStdString(), "Cancel");
}

}  // namespace
