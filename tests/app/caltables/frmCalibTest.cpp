// The calibration window offscreen: opened through the window registry as
// an MDI child (once, brought to the front), unit texts in both comms
// modes, the place list, commands wired to the progress list, Escape,
// and commands disabled with no unit.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

#include "CalTestWorld.h"
#include "caltables/CalCommands.h"
#include "caltables/frmCalib.h"
#include "hardware/SessionSystem.h"
#include "platform/MsgBoxTypes.h"
#include "platform/qt/Frame.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/Screenshot.h"
#include "support/WindowContexts.h"

using namespace caltest;

namespace {

// Each test starts with a fresh main frame, its MDI area and a registry knowing the calibration
// windows, plus two units: kUnit and slot 7. The window itself is made by the test, through
// registry.Show.
class CalibWindow : public CalWorld {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    CalWorld::SetUp();
    // The flag lives outside the fixture, so a value left by an earlier test would carry over.
    CalTableCommandInProgress() = false;
    frame = std::make_unique<QMainWindow>();
    // The frame owns the MDI area as its child, so mdi is a plain pointer that is never deleted
    // here and dangles once the frame is reset.
    mdi = new QMdiArea(frame.get());
    frame->setCentralWidget(mdi);
    frame->resize(1100, 760);
    platform::SetFrame(frame.get(), mdi);
    RegisterCalibrationWindows(registry, ProgramCaltablesWindowsContext());
    UnitClass& u = TheSystem().UnitAt(kUnit);
    u.SetComment("bench 3");
    // The first part of the address is in the lowest byte: C0 = 192, A8 = 168, 01 = 1, 0A = 10.
    u.SetIpAddress(0x0A01A8C0);  // 192.168.1.10
    UnitClass& v = TheSystem().UnitAt(7);
    v.SetName("Norvane 7360");
    v.SetUniqueId("U-7360-0001");
    v.SetCardNumber(1);
    v.SetGpibAddress(12);
  }
  void TearDown() override {
    registry.Close("frmCalib");
    // No event loop runs here, so a deletion posted by the close must be delivered by hand, while
    // the frame and the world are still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetFrame(nullptr, nullptr);
    frame.reset();
    CalWorld::TearDown();
  }
  std::unique_ptr<QMainWindow> frame;  // made once the application exists
  QMdiArea* mdi = nullptr;
  app::WindowRegistry registry;
};

TEST_F(CalibWindow, OpensOnceAsAnMdiChildWithTheUnitsAndPlaces) {
  ASSERT_TRUE(registry.Show("frmCalib"));
  // A QPointer turns null when its window is deleted, which the check after Escape relies on.
  QPointer<frmCalib> w = frmCalib::Instance(ProgramCaltablesWindowsContext());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle(), "Calibration");
  EXPECT_EQ(mdi->subWindowList().size(), 1);
  ASSERT_EQ(w->cboUnit()->count(), 2);
  EXPECT_EQ(w->cboUnit()->itemText(0).toStdString(), "Norvane 7350E (bench 3) - IP Address 192.168.1.10");
  // The item data holds the unit's slot, not its row: row 1 is slot 7.
  EXPECT_EQ(w->cboUnit()->itemData(1).toInt(), 7);
  EXPECT_EQ(w->SelectedUnit(), kUnit);
  EXPECT_TRUE(w->cboPlace()->isEditable());
  EXPECT_EQ(w->cboPlace()->currentText().toStdString(), "NVLDS : Leeds, United Kingdom");
  EXPECT_EQ(w->cboPlace()->count(), 11);

  ASSERT_TRUE(registry.Show("frmCalib"));  // the same window again
  EXPECT_EQ(mdi->subWindowList().size(), 1);
  EXPECT_EQ(frmCalib::Instance(ProgramCaltablesWindowsContext()), w.data());

  TheSystem().SetCommsMode(1);
  // The texts depend on the comms mode, so the list is filled again after the change to mode 1,
  // which shows card and address.
  w->FillUnitList();
  // No empty brackets for a unit without a comment.
  EXPECT_EQ(w->cboUnit()->itemText(1).toStdString(), "Norvane 7360 - Gpib Card 1, Address 12");

  // A command's progress goes to the list, its last line selected.
  TheSystem().UnitAt(kUnit).SetOptionCard(0);
  // The answer has to be queued before the click, because the question is asked while the click is
  // handled.
  ui.ExpectMsg("Do you want to create defaults for the unit and main channels?", platform::MsgResult::Yes);
  w->button("btnCreateDefaults")->click();
  ASSERT_EQ(w->lstProgress()->count(), 4);
  EXPECT_EQ(w->lstProgress()->item(3)->text(), "Done");
  EXPECT_EQ(w->lstProgress()->currentRow(), 3);
  EXPECT_EQ(CalDataUnit()[kUnit].ID(), "7350CALNVLDS");

  frame->show();
  w->parentWidget()->resize(900, 640);
  testsupport::SaveScreenshot(frame->grab(), "frmCalib");

  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &esc);
  // Escape only schedules the deletion; w becomes null once this delivers it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(w);
  EXPECT_FALSE(registry.Loaded("frmCalib"));
}

TEST_F(CalibWindow, NoUnitDisablesTheCommands) {
  // Removes the units SetUp added, before the window is shown and fills its list.
  ResetTheSystem();
  ASSERT_TRUE(registry.Show("frmCalib"));
  frmCalib* w = frmCalib::Instance(ProgramCaltablesWindowsContext());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->cboUnit()->count(), 0);
  EXPECT_EQ(w->SelectedUnit(), -1);
  for (const char* b : {"btnCreateDefaults", "btnRetrieveTable", "btnSendTable", "btnSave", "btnLoad", "btnExport",
                        "btnImport"})
    EXPECT_FALSE(w->button(b)->isEnabled()) << b;
  EXPECT_TRUE(w->button("btnClose")->isEnabled());
}

}  // namespace
