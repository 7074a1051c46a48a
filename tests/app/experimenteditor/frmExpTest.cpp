// The experiment editor window offscreen: an experiment file with a
// missing schedule and data folder opens repaired, a channel gets a
// schedule, the data file is chosen, the experiment is saved and closed.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "EditorFixture.h"
#include <QCheckBox>
#include "experimenteditor/frmExp.h"
#include "experimenteditor/frmChannelSetup.h"
#include "experimenteditor/frmCopy.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include <QRadioButton>
#include <QTabWidget>
#include <QApplication>
#include <QKeyEvent>
#include "experimenteditor/frmSafety.h"
#include "experimenteditor/frmExpTm.h"
#include "shared/Resources.h"
#include <QComboBox>
#include <QListWidget>
#include "platform/qt/Frame.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/qt/Pictures.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "session/SessionOptions.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"
#include "support/WindowContexts.h"

using platform::MsgResult;


namespace {

// Runs the experiment editor window and its dialogs offscreen, with each answer prepared before
// the call that asks for it. A modal dialog goes to the function in platform::ModalRunner(), which
// casts it to the expected form, works its widgets and returns the result code, while message
// boxes and file pickers use the answers queued on ui. Results are then read from the editor's
// experiment or from a saved file loaded afresh. The runner, the closed hook, the decimal
// separator and the window registry outlive a test, so a test that sets one puts it back before it
// ends.
class ExpWindowTest : public exptest::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    testsupport::QtTestApp();
    platform::UseIconTheme();
  }
};

