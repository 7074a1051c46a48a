// The set-up dialog as a user reaches it: from a new historic graph window
// of the program, on a data file of the project written by the engine's
// own .dat writer; saved, loaded again in a new dialog and saved again.
#include <filesystem>
#include <string>

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "../experiment/ModelFixture.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "graph/SessionGraph.h"
#include "graph/frmGraphDisplay.h"
#include "graphsetup/frmGraphConfiguration.h"
#include "session/SessionWindows.h"
#include "session/SessionServices.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "support/StandInServices.h"
#include "support/WindowContexts.h"
#include "SetupDialogDriver.h"
#include "TraceFiles.h"

namespace {

using graphsetup::Axis;
using gstest::Choose;
using gstest::Modals;
using gstest::Type;

class GraphSetupFromGraphTest : public testsupport::ModelTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    ModelTest::SetUp();
    SetProjectFolderProvider([this] { return dir.Path(); });
    // The project's own folder is the test's: it files its data file there.
    Project().SetLastSaveLocation(dir / "cells.gvp");
    // The set-up opens the information window through the program's
    // registry, the one it is registered with.
    RegisterGraphSetupWindows(app::Windows(), ProgramGraphsetupWindowsContext());
    RegisterInfoWindows(app::Windows(), ProgramViewersWindowsContext());
    WriteEngineFile();
  }
  void TearDown() override {
    if (graph) graph->CloseGraph();
    QApplication::processEvents();
    app::InstallService<graph::GraphSetupService>(nullptr);
    app::Windows().Clear();
    gstest::RestoreProjectFolder();
    ModelTest::TearDown();
  }

  // Unit 1, channel 3 ran steps 1 and 4 (step 4 twice, in loops 1 and 2);
  // the file joins the project's data files.
  void WriteEngineFile() {
    std::filesystem::create_directories(dir / "Data");
    std::string added = gstest::EngineDat(dir / "Data/cell", {{1, 1}, {4, 1}, {4, 2}});
    Project().AddFile(added, "", false, false);
  }

  // The graph window without the historic loader: shown without data.
  testsupport::StandInServices<graph::GraphDataService> standInLoader;
  frmGraphDisplay* graph = nullptr;
};

