/*
 * Drives the firmware window as a user would, with scripted message boxes, file choosers and a
 * scripted serial port in place of the real ones. Each test keeps its settings file in a temporary
 * data folder, which links the steps: one window saves it and the next one loads it. The tests
 * cover loading and saving, the order of messages against opening and closing the port, refusal to
 * close during a run, and opening through the window registry. Expected boxes have to be queued
 * before the click that brings them up.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <functional>

#include "FirmwareTestKit.h"
#include "firmware/ProgFunctions.h"
#include "firmware/frmProg.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "shared/WindowRegistry.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/QtTestApp.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedSerial.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"
#include "support/Screenshot.h"
#include "platform/MsgBoxTypes.h"

using platform::MsgResult;

namespace {

// The bench base is constructed before the members, so its port exists when scopedSerial takes the
// address.
class frmProgTest : public ::testing::Test, public firmwaretest::ScriptedBench {
 protected:
  frmProgTest() {
    // Qt needs its application object before any widget is built, so this comes first.
    testsupport::QtTestApp();
    platform::UseIconTheme();
    // Set before a test builds its window, because building one already reads the settings file.
    // The folder has to exist too, since a save into a missing folder writes nothing.
    env.Set("XDG_DATA_HOME", dir / "data");
    std::filesystem::create_directories(dir / "data/Galvora");
  }
  std::string Sercfg() const { return dir / "data/Galvora/sercfg.dat"; }

  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  testsupport::ScopedSerial scopedSerial{&port};
};

TEST_F(frmProgTest, SettingsLoadAndSaveThroughTheChoosers) {
  {
    frmProg dlg;
    EXPECT_TRUE(dlg.OptionCom[0]->isChecked());
    EXPECT_EQ(dlg.TxtMarshallingCode->text(), "");
    EXPECT_TRUE(dlg.TxtChannelCode->isReadOnly());
    // Building the window was enough to create the empty file; nothing has been saved yet.
    EXPECT_TRUE(std::filesystem::exists(Sercfg()));
    EXPECT_EQ(std::filesystem::file_size(Sercfg()), 0u);

    // The answers are used up in the order of the ChooseFile calls below; the empty one goes to
    // the second OptionDsp call.
    ui.ExpectOpen({dir / "fw/m.dbg"})
        .ExpectOpen({dir / "fw/v1.2/main.mpm"})
        .ExpectOpen({dir / "fw/tmp.mpm"})
        .ExpectOpen({dir / "fw/op.mpm"})
        .ExpectOpen({});  // Cancel keeps the box
    dlg.ChooseFile(firmware::FirmwareBox::Marshalling);
    dlg.ChooseFile(firmware::FirmwareBox::MainDsp);
    dlg.ChooseFile(firmware::FirmwareBox::TempDsp);
    dlg.ChooseFile(firmware::FirmwareBox::OptionDsp);
    dlg.ChooseFile(firmware::FirmwareBox::OptionDsp);
    EXPECT_EQ(dlg.TxtMarshallingCode->text().toStdString(), dir / "fw/m.dbg");
    // The DSP boxes drop the .mpm extension and only that: the dot in the folder v1.2 stays. The
    // marshalling box keeps its full name.
    EXPECT_EQ(dlg.TxtChannelCode->text().toStdString(), dir / "fw/v1.2/main");
    EXPECT_EQ(dlg.TxtOpChannelCode->text().toStdString(), dir / "fw/op");
    dlg.OptionCom[2]->setChecked(true);
    dlg.show();
    dlg.cmdExit->click();
    EXPECT_FALSE(dlg.isVisible());
  }
  EXPECT_EQ(std::filesystem::file_size(Sercfg()), 1030u);
  frmProg again;
  // The buttons count from 0 and the ports from 1, so index 2 is COM 3.
  EXPECT_TRUE(again.OptionCom[2]->isChecked());
  EXPECT_EQ(again.TxtTmpChannelCode->text().toStdString(), dir / "fw/tmp");

  // A damaged port number selects COM 1.
  firmware::WriteSettingsFile(Sercfg(), firmware::Configuration{7, "/a", "/b", "/c", "/d"});
  frmProg damaged;
  EXPECT_TRUE(damaged.OptionCom[0]->isChecked());
  EXPECT_EQ(damaged.SelectedComPort(), 1);

  again.show();
  testsupport::SaveScreenshot(again.grab(), "frmProg");
}

TEST_F(frmProgTest, MessagesComeInOrderAndCancelClosesThePort) {
  frmProg dlg;
  ui.ExpectMsg("You must specify all four filenames");
  dlg.cmdProgram->click();
  // The file names are checked before the port is touched.
  EXPECT_EQ(port.opens, 0);

  firmware::WriteSettingsFile(Sercfg(), firmwaretest::WriteFirmwareSet(dir, 2));
  frmProg loaded;
  ui.ExpectMsg("Connect serial cable to COM2 and the 7350 unit.", MsgResult::Cancel);
  loaded.cmdProgram->click();
  ui.VerifyAllShown();
  EXPECT_EQ(port.openedPort, 2);
  EXPECT_EQ(port.opens, 1);
  // The port is already open when the cable message appears, so Cancel has to close it again.
  EXPECT_EQ(port.closes, 1);
  EXPECT_FALSE(loaded.Busy());
}

TEST_F(frmProgTest, CloseIsRefusedWhileARunIsGoingOn) {
  firmware::WriteSettingsFile(Sercfg(), firmwaretest::WriteFirmwareSet(dir, 1));
  frmProg dlg;
  dlg.show();
  // No boot monitor answers: the run waits through six tries.
  ui.ExpectMsg("Switch the 7350 unit on").ExpectMsg("Unable to initiate the boot loader mode!");
  int clicks = 0;
  // Called while the run is waiting, possibly many times; only the first call tries the buttons.
  ui.click = [&] {
    if (clicks++ > 0) return;
    EXPECT_TRUE(dlg.Busy());
    dlg.cmdExit->click();
    EXPECT_FALSE(dlg.close());
    // A second start during a run must do nothing, which the single port opening below shows.
    dlg.cmdProgram->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(port.opens, 1);
  };
  dlg.cmdProgram->click();
  // The hook refers to dlg and clicks by reference, so it is dropped before the window is closed
  // for real.
  ui.click = nullptr;
  ui.VerifyAllShown();
  // Without this the test could pass with the checks inside the hook never having run.
  EXPECT_GT(clicks, 0);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(dlg.Busy());
  EXPECT_EQ(port.closes, 1);
  // Once the run has ended, the close box unloads as usual.
  EXPECT_TRUE(dlg.close());
}

TEST_F(frmProgTest, UpgradeFirmwareOpensTheWindowModallyThroughTheRegistry) {
  app::WindowRegistry registry;
  RegisterFirmwareWindows(registry, ProgramFirmwareWindowsContext());
  ASSERT_TRUE(registry.HasForm("frmProg"));
  EXPECT_FALSE(registry.Loaded("frmProg"));
  std::string shownCaption;
  // Stands in for the modal loop, which would otherwise wait for a user; it notes the caption and
  // returns at once.
  platform::ModalRunner() = [&](QDialog& dlg) {
    shownCaption = dlg.windowTitle().toStdString();
    return 0;
  };
  EXPECT_TRUE(registry.Show("frmProg"));
  platform::ModalRunner() = nullptr;
  EXPECT_EQ(shownCaption, "Upgrade 7350 Firmware");
  // The end of the modal run does not unload the window; that takes Close.
  EXPECT_TRUE(registry.Loaded("frmProg"));
  registry.Close("frmProg");
  // No event loop is running here, so the deferred deletion has to be delivered by hand before the
  // window counts as unloaded.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(registry.Loaded("frmProg"));
  // Unloading wrote the settings.
  EXPECT_EQ(std::filesystem::file_size(Sercfg()), 1030u);
}

}  // namespace
