// The script controls of the calibration window offscreen, with the
// program's script host over the command path to a simulated unit.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "../caltables/CalTestWorld.h"
#include "calscripts/CalStart.h"
#include "calscripts/frmCalibScript.h"
#include "caltables/CalCommands.h"
#include "caltables/frmCalib.h"
#include "platform/qt/Frame.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"

using namespace caltest;

namespace {

class ScriptWindow : public CalWorld {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    CalWorld::SetUp();
    CalTableCommandInProgress = false;
    frame = std::make_unique<QMainWindow>();
    mdi = new QMdiArea(frame.get());
    frame->setCentralWidget(mdi);
    frame->resize(1100, 900);
    platform::SetFrame(frame.get(), mdi);
    RegisterCalibrationWindows(registry);
    RegisterCalibrationScriptWindows(registry);
    ASSERT_TRUE(registry.Show("frmCalib"));
    w = frmCalib::Instance();
    ASSERT_NE(w, nullptr);
    s = w->findChild<frmCalibScript*>();
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override {
    registry.Close("frmCalib");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetFrame(nullptr, nullptr);
    frame.reset();
    frmCalib::ScriptControlsHook() = nullptr;
    CalWorld::TearDown();
  }
  std::vector<std::string> Progress() const {
    std::vector<std::string> out;
    for (int i = 0; i < w->lstProgress()->count(); ++i) out.push_back(w->lstProgress()->item(i)->text().toStdString());
    return out;
  }
  std::unique_ptr<QMainWindow> frame;
  QMdiArea* mdi = nullptr;
  app::WindowRegistry registry;
  frmCalib* w = nullptr;
  frmCalibScript* s = nullptr;
};

}  // namespace

TEST_F(ScriptWindow, StartRefusesAnEmptySerialAndRunsAScriptOnTheUnit) {
  ui.ExpectMsg("You must enter the 7350 unit serial number");
  s->btnStart->click();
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
  const float gain = CalDataMainChannel[kUnit][0].Single(8);
  const std::string table = path.unit.Answer("CH1;YR;");
  ASSERT_GE(table.size(), 3u + 392u);
  float flash;
  std::memcpy(&flash, table.data() + 3 + 8, 4);
  EXPECT_EQ(flash, gain);
  EXPECT_TRUE(w->button("btnClose")->isEnabled());
  EXPECT_FALSE(calscripts::ScriptRunning());

  QPixmap shot = w->grab();
  shot.save("/tmp/calscripts-window.png");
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
  EXPECT_EQ(s->txtClient->text(), "caldcv 1");

  ui.ExpectMsg("Send DDE : ");
  s->btnSend_Click();
  ui.ExpectMsg("Receive DDE : ");
  s->btnReceive_Click();
  ui.VerifyAllShown();
}
