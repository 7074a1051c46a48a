// The script controls of the calibration window offscreen, with the
// program's script host over the command path to a simulated unit.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "../caltables/CalTestWorld.h"
#include "session/SessionOptions.h"
#include "CalibScriptWindow.h"
#include "calscripts/CalStart.h"
#include "caltables/CalCommands.h"
#include "platform/qt/QtUi.h"
#include "sim/SimulatedStation.h"
#include "support/ScopedSettings.h"
#include "support/Screenshot.h"
#include "platform/DialogTypes.h"
#include "platform/Ui.h"

using namespace caltest;

namespace {

// Drives the script controls of the calibration window through their widgets and handlers, and
// judges a run by the progress list, the message boxes and the state of the window afterwards. The
// fixture puts a window on top of CalWorld, which supplies the scratch folder, environment, clock,
// scripted Ui and simulated unit. A click on Start returns only when the run is over, so whatever
// a user does during a run has to come from an onYield hook, called while the program waits.
// Expected boxes are queued before the action that shows them, on the Ui that is current at that
// moment.
class ScriptWindow : public CalWorld {
 protected:
  void SetUp() override {
    CalWorld::SetUp();
    // The flag is program-wide and shared by table commands and scripts. Left true by an earlier
    // test, it would have this test's commands refused as if another were running.
    CalTableCommandInProgress() = false;
    window = std::make_unique<calscripttest::CalibScriptWindow>();
    w = window->w;
    s = window->s;
    ASSERT_NE(w, nullptr);
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override {
    window.reset();
    CalWorld::TearDown();
  }
  std::vector<std::string> Progress() const { return window->Progress(); }
  std::unique_ptr<calscripttest::CalibScriptWindow> window;
  // Both pointers are borrowed from window and dangle once it is reset, so a test that drops the
  // window must not use them.
  frmCalib* w = nullptr;
  frmCalibScript* s = nullptr;
};

}  // namespace

TEST_F(ScriptWindow, StartRefusesAnEmptySerialAndRunsAScriptOnTheUnit) {
  ui.ExpectMsg("You must enter the 7350 unit serial number");
  s->btnStart->click();
  EXPECT_TRUE(Progress().empty());
  // Enter in a box of the window is Start.
  ui.ExpectMsg("You must enter the 7350 unit serial number");
  // The key goes to the serial box and not to the button, so the second refusal shows Return being
  // passed on to Start.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(s->txtSerial, &enter);
  ui.VerifyAllShown();
  EXPECT_TRUE(Progress().empty());

  // Manual mode: a CAL_GAIN from stored values into main channel 1's table,
  // its flash and RAM, through the command path to the simulated unit.
  const std::string script = dir.Write("gain.txt",
                                       "CHANNEL 1\r\nLOCATION 8\r\nSTORE 1 2\r\nSTORE 2 0\r\nSTORE 3 1.96\r\n"
                                       "STORE 4 0\r\nFUNCTION CAL_GAIN\r\nWRITETABLE\r\nWRITEFLASH\r\nWRITERAM\r\nEND\r\n");
  dir.Write("Galvora/resistor.dat", "R\nR0.1:0.1\nR1:1\nR10:10\nR100:100\nR1K:1000\nR10K:10000\n");
  s->txtScript->setText(QString::fromStdString(script));
  s->txtSerial->setText("A1");
  s->txtSerialPath->setText(QString::fromStdString(dir.Path()));
  s->optManual->setChecked(true);
  // The simulated unit starts calibrated: no defaults questions.
  s->btnStart->click();
  ui.VerifyAllShown();
  const auto lines = Progress();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "End of script file. Tests complete.");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Verified OK"), lines.end());
  const float gain = CalDataMainChannel()[kUnit][0].Single(8);
  const std::string table = path.unit.Answer("CH1;YR;");
  // The reply carries 3 bytes ahead of the 392 of the table, so the constant starts at 3 + 8 = 11.
  // The size is asserted first because the copy below would otherwise read past a short reply.
  ASSERT_GE(table.size(), 3u + 392u);
  float flash;
  std::memcpy(&flash, table.data() + 3 + 8, 4);
  EXPECT_EQ(flash, gain);
  EXPECT_TRUE(w->button("btnClose")->isEnabled());
  EXPECT_FALSE(calscripts::ScriptRunning());

