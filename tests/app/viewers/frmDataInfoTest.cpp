// The information dialog and the hex viewer offscreen: opened through the
// program's window registry as the main window opens them, their buttons
// reaching the other windows, and the viewer's paging and closing.
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QTimer>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyle>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "datafiles/frmRepair.h"
#include "dialogs/frmTransfer.h"
#include "graph/frmGraphDisplay.h"
#include "graph/GraphServices.h"
#include "session/SessionWindows.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"
#include "shared/TextHelpers.h"
#include "platform/Clock.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/WindowRegistry.h"
#include "support/FakeClock.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/StandInServices.h"
#include "support/TempDir.h"
#include "support/UserClicks.h"
#include "support/WindowContexts.h"
#include "viewers/frmDataInfo.h"
#include "viewers/frmRich.h"

using dftest::DatBuilder;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

std::string CompleteRun(const TempDir& d, const std::string& name) {
  SummaryArrayType s = dftest::Summary({{0, 2, 3}});
  s.FinishTime[0][2] = dftest::kStart + 3600;
  s.StepList[0][2].Steps.push_back({2, 200, 1, dftest::kStart + 60, 0, 2, 1});
  DatBuilder b;
  b.Chan(0, 2).H(0x15, 3).H(0x23, 1);
  for (int k = 0; k < 3; ++k) b.Reading(100 + k, 50, true);
  return d.Write(name, b.End().Finish(s));
}

// Windows the dialog hands over to, registered as stand-ins that record
// what they were opened on; the graph windows and the progress window as
// the program registers them.
struct OpenedWindows {
  std::vector<std::pair<std::string, std::string>> opened;
  std::vector<int32_t> selection;
  OpenedWindows() {
    app::Windows().Clear();
    RegisterInfoWindows(app::Windows(), ProgramViewersWindowsContext());
    RegisterGraphWindows(app::Windows(), ProgramGraphWindowsContext());
    RegisterTransferWindow(app::Windows(), ProgramDialogsWindowsContext());
    for (const char* form : {"frmTable", "frmTableFra", "frmFileConv"}) {
      app::Windows().RegisterForm(form, {.open = [this, form](const std::string& path) {
                                           opened.emplace_back(form, path);
                                           if (std::string(form) == "frmTable") {
                                             viewers::ResultFilter f = viewers::TakePresetTableFilter(viewers::PresetTableFilter());
                                             selection = {f.Unit, f.Channel, f.Step, f.StepRepeat, f.ScheduleRepeat};
                                           }
                                           return true;
                                         }});
    }
  }
  ~OpenedWindows() {
    app::Windows().Clear();
    platform::ModalRunner() = nullptr;
  }
};

// Opens the file as the main window's File > Open does and runs `answer`
// on the dialog in place of the user; returns the dialog's result.
int OpenDataFile(const std::string& path, const std::function<void(frmDataInfo&)>& answer) {
  int result = -1;
  platform::ModalRunner() = [&](QDialog& dlg) {
    auto* info = dynamic_cast<frmDataInfo*>(&dlg);
    EXPECT_NE(info, nullptr);
    if (info) answer(*info);
    result = dlg.result();
    return result;
  };
  EXPECT_TRUE(app::Windows().Open("frmDataInfo", path));
  return result;
}

QStringList Lines(frmDataInfo& w) {
  QStringList l;
  for (int r = 0; r < w.lstUsed->model()->rowCount(); ++r) l << w.lstUsed->model()->index(r, 0).data().toString();
  return l;
}

}  // namespace