// The input file is written by ExperimentClass itself, opened with broken paths, changed through
// three handlers, saved under a second name and read into a new object, so the last checks see the
// file and not the window's memory.
TEST_F(ExpWindowTest, OpenRepairEditSaveAndClose) {
  TheSystem().UnitAt(0).SetName("Cell tester");
  TheSystem().UnitAt(0).SetUniqueId("U0");
  TheSystem().SetUnitCount(1);
  const std::string sched = dir.Write("two.tsc", "x");
  {
    ExperimentClass e;
    e.UnitAt(0).Copy(TheSystem().UnitAt(0));
    e.UnitAt(0).MainChannelAt(0).SetConfigured(true);
    // Neither gone.tsc nor the folder gone is created in dir, so opening the file meets one
    // missing schedule and one data path that no longer exists.
    e.UnitAt(0).MainChannelAt(0).SetScheduleFilename(dir / "gone.tsc");
    e.SetDataFile(dir / "gone/d.dat");
    // On/off fields of the experiment are integers with -1 for on and 0 for off. This one is not
    // touched by the test again and must still be -1 in out.exp.
    e.SetSafetyCurrentUpperEnabled(-1);
    e.SetFileId("Galvora_Experiment");
    e.SetVersion("11");
    ASSERT_TRUE(e.Save(platform::ui(), dir / "in.exp"));
  }
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  // Both answers are queued before AutoLoadFile, which raises the messages while it runs. The
  // repair changes the experiment in memory, so a file opened a moment ago already counts as
  // unsaved and its data file label is blank.
  ui.ExpectMsg("The data file path referenced by this experiment is no longer valid")
      .ExpectMsg("The following schedule files could not be found...");
  ASSERT_TRUE(w.AutoLoadFile(dir / "in.exp"));
  EXPECT_TRUE(w.Editor().UnsavedChanges);
  EXPECT_TRUE(w.lblDatafile->text().isEmpty());
  EXPECT_TRUE(w.windowTitle().startsWith("Experiment Editor - '"));

  // Channel 1 gets the project's schedule through Edit on its node.
  std::string filed = sched;
  // The type is passed in here, as the file itself holds only "x". A copy of the path is handed
  // over, and sched stays as written for the comparison with the saved file name at the end.
  Project().AddFile(filed, "", false, false, "Galvora_Schedule");
  // Node keys count from 0: "btu00mch00" is unit 0, channel 0, which users see as channel 1. The
  // same key with "sch" added is the schedule node of that channel, present only while the channel
  // has a schedule.
  ASSERT_TRUE(w.SelectKey("btu00mch00"));
  EXPECT_EQ(w.btnEdit->text(), "Select Schedule");
  // The runner is called while btnEdit_Click is still on the stack, and its return value stands
  // for the result of the modal dialog. A cast to a reference throws std::bad_cast if a different
  // dialog is opened.
  platform::ModalRunner() = [&](QDialog& d) {
    auto& dlg = dynamic_cast<frmChannelSetup&>(d);
    EXPECT_EQ(dlg.tabOptions->currentIndex(), 0);
    EXPECT_TRUE(dlg.optNotUsed->isChecked());
    EXPECT_FALSE(dlg.cboSched->isEnabled());
    dlg.optSingle->setChecked(true);
    EXPECT_TRUE(dlg.cboSched->isEnabled());
    // The one entry is the schedule added to the project above; the lost gone.tsc is not offered.
    EXPECT_EQ(dlg.cboSched->count(), 1);
    dlg.chkRepeat->setChecked(true);
    dlg.txtRepetitions->setText("3.9");
    // The copied channel's cell values are 0, which the checks refuse.
    EXPECT_EQ(dlg.txtWeight->text(), "0");
    for (QLineEdit* box : {dlg.txtWeight, dlg.txtVolume, dlg.txtCapacity}) box->setText("2");
    testsupport::SaveScreenshot(dlg.grab(), "expedit_frmChannelSetup");
    dlg.btnOK_Click();
    // OK writes the count it took back into the box. The fraction is cut and not rounded: "3.9"
    // gives 3, where rounding would give 4.
    EXPECT_EQ(dlg.txtRepetitions->text(), "3");
    // The result follows OkPressed, so an OK that the dialog refuses is passed on as a rejected
    // dialog and the checks on the channel below fail.
    return dlg.OkPressed() ? int(QDialog::Accepted) : int(QDialog::Rejected);
  };
  w.btnEdit_Click();
  // The lambda holds references to locals of this test, so it must not stay installed after they
  // are gone.
  platform::ModalRunner() = nullptr;
  EXPECT_TRUE(w.Editor().Experiment().UnitAt(0).MainChannelAt(0).Configured());
  EXPECT_EQ(w.Editor().Experiment().UnitAt(0).MainChannelAt(0).Repetitions(), 3);
  // The edit keeps the channel selected, and its new schedule node can then be found by key, with
  // a different caption on the same button.
  EXPECT_EQ(w.SelectedKey(), "btu00mch00");
  ASSERT_TRUE(w.SelectKey("btu00mch00sch"));
  EXPECT_EQ(w.btnEdit->text(), "Edit Schedule");

  // Safety limits: a lower voltage above the upper one keeps the dialog
  // open with its message; corrected, OK writes the limits back.
  platform::ModalRunner() = [&](QDialog& d) {
    auto& dlg = dynamic_cast<frmSafety&>(d);
    dlg.show();
    testsupport::SaveScreenshot(dlg.grab(), "expedit_frmSafety");
    dlg.chk[expedit::kVHi]->setChecked(true);
    dlg.chk[expedit::kVLo]->setChecked(true);
    dlg.txt[expedit::kVHi]->setText("4.2");
    dlg.txt[expedit::kVLo]->setText("5");
    ui.ExpectMsg("The lower voltage limit (5) must not be above the upper voltage limit (4.2)");
    dlg.btnOK_Click();
    EXPECT_FALSE(dlg.OkPressed());
    dlg.txt[expedit::kVLo]->setText("2.5");
    dlg.btnOK_Click();
    EXPECT_TRUE(dlg.OkPressed());
    // The same value as QDialog::Accepted.
    return 1;
  };
  w.btnSafety_Click();
  platform::ModalRunner() = nullptr;
  EXPECT_FLOAT_EQ(w.Editor().Experiment().SafetyVoltageLowerLimit(), 2.5f);
  EXPECT_EQ(w.Editor().Experiment().SafetyVoltageUpperEnabled(), -1);

  // Answers the file picker that btnFileName_Click opens; the label must then show the full path.
  ui.ExpectSave(dir / "cell.dat");
  w.btnFileName_Click();
  EXPECT_EQ(w.lblDatafile->text().toStdString(), dir / "cell.dat");
  w.txtComment->setText("window run");
  EXPECT_EQ(w.btnClose->text(), "Cancel");
  w.resize(700, 480);
  w.show();
  testsupport::SaveScreenshot(w.grab(), "expedit_frmExp");
  EXPECT_FALSE(w.windowIcon().isNull()) << "the editor shows a picture of its own, not the toolkit's";

  ui.ExpectSave(dir / "out.exp");
  w.btnSaveAs_Click();
  EXPECT_EQ(w.btnClose->text(), "Close");
  // No question is queued here, because the save has cleared the unsaved mark and the window
  // closes without asking.
  EXPECT_TRUE(w.close());

  ExperimentClass back;
  ASSERT_TRUE(back.Load(platform::ui(), dir / "out.exp"));
  EXPECT_EQ(TrimString(back.Comment()), "window run");
  EXPECT_EQ(TrimString(back.DataFile()), dir / "cell.dat");
  EXPECT_TRUE(back.UnitAt(0).MainChannelAt(0).Configured());
  EXPECT_EQ(TrimString(back.UnitAt(0).MainChannelAt(0).ScheduleFilename()), sched);
  EXPECT_EQ(back.SafetyCurrentUpperEnabled(), -1);
  EXPECT_FLOAT_EQ(back.SafetyVoltageUpperLimit(), 4.2f);
}