  QPixmap shot = w->grab();
  testsupport::SaveScreenshot(shot, "calscripts-window");
}

TEST_F(ScriptWindow, AnUnreachableStationAbortsTheRunAndTheSingleTransfersSayWhy) {
  env.Set("GALVORA_STATION_SOCKET", dir / "no-station.sock");
  const std::string script = dir.Write("cal.txt", "CALV 1\nTEXT not reached\n");
  s->txtScript->setText(QString::fromStdString(script));
  s->txtSerial->setText("A1");
  s->txtSerialPath->setText(QString::fromStdString(dir.Path()));
  s->optAuto->setChecked(true);
  ui.ExpectMsg("Error occured whilst reading the resistor table");  // no resistor.dat
  s->btnStart->click();
  const auto lines = Progress();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Tests aborted");
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "not reached"), lines.end());
  // CALV 1 was turned into the station's command and put into the client box before the transfer
  // failed, and it stays there afterwards.
  EXPECT_EQ(s->txtClient->text(), "caldcv 1");

  ui.ExpectMsg("Send DDE : ");
  s->btnSend_Click();
  ui.ExpectMsg("Receive DDE : ");
  s->btnReceive_Click();
  ui.VerifyAllShown();
}

TEST_F(ScriptWindow, WhileAStationWaitsNothingElseStartsAndStopEndsTheRun) {
  const std::string socket = dir / "station/labview-dde.sock";
  env.Set("GALVORA_STATION_SOCKET", socket);
  gsim::SimulatedStation station(socket);
  ASSERT_TRUE(station.Listening());
  // The station answers, but never with a result, so the wait has no end of its own and Stop has
  // to finish the run.
  station.SetFaults({.neverReady = true});
  dir.Write("Galvora/resistor.dat", "R\nR0.1:0.1\nR1:1\nR10:10\nR100:100\nR1K:1000\nR10K:10000\n");
  window->Prepare(dir.Write("cal.txt", "CALV 5\nTEXT not reached\nEND\n"), "A1", dir.Path(), true);

  // The user's clicks while the station answers "processing".
  calscripttest::YieldHookUi<testsupport::ScriptedUi> user;
  testsupport::ScopedUi scopedUser{&user};
  bool acted = false;
  // Runs inside the click on Start below, at the yields of the waiting program. acted is set
  // before the clicks, so a yield from within one of them can't enter the block a second time.
  user.onYield = [&] {
    if (acted || !window->Shows("Polling DDE...")) return;
    acted = true;
    EXPECT_FALSE(window->Idle());
    user.ExpectMsg("A calibration script is running already.");
    // The handler is called directly: click() on a disabled button does nothing, and the refusal
    // has to hold even when the call gets through.
    s->btnStart_Click();
    user.ExpectMsg("A calibration script is running. Stop it before closing the window.");
    // close() returns false when the window rejects the close event. The window has to survive,
    // since the running script is still below this hook on the call stack.
    EXPECT_FALSE(w->close());
    user.ExpectMsg("Another calibration table command or calibration script is running.");
    w->button("btnRetrieveTable")->click();
    user.VerifyAllShown();
    // The script is still waiting below this hook, so it can only wind up after the hook returns;
    // it then adds the two last lines checked further down.
    s->btnStop->click();
  };
  s->btnStart->click();

  EXPECT_TRUE(acted);
  const auto lines = Progress();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Polling DDE..."), 1);
  EXPECT_EQ(lines[lines.size() - 2], "Stopped while waiting for the calibration station");
  EXPECT_EQ(lines.back(), "Tests aborted");
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "not reached"), lines.end());

  // The window is the user's again: the next run goes to its end.
  user.onYield = nullptr;
  EXPECT_TRUE(window->Idle());
  EXPECT_FALSE(calscripts::ScriptRunning());
  window->Prepare(dir.Write("again.txt", "TEXT again\nEND\n"), "A1", dir.Path(), false);
  s->btnStart->click();
  user.VerifyAllShown();
  EXPECT_EQ(Progress().back(), "End of script file. Tests complete.");
}

