// Windows closed while their command waits, as a user closes them: the
// real engine and a simulated unit on 127.0.0.1 behind the command path,
// the windows in a frame's document area, the waits in Qt's event loop,
// every click an event through the program's application. Each window's
// command is started, the window is closed from the event loop while the
// command waits (its unit paused, or its conversion running), the unit is
// resumed: the program goes on, the window is gone once its handler has
// returned, and what the command came to is traced instead of shown.
// The firmware window refuses to close while its run goes on
// (frmProgTest's CloseIsRefusedWhileARunIsGoingOn).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "caltables/frmCalib.h"
#include "datafiles/DatBuilder.h"
#include "dialogs/frmTransfer.h"
#include "link/frmSend.h"
#include "link_e2e/EngineE2e.h"
#include "platform/MsgBoxTypes.h"
#include "platform/qt/Frame.h"
#include "platform/qt/QtTimers.h"
#include "platform/qt/WindowLife.h"
#include "session/SessionWindows.h"
#include "shared/WindowRegistry.h"
#include "support/AsEvent.h"
#include "support/DiagnosticsTrace.h"
#include "support/FakeShell.h"
#include "support/QtTestApp.h"
#include "support/ScopedService.h"
#include "support/WindowContexts.h"
#include "viewers/frmFileConv.h"

namespace {

using platform::MsgResult;

// The Ui double whose yields serve Qt's event loop, as the program's do.
struct QtLoopUi : testsupport::ScriptedUi {
  void DoEvents() override {
    ScriptedUi::DoEvents();
    platform::NestedWait waiting;
    QCoreApplication::processEvents();
  }
};

class CloseMidWait : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    ClearCalData();
    TableRetrieved() = false;
    CalTableCommandInProgress() = false;
    frame = std::make_unique<QMainWindow>();
    mdi = new QMdiArea(frame.get());
    frame->setCentralWidget(mdi);
    frame->resize(1100, 760);
    platform::SetFrame(frame.get(), mdi);
    frame->show();
    // The engine's events come through the event loop, as frmActiveX's do.
    QObject::connect(&pump, &QTimer::timeout, [this] { loop.RunPending(); });
    pump.start(5);
  }
  void TearDown() override {
    closer.stop();
    pump.stop();
    sim.Resume();
    registry.Close("frmCalib");
    registry.Close("frmFileConv");
    mdi->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetFrame(nullptr, nullptr);
    frame.reset();
    ClearCalData();
    EngineE2e::TearDown();
  }

  // Presses `button` as a user's click comes (an event through the
  // application) and returns once its handler has returned.
  static void Press(QAbstractButton* button) {
    testsupport::RunAsEvent(button, [button] { button->click(); });
  }
  // Once `ready` holds, looked at from the event loop while a handler
  // waits, `close` runs and the unit is resumed.
  void CloseWhen(std::function<bool()> ready, std::function<void()> close) {
    QObject::disconnect(&closer, nullptr, nullptr, nullptr);
    QObject::connect(&closer, &QTimer::timeout, [this, ready, close] {
      if (!ready()) return;
      closer.stop();
      close();
      closedMidWait = true;
      sim.Resume();
    });
    closer.start(0);
  }
  // Whether the unit has taken a frame holding `text` since frame `from`.
  bool TakenSince(size_t from, const std::string& text) const {
    const auto log = sim.FrameLog();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].payload.find(text) != std::string::npos) return true;
    return false;
  }
  // The deletions the event loop carries out at its next turn.
  static void EventLoopTurns() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  bool Traced(const std::string& part) const {
    for (const std::string& line : trace.lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  template <class W>
  W* OpenOne() {
    for (QMdiSubWindow* sub : platform::OpenSubWindows(*mdi))
      if (auto* w = qobject_cast<W*>(sub->widget())) return w;
    return nullptr;
  }

  bool app_ = (testsupport::QtTestApp(), true);
  QtLoopUi qtUi;
  testsupport::ScopedUi scopedQtUi{&qtUi};
  platform::QtTimerService qtTimers;
  testsupport::ScopedInstall<platform::TimerService, &platform::Services::timers> scopedTimers{&qtTimers};
  testsupport::DiagnosticsTrace trace;
  testsupport::FakeShell shell;  // the conversion's finished file
  testsupport::ScopedShell scopedShell{&shell};
  app::WindowRegistry registry;
  std::unique_ptr<QMainWindow> frame;
  QMdiArea* mdi = nullptr;
  QTimer pump, closer;
  bool closedMidWait = false;
};

TEST_F(CloseMidWait, SendCommandClosedWhileItsCommandWaitsForThePausedUnit) {
  ShowSendWindow(TheSystem(), ProgramCommandHost());
  QPointer<frmSend> send = OpenOne<frmSend>();
  ASSERT_TRUE(send);
  send->txtCommand->setText("VN;");
  Press(send->btnSend);  // the unit is made in the engine
  EXPECT_TRUE(send->txtInstrumentResponse->toPlainText().startsWith("00")) << send->txtInstrumentResponse->toPlainText().toStdString();

  sim.Pause();
  const size_t from = sim.FrameLog().size();
  QPointer<QWidget> sub = send->parentWidget();
  CloseWhen([&] { return TakenSince(from, "VN;"); }, [sub] { sub->close(); });
  Press(send->btnSend);
  EXPECT_TRUE(closedMidWait);
  EventLoopTurns();
  EXPECT_TRUE(send.isNull());
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(Traced("Send Instrument Command was closed before the reply came; the reply is discarded : 00"));

  // The program answers: a new window sends and shows the reply.
  ShowSendWindow(TheSystem(), ProgramCommandHost());
  QPointer<frmSend> again = OpenOne<frmSend>();
  ASSERT_TRUE(again);
  again->txtCommand->setText("ID;");
  Press(again->btnSend);
  EXPECT_TRUE(again->txtInstrumentResponse->toPlainText().startsWith("00"));
}

TEST_F(CloseMidWait, CalibrationClosedWhileItsTablesComeFromThePausedUnit) {
  TheSystem().UnitAt(0).SetOptionCard(2);
  RegisterCalibrationWindows(registry, ProgramCaltablesWindowsContext());
  ASSERT_TRUE(registry.Show("frmCalib"));
  QPointer<frmCalib> cal = frmCalib::Instance(ProgramCaltablesWindowsContext());
  ASSERT_TRUE(cal);
  ASSERT_EQ(cal->SelectedUnit(), 0);
  // The unit is made in the engine, and answers, before it is paused.
  std::string reply, error;
  ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "ID;", reply, 0, &error)) << error;
  qtUi.ExpectMsg("This will overwrite the current calibration table in memory.", MsgResult::OK);
  sim.Pause();
  const size_t from = sim.FrameLog().size();
  QPointer<QWidget> sub = cal->parentWidget();
  CloseWhen([&] { return TakenSince(from, "YR"); }, [sub] { sub->close(); });
  Press(cal->button("btnRetrieveTable"));
  qtUi.VerifyAllShown();
  EXPECT_TRUE(closedMidWait);
  // Closed, the window is no longer the open one, though its command has
  // only just returned.
  EXPECT_FALSE(registry.Loaded("frmCalib"));
  EventLoopTurns();
  EXPECT_TRUE(cal.isNull());
  // The command went on into the PC's table; its progress went to the trace.
  EXPECT_TRUE(TableRetrieved());
  EXPECT_EQ(std::string(CalBytes(CalDataUnit()[0])), sim.CalTables().Table(0));
  EXPECT_TRUE(Traced("Calibration window closed : Done"));

  // Opened again, the window is a new one.
  ASSERT_TRUE(registry.Show("frmCalib"));
  EXPECT_NE(frmCalib::Instance(ProgramCaltablesWindowsContext()), nullptr);
  EXPECT_EQ(platform::OpenSubWindows(*mdi).size(), 1);
}