TEST_F(ExpWindowTest, CopyChannelFromTheSelectedChannelToChosenTargets) {
  TheSystem().UnitAt(0).SetName("Tester");
  TheSystem().UnitAt(0).SetUniqueId("U0");
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  auto& e = w.Editor().Experiment();
  // These changes go straight into the editor's experiment and bypass the window, so the tree has
  // to be rebuilt by RefreshTree before the channel's node is used.
  e.UnitAt(0).MainChannelAt(2).SetConfigured(true);
  e.UnitAt(0).MainChannelAt(2).SetScheduleFilename("c.tsc");
  w.RefreshTree();
  ASSERT_TRUE(w.SelectKey("btu00mch02"));
  platform::ModalRunner() = [&](QDialog& d) {
    auto& dlg = dynamic_cast<frmCopy&>(d);
    EXPECT_EQ(dlg.cboFrom->currentText().toStdString(), "Tester - Card 0, Address 0   Main Channel : 3");
    // Rows of the target list match channel indexes here, so rows 4 and 7 are channels 4 and 7.
    // Channel 5 is left unselected and must stay unconfigured.
    dlg.lstTo->item(4)->setSelected(true);
    dlg.lstTo->item(7)->setSelected(true);
    dlg.show();
    testsupport::SaveScreenshot(dlg.grab(), "expedit_frmCopy");
    // No button is clicked in the dialog: the Accepted result and the selected rows are enough for
    // btnCopy_Click to make the copies.
    return int(QDialog::Accepted);
  };
  w.btnCopy_Click();
  platform::ModalRunner() = nullptr;
  EXPECT_TRUE(e.UnitAt(0).MainChannelAt(4).Configured());
  EXPECT_TRUE(e.UnitAt(0).MainChannelAt(7).Configured());
  EXPECT_FALSE(e.UnitAt(0).MainChannelAt(5).Configured());
  EXPECT_TRUE(w.SelectKey("btu00mch07sch"));
  // Dropping a schedule on a free channel moves it; Delete then switches
  // that channel off again.
  w.TreeView_DragDrop("btu00mch07sch", "btu00mch06");
  EXPECT_TRUE(w.SelectKey("btu00mch06sch"));
  EXPECT_FALSE(w.SelectKey("btu00mch07sch"));
  w.TreeView_KeyDelete();
  EXPECT_FALSE(w.SelectKey("btu00mch06sch"));
  // A cancelled copy still marks the editor changed.
  w.Editor().UnsavedChanges = false;
  ASSERT_TRUE(w.SelectKey("btu00mch02"));
  platform::ModalRunner() = [](QDialog&) { return int(QDialog::Rejected); };
  w.btnCopy_Click();
  platform::ModalRunner() = nullptr;
  EXPECT_TRUE(w.Editor().UnsavedChanges);
}