TEST_F(ScriptWindow, ASlowStationShowsProgressWithCancelAndCancelEndsTheRun) {
  const std::string socket = dir / "station/labview-dde.sock";
  env.Set("GALVORA_STATION_SOCKET", socket);
  gsim::SimulatedStation station(socket);
  ASSERT_TRUE(station.Listening());
  // No answer comes while the program waits, its time going on a quarter
  // second at each yield: the wait is shown however slowly the machine
  // serves the yields.
  station.SetFaults({.holdAnswers = true});
  dir.Write("Galvora/resistor.dat", "R\nR0.1:0.1\nR1:1\nR10:10\nR100:100\nR1K:1000\nR10K:10000\n");
  window->Prepare(dir.Write("cal.txt", "CALV 5\nTEXT not reached\nEND\n"), "A1", dir.Path(), true);

  // The user's Cancel once the progress window is up.
  calscripttest::YieldHookUi<testsupport::ScriptedUi> user;
  testsupport::ScopedUi scopedUser{&user};
  bool sawBusyWindow = false;
  user.onYield = [&] {
    // Four yields make one second of program time, so the delay before the progress window appears
    // costs no real waiting.
    clock.Advance(250);
    if (user.progressWindows.empty() || user.cancelProgress) return;
    // Recorded here and checked after the run, because by then the window is idle again.
    sawBusyWindow = !window->Idle() && calscripts::ScriptRunning();
    user.cancelProgress = true;
  };
  s->btnStart->click();

  EXPECT_TRUE(sawBusyWindow);
  EXPECT_EQ(user.progressWindows, std::vector<std::string>{"Waiting for the calibration station..."});
  EXPECT_EQ(user.openProgressWindows, 0);
  const auto lines = Progress();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Cancelled while waiting for the calibration station");
  EXPECT_EQ(lines.back(), "Tests aborted");
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "not reached"), lines.end());
  EXPECT_TRUE(window->Idle());
  EXPECT_FALSE(calscripts::ScriptRunning());

  // A single transfer cancelled says so in its box.
  user.cancelProgress = false;
  user.progressWindows.clear();
  s->txtClient->setText("dvm dc");
  user.ExpectMsg("Send DDE : the transfer with the calibration station was cancelled");
  s->btnSend_Click();
  user.VerifyAllShown();
  EXPECT_EQ(user.progressWindows.size(), 1u);
}

// A scripted Ui that shows its progress windows as the program does.
struct ShownProgressUi : calscripttest::YieldHookUi<testsupport::ScriptedUi> {
  // The base call is made for its record in progressWindows, and the object it returns is dropped
  // at once. The caller gets the Qt dialog instead, so Cancel has to be pressed on that dialog and
  // cancelProgress has no say.
  std::unique_ptr<platform::CancellableProgress> ShowCancellableProgress(const std::string& text) override {
    ScriptedUi::ShowCancellableProgress(text);
    return qt.ShowCancellableProgress(text);
  }
  // Qt's events are served before the hook, so a dialog opened since the last yield can be shown
  // and painted by the time the hook looks for it.
  void DoEvents() override {
    QApplication::processEvents();
    YieldHookUi::DoEvents();
  }
  platform::QtUi qt;
};

TEST_F(ScriptWindow, TheWaitForASlowStationShowsOverTheWindowWithCancel) {
  const std::string socket = dir / "station/labview-dde.sock";
  env.Set("GALVORA_STATION_SOCKET", socket);
  gsim::SimulatedStation station(socket);
  ASSERT_TRUE(station.Listening());
  // The answer never comes in time: a yield that paints the window may take
  // long on a loaded machine, and the transfer ends only by Cancel.
  station.SetFaults({.holdAnswers = true});
  w->window()->show();
  ShownProgressUi user;
  user.qt.SetParentWindow(w->window());
  testsupport::ScopedUi scopedUser{&user};
  // A QPointer turns null when its dialog is destroyed. It therefore marks the dialog as found
  // during the wait, and proves after the transfer that it is gone.
  QPointer<QProgressDialog> shown;
  QImage screen;
  user.onYield = [&] {
    clock.Advance(250);  // as in the test above
    if (shown || user.progressWindows.empty()) return;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "frmCancellableProgress" && top->isVisible()) shown = qobject_cast<QProgressDialog*>(top);
    if (!shown) return;
    screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    auto* cancel = shown->findChild<QPushButton*>("btnCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(w->isVisible());
    const QRect box = shown->frameGeometry();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(box));
    cancel->click();
  };
  s->txtClient->setText("dvm dc");
  user.ExpectMsg("Send DDE : the transfer with the calibration station was cancelled");
  s->btnSend_Click();
  user.VerifyAllShown();
  EXPECT_TRUE(shown.isNull()) << "the window goes with its transfer";
  ASSERT_FALSE(screen.isNull());
  screen.save(QString::fromStdString(dir / "station-wait.png"));
}