TEST(frmDataInfo, OpeningADcFileShowsItsLinesAndViewDataTakesTheSelectedStep) {
  testsupport::QtTestApp();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  const std::string dat = CompleteRun(d, "cell.dat");
  const int result = OpenDataFile(dat, [&](frmDataInfo& w) {
    EXPECT_EQ(w.windowTitle(), "Data File Information");
    EXPECT_EQ(w.lblFilename->text(), "cell.dat");
    EXPECT_EQ(Lines(w), (QStringList{"Unit 01 Channel 03 measured 3 points, finishing after 01:00:00",
                                     "\tStep 1 started at 00:00:00", "\tStep 2 started at 00:01:00"}));
    EXPECT_FALSE(w.btnTableFra->isVisibleTo(&w));
    EXPECT_TRUE(w.btnTable->isVisibleTo(&w));
    EXPECT_FALSE(w.btnRepair->isEnabled());
    EXPECT_TRUE(w.btnDecomp->isEnabled());
    w.SelectRow(2);
    w.btnTable->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(windows.opened.size(), 1u);
  EXPECT_EQ(windows.opened[0], std::make_pair(std::string("frmTable"), dat));
  EXPECT_EQ(windows.selection, (std::vector<int32_t>{1, 3, 2, 1, 1}));

  // With no line selected the table shows everything; Convert hands over the path.
  OpenDataFile(dat, [](frmDataInfo& w) { w.btnTable->click(); });
  EXPECT_EQ(windows.selection, (std::vector<int32_t>{-1, -1, -1, -1, -1}));
  OpenDataFile(dat, [](frmDataInfo& w) { w.btnConvert->click(); });
  EXPECT_EQ(windows.opened.back(), std::make_pair(std::string("frmFileConv"), dat));
  EXPECT_TRUE(ui.shown.empty());
}

// The graph set-up dialog's stand-in: keeps the configuration it was
// given and is cancelled.
class SetUpSeen : public graph::GraphSetupService {
 public:
  GraphConfigClass seen;
  std::unique_ptr<graph::GraphSetupDialog> LoadDialog() override {
    struct Dialog : graph::GraphSetupDialog {
      explicit Dialog(GraphConfigClass& s) : seen(s) {}
      GraphConfigClass& GraphConfig() override { return config; }
      void SetControls() override {}
      void ShowModal() override { seen.Copy(config); }
      bool OkWasPressed() const override { return false; }
      GraphConfigClass config;
      GraphConfigClass& seen;
    };
    return std::make_unique<Dialog>(seen);
  }
};

TEST(frmDataInfo, ViewGraphSetsUpTheSelectedStep) {
  testsupport::QtTestApp();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  SetUpSeen setup;
  app::ScopedService<graph::GraphSetupService> useSetup{&setup};
  const std::string dat = CompleteRun(d, "cell.dat");
  const int result = OpenDataFile(dat, [](frmDataInfo& w) {
    w.SelectRow(2);
    w.btnGraph->click();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  setup.seen.SetTraceIndex(0);
  auto t = setup.seen.TraceConfig();
  EXPECT_EQ(setup.seen.PlotType(), 0);
  EXPECT_TRUE(t->Enabled());
  EXPECT_FALSE(t->DateTimeMode());
  EXPECT_EQ(TrimString(t->DataFile()), dat);
  EXPECT_EQ(std::vector<int32_t>({t->UnitNumber(), t->ChannelNumber(), t->StepNumber(), t->PlotEndTime()}),
            std::vector<int32_t>({0, 2, 2, 3600}));
  EXPECT_TRUE(windows.opened.empty());
}

TEST(frmDataInfo, ImpedanceFilesOpenTheirOwnTable) {
  testsupport::QtTestApp();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  const std::string fra = d.Write("z.fra", dftest::FraFile("5", {dftest::FraPoint{}}));
  OpenDataFile(fra, [](frmDataInfo& w) {
    EXPECT_EQ(w.lstUsed->model()->rowCount(), 1);
    EXPECT_FALSE(w.btnTable->isVisibleTo(&w));
    EXPECT_FALSE(w.btnDecomp->isEnabled());
    EXPECT_FALSE(w.lblDate->text().isEmpty());
    w.btnTableFra->click();
  });
  ASSERT_EQ(windows.opened.size(), 1u);
  EXPECT_EQ(windows.opened[0], std::make_pair(std::string("frmTableFra"), fra));
}

TEST(frmDataInfo, AnIncompleteFileIsRepairedAndListedAfresh) {
  testsupport::QtTestApp();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  const std::string whole = CompleteRun(d, "whole.dat");
  const std::string cut = d.Write("cut.dat", DatBuilder().Chan(0, 2).Reading(1, 2, true).Raw());
  std::string preset;
  app::Windows().RegisterForm("frmRepair", {.open = [&](const std::string& path) {
                                              preset = path;
                                              std::filesystem::copy_file(
                                                  whole, cut, std::filesystem::copy_options::overwrite_existing);
                                              return true;
                                            }});
  ui.ExpectMsg("This data file is incomplete. Please use the file repeair feature");
  OpenDataFile(cut, [&](frmDataInfo& w) {
    EXPECT_EQ(w.lstUsed->model()->rowCount(), 0);
    ASSERT_TRUE(w.btnRepair->isEnabled());
    w.btnRepair->click();
    EXPECT_EQ(preset, cut);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.lstUsed->model()->rowCount(), 3);
    EXPECT_FALSE(w.btnRepair->isEnabled());
    w.btnClose->click();
  });
  EXPECT_TRUE(windows.opened.empty());
}

// Steps a user takes in modal windows, one at a time: each waits until the
// modal window it is for is up, then acts. A step's action may open a
// modal window of its own, so the next step is due as the action starts. Should a step never come, every modal window is closed so that the
// test ends.
class ModalSteps : public QObject {
 public:
  struct Step {
    std::function<bool(QWidget& modal)> isFor;
    std::function<void(QWidget& modal)> act;
  };
  explicit ModalSteps(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }
  bool AllDone() const { return next_ == steps_.size(); }

 private:
  void Tick() {
    if (AllDone()) return timer_.stop();
    if (++ticks_ > 3000) {
      timer_.stop();
      while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !steps_[next_].isFor(*modal)) return;
    // The action runs from a timer of its own: this one fires again only
    // once its own call has returned, and the next step must find its
    // window while the action waits in that window's loop.
    QTimer::singleShot(0, modal, [this, step = next_++, modal] { steps_[step].act(*modal); });
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
  int ticks_ = 0;
  QTimer timer_;
};

// Repair from the information window as the user takes it: the wizard
// opens over the window, Cancel closes it, the information window comes
// back, and once it is closed the main window takes clicks again.
TEST(frmDataInfo, AfterRepairTheWindowComesBackAndTheMainWindowTakesClicks) {
  testsupport::QtTestApp();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  RegisterDataFileWindows(app::Windows(), ProgramDatafilesWindowsContext());
  platform::ModalRunner() = nullptr;
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  auto* toolbarButton = new QPushButton("Open", &frame);
  frame.statusBar()->addWidget(toolbarButton);
  int clicks = 0;
  QObject::connect(toolbarButton, &QPushButton::clicked, [&] { ++clicks; });
  platform::SetFrame(&frame, mdi);
  frame.resize(1024, 700);
  frame.show();
  QApplication::processEvents();

  const std::string cut = d.Write("cut.dat", DatBuilder().Chan(0, 2).Reading(1, 2, true).Raw());
  ui.ExpectMsg("This data file is incomplete. Please use the file repeair feature");
  ui.ExpectMsg("This data file is incomplete. Please use the file repeair feature");
  bool cameBack = false;
  auto info = [](QWidget& m) { return qobject_cast<frmDataInfo*>(&m) != nullptr; };
  ModalSteps steps({
      {info, [](QWidget& m) { testsupport::ClickAsTheUser(*static_cast<frmDataInfo&>(m).btnRepair); }},
      {[](QWidget& m) { return qobject_cast<frmRepair*>(&m) != nullptr; },
       [](QWidget& m) {
         for (QPushButton* cancel : static_cast<frmRepair&>(m).btnCancel)
           if (cancel && cancel->isVisible()) return testsupport::ClickAsTheUser(*cancel);
       }},
      {info,
       [&](QWidget& m) {
         cameBack = true;
         testsupport::ClickAsTheUser(*static_cast<frmDataInfo&>(m).btnClose);
       }},
  });
  EXPECT_TRUE(app::Windows().Open("frmDataInfo", cut));
  QApplication::processEvents();
  EXPECT_TRUE(steps.AllDone());
  EXPECT_TRUE(cameBack);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  testsupport::ClickAsTheUser(*toolbarButton);
  EXPECT_EQ(clicks, 1);
  platform::SetFrame(nullptr, nullptr);
}

// The graph set-up dialog's stand-in that is answered with OK.
class SetUpAccepted : public graph::GraphSetupService {
 public:
  std::unique_ptr<graph::GraphSetupDialog> LoadDialog() override {
    struct Dialog : graph::GraphSetupDialog {
      GraphConfigClass& GraphConfig() override { return config; }
      void SetControls() override {}
      void ShowModal() override {}
      bool OkWasPressed() const override { return true; }
      GraphConfigClass config;
    };
    return std::make_unique<Dialog>();
  }
};

// View Graph while the user works in the project viewer: once the
// information window has closed, the graph it opened is the active window,
// on top, and the one the Window menu ticks; the viewer's tree, which had
// the keyboard before the dialog, does not take it back.
TEST(frmDataInfo, AGraphOpenedFromTheWindowStaysActiveAndOnTopAfterItCloses) {
  testsupport::QtTestApp();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  SetUpAccepted setup;
  app::ScopedService<graph::GraphSetupService> useSetup{&setup};
  testsupport::StandInServices<graph::GraphDataService> standInData;
  platform::ModalRunner() = nullptr;
  QMainWindow frame;
  auto* mdi = new QMdiArea(&frame);
  frame.setCentralWidget(mdi);
  platform::SetFrame(&frame, mdi);
  frame.resize(1024, 700);
  frame.show();
  auto* tree = new QTreeWidget;
  tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"Project"}));
  QMdiSubWindow* viewer = platform::AddDocumentWindow(tree);
  viewer->show();
  mdi->setActiveSubWindow(viewer);
  tree->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(tree->hasFocus());

  const std::string dat = CompleteRun(d, "cell.dat");
  ModalSteps steps({{[](QWidget& m) { return qobject_cast<frmDataInfo*>(&m) != nullptr; },
                     [](QWidget& m) { testsupport::ClickAsTheUser(*static_cast<frmDataInfo&>(m).btnGraph); }}});
  EXPECT_TRUE(app::Windows().Open("frmDataInfo", dat));
  QApplication::processEvents();
  EXPECT_TRUE(steps.AllDone());
  QMdiSubWindow* active = mdi->activeSubWindow();
  ASSERT_NE(active, nullptr);
  EXPECT_NE(dynamic_cast<frmGraphDisplay*>(active->widget()), nullptr) << active->windowTitle().toStdString();
  EXPECT_EQ(mdi->subWindowList(QMdiArea::StackingOrder).back(), active);
  EXPECT_FALSE(tree->hasFocus());
  for (QMdiSubWindow* sub : mdi->subWindowList())
    if (sub != viewer) sub->widget()->close();
  platform::SetFrame(nullptr, nullptr);
}

TEST(frmDataInfo, DecompressWritesTheDecodedCopyAndOtherFilesAreRefused) {
  testsupport::QtTestApp();
  // No project window: the decoded copy joins no project.
  testsupport::StandInServices<app::ProjectTreeService> standInTree;
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  OpenedWindows windows;
  const std::string dat = CompleteRun(d, "run.1.dat");
  OpenDataFile(dat, [](frmDataInfo& w) { w.btnDecomp->click(); });
  // Named from the file's own extension only: "run.dat" keeps "run.res".
  EXPECT_TRUE(std::filesystem::exists(d / "run.1.res"));
  EXPECT_FALSE(std::filesystem::exists(d / "run.res"));

  ui.ExpectMsg("This is not a valid Galvora DC or Impedance data file");
  OpenDataFile(d / "missing.dat", [](frmDataInfo& w) {
    EXPECT_TRUE(w.lblFilename->text().isEmpty());
    EXPECT_TRUE(w.btnTable->isEnabled() && w.btnTableFra->isEnabled() && w.btnRepair->isEnabled());
    w.btnClose->click();
  });
}

namespace {

// Reads later by 100 ms at every look, so every line of a fill yields.
class SteppingClock : public platform::Clock {
 public:
  int64_t NowMs() const override { return now_ += 100; }
  std::chrono::system_clock::time_point WallNow() const override { return {}; }
  void SleepMs(int64_t) override {}

 private:
  mutable int64_t now_ = 0;
};

// Runs `onYield` at the fill's yields.
class YieldingUi : public ScriptedUi {
 public:
  std::function<void()> onYield;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (onYield) onYield();
  }
};

}  // namespace