TEST_F(ExpWindowTest, TemperatureSetPointsWithACommaDecimalSeparator) {
  // The separator is global to the program, so it is put back to "." once the dialog is done;
  // otherwise later tests would format and read numbers with a comma.
  DecimalChar() = ",";
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  w.Editor().UnsavedChanges = false;
  platform::ModalRunner() = [&](QDialog& d) {
    auto& dlg = dynamic_cast<frmExpTm&>(d);
    dlg.chkUsingTemperatureControl->setChecked(true);
    EXPECT_TRUE(dlg.AddSetPoint(25.5f, 0));
    ui.ExpectMsg("Temperature must be greater than absolute zero (-273.15 'C)");
    // -300 lies below -273.15, so the point is refused with the queued message and only the 25.5
    // point is stored.
    EXPECT_FALSE(dlg.AddSetPoint(-300, 0));
    EXPECT_EQ(dlg.lstSetPoints->item(0)->text().toStdString(), "25,5'C");
    dlg.show();
    testsupport::SaveScreenshot(dlg.grab(), "expedit_frmExpTm");
    dlg.btnOK_Click();
    return int(QDialog::Accepted);
  };
  w.btnTempCtrl_Click();
  platform::ModalRunner() = nullptr;
  DecimalChar() = ".";
  auto& e = w.Editor().Experiment();
  EXPECT_EQ(e.NumTemperaturePoints(), 1);
  e.SetTemperaturePointIndex(0);
  // Set points are shown in Celsius but stored in kelvin: 25.5 + 273.15 = 298.65. The tolerance
  // allows for float rounding.
  EXPECT_NEAR(e.TemperaturePoint(), 298.65f, 1e-3);
  EXPECT_EQ(e.UsingTemperatureControl(), -1);
  EXPECT_TRUE(w.Editor().UnsavedChanges);
}