// A scripted Ui that keeps the options of the last file-open dialog.
struct FileDialogUi : testsupport::ScriptedUi {
  std::vector<std::string> OpenFileDialog(const platform::FileDialogOptions& o) override {
    opened = o;
    return ScriptedUi::OpenFileDialog(o);
  }
  platform::FileDialogOptions opened;
};

TEST_F(ScriptWindow, ScriptFileAndLogFolderStartInTheDataFolderAndAreKeptWhenTheWindowCloses) {
  // The fixture's window was built with the earlier data folder and settings, and must not be
  // around when the recorded ones take over. TearDown's second reset does nothing on an empty
  // pointer.
  window.reset();
  const std::string data = dir / "data";
  // DataFolderPath() gives a reference to a program-wide string. The guard puts the old value back
  // on the way out, also after a failed ASSERT.
  struct DataFolderGuard {
    std::string kept = DataFolderPath();
    ~DataFolderGuard() { DataFolderPath() = kept; }
  } guard;
  DataFolderPath() = data;
  testsupport::RecordingSettings settings;
  testsupport::ScopedSettings scopedSettings{&settings};
  FileDialogUi user;
  testsupport::ScopedUi scopedUser{&user};
  {
    // Leaving the inner block destroys this window, and that is when the settings checked below
    // are written.
    calscripttest::CalibScriptWindow first;
    ASSERT_NE(first.s, nullptr);
    EXPECT_EQ(first.s->txtScript->text().toStdString(), data + "/script.txt");
    EXPECT_EQ(first.s->txtSerialPath->text().toStdString(), data);
    EXPECT_TRUE(first.s->txtSerialPath->isReadOnly());

    // The chooser opens in the current script's folder, or the data
    // folder when the text names no folder.
    const std::string chosen = dir / "scripts/run.txt";
    user.ExpectOpen({chosen});
    first.s->btnScript_Click();
    EXPECT_EQ(user.opened.title, "Choose a script file to run...");
    EXPECT_EQ(user.opened.filter, "Cal Script Files (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(user.opened.initialDir, data);
    EXPECT_EQ(first.s->txtScript->text().toStdString(), chosen);
    first.s->txtScript->setText("bare.txt");
    // An empty list is a cancelled dialog, so the text must stay as it was.
    user.ExpectOpen({});
    first.s->btnScript_Click();
    EXPECT_EQ(user.opened.initialDir, data);
    EXPECT_EQ(first.s->txtScript->text(), "bare.txt");
    first.s->txtScript->setText(QString::fromStdString(chosen));
    user.ExpectOpen({});
    first.s->btnScript_Click();
    EXPECT_EQ(user.opened.initialDir, dir / "scripts");

    user.ExpectFolder(dir / "logs");
    first.s->btnSerialPath_Click();
    EXPECT_EQ(settings.sets, 0);  // nothing is written before the window closes
  }
  EXPECT_EQ(settings.Get("Cal", "Scriptfile"), dir / "scripts/run.txt");
  EXPECT_EQ(settings.Get("Cal", "SerialPath"), dir / "logs");
  {
    calscripttest::CalibScriptWindow second;
    ASSERT_NE(second.s, nullptr);
    EXPECT_EQ(second.s->txtScript->text().toStdString(), dir / "scripts/run.txt");
    EXPECT_EQ(second.s->txtSerialPath->text().toStdString(), dir / "logs");
  }
  user.VerifyAllShown();
}
