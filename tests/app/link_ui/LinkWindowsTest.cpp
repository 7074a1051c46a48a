// The instrument link's windows offscreen: the status grid's rows, spans,
// hidden columns, colours and control clicks; the address dialog's keys
// and engine calls; the listener search on the simulated bus; the raw
// command window and the FRA job queue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QRegularExpression>
#include <QStyle>
#include <QTableWidget>

#include "hardware/SessionSystem.h"
#include "link/frmAuto.h"
#include "contexts/ProgramLinkContext.h"
#include "link/frmFraQueue.h"
#include "link/frmOverAll.h"
#include "link/frmSend.h"
#include "link/frmSetIP.h"
#include "platform/Gpib.h"
#include "platform/qt/Pictures.h"
#include "schedule/Schedule.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "shared/ViewOptions.h"
#include "sim/SimulatedGpibBus.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "LinkTestSupport.h"
#include "session/SessionStatusGrid.h"
#include "session/SessionOptions.h"

using namespace linktest;

namespace {

struct Windows : testing::Test {
  Windows() {
    testsupport::QtTestApp();
    platform::UseIconTheme();
  }
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::TempDir shots;  // the windows' pictures as a user would see them
  LinkWorld world;
  Log log;

  static void Key(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                  const QString& text = {}) {
    QKeyEvent e(type, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
  }
  // Types a text into a box as the keyboard would: each key goes down
  // (the box inserts its character) and comes up.
  static void Type(QLineEdit* box, const QString& text) {
    for (QChar ch : text) {
      const int key = ch == '.' ? int(Qt::Key_Period) : int(ch.unicode());
      Key(box, QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      Key(box, QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    }
  }
};

// Unit 4's channel 2 charges in the run of slot 2: a normal step of an
// hour, its first reading taken.
MainChannelClass& ChargeOnUnit4Channel2() {
  MainChannelClass& ch = TheSystem().UnitAt(3).MainChannelAt(1);
  ch.SetStatus(2);
  ch.SetExperimentID(2);
  ch.SetExpFilename("/p/cell12.exp");
  StepClass& step = ch.Schedule().StepAt(0);
  step.StepType = StepTypeNormal;
  step.FirmwareStepNumber = 1;
  step.Duration = 3600;
  step.Name("Charge*");
  ch.SetTakenFirstReadingYet(true);
  ch.SetVoltage(3.9f);
  ch.SetCurrent(-1.0f);
  ch.SetAuxTemperature(-1);
  return ch;
}

// Every cell of the grid shows its text whole (a smaller font, wrapped
// words or a taller row, never "..."), and the control pictures keep their
// shape: drawn whole at a size their cells hold, never stretched.
void ExpectCellsWholeAndPicturesInShape(frmOverAll& w, const char* size) {
  QTableWidget* g = w.grdResults;
  // As the style draws a cell: its text between margins, and the grid line.
  const int hMargin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
  const int vMargins = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, g) + 1);
  int multiLine = 0;
  for (int r = 0; r < g->rowCount(); ++r) {
    for (int c = 0; c < g->columnCount(); c += g->columnSpan(r, c)) {
      QTableWidgetItem* it = g->item(r, c);
      if (!it || g->isColumnHidden(c) || it->text().isEmpty()) continue;
      const std::string where = std::to_string(r) + "," + std::to_string(c) + " at " + size + ": " +
                                it->text().toStdString();
      EXPECT_FALSE(it->text().endsWith('\n')) << where;
      int room = 0;
      for (int k = c; k < c + g->columnSpan(r, c); ++k) room += g->columnWidth(k);
      const QFontMetricsF fm(it->font());
      // Words wrap; a word wider than its column would be cut.
      for (const QString& word : it->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        EXPECT_LE(fm.horizontalAdvance(word) + 2 * hMargin + 1, room) << where;
      if (r == 0 || g->rowSpan(r, c) > 1) continue;
      const int lines = static_cast<int>(it->text().count('\n')) + 1;
      if (lines > 1) ++multiLine;
      const QRect need = QFontMetrics(it->font())
                             .boundingRect(QRect(0, 0, room - 2 * hMargin - 1, 100000),
                                           Qt::AlignCenter | Qt::TextWordWrap, it->text());
      EXPECT_GE(g->rowHeight(r), std::max<int>(need.height(), lines * QFontMetrics(it->font()).lineSpacing()) + vMargins)
          << where;
    }
    for (int c = statusgrid::ColStop; c <= statusgrid::ColSkip; ++c) {
      auto* label = qobject_cast<QLabel*>(g->cellWidget(r, c));
      if (!label || label->pixmap().isNull()) continue;
      EXPECT_FALSE(label->hasScaledContents()) << r << "," << c << " at " << size;
      const QSize shown = label->pixmap().deviceIndependentSize().toSize();
      EXPECT_EQ(shown.width(), shown.height()) << r << "," << c << " at " << size;
      EXPECT_TRUE(label->contentsRect().size().expandedTo(shown) == label->contentsRect().size())
          << r << "," << c << " at " << size << ": picture " << shown.width() << " in "
          << label->contentsRect().width() << "x" << label->contentsRect().height();
    }
  }
  EXPECT_GT(multiLine, 0) << size;
}

}  // namespace

TEST_F(Windows, StatusGridRowsSpansColoursAndClicks) {
  NameUnit(0, "btu01");
  NameUnit(3, "btu04");
  MainChannelClass& ch = ChargeOnUnit4Channel2();
  TheSystem().UnitAt(0).MainChannelAt(0).SetStatus(4);
  TheSystem().UnitAt(0).MainChannelAt(0).SetExpFilename("/p/old.exp");
  StartRun(2, log);

  auto* w = new frmOverAll(world.Context());
  w->resize(1000, 600);
  w->show();
  EXPECT_TRUE(app::StatusGridLoaded());
  w->RefreshGrid();
  QTableWidget* g = w->grdResults;
  ASSERT_EQ(g->rowCount(), 17);
  ASSERT_EQ(g->columnCount(), 10);
  EXPECT_EQ(g->columnSpan(0, 2), 3);
  EXPECT_EQ(g->item(0, 2)->text(), "Control");
  EXPECT_EQ(g->rowSpan(1, 0), 8);
  EXPECT_EQ(g->rowSpan(9, 0), 8);
  EXPECT_EQ(g->item(9, 0)->text(), "btu04");
  EXPECT_EQ(g->item(10, 1)->text(), "2");
  EXPECT_TRUE(g->isColumnHidden(8));  // no analysers: no Z
  EXPECT_TRUE(g->isColumnHidden(9));  // no chambers: no T
  EXPECT_FALSE(g->isColumnHidden(5));
  EXPECT_EQ(g->item(10, 5)->text(), "cell12.exp : Discharging   Step 1\nCharge");
  EXPECT_EQ(g->item(10, 5)->background().color(), QColor(255, 255, 0));
  EXPECT_EQ(g->item(1, 5)->text(), "old.exp : Completed");
  EXPECT_TRUE(g->item(1, 5)->font().bold());
  EXPECT_EQ(g->item(2, 5)->background().color(), QColor(255, 255, 255));
  auto picture = [&](int r, int c) {
    auto* l = qobject_cast<QLabel*>(g->cellWidget(r, c));
    return l ? l->property("picture").toInt() : -1;
  };
  EXPECT_EQ(picture(10, 2), int(statusgrid::Picture::Stop));
  EXPECT_EQ(picture(10, 3), int(statusgrid::Picture::Pause));
  EXPECT_EQ(picture(1, 3), int(statusgrid::Picture::None));
  // Twelve rows' worth of free height over 16 rows: no scroll bar.
  EXPECT_EQ(g->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QApplication::processEvents();
  testsupport::SaveScreenshot(w->grab(), "linkwork_frmOverAll");
  EXPECT_FALSE(w->windowIcon().isNull()) << "the grid shows a picture of its own, not the toolkit's";

  // Pause from the grid: the engine hears it, the picture turns to play,
  // the message list tells it.
  w->grdResults_Click(10, 3);
  EXPECT_EQ(world.engine.log, (Log{"ControlChannel(2,3,1,0)"}));
  EXPECT_TRUE(ch.Paused());
  EXPECT_EQ(picture(10, 3), int(statusgrid::Picture::Play));
  ASSERT_EQ(w->lstStatus->count(), 1);
  EXPECT_TRUE(w->lstStatus->item(0)->text().endsWith(" : Pausing channel 2"));
  EXPECT_EQ(w->tabOptions->currentIndex(), 0);
  w->ShowWarning("Data corruption warning : Delimiter in wrong position");
  EXPECT_EQ(w->tabOptions->currentIndex(), 1);
  testsupport::SaveScreenshot(w->grab(), "linkwork_frmOverAll-messages");

  // Closing is refused while a run counts as running.
  ui.ExpectMsg("Warning! One or more experiments are still running!");
  EXPECT_FALSE(w->close());
  ui.VerifyAllShown();
  EXPECT_TRUE(app::StatusGridLoaded());
  Runs().RemoveAll();
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(app::StatusGridLoaded());
  delete w;
}

TEST_F(Windows, AddressDialogKeysAndEngineCalls) {
  TheSystem().UnitAt(2).SetIpAddress(0x01FFFEA9);
  frmSetIP dlg(world.Context());
  dlg.Prepare(2);
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  EXPECT_EQ(dlg.txtEthernet[0]->text(), "169");
  EXPECT_EQ(dlg.txtEthernetNew[3]->text(), "1");
  EXPECT_EQ(dlg.txtSubnet[1]->text(), "255");
  EXPECT_FALSE(dlg.txtSubnet[0]->isEnabled());  // a unit's mask is the unit's own

  // 192 then "." in the first new box: the dot goes, the next box has the
  // focus with its text selected, and the mask follows the first octet.
  QLineEdit* first = dlg.txtEthernetNew[0];
  first->setFocus();
  first->clear();
  Type(first, "192.");
  EXPECT_EQ(first->text(), "192");
  EXPECT_TRUE(dlg.txtEthernetNew[1]->hasFocus());
  EXPECT_EQ(dlg.txtEthernetNew[1]->selectedText(), "254");
  EXPECT_EQ(dlg.txtSubnet[0]->text() + "." + dlg.txtSubnet[1]->text() + "." + dlg.txtSubnet[2]->text() + "." +
                dlg.txtSubnet[3]->text(),
            "255.255.255.0");
  // The keypad's decimal point moves on too; the last box of a row does not.
  Key(dlg.txtEthernetNew[1], QEvent::KeyPress, Qt::Key_Period, Qt::KeypadModifier, ".");
  Key(dlg.txtEthernetNew[1], QEvent::KeyRelease, Qt::Key_Period, Qt::KeypadModifier, ".");
  EXPECT_TRUE(dlg.txtEthernetNew[2]->hasFocus());
  dlg.txtEthernetNew[3]->setFocus();
  dlg.txtEthernetNew[3]->setText("300");
  dlg.txtEthernetNew[2]->setFocus();  // leaving the box applies its rule
  EXPECT_EQ(dlg.txtEthernetNew[3]->text(), "0");
  dlg.txtEthernetNew[3]->setText("7");
  QApplication::processEvents();
  testsupport::SaveScreenshot(dlg.grab(), "linkwork_frmSetIP");

  ui.ExpectMsg("IP address changed ok\r\n\r\nPlease restart your 7350");
  dlg.btnOK->click();
  ui.VerifyAllShown();
  EXPECT_EQ(world.engine.log, (Log{"CreateInstrument(2,4,33554089,2,0)",
                                   "SetInstrumentAddress(2,134217408,16777215,-1,0)", "DeleteInstrument(2)"}));
  EXPECT_EQ(TheSystem().UnitAt(2).IpAddress(), 0x07FFFEC0);  // 192.254.255.7
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(Windows, ListenerSearchOnTheSimulatedBus) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus use(bus);
  bus->AddTextDevice(0, 5, "unit");
  bus->AddTextDevice(1, 12, "fra");
  frmAuto dlg(ProgramGpibPorts());
  dlg.show();
  EXPECT_EQ(dlg.btnCancel->text(), "Cancel");
  EXPECT_EQ(dlg.windowTitle(), "Searching for GPIB listeners...");
  QString captionWhileScanning;
  dlg.Search().yield = [&] { captionWhileScanning = dlg.windowTitle(); };
  dlg.tmrStart_Timer();
  // The caption says the search is under way while it is, and how it ended
  // once it has.
  EXPECT_EQ(captionWhileScanning, "Searching for GPIB listeners...");
  EXPECT_EQ(dlg.windowTitle(), "GPIB listeners found");
  ASSERT_EQ(dlg.lstProgress->count(), 3);
  EXPECT_EQ(dlg.lstProgress->item(0)->text(), "Listener found on address 5, card 0");
  EXPECT_EQ(dlg.lstProgress->item(1)->text(), "Listener found on address 12, card 1");
  EXPECT_EQ(dlg.lstProgress->item(2)->text(), "");
  EXPECT_EQ(dlg.btnCancel->text(), "Close");
  testsupport::SaveScreenshot(dlg.grab(), "linkwork_frmAuto");
  dlg.btnCancel->click();
  EXPECT_FALSE(dlg.isVisible());

  // Closing the dialog during the scan stops the scan first, then closes.
  frmAuto second(ProgramGpibPorts());
  second.show();
  second.Search().yield = [&] { second.close(); };
  second.tmrStart_Timer();
  EXPECT_EQ(second.lstProgress->item(0)->text(), "<No hardware found>");
  EXPECT_EQ(second.windowTitle(), "GPIB listener search stopped");
  EXPECT_FALSE(second.isVisible());
}

TEST_F(Windows, RawCommandAndJobQueueLines) {
  NameUnit(0, "btu01");
  NameUnit(2, "btu03");
  TheSystem().FraAt(0).SetName("FRA one");
  TheSystem().FraAt(3).SetName("FRA four");
  TheSystem().FraAt(3).AddJobToQueue(0, 2);
  TheSystem().FraAt(3).AddJobToQueue(1, 0);

  frmSend send(TheSystem(), ProgramCommandHost());
  ASSERT_EQ(send.cboInst->count(), 4);
  EXPECT_EQ(send.cboInst->itemData(0).toInt(), 0);
  EXPECT_EQ(send.cboInst->itemData(1).toInt(), 2);
  EXPECT_EQ(send.cboInst->itemData(2).toInt(), 100);
  EXPECT_EQ(send.cboInst->itemData(3).toInt(), 103);
  world.commands.reply = "00VN 2.13";
  send.txtCommand->setText("VN;");
  send.btnSend_Click();
  EXPECT_TRUE(send.txtInstrumentResponse->toPlainText().startsWith("00VN 2.13   ("));
  EXPECT_TRUE(send.txtInstrumentResponse->toPlainText().endsWith(")"));
  EXPECT_EQ(world.commands.sent, (Log{"0 VN;"}));
  EXPECT_EQ(world.commands.created.size(), 1u);
  send.btnSend_Click();  // created already: not again
  EXPECT_EQ(world.commands.created.size(), 1u);
  // Enter in the command box sends, as the button does.
  send.txtCommand->setText("ID;");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(send.txtCommand, &enter);
  EXPECT_EQ(world.commands.sent, (Log{"0 VN;", "0 VN;", "0 ID;"}));
  send.resize(640, 320);
  send.show();
  QApplication::processEvents();
  testsupport::SaveScreenshot(send.grab(), "linkwork_frmSend");

  // A failing creation is reported and not remembered.
  send.cboInst->setCurrentIndex(1);
  world.commands.createError = "Failed to create Instrument";
  ui.ExpectMsg("An error occurred whilst trying to send the command\r\n\r\nFailed to create Instrument");
  send.btnSend_Click();
  ui.VerifyAllShown();
  EXPECT_FALSE(TheSystem().UnitAt(2).CreatedInActiveX());

  frmFraQueue queue(world.Context());
  EXPECT_EQ(queue.lstJobs->count(), 0);  // empty until the first tick
  queue.tmrUpdate_Timer();
  ASSERT_EQ(queue.lstJobs->count(), 3);
  EXPECT_EQ(queue.lstJobs->item(0)->text(), "FRA 1    *** No Jobs ***");
  EXPECT_EQ(queue.lstJobs->item(1)->text(), "FRA 4 Job 1 : Unit 1, Chan 3");
  EXPECT_EQ(queue.lstJobs->item(2)->text(), "FRA 4 Job 2 : Unit 2, Chan 1");
  Runs().FraMeasurementBusy = true;
  TheSystem().FraAt(3).RemoveJob(0);
  queue.tmrUpdate_Timer();
  EXPECT_EQ(queue.lstJobs->count(), 3);  // the sequencer is busy: left as it was
  Runs().FraMeasurementBusy = false;
}

// At the size the grid opens at, a cell of two or three lines shows every
// line, and the control pictures keep their shape: drawn whole at a size
// their cells hold, never stretched to the cell.
TEST_F(Windows, StatusGridCellsShowEveryLineAndPicturesKeepTheirShape) {
  NameUnit(3, "btu04");
  ChargeOnUnit4Channel2();
  StartRun(2, log);

  // The program's own grid width option: half the screen.
  const int16_t savedWidth = ViewOptions().GridWidth;
  ViewOptions().GridWidth = 2;
  auto* w = new frmOverAll(world.Context());
  ViewOptions().GridWidth = savedWidth;
  w->show();
  w->RefreshGrid();
  QApplication::processEvents();
  ExpectCellsWholeAndPicturesInShape(*w, "the opening size");
  // A quarter of a 1280 pixel wide area, as Window > Tile Vertically
  // gives each of four windows.
  w->resize(320, 760);
  QApplication::processEvents();
  ExpectCellsWholeAndPicturesInShape(*w, "320 x 760");
  Runs().RemoveAll();
  w->close();
  delete w;
}