TEST_F(ExpWindowTest, TemperatureDialogReordersSetPointsAndEnablesBySweep) {
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  auto& e = w.Editor().Experiment();
  e.SetUsingTemperatureControl(0);
  e.SetUsingHumidityControl(0);
  e.SetNumTemperaturePoints(3);
  // 10, 20 and 30 'C in kelvin, paired with humidities of 10, 20 and 30 %, so a point that loses
  // its own humidity in a move shows up.
  const float kelvin[] = {283.15f, 293.15f, 303.15f};
  for (int16_t i = 0; i < 3; ++i) {
    // The index picks the point that the temperature and humidity accessors work on, so it must be
    // set before each read or write.
    e.SetTemperaturePointIndex(i);
    e.SetTemperaturePoint(kelvin[i]);
    e.SetHumidityPoint(10.0f * (i + 1));
  }
  e.SetRampRate(1.0f / 60.0f);
  platform::ModalRunner() = [&](QDialog& d) {
    auto& dlg = dynamic_cast<frmExpTm&>(d);
    // Without temperature control the sweep's controls are not editable.
    EXPECT_FALSE(dlg.lstSetPoints->isEnabled());
    EXPECT_FALSE(dlg.btnUp->isEnabled());
    EXPECT_FALSE(dlg.txtRampRate->isEnabled());
    // isHidden is asked because the dialog has not been shown yet: isVisible would be false for
    // every widget in it, whatever its own state.
    EXPECT_TRUE(dlg.lstSetPointsHum->isHidden());
    dlg.chkUsingTemperatureControl->setChecked(true);
    EXPECT_TRUE(dlg.lstSetPoints->isEnabled());
    EXPECT_TRUE(dlg.btnDown->isEnabled());
    EXPECT_FALSE(dlg.txtRampRate->isEnabled()) << "the ramp box follows its own check box";
    dlg.chkUseRampRate->setChecked(true);
    EXPECT_TRUE(dlg.txtRampRate->isEnabled());
    dlg.chkUsingHumidityControl->setChecked(true);
    EXPECT_FALSE(dlg.lstSetPointsHum->isHidden());

    // A typed point goes to the end; the boxes keep their texts.
    dlg.txtSetPoint->setText("40");
    dlg.txtSetPointHum->setText("abc");
    ui.ExpectMsg("Humidity must be numeric");
    dlg.btnAddTemp->click();
    // The faulty humidity stops the whole point, temperature included, so the two lists keep the
    // same length and row n of one belongs to row n of the other.
    EXPECT_EQ(dlg.lstSetPoints->count(), 3);
    dlg.txtSetPointHum->setText("55");
    dlg.btnAddTemp->click();
    EXPECT_EQ(dlg.lstSetPoints->count(), 4);
    // EXPECT_EQ lets the test run on after a failure, and item(3) is null in a shorter list, so
    // the guard avoids a crash.
    if (dlg.lstSetPoints->count() == 4) {
      EXPECT_EQ(dlg.lstSetPoints->item(3)->text().toStdString(), "40'C");
      EXPECT_EQ(dlg.lstSetPointsHum->item(3)->text().toStdString(), "55%");
    }
    EXPECT_EQ(dlg.txtSetPoint->text().toStdString(), "40");
    dlg.lstSetPoints->setCurrentRow(3);
    dlg.btnRemoveTemp->click();

    // Move the first point to the end; the moved point stays selected in both lists.
    dlg.lstSetPoints->setCurrentRow(0);
    // From 10, 20, 30 the first click gives 20, 10, 30 and the second 20, 30, 10; the third finds
    // the point in the last row.
    dlg.btnDown->click();
    dlg.btnDown->click();
    dlg.btnDown->click();  // already last: nothing changes
    EXPECT_EQ(dlg.lstSetPoints->currentRow(), 2);
    EXPECT_EQ(dlg.lstSetPointsHum->currentRow(), 2);
    EXPECT_EQ(dlg.lstSetPoints->item(2)->text().toStdString(), "10'C");
    EXPECT_EQ(dlg.lstSetPointsHum->item(2)->text().toStdString(), "10%");
    // Back to 20, 10, 30. Removing row 2 then drops the 30 and leaves 20, 10, the order checked
    // after the dialog.
    dlg.btnUp->click();
    EXPECT_EQ(dlg.lstSetPoints->currentRow(), 1);
    // Removing the last point selects the new last.
    dlg.lstSetPoints->setCurrentRow(2);
    dlg.btnRemoveTemp->click();
    EXPECT_EQ(dlg.lstSetPoints->count(), 2);
    EXPECT_EQ(dlg.lstSetPoints->currentRow(), 1);
    // Empty limit boxes are both told, both turn yellow, and the dialog stays.
    const QString ramp = dlg.txtRampRate->text();
    // The ramp text is kept first and put back later, so the rate checked at the end has gone from
    // the stored 1/60 to text and back.
    dlg.txtRampRate->clear();
    dlg.txtReturnTemp->clear();
    ui.ExpectMsg("You must enter a ramp rate");
    ui.ExpectMsg("You must enter a return temperature");
    dlg.btnOK_Click();
    EXPECT_FALSE(dlg.OkPressed());
    EXPECT_TRUE(dlg.txtReturnTemp->styleSheet().contains("yellow"));
    EXPECT_TRUE(dlg.txtReturnTemp->isEnabled()) << "a faulty box can be put right although its check box is clear";
    dlg.txtRampRate->setText(ramp);
    dlg.txtReturnTemp->setText("30");
    dlg.show();
    testsupport::SaveScreenshot(dlg.grab(), "expedit_frmExpTm_sweep");
    dlg.btnOK_Click();
    EXPECT_TRUE(dlg.OkPressed());
    return int(QDialog::Accepted);
  };
  w.btnTempCtrl_Click();
  platform::ModalRunner() = nullptr;
  // Stored order: 20'C, 10'C with their own humidities.
  ASSERT_EQ(e.NumTemperaturePoints(), 2);
  e.SetTemperaturePointIndex(0);
  EXPECT_NEAR(e.TemperaturePoint(), 293.15f, 1e-3);
  EXPECT_FLOAT_EQ(e.HumidityPoint(), 20.0f);
  e.SetTemperaturePointIndex(1);
  EXPECT_NEAR(e.TemperaturePoint(), 283.15f, 1e-3);
  EXPECT_FLOAT_EQ(e.HumidityPoint(), 10.0f);
  EXPECT_NEAR(e.RampRate(), 1.0f / 60.0f, 1e-6);
  // The 30 typed in the return box, stored as 30 + 273.15 = 303.15 K.
  EXPECT_NEAR(e.ReturnTemperature(), 303.15f, 1e-3);
}

