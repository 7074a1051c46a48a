// The export dialog offscreen: opened for one data file by its form name,
// a step ticked in the outline, OK writes the summary, opens it in the
// shell; a run that fails shows its message and the dialog again.
#include <filesystem>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "dialogs/frmTransfer.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/qt/Frame.h"
#include "session/SessionWindows.h"
#include "shared/DataSummary.h"
#include "shared/WindowRegistry.h"
#include "support/FakeShell.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"
#include "viewers/FileConv.h"
#include "viewers/frmFileConv.h"

using testsupport::FakeShell;
using testsupport::ScopedShell;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

std::string StepRun(const TempDir& d) {
  dftest::DatBuilder b;
  b.Chan(0, 2).H(0x15, 4).H(0x23, 1).Reading(8000, 100, true).Reading(8100, 100, true);
  b.H(0x23, 2).Reading(9000, 50, true).End();
  SummaryArrayType s = dftest::Summary({});
  s.UnitPresent[0] = 1;
  s.FinishTime[0][2] = dftest::kStart + 3;
  s.ResultCount[0][2] = 3;
  s.StepList[0][2].Steps = {{1, 117, 1, dftest::kStart, 0, 4, 1}, {2, 140, 1, dftest::kStart + 2, 0, 4, 1}};
  return d.Write("cell.dat", b.Finish(s));
}

// A data file with two steps on unit 1 channel 3, the dialog and the
// progress window it converts behind registered, the shell and the message
// boxes recorded.
struct DialogFixture {
  DialogFixture() {
    testsupport::QtTestApp();
    RegisterFileConvWindows(registry, ProgramViewersWindowsContext());
    RegisterTransferWindow(app::Windows(), ProgramDialogsWindowsContext());
  }
  ~DialogFixture() { registry.Close("frmFileConv"); }
  TempDir d;
  ScriptedUi ui;
  ScopedUi su{&ui};
  FakeShell shell;
  ScopedShell ss{&shell};
  std::string dat = StepRun(d);
  app::WindowRegistry registry;
};

struct ModalAnswer {
  explicit ModalAnswer(std::function<int(QDialog&)> f) { platform::ModalRunner() = std::move(f); }
  ~ModalAnswer() { platform::ModalRunner() = nullptr; }
};

}  // namespace

TEST(frmFileConv, ConvertsTheTickedStepsOfAPresetSource) {
  DialogFixture f;
  const TempDir& d = f.d;
  const std::string& dat = f.dat;

  ModalAnswer answer([&](QDialog& dlg) {
    auto& w = dynamic_cast<frmFileConv&>(dlg);
    EXPECT_EQ(w.txtSource->text().toStdString(), dat);
    EXPECT_EQ(w.txtTarget->text().toStdString(), d / "cell.csv");
    w.chkFilterResults->setChecked(true);
    w.chkFilterResults_Click();
    EXPECT_TRUE(w.grdFilter->isVisibleTo(&w));
    // Unit 1 > Channel 3 > Step 2, column V.
    QStandardItem* unit = w.filterModel->item(0);
    EXPECT_EQ(unit->text(), "Unit 1");
    QStandardItem* channel = unit->child(0);
    EXPECT_EQ(channel->text(), "Channel 3");
    EXPECT_EQ(channel->rowCount(), 2);
    EXPECT_EQ(channel->child(1)->text(), "Step 2");
    channel->child(1, 2)->setCheckState(Qt::Checked);
    unit->child(0, 2)->setCheckState(Qt::Checked);  // a channel row: no step, nothing changes
    EXPECT_TRUE(w.ExportFilters()[0][2].Steps[1].Voltage);
    EXPECT_EQ(CheckFilter(w.ExportFilters()), "");
    w.btnOK_Click();
    return QDialog::Accepted;
  });
  EXPECT_TRUE(f.registry.Open("frmFileConv", dat));
  const std::string csv = d / "cell.csv";
  ASSERT_TRUE(std::filesystem::exists(csv));
  EXPECT_NE(TempDir::Read(csv).find("Voltage [2] (V)"), std::string::npos);
  EXPECT_EQ(f.shell.opened, std::vector<std::string>{csv});
  EXPECT_TRUE(f.registry.Loaded("frmFileConv"));
}

// In a saved project whose data files are filed relative to it: paths
// show as Linux writes them, and the target's save dialog starts in the
// folder of the project's last data file.
TEST(frmFileConv, PathsShowNativeAndTheTargetDialogStartsInTheProjectsDataFolder) {
  DialogFixture f;
  const TempDir& d = f.d;
  d.Write("Data/old.dat", "x");
  Project() = ProjectClass();
  Project().SetLastSaveLocation(d / "walk.gpj");
  Project().SetDataDefaultFileName("\\Data\\old.dat");
  ModalAnswer answer([&](QDialog& dlg) {
    auto& w = dynamic_cast<frmFileConv&>(dlg);
    EXPECT_EQ(w.txtSource->text().toStdString(), f.dat);
    EXPECT_EQ(w.txtTarget->text().toStdString(), d / "cell.csv");
    f.ui.ExpectSave(d / "Data/out.csv");
    w.btnTarget_Click();
    EXPECT_EQ(w.txtTarget->text().toStdString(), d / "Data/out.csv");
    return QDialog::Rejected;
  });
  EXPECT_TRUE(f.registry.Open("frmFileConv", f.dat));
  ASSERT_EQ(f.ui.fileDialogs.size(), 1u);
  EXPECT_EQ(f.ui.fileDialogs[0].initialDir, d / "Data");
  EXPECT_EQ(f.ui.fileDialogs[0].fileName, "");
  Project() = ProjectClass();
}

TEST(frmFileConv, AFailedRunShowsItsMessageAndTheDialogAgain) {
  DialogFixture f;
  frmFileConv* shown = nullptr;
  ModalAnswer answer([&](QDialog& dlg) {
    auto& w = dynamic_cast<frmFileConv&>(dlg);
    shown = &w;
    w.chkFilterResults->setChecked(true);
    w.chkFilterResults_Click();
    f.ui.ExpectMsg(kNoMeasurementsText);
    w.btnOK_Click();
    return QDialog::Accepted;
  });
  f.registry.Open("frmFileConv", f.dat);
  f.ui.VerifyAllShown();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_FALSE(shown->isModal());
  EXPECT_FALSE(std::filesystem::exists(f.d / "cell.csv"));
  EXPECT_TRUE(f.shell.opened.empty());
  shown->btnCancel_Click();
  EXPECT_FALSE(shown->isVisible());
  EXPECT_TRUE(shown->txtSource->text().isEmpty()) << "Cancel starts the next opening afresh";
}