TEST(frmRich, PagesThroughAFileAndBeepsAtBothEnds) {
  testsupport::QtTestApp();
  TempDir d;
  YieldingUi ui;
  ScopedUi su(&ui);
  std::string bytes(20481, '\0');
  bytes[0] = '\x00';
  bytes[1] = '\x80';
  bytes[2] = '\x07';
  bytes[3] = '\x20';
  const std::string path = d.Write("run.dat", bytes);
  frmRich w(ProgramViewersWindowsContext());
  w.btnRight_Click();
  w.btnLeft_Click();
  EXPECT_EQ(ui.beeps, 2);  // no file yet

  ui.ExpectOpen({path});
  w.btnBrowse_Click();
  EXPECT_EQ(w.FileLength(), 20481);
  EXPECT_EQ(w.lblStart->text(), "10.00kB");
  EXPECT_TRUE(w.rch1->toPlainText().startsWith("8000 2007 0000 0000 "));
  EXPECT_TRUE(w.rch1->isEnabled());
  w.btnRight_Click();
  EXPECT_EQ(w.StartPosition(), 10241);
  w.btnRight_Click();
  EXPECT_EQ(w.StartPosition(), 20481);
  EXPECT_EQ(w.rch1->toPlainText(), "00");  // the odd last byte
  w.btnRight_Click();
  EXPECT_EQ(ui.beeps, 3);
  w.btnLeft_Click();
  w.btnLeft_Click();
  EXPECT_EQ(w.StartPosition(), 1);
  w.btnLeft_Click();
  EXPECT_EQ(ui.beeps, 4);

  // The file goes away: the page says so instead of showing nothing.
  std::filesystem::remove(path);
  ui.ExpectMsg("cannot be read");
  w.btnRight_Click();
  ui.ExpectMsg("Key : ");
  w.SSCommand1_Click();
  EXPECT_NE(ui.shown.back().text.find("Dark Green :  MOC header"), std::string::npos);
}

