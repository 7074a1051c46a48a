/*
 * Runs the real set-up dialog through one full round: settings are edited, saved to a graph file
 * and confirmed with OK, then loaded into a second dialog that is cancelled. ShowModal hands the
 * dialog to a callback that the test has installed, and the callback plays the user and returns
 * the dialog's result. The callback must therefore be in place before ShowModal is called. What
 * the user did is checked afterwards on the dialog's configuration, and the saved file is the only
 * link between the two dialogs.
 */
#include <functional>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "../experiment/ModelFixture.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "graphsetup/frmGraphConfiguration.h"
#include "platform/qt/Frame.h"
#include "session/SessionServices.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "support/WindowContexts.h"
#include "TraceFiles.h"

namespace {

using graphsetup::Axis;

// The runner is one program-wide slot: a new answer replaces the one before, and the destructor
// empties the slot rather than restoring it. This keeps a callback with references to a test's
// locals from outliving them.
struct ModalAnswer {
  explicit ModalAnswer(std::function<int(QDialog&)> f) { platform::ModalRunner() = std::move(f); }
  ~ModalAnswer() { platform::ModalRunner() = nullptr; }
};

class frmGraphConfigurationTest : public testsupport::ModelTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    ModelTest::SetUp();
    gstest::WriteTraceFiles(dir, {"cell.dat", "other.dat"}, {});
  }
  void TearDown() override {
    // WriteTraceFiles installs a provider that refers to this fixture's folder, so it has to be
    // replaced before the folder goes.
    gstest::RestoreProjectFolder();
    ModelTest::TearDown();
  }
  // Writes straight to the configuration, so SetControls must follow for the dialog to show it.
  // The scales start as automatic, which makes the manual limits set later a real change.
  static void Prepare(GraphConfigClass& g) {
    g.SetPlotType(0);
    g.SetYAxisType(1);
    g.SetY2AxisType(2);
    g.SetXAxisScaleAuto(true);
    g.SetYAxisScaleAuto(true);
    g.SetY2AxisScaleAuto(true);
    g.SetTraceIndex(0);
    g.TraceConfig()->SetEnabled(true);
    g.TraceConfig()->SetDataFile("\\cell.dat");
    g.SetGraphTitle("Cycle life");
  }
};