TEST_F(GraphSetupFromGraphTest, NewHistoricGraphSetUpSavedLoadedAndSavedAgain) {
  // File, New, Graph: a historic graph window whose set-up opens at once.
  graph = frmGraphDisplay::Create(graph::SessionGraphContext());
  graph->GraphConfig().SetRealTime(false);
  graph->SetGraphDefaultsHistoric();

  const std::string gra = dir / "cell.gra";
  Modals first;
  first.info = [](frmDataInfo& i) {
    // The information window on the trace's file, without the buttons that
    // would open another window on it.
    EXPECT_EQ(i.windowTitle().toStdString(), "Data File Information");
    EXPECT_FALSE(i.btnTable->isEnabled());
    EXPECT_FALSE(i.btnGraph->isEnabled());
    EXPECT_FALSE(i.btnConvert->isEnabled());
    EXPECT_FALSE(i.btnDecomp->isEnabled());
    testsupport::SaveScreenshot(i.grab(), "graphsetup_datainfo");
    return 0;
  };
  first.setup = [&](frmGraphConfiguration& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Graph Configuration");
    EXPECT_EQ(f.property("HelpContextID").toInt(), 16);
    EXPECT_TRUE(f.optNormal->isChecked());
    testsupport::SaveScreenshot(f.grab(), "graphsetup_plottype");
    f.tabGraphConfiguration->setCurrentIndex(1);
    f.chkTraceEnabled->setChecked(true);
    // The project's data file, shown as Linux writes a relative path.
    Choose(f.cboSelected7350DataFilename, "Data/cell.dat");
    // The file's one unit (not in this hardware list) and its channel 3.
    EXPECT_EQ(f.com7350UnitNumber->count(), 1);
    Choose(f.com7350UnitNumber, "Unknown unit");
    EXPECT_EQ(f.cboMain->count(), 1);
    Choose(f.cboMain, "3");
    f.optStep->setChecked(true);
    EXPECT_TRUE(f.com7350StepNumber->isEnabled());
    Choose(f.com7350StepNumber, "4");
    EXPECT_EQ(f.com7350StepRepeatNumber->count(), 2);
    Choose(f.com7350StepRepeatNumber, "2");
    Type(f.txtTraceLegendText, "Cell 3, step 4");
    testsupport::SaveScreenshot(f.grab(), "graphsetup_tracesetup");
    f.btnDisplay7350TraceInfo->click();
    // Time axis from 0 to one and a half hours, voltage from 2.5 to 4.2.
    f.tabGraphConfiguration->setCurrentIndex(2);
    f.axes[0].autoScale->setChecked(false);
    Type(f.axes[0].min, "00:00:00");
    Type(f.axes[0].max, "01:30:00");
    f.tabGraphConfiguration->setCurrentIndex(3);
    f.axes[1].autoScale->setChecked(false);
    Type(f.axes[1].min, "2.5");
    Type(f.axes[1].max, "4.2");
    f.tabGraphConfiguration->setCurrentIndex(5);
    Type(f.txtGraphTitle, "Cell 3 pulses");
    f.chkGrid->setChecked(true);
    testsupport::SaveScreenshot(f.grab(), "graphsetup_view");
    ui.ExpectSave(gra);
    f.btnSave->click();
    // The dialog stays the graph configuration, naming the file saved.
    EXPECT_EQ(f.windowTitle().toStdString(), "Graph Configuration - '" + TrimToFile(gra) + "'");
    f.btnOK->click();
    return f.result();
  };
  graph->ShowConfigForm();

  // The graph names the file it was saved to.
  EXPECT_EQ(graph->windowTitle().toStdString(), "Historic Graph - '" + TrimPath(gra) + "'");
  EXPECT_EQ(Project().GraphCount(), 1);
  GraphConfigClass& g = graph->GraphConfig();
  EXPECT_EQ(TrimString(g.GraphTitle()), "Cell 3 pulses");
  EXPECT_EQ(g.XAxisMax(), 5400);
  EXPECT_EQ(g.YAxisMin(), 2.5);
  g.SetTraceIndex(0);
  auto t = g.TraceConfig();
  EXPECT_TRUE(t->Enabled());
  EXPECT_EQ(TrimString(t->DataFile()), "\\Data\\cell.dat");
  EXPECT_EQ(t->UnitNumber(), 0);
  EXPECT_EQ(t->ChannelNumber(), 2);
  EXPECT_EQ(t->StepNumber(), 4);
  EXPECT_EQ(t->StepRepeatNumber(), 2);
  EXPECT_FALSE(t->DateTimeMode());
  const std::string saved = Bytes(gra);

  // A new dialog on the same window loads the file and shows the same
  // settings; saved again, only the head's date and location change.
  Modals second;
  second.setup = [&](frmGraphConfiguration& f) {
    ui.ExpectOpen({gra});
    f.btnLoad->click();
    EXPECT_TRUE(f.optNormal->isChecked());
    EXPECT_EQ(f.txtGraphTitle->text().toStdString(), "Cell 3 pulses");
    EXPECT_TRUE(f.chkGrid->isChecked());
    EXPECT_FALSE(f.axes[0].autoScale->isChecked());
    EXPECT_EQ(f.axes[0].min->text().toStdString(), "00:00:00");
    EXPECT_EQ(f.axes[0].max->text().toStdString(), "01:30:00");
    EXPECT_EQ(f.axes[1].min->text().toStdString(), "2.5");
    EXPECT_EQ(f.axes[1].max->text().toStdString(), "4.2");
    EXPECT_TRUE(f.axes[2].autoScale->isChecked());
    EXPECT_TRUE(f.chkTraceEnabled->isChecked());
    EXPECT_EQ(f.txtTraceLegendText->text().toStdString(), "Cell 3, step 4");
    EXPECT_EQ(f.cboSelected7350DataFilename->currentText().toStdString(), "Data/cell.dat");
    EXPECT_EQ(f.cboMain->currentText().toStdString(), "3");
    EXPECT_TRUE(f.optStep->isChecked());
    EXPECT_EQ(f.com7350StepNumber->currentText().toStdString(), "4");
    EXPECT_EQ(f.com7350StepRepeatNumber->currentText().toStdString(), "2");
    ui.ExpectSave(gra);
    f.btnSave->click();
    f.btnCancel->click();
    return f.result();
  };
  graph->ShowConfigForm();

  const std::string again = Bytes(gra);
  ASSERT_EQ(saved.size(), again.size());
  // Date at 48 (8 bytes) and the last save location after it (256).
  EXPECT_NE(saved.substr(56, 256), again.substr(56, 256));
  std::string a = saved, b = again;
  a.replace(48, 264, std::string(264, '\0'));
  b.replace(48, 264, std::string(264, '\0'));
  EXPECT_TRUE(a == b);
  EXPECT_EQ(Project().GraphCount(), 1);
}