TEST_F(ExpWindowTest, ClosingUnsavedAsksAndCancelKeepsTheWindow) {
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  w.show();
  EXPECT_EQ(w.TreeView->topLevelItem(0)->text(0).toStdString(), expedit::kNoHardwareText);
  w.txtComment->setText("x");
  int ticks = 0;
  // The hook counts closes in a local variable, so it is cleared before the test returns.
  expedit::EditorClosedHook() = [&] { ++ticks; };
  ui.ExpectMsg("Do you wish to save this experiment?", MsgResult::Cancel);
  EXPECT_FALSE(w.close());
  EXPECT_EQ(ticks, 0);  // a cancelled close ticks nothing
  ui.ExpectMsg("Do you wish to save this experiment?", MsgResult::No);
  EXPECT_TRUE(w.close());
  EXPECT_EQ(ticks, 1);
  expedit::EditorClosedHook() = nullptr;
}

TEST_F(ExpWindowTest, DoubleClickOnTheEmptyRootEditsHardwareThenOffersWhatWasAdded) {
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  // The hardware editor stands in: the user adds one unit there.
  app::Windows().RegisterForm("frmHardware", {.show =
                                                  [] {
                                                    // This runs inside TreeView_DblClick, so the handler
                                                    // finds a unit in the system when the hardware form
                                                    // returns and can offer to add it. Answering Yes
                                                    // gives the experiment its first unit.
                                                    TheSystem().UnitAt(0).SetName("btu01");
                                                    TheSystem().UnitAt(0).SetUniqueId("U0");
                                                    TheSystem().SetUnitCount(1);
                                                  },
                                              .open = {},
                                              .loaded = {},
                                              .close = {}});
  ASSERT_TRUE(w.SelectKey("pc"));
  ui.ExpectMsg("Would you like to add it to your experiment?", MsgResult::Yes);
  w.TreeView_DblClick();
  app::Windows().UnregisterForm("frmHardware");
  EXPECT_EQ(w.Editor().Experiment().UnitCount(), 1);
  EXPECT_NE(w.TreeView->topLevelItem(0)->text(0).toStdString(), expedit::kNoHardwareText);
  EXPECT_TRUE(w.Editor().UnsavedChanges);

  // The root of a tree with hardware has children: a double click does nothing.
  ASSERT_TRUE(w.SelectKey("pc"));
  w.TreeView_DblClick();
}

TEST_F(ExpWindowTest, ClosingAnEditorRunsTheWelcomeWindowsTick) {
  int ticks = 0;
  // The command is found by its name in the window registry, which is why closing reaches the
  // counter without the welcome window, and why the count stays at 1 once the name is removed.
  app::Windows().RegisterCommand("frmWelcome.ExperimentEditorClosed", [&] { ++ticks; });
  RegisterExperimentEditorWindows(app::Windows(), ProgramExperimenteditorWindowsContext());
  {
    frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
    w.show();
    EXPECT_TRUE(w.close());
  }
  EXPECT_EQ(ticks, 1);
  // Without the welcome window's command, closing still works.
  app::Windows().UnregisterCommand("frmWelcome.ExperimentEditorClosed");
  {
    frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
    w.show();
    EXPECT_TRUE(w.close());
  }
  EXPECT_EQ(ticks, 1);
  app::Windows().UnregisterForm("frmExp");
  expedit::EditorClosedHook() = nullptr;
}