TEST_F(frmGraphConfigurationTest, EditsTraceAndAxesSavesLoadsAndClosesWithOkOrCancel) {
  app::WindowRegistry registry;
  RegisterGraphSetupWindows(registry, ProgramGraphsetupWindowsContext());
  auto dlg = app::Service<graph::GraphSetupService>().LoadDialog();
  ASSERT_TRUE(dlg);
  Prepare(dlg->GraphConfig());
  dlg->SetControls();

  const std::string path = dir / "a.gra";
  ModalAnswer answer([&](QDialog& d) {
    // The cast is unchecked, so no other kind of dialog may be run while this answer is installed.
    auto& f = static_cast<frmGraphConfiguration&>(d);
    EXPECT_EQ(f.windowTitle().toStdString(), "Graph Configuration");
    EXPECT_TRUE(f.optNormal->isChecked());
    EXPECT_EQ(f.axes[0].list->currentText().toStdString(), "Time");
    // Trace 3 is enabled with its own file.
    f.spnTraceSelector->setValue(3);
    f.chkTraceEnabled->setChecked(true);
    f.cboSelected7350DataFilename->addItem("\\other.dat");
    // Qt sends textActivated only for a user's choice, not for addItem, so the test sends it
    // itself. The same holds for textEdited after setText below.
    Q_EMIT f.cboSelected7350DataFilename->textActivated("\\other.dat");
    // The file's unit, channel and step fill the source lists.
    EXPECT_EQ(f.com7350UnitNumber->count(), 1);
    EXPECT_EQ(f.com7350StepNumber->currentText().toStdString(), "5");
    // The data source and the data to plot are chosen apart in one box.
    f.optDateTime->setChecked(true);
    EXPECT_TRUE(f.optMainData->isChecked());
    // Radio buttons under one parent exclude each other by default in Qt, so the two choices need
    // separate groups: optStep must clear optDateTime but leave optMainData.
    f.optStep->setChecked(true);
    EXPECT_TRUE(f.optMainData->isChecked());
    EXPECT_FALSE(f.optDateTime->isChecked());
    // The Y axis gets manual limits.
    f.axes[1].autoScale->setChecked(false);
    f.axes[1].min->setText("2");
    Q_EMIT f.axes[1].min->textEdited("2");
    f.axes[1].max->setText("4.5");
    Q_EMIT f.axes[1].max->textEdited("4.5");
    // Ctrl+Tab goes to the next page.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(&f, &key);
    EXPECT_EQ(f.tabGraphConfiguration->currentIndex(), 1);
    // From the last page back to the first; Ctrl+Shift+Tab is not a page key.
    f.tabGraphConfiguration->setCurrentIndex(5);
    // Index 5 is the last page, so the step forward wraps round to 0.
    QApplication::sendEvent(&f, &key);
    EXPECT_EQ(f.tabGraphConfiguration->currentIndex(), 0);
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&f, &back);
    EXPECT_EQ(f.tabGraphConfiguration->currentIndex(), 0);
    f.tabGraphConfiguration->setCurrentIndex(1);
    testsupport::SaveScreenshot(f.grab(), "graphsetup_trace");
    f.tabGraphConfiguration->setCurrentIndex(3);
    testsupport::SaveScreenshot(f.grab(), "graphsetup_yaxis");
    // A fixed dialog border; the colour panels are raised buttons that look
    // pressed in while held.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    f.tabGraphConfiguration->setCurrentIndex(5);
    if (QPushButton* panel = f.colourPanels[0]) {
      EXPECT_FALSE(panel->isFlat());
      panel->setDown(true);
      testsupport::SaveScreenshot(f.grab(), "graphsetup_view_pressed");
      panel->setDown(false);
    } else {
      // ASSERT macros can't be used in a callback that returns a value; this records the failure
      // and lets the dialog still be closed.
      ADD_FAILURE() << "no colour panel";
    }
    ui.ExpectSave(path);
    f.btnSave->click();
    f.btnOK->click();
    return f.result();
  });
  dlg->ShowModal();
  EXPECT_TRUE(dlg->OkWasPressed());
  GraphConfigClass& g = dlg->GraphConfig();
  EXPECT_EQ(g.YAxisMin(), 2);
  EXPECT_EQ(g.YAxisMax(), 4.5);
  // The selector counts from one and the configuration from zero, so trace 3 is index 2.
  g.SetTraceIndex(2);
  EXPECT_TRUE(g.TraceConfig()->Enabled());
  EXPECT_EQ(TrimString(g.TraceConfig()->DataFile()), "\\other.dat");
  EXPECT_EQ(Project().GraphCount(), 1);

  // A new dialog loads the file and shows the same settings; Cancel hands
  // nothing back.
  auto second = app::Service<graph::GraphSetupService>().LoadDialog();
  // Prepare isn't called for this dialog, so the title and limits checked below can only come from
  // the file.
  second->SetControls();
  ModalAnswer again([&](QDialog& d) {
    auto& f = static_cast<frmGraphConfiguration&>(d);
    ui.ExpectOpen({path});
    f.btnLoad->click();
    EXPECT_EQ(f.txtGraphTitle->text().toStdString(), "Cycle life");
    EXPECT_FALSE(f.axes[1].autoScale->isChecked());
    EXPECT_EQ(f.axes[1].max->text().toStdString(), "4.5");
    f.spnTraceSelector->setValue(3);
    EXPECT_EQ(f.cboSelected7350DataFilename->currentText().toStdString(), "other.dat");
    f.btnCancel->click();
    return f.result();
  });
  second->ShowModal();
  EXPECT_FALSE(second->OkWasPressed());
  // The service is program-wide, while the registry used here is local to the test, so the service
  // is removed before the registry goes.
  app::InstallService<graph::GraphSetupService>(nullptr);
}

}  // namespace