TEST_F(GraphSetupFromGraphTest, BodePictureImpedanceFileBrowsedAndItsInformation) {
  gstest::WriteTraceFiles(dir, {}, {"sweep.fra"});
  graph = frmGraphDisplay::Create(graph::SessionGraphContext());
  graph->GraphConfig().SetRealTime(false);
  graph->SetGraphDefaultsHistoric();
  const std::string fra = dir / "sweep.fra";
  Modals modals;
  modals.info = [](frmDataInfo& i) {
    EXPECT_FALSE(i.btnTableFra->isEnabled());
    EXPECT_FALSE(i.btnGraph->isEnabled());
    EXPECT_FALSE(i.btnConvert->isEnabled());
    return 0;
  };
  modals.setup = [&](frmGraphConfiguration& f) {
    f.show();
    // A click on the Bode picture chooses the Bode plot; a second click
    // on its caption changes nothing.
    for (QLabel* l : {static_cast<QLabel*>(f.Image4), static_cast<QLabel*>(f.Label8)}) {
      const QPointF at(4, 4);
      QMouseEvent press(QEvent::MouseButtonPress, at, l->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QMouseEvent release(QEvent::MouseButtonRelease, at, l->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(l, &press);
      QApplication::sendEvent(l, &release);
      EXPECT_TRUE(f.optBode->isChecked());
    }
    EXPECT_EQ(f.axes[0].list->currentText().toStdString(), "Frequency");
    f.tabGraphConfiguration->setCurrentIndex(1);
    EXPECT_FALSE(f.fraFRADataRange->isHidden());
    EXPECT_TRUE(f.fra7350DataRange->isHidden());
    // A new graph's first trace is on; switched off, its file controls close.
    EXPECT_TRUE(f.chkTraceEnabled->isChecked());
    f.chkTraceEnabled->setChecked(false);
    EXPECT_FALSE(f.btnSelectFRADataFile->isEnabled());
    EXPECT_FALSE(f.txtTraceLegendText->isEnabled());
    EXPECT_TRUE(f.btnTraceStyles->isEnabled());
    f.chkTraceEnabled->setChecked(true);
    EXPECT_TRUE(f.btnSelectFRADataFile->isEnabled());
    ui.ExpectOpen({fra});
    f.btnSelectFRADataFile->click();
    EXPECT_EQ(f.cboSelectedFraDataFilename->currentText().toStdString(), fra);
    EXPECT_EQ(f.cboMain->currentText().toStdString(), "Main channel 1");
    EXPECT_EQ(f.com7350StepNumber->currentText().toStdString(), "5");
    EXPECT_EQ(f.optMainData->text().toStdString(), "Use impedance data from Main Channel");
    testsupport::SaveScreenshot(f.grab(), "graphsetup_bode_trace");
    f.btnDisplayFRATraceInfo->click();
    f.btnCancel->click();
    return f.result();
  };
  graph->ShowConfigForm();
  graph = nullptr;  // a new graph whose set-up was cancelled closes itself
}

}  // namespace