TEST_F(ExpWindowTest, ChannelSettingsDialogTabsChecksAndBrowse) {
  // The name ends in .tsc but the type given to the file is that of a graph, so the refusal below
  // rests on the type and not on the extension.
  const std::string other = MakeFile("not.tsc", "Galvora_Graph", "x");
  expedit::ChannelSetup setup;
  frmChannelSetup dlg(setup, ProgramExperimenteditorWindowsContext(), app::Windows());
  dlg.show();

  // Ctrl+Tab walks the tabs and wraps; Ctrl+Shift+Tab does nothing.
  for (int expected : {1, 2, 0}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    // sendEvent delivers the key at once to the given widget, so neither focus nor an event loop
    // is needed. Three tabs starting from 0 give 1, 2 and 0.
    QApplication::sendEvent(&dlg, &key);
    EXPECT_EQ(dlg.tabOptions->currentIndex(), expected);
  }
  // The key goes to the tab widget as well as the dialog, because QTabWidget has its own handling
  // of Ctrl+Shift+Tab that would move the tab.
  for (QWidget* target : {static_cast<QWidget*>(&dlg), static_cast<QWidget*>(dlg.tabOptions)}) {
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(target, &back);
    EXPECT_EQ(dlg.tabOptions->currentIndex(), 0);
  }

  // Repeat enables its row; an empty count is refused even while unticked.
  EXPECT_FALSE(dlg.txtRepetitions->isEnabled());
  dlg.chkRepeat->setChecked(true);
  EXPECT_TRUE(dlg.txtRepetitions->isEnabled());
  dlg.chkRepeat->setChecked(false);
  dlg.txtRepetitions->clear();
  ui.ExpectMsg("You must enter the number of times to repeat this schedule.");
  dlg.btnOK_Click();
  EXPECT_FALSE(dlg.OkPressed());
  EXPECT_TRUE(dlg.isVisible());

  // 70000 is capped with a message, empty cell values become 1, OK closes.
  dlg.txtRepetitions->setText("70000");
  ui.ExpectMsg("The maximum number of schedule repetitions allowed is 65536");
  dlg.btnOK_Click();
  // Going over the cap is corrected and not refused: the message is shown, the box becomes 65536
  // and the same click still accepts the dialog.
  EXPECT_TRUE(dlg.OkPressed());
  EXPECT_EQ(dlg.txtRepetitions->text(), "65536");
  EXPECT_EQ(dlg.txtWeight->text(), "1");
  const expedit::ChannelSetup out = dlg.Setup();
  // No schedule was chosen, so the channel stays off and the selection is -1, even though OK was
  // accepted.
  EXPECT_FALSE(out.configured);
  EXPECT_EQ(out.selected, -1);
  EXPECT_TRUE(out.weGrounded);

  // Browse to a file of another type: refused, the list unchanged.
  ui.ExpectOpen({other}).ExpectMsg("The file you have chosen is not a Galvora Schedule file");
  dlg.btnBrowse_Click();
  EXPECT_EQ(dlg.cboSched->count(), 0);
}

}  // namespace

namespace {

// The Close button follows the editor's unsaved mark the moment it
// changes: no timer, no pending events.
TEST_F(ExpWindowTest, CloseButtonFollowsTheUnsavedMarkAtOnce) {
  frmExp w(ProgramExperimenteditorWindowsContext(), app::Windows());
  ASSERT_EQ(w.btnClose->text(), "Close");
  // The mark is moved in three ways, by an editor setter, by direct assignment and by typing, and
  // the caption is read straight after each one without processing events.
  w.Editor().SetComment("a change");
  EXPECT_EQ(w.btnClose->text(), "Cancel");
  w.Editor().UnsavedChanges = false;
  EXPECT_EQ(w.btnClose->text(), "Close");
  w.txtComment->setText("typed");
  EXPECT_EQ(w.btnClose->text(), "Cancel");
  w.Editor().UnsavedChanges = false;
}

}  // namespace