TEST(frmRich, PressesDuringAFillAreIgnoredAndClosingStopsItSafely) {
  testsupport::QtTestApp();
  TempDir d;
  YieldingUi ui;
  ScopedUi su(&ui);
  SteppingClock clock;
  testsupport::ScopedClock sc(&clock);
  const std::string path = d.Write("run.dat", std::string(30720, '\x11'));

  QPointer<frmRich> w = new frmRich(ProgramViewersWindowsContext());
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  int yields = 0;
  bool closedDuringFill = true;
  ui.onYield = [&] {
    if (++yields != 2) return;
    w->btnRight_Click();  // ignored: the fill goes on with its own page
    w->btnBrowse_Click();  // ignored: no open dialog is shown
    closedDuringFill = w->close();
  };
  ui.ExpectOpen({path});
  w->btnBrowse_Click();
  EXPECT_FALSE(closedDuringFill);  // held back until the fill has stopped
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(w->StartPosition(), 1);
  EXPECT_FALSE(w->Filling());
  EXPECT_EQ(yields, 2);  // the fill stopped at the end of the line it was in
  ui.onYield = nullptr;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

// Every line of the information list can be read whole: the list scrolls
// sideways as far as its longest line, wherever that line stands.
TEST(frmDataInfo, TheListScrollsToTheEndOfItsLongestLine) {
  testsupport::QtTestApp();
  const QString longest = "Unit 01 Channel 03 measured 1234 points, finishing after 00:01:30 and 12 steps";
  const QStringList cases[] = {
      {longest, "\tStep 1 started at 00:00:00", "\tStep 2 started at 00:01:00"},
      {"Unit 01 Channel 01 measured 3 points", "\tStep 1 started at 00:00:00", longest},
  };
  for (const QStringList& list : cases) {
    frmDataInfo w(ProgramViewersWindowsContext());
    auto* lines = qobject_cast<QStringListModel*>(w.lstUsed->model());
    ASSERT_NE(lines, nullptr);
    lines->setStringList(list);
    w.show();
    QApplication::processEvents();
    const int reach = w.lstUsed->horizontalScrollBar()->maximum() + w.lstUsed->viewport()->width();
    EXPECT_GE(reach, w.lstUsed->fontMetrics().horizontalAdvance(longest)) << list.indexOf(longest);
  }
}

// A line is drawn whole in its row, whatever the list's font and however
// many lines it holds (a list long enough to scroll down as well): each row
// is as wide as its text and the item's margins on both sides, and the list
// scrolls as far as the widest row.
TEST(frmDataInfo, EveryLineFitsItsRowAtEveryFontSize) {
  testsupport::QtTestApp();
  const QString longest = "Unit 01 Channel 03 measured 12345 points, finishing after 00:04:10";
  for (int points : {7, 8, 9, 10, 11, 12, 14, 16}) {
    for (int steps : {2, 40}) {
    SCOPED_TRACE(std::to_string(points) + " pt, " + std::to_string(steps) + " steps");
    frmDataInfo w(ProgramViewersWindowsContext());
    QFont f = w.lstUsed->font();
    f.setPointSize(points);
    w.lstUsed->setFont(f);
    auto* lines = qobject_cast<QStringListModel*>(w.lstUsed->model());
    ASSERT_NE(lines, nullptr);
    QStringList all{"Unit 01 Channel 01 measured 3 points", longest};
    for (int s = 1; s <= steps; ++s) all << QString("\tStep %1 started at 00:00:%2").arg(s).arg(s % 60, 2, 10, QChar('0'));
    lines->setStringList(all);
    w.show();
    QApplication::processEvents();
    const int margin = w.lstUsed->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w.lstUsed) + 1;
    const int needed = QFontMetrics(f).horizontalAdvance(longest) + 2 * margin;
    const QRect row = w.lstUsed->visualRect(lines->index(1));
    EXPECT_GE(row.width(), needed);
    const int reach = w.lstUsed->horizontalScrollBar()->maximum() + w.lstUsed->viewport()->width();
    EXPECT_GE(reach, needed);
    }
  }
}