TEST_F(CloseMidWait, FileConversionUnloadedWhileItConverts) {
  testsupport::TempDir files;
  dftest::DatBuilder b;
  b.Chan(0, 2).H(0x15, 4).H(0x23, 1);
  for (int i = 0; i < 200; ++i) b.Reading(8000 + i, 100, true);
  b.End();
  SummaryArrayType s = dftest::Summary({});
  s.UnitPresent[0] = 1;
  s.FinishTime[0][2] = dftest::kStart + 3;
  s.ResultCount[0][2] = 200;
  s.StepList[0][2].Steps = {{1, 117, 1, dftest::kStart, 0, 4, 1}};
  const std::string dat = files.Write("cell.dat", b.Finish(s));
  RegisterFileConvWindows(registry, ProgramViewersWindowsContext());
  RegisterTransferWindow(app::Windows(), ProgramDialogsWindowsContext());

  QPointer<frmFileConv> conv;
  bool handlerReturned = false, deletedUnderItsHandler = false;
  platform::ModalRunner() = [&](QDialog& dlg) {
    conv = dynamic_cast<frmFileConv*>(&dlg);
    // Connected after the window's own handler: called once it has returned.
    QObject::connect(conv->btnOK, &QPushButton::clicked, [&] { handlerReturned = true; });
    QObject::connect(conv, &QObject::destroyed, [&] { deletedUnderItsHandler = !handlerReturned; });
    // Unloaded (as closing the project unloads it) once the conversion
    // shows its progress window.
    CloseWhen([] { return QApplication::activeModalWidget() == nullptr &&
                          !QApplication::topLevelWidgets().isEmpty() &&
                          [] {
                            for (QWidget* w : QApplication::topLevelWidgets())
                              if (w->objectName() == "frmTransfer" && w->isVisible()) return true;
                            return false;
                          }(); },
              [this] { registry.Close("frmFileConv"); });
    Press(conv->btnOK);
    return QDialog::Accepted;
  };
  EXPECT_TRUE(registry.Open("frmFileConv", dat));
  platform::ModalRunner() = nullptr;
  EXPECT_TRUE(closedMidWait);
  EXPECT_FALSE(registry.Loaded("frmFileConv"));
  EventLoopTurns();
  EXPECT_TRUE(conv.isNull());
  EXPECT_FALSE(deletedUnderItsHandler);
  // The conversion went on to its end.
  const std::string csv = files / "cell.csv";
  EXPECT_TRUE(std::filesystem::exists(csv));
  EXPECT_EQ(shell.opened, std::vector<std::string>{csv});
}

}  // namespace
