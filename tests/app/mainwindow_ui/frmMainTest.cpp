// The main window under the offscreen platform: the frame built from the
// menu table, EnableMenus on the real controls, the emergency stop while
// the menus are off, start-up with the real engine (no argument, a
// project, a wrong engine version), shut-down answers and Open From Disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <functional>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "contexts/ProgramLinkContext.h"
#include "link/frmActiveX.h"
#include "mainwindow/ToolsCommands.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmStart.h"
#include "mainwindow/frmTitle.h"
#include "platform/Com.h"
#include "platform/Settings.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/Pictures.h"
#include "datafiles/frmRepair.h"
#include "datafiles/DataFileRepair.h"
#include "mainwindow/DataCollection.h"
#include "../datafiles/DatBuilder.h"
#include "support/DiagnosticsTrace.h"
#include "platform/CurrentUi.h"
#include "platform/qt/QtStartup.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "session/SessionRecentFiles.h"
#include "shared/FileOptions.h"
#include "shared/Folders.h"
#include "shared/TextHelpers.h"
#include "session/SessionDiagnostics.h"
#include "session/SessionHelp.h"
#include "shared/PromptOptions.h"
#include "shared/RecentFiles.h"
#include "shared/RunningExperiments.h"
#include "shared/FrameServices.h"
#include "shared/WindowRegistry.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "support/ScopedSettings.h"
#include "support/ScriptedUi.h"
#include "support/StandInServices.h"
#include "support/StartupHostStub.h"
#include "support/TempDir.h"
#include "support/UserClicks.h"
#include "support/WindowContexts.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace testsupport;
using platform::MsgResult;
namespace fs = std::filesystem;

namespace {

struct EngineFolderPerTest : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { platform::AddComSearchFolder(GALVORA_ENGINE_DIR); }
};

// One folder for the user's files of the whole run: the data folder is
// chosen once per process.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char arg0[] = "frmMainTest";
    static char* argv[] = {arg0, nullptr};
    home = std::make_unique<TempDir>();
    setenv("HOME", home->Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (*home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*home / "config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (*home / "docs").c_str(), 1);
    platform::PrepareQtRuntimeDir();
    platform::InstallQtMessageFilter();
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationVersion("1.6.0.0");
    // Each test's own service set looks for the engine in the build.
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineFolderPerTest);
  }
  void TearDown() override {
    app.reset();
    home.reset();
  }
  std::unique_ptr<TempDir> home;
  std::unique_ptr<QApplication> app;
};
[[maybe_unused]] Environment* gEnv = static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));

// The scripted Ui whose yields also run Qt's events (the splash timer).
struct QtScriptedUi : ScriptedUi {
  void DoEvents() override {
    ScriptedUi::DoEvents();
    QCoreApplication::processEvents();
  }
};

// Windows and services of other libraries, registered the way those
// libraries register them, recording what the main window asks of them;
// the engine's host is the link windows' own.
struct RecordingWindows : app::RunService {
  std::vector<std::string> calls;
  RecordingWindows() {
    auto& r = app::Windows();
    auto record = [this](std::string what) { return [this, what] { calls.push_back(what); }; };
    r.RegisterForm("frmProject", {.show = record("ShowProjectWindow")});
    r.RegisterForm("frmTip", {.show = record("ShowTipOfDay")});
    r.RegisterForm("frmPrSet", {.show = [this] { calls.push_back(app::NewProjectPending() ? "NewProject" : "Settings"); }});
    r.RegisterForm("frmSched", {.open = [this](const std::string& p) {
                                  calls.push_back("Schedule " + p);
                                  return true;
                                }});
    r.RegisterForm("frmDataInfo", {.open = [this](const std::string& p) {
                                     calls.push_back("DataInfo " + p);
                                     return true;
                                   }});
    RegisterEngineHost(r, ProgramLinkContext());
    app::InstallService<app::RunService>(this);
  }
  ~RecordingWindows() override {
    app::Windows().Clear();
    app::InstallService<app::RunService>(nullptr);
  }
  bool StartExperimentInSlot(int slot, const std::string& p, const app::RunStartNames& = {}) override {
    calls.push_back("Start " + std::to_string(slot) + " " + p);
    return true;
  }
};

struct FakeRun : RunningExperiment {
  int stops = 0;
  void StopExperiment() override { ++stops; }
  std::string ExperimentFile() const override { return "/elsewhere/cell.exp"; }
  std::string DataFile() const override { return "/elsewhere/cell.dat"; }
};

std::string IdFile(const TempDir& dir, const std::string& name, const std::string& id) {
  std::string bytes = id;
  bytes.resize(48, ' ');
  return dir.Write(name, bytes);
}

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTheSystem();
    Runs().RemoveAll();
    platform::ModalRunner() = [this](QDialog& d) { return answerDialog ? answerDialog(d) : QDialog::Rejected; };
  }
  void TearDown() override {
    platform::ModalRunner() = nullptr;
    Runs().RemoveAll();
  }
  std::unique_ptr<frmMain> Load(const std::vector<std::string>& args, bool* running = nullptr) {
    auto w = std::make_unique<frmMain>(ProgramMainwindowWindowsContext());
    w->SetSplashInterval(0);
    w->SetStartupPaths({dir.Path(), dir / "data", dir / "galvora.log", {}});
    w->SetEndProcessHandler([this] { ++ended; });
    bool r = w->MDIForm_Load(args);
    if (running) *running = r;
    return w;
  }
  // The main window loaded with the engine, which is running experiments:
  // the activity picture is animated by `heartbeat`. Null when the engine
  // did not load. The engine's host goes with the main window, its owner.
  std::unique_ptr<frmMain> LoadWithTheEngineAtWork(QTimer*& heartbeat) {
    answerDialog = [](QDialog& d) {
      if (d.objectName() == "frmStart") static_cast<frmStart&>(d).btnCreateNew()->click();
      return QDialog::Accepted;
    };
    store.Set("Options", "ShowTipOfDay", "False");
    auto w = Load({});
    if (!w->ActiveX() || !w->ActiveX()->ControlDLL()) return nullptr;
    heartbeat = w->findChild<frmActiveX*>("frmActiveX")->tmrHeartbeat();
    heartbeat->start();
    w->imgActiveX()->setPixmap(platform::ProgramPicture("imgIcon0").pixmap(21, 21));
    return w;
  }
  TempDir dir;
  // The main window without the chamber library: no driver was loaded.
  testsupport::StandInServices<app::ChamberService> standInChamber;
  RecordingSettings store;
  ScopedSettings scopedSettings{&store};
  FakeClock clock;
  ScopedClock scopedClock{&clock};
  QtScriptedUi ui;
  ScopedUi scopedUi{&ui};
  FakeShell shell;
  ScopedShell scopedShell{&shell};
  RecordingWindows windows;
  std::function<int(QDialog&)> answerDialog;
  int ended = 0;
};

}  // namespace

TEST_F(MainWindow, FrameHoldsMenusToolbarAndStatusBar) {
  frmMain w(ProgramMainwindowWindowsContext());
  // The menu bar in order; the pop-ups are not in it.
  QStringList bar;
  for (QAction* a : w.menuBar()->actions()) bar << a->objectName();
  EXPECT_EQ(bar, (QStringList{"mnuFile", "mnuControl", "mnuToolS", "mnuWindow", "mnuHelp"}));
  ASSERT_TRUE(w.Menu("mnuProjectPopUp"));
  ASSERT_TRUE(w.Menu("mnuGraphPopUp"));
  EXPECT_EQ(w.Action("mnuSaveProject")->shortcut(), QKeySequence("F2"));
  EXPECT_EQ(w.Action("mnuOrganizeGraphsNextToGrids")->shortcut(), QKeySequence("F12"));
  EXPECT_EQ(w.Action("mnuContents")->text(), "Contents\tF1");
  EXPECT_FALSE(w.Action("mnuEfficiency")->isVisible());
  EXPECT_FALSE(w.Action("mnuEfficiency")->isEnabled());
  EXPECT_FALSE(w.Action("mnuAddins")->isVisible());
  EXPECT_FALSE(w.Action("mnuGraphOutputEnhancedFileMetaFile")->isVisible());
  // The export entry names the format it writes.
  EXPECT_EQ(w.Action("mnuGraphOutputFileMetafile")->text(), "Scalable Vector Graphics (.SVG)");
  EXPECT_EQ(w.ArrayItem("mnuRunningExp", 15)->text(), "16) - Not Running - ");
  EXPECT_FALSE(w.ArrayItem("mnuRunningExp", 0)->isEnabled());
  EXPECT_FALSE(w.ArrayItem("mnuRecent", 0)->isVisible());
  EXPECT_EQ(w.Menu("mnuGraphScrollTimeBackwardS")->actions().size(), 13);
  // The graph pop-up holds its sub-menus: greying them through the pop-up
  // reaches what the user opens.
  for (const char* sub : {"mnuGraphScrollTime", "mnuGraphCalc", "mnuGraphFilter", "mnuGraphScrollTimeBackwardS"})
    EXPECT_NE(w.Menu("mnuGraphPopUp")->findChild<QMenu*>(sub), nullptr) << sub;

  auto tools = w.picToolbar()->actions();
  int buttons = 0;
  for (QAction* a : tools)
    if (!a->isSeparator()) ++buttons;
  EXPECT_EQ(buttons, 20);
  EXPECT_EQ(w.Action("btnStop")->toolTip(), "Emergency Stop");
  EXPECT_EQ(w.Action("btnWeb")->toolTip(), "View the Norvane Duraduvoza website");

  // Status bar laid out for the window's width (15240 twips = 1016 px).
  w.resize(1016, 634);
  w.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(w.lblStatus()->objectName(), "lblStatus");
  EXPECT_EQ(w.lblStatus()->x(), 250 / 15);
  EXPECT_EQ(w.imgActiveX()->x(), 14675 / 15);
  EXPECT_EQ(w.proProgress()->maximum(), 100);
}

TEST_F(MainWindow, EnableMenusAndTheEmergencyStop) {
  frmMain w(ProgramMainwindowWindowsContext());
  TheSystem().SetCommsMode(1);
  w.EnableMenus(false);
  for (auto m : {"mnuFile", "mnuControl", "mnuToolS", "mnuWindow"}) EXPECT_FALSE(w.Menu(m)->isEnabled()) << m;
  EXPECT_TRUE(w.Menu("mnuHelp")->isEnabled());
  EXPECT_FALSE(w.Action("btnOpen")->isEnabled());
  EXPECT_EQ(w.ButtonPicture("btnOpen"), "imgOpenG");
  EXPECT_TRUE(w.Action("btnStop")->isEnabled());
  EXPECT_EQ(w.ButtonPicture("btnStop"), "imgStopG");
  EXPECT_TRUE(w.Action("btnHardware")->isEnabled());
  // The keys of a disabled menu's items answer nothing meanwhile.
  EXPECT_EQ(w.Action("mnuStart")->shortcutContext(), Qt::WidgetShortcut);
  EXPECT_EQ(w.Action("mnuOrganizeGraphsBelowGrids")->shortcutContext(), Qt::WidgetShortcut);

  // The emergency stop runs Stop All although the Control menu is off.
  auto& run = static_cast<FakeRun&>(Runs().Install(4, std::make_unique<FakeRun>()));
  Runs().RunStarted();
  w.Action("btnStop")->trigger();
  EXPECT_EQ(run.stops, 1);

  // Ethernet: the listener search stays off after enabling.
  TheSystem().SetCommsMode(0);
  w.EnableMenus(true);
  EXPECT_TRUE(w.Menu("mnuFile")->isEnabled());
  EXPECT_EQ(w.Action("mnuSaveProject")->shortcutContext(), Qt::WindowShortcut);
  EXPECT_EQ(w.ButtonPicture("btnOpen"), "imgOpen");
  EXPECT_FALSE(w.Action("mnuSearchGPIB")->isEnabled());
  EXPECT_FALSE(w.Action("btnSearch")->isEnabled());

  // The Stop Experiment submenu shows the running slot.
  w.mnuStopExperiment_Click();
  EXPECT_EQ(w.ArrayItem("mnuRunningExp", 4)->text(), "5) /elsewhere/cell.exp");
  EXPECT_TRUE(w.ArrayItem("mnuRunningExp", 4)->isEnabled());
  EXPECT_EQ(w.ArrayItem("mnuRunningExp", 3)->text(), "4) - Not Running - ");
}

TEST_F(MainWindow, StartUpWithoutArgumentShowsTheStartDialog) {
  bool sawStart = false;
  answerDialog = [&](QDialog& d) {
    sawStart = d.objectName() == "frmStart";
    static_cast<frmStart&>(d).btnCreateNew()->click();
    return QDialog::Accepted;
  };
  store.Set("Options", "ShowTipOfDay", "False");
  bool running = false;
  auto w = Load({}, &running);
  EXPECT_TRUE(running);
  EXPECT_TRUE(sawStart);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"NewProject"}));
  EXPECT_EQ(w->windowTitle(), "Galvora v1.6.0");
  EXPECT_TRUE(w->Menu("mnuFile")->isEnabled());
  EXPECT_TRUE(w->ActiveX() && w->ActiveX()->ControlDLL());
  EXPECT_EQ(TrimString(Project().Name()), "Untitled");
}

TEST_F(MainWindow, StartUpWithAProjectAndAWrongEngine) {
  // A project file that is not readable as a project: the loader says so,
  // the default project stays and the project window follows.
  std::string project = IdFile(dir, "cells.gvp", "Galvora_Project");
  ui.ExpectMsg("Error loading project");
  bool running = false;
  auto w = Load({project}, &running);
  EXPECT_TRUE(running);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"ShowProjectWindow", "ShowTipOfDay"}));
  w.reset();

  // An engine of another version: No ends the program at once.
  struct WrongEngine : StartupHostStub {
    std::string EngineVersion() override { return "1.5.9.0"; }
    void ShowSplash() override { splash = true; }
    bool splash = false;
  } wrong;
  frmMain other(ProgramMainwindowWindowsContext());
  other.SetStartupHostOverride(&wrong);
  ui.ExpectMsg("The comminications DLL version (v1.5.9.0) is not compatible with this EXE.", MsgResult::No);
  EXPECT_FALSE(other.MDIForm_Load({}));
  EXPECT_FALSE(wrong.splash);
}

TEST_F(MainWindow, ExperimentOnTheCommandLineStartsInSlotZero) {
  std::string exp = IdFile(dir, "run.exp", "Galvora_Experiment");
  auto w = Load({exp});
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"Start 0 " + exp}));
}

TEST_F(MainWindow, ShutDownAnswers) {
  PromptOptions().ConfirmExit = true;
  PromptOptions().WarnUnsavedProject = true;
  frmMain w(ProgramMainwindowWindowsContext());
  ui.ExpectMsg("Are you sure you wish to exit Galvora", MsgResult::No);
  EXPECT_FALSE(w.MDIForm_QueryUnload());
  ui.ExpectMsg("Are you sure you wish to exit Galvora", MsgResult::Yes)
      .ExpectMsg("Do you wish to save your current project before exiting?", MsgResult::Cancel);
  EXPECT_FALSE(w.MDIForm_QueryUnload());
  EXPECT_EQ(store.sets, 0);

  // Experiments running: asked even with the exit question switched off.
  PromptOptions().ConfirmExit = false;
  PromptOptions().WarnUnsavedProject = false;
  Runs().Install(0, std::make_unique<FakeRun>());
  Runs().RunStarted();
  int endedCount = 0;
  w.SetEndProcessHandler([&] { ++endedCount; });
  ui.ExpectMsg("There is 1 experiment running.", MsgResult::No);
  EXPECT_FALSE(w.MDIForm_QueryUnload());
  ui.ExpectMsg("recording stops", MsgResult::Yes);
  EXPECT_TRUE(w.MDIForm_QueryUnload());
  EXPECT_EQ(endedCount, 1);
  EXPECT_EQ(store.Get("Misc", "CrashCheck", ""), "False");
}

// Save Project As onto a file the save refuses (the user made it
// read-only): the project stays where it was. When the file becomes
// writable again, the next save of each road (F2, adding a file, a run
// filing its data file, a new report) writes the project's own file, never
// the refused one, and the project's folder and recent list stay.
TEST_F(MainWindow, ARefusedSaveProjectAsLeavesTheProjectWhereItWas) {
  struct Road {
    const char* name;
    std::function<void(frmMain&, const std::string& folder)> save;
  };
  const Road roads[] = {
      {"F2", [](frmMain& w, const std::string&) { w.mnuSaveProject_Click(); }},
      {"adding a file",
       [](frmMain&, const std::string& folder) {
         std::string added = folder + "/added.tsc";
         std::string id = "Galvora_Schedule";
         id.resize(48, ' ');
         std::ofstream(added, std::ios::binary) << id;
         Project().AddFile(added, "", false, true);
       }},
      {"a run start",
       [](frmMain&, const std::string& folder) {
         std::string data = folder + "/Data/next.dat";
         Project().AddFile(data, folder + "/cell.exp", false, false, "Galvora_Data");
       }},
      {"a new report",
       [](frmMain&, const std::string& folder) {
         std::string report = folder + "/report.txt";
         Project().AddFile(report, folder + "/cell.exp", false, false, "Galvora Experiment Report");
       }},
  };
  frmMain w(ProgramMainwindowWindowsContext());
  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string folder = dir / ("cells" + std::to_string(++n));
    fs::create_directories(folder + "/Data");
    const std::string own = folder + "/cells.gvp";
    Project().CreateDefault(GetPathMyData());
    Project().SetName("Cells");
    Project().SetLastSaveLocation(own);
    ASSERT_TRUE(Project().Save(own));
    const std::string readings(12896, 'r');
    const std::string refused = dir.Write("cells" + std::to_string(n) + "/Data/run.dat", readings);
    fs::permissions(refused, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    ui.ExpectSave(refused).ExpectMsg("An error has occurred whilst trying to save the project");
    w.mnuSaveProjectAs_Click();
    fs::permissions(refused, fs::perms::owner_read | fs::perms::owner_write);
    road.save(w, folder);

    EXPECT_TRUE(TempDir::Read(refused) == readings) << "the refused file was written over";
    EXPECT_EQ(TrimString(Project().LastSaveLocation()), own);
    EXPECT_EQ(Project().ProjectFolder(), folder);
    EXPECT_EQ(w.ArrayItem("mnuRecent", 0)->text().toStdString(), own);
    for (int i = 0; i < 8; ++i) EXPECT_NE(w.ArrayItem("mnuRecent", i)->text().toStdString(), refused) << i;
    // The road saved the project into its own file, which names itself.
    const std::string saved = TempDir::Read(own);
    const int members = Project().ScheduleCount() + Project().ExperimentCount() + Project().DataCount() +
                        Project().GraphCount() + Project().ReportCount() + Project().OtherCount();
    EXPECT_EQ(saved.size(), 2638u + 256u * static_cast<unsigned>(members));
    EXPECT_EQ(TrimString(saved.substr(56, 256)), own);
    ui.VerifyAllShown();
  }
}

TEST_F(MainWindow, OpenFromDiskDispatchesByFileId) {
  frmMain w(ProgramMainwindowWindowsContext());
  std::string sched = IdFile(dir, "cycle.dat", "Galvora_Schedule");  // extension does not count
  std::string data = IdFile(dir, "cell.xyz", "Galvora_Data");
  std::string bogus = IdFile(dir, "fake.gvp", "Something_Else");
  ui.ExpectOpen({sched});
  w.mnuOpen_Click();
  ui.ExpectOpen({data});
  w.mnuOpen_Click();
  ui.ExpectOpen({bogus}).ExpectMsg("Invalid file!");
  w.mnuOpen_Click();
  ui.ExpectOpen({});  // cancelled: nothing
  w.mnuOpen_Click();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"Schedule " + sched, "DataInfo " + data}));
  EXPECT_TRUE(w.Menu("mnuFile")->isEnabled());  // switched back on after the schedule

  // Opening it again goes to the schedule editor's own open, which brings
  // forward an editor holding that very file (found by its full path).
  windows.calls.clear();
  ui.ExpectOpen({sched});
  w.mnuOpen_Click();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"Schedule " + sched}));

  // A report is shown as text, never handed to the desktop's associations.
  std::string report = dir.Write("r.txt", std::string("Galvora Experiment Report          \r\nline\r\n"));
  ui.ExpectOpen({report});
  w.mnuOpen_Click();
  EXPECT_TRUE(shell.opened.empty());
}

TEST_F(MainWindow, NewProjectAndLogCommands) {
  PromptOptions().ConfirmNewProject = true;
  frmMain w(ProgramMainwindowWindowsContext());
  ui.ExpectMsg("Do you wish to save your current project first?", MsgResult::Cancel);
  w.mnuNewProject_Click();
  EXPECT_TRUE(windows.calls.empty());
  ui.ExpectMsg("Do you wish to save your current project first?", MsgResult::No);
  w.mnuNewProject_Click();
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"NewProject"}));

  // Start Experiment in a project without experiments.
  Project().CreateDefault(GetPathMyData());
  ui.ExpectMsg("No experiment files were found in the current project.");
  w.mnuStart_Click();
  EXPECT_EQ(ui.shown.back().title, "No Experiments Found");

  // Snapshots are refused with sequential file naming.
  FileOptions().SeqFileNaming = true;
  ui.ExpectMsg("Sorry, the data snapshot feature cannot work");
  w.mnuSnapShot_Click();
  FileOptions().SeqFileNaming = false;
}

TEST_F(MainWindow, HelpLogAndAbout) {
  frmMain w(ProgramMainwindowWindowsContext());
  // F1 is a shortcut of the program, not a poll of the keyboard.
  auto* f1 = w.findChild<QShortcut*>("tmrHelpButton");
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->key(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(f1->context(), Qt::ApplicationShortcut);

  // The log opens in the user's editor with the path as its one argument.
  std::string editor = dir.Write("bin/myeditor", "#!/bin/sh\n");
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  setenv("VISUAL", editor.c_str(), 1);
  w.mnuOpenLog_Click();
  unsetenv("VISUAL");
  ASSERT_EQ(shell.started.size(), 1u);
  EXPECT_EQ(shell.started[0].program, editor);
  EXPECT_EQ(shell.started[0].args, (std::vector<std::string>{GetPathLogFile()}));

  // The About box shows the engine's version as the engine gives it.
  std::string shownVersion;
  answerDialog = [&](QDialog& d) {
    if (auto* l = d.findChild<QLabel*>("lblActiveXVersion")) shownVersion = l->text().toStdString();
    return QDialog::Accepted;
  };
  w.mnuAbout_Click();
  EXPECT_EQ(shownVersion, "ActiveX version ");  // no engine loaded in this window

  // Missing help documents are named in the messages.
  ui.ExpectMsg("The version history file could not be found.");
  w.mnuHistory_Click();
  ui.ExpectMsg("A local copy of the Galvora manual (");
  w.mnuManual_Click();
}

TEST_F(MainWindow, ShuttingDownTheEngineStopsTheActivityPicture) {
  QTimer* heartbeat = nullptr;
  auto w = LoadWithTheEngineAtWork(heartbeat);
  ASSERT_TRUE(w && heartbeat);

  w->mnuKillActiveX_Click();
  EXPECT_EQ(ui.statusTexts.back(), "ActiveX shut down ok");
  EXPECT_FALSE(heartbeat->isActive());
  EXPECT_TRUE(w->imgActiveX()->pixmap().isNull());
}

namespace {

// A run recording into a data file of the test's: its tidy-up ends it as a
// run's does, leaving its slot.
struct RecordingRun : RunningExperiment {
  RecordingRun(int slot, std::string file, int& tidyUps) : slot_(slot), file_(std::move(file)), tidyUps_(tidyUps) {}
  void StopExperiment() override {}
  void TidyUp() override {
    ++tidyUps_;
    Runs().RunEnded();
    Runs().Remove(slot_);
  }
  std::string ExperimentFile() const override { return "/elsewhere/cell.exp"; }
  std::string DataFile() const override { return file_; }
  // The file as the engine created it, before the run was installed.
  platform::FileIdentity DataFileIdentity() const override { return created_; }
  int slot_;
  std::string file_;
  int& tidyUps_;
  platform::FileIdentity created_ = platform::FileIdentity::OfPath(file_);
};

// A run's data file that the engine left without its summary: the header
// and a few readings.
std::string LeftWithoutSummary(const TempDir& dir, const std::string& name) {
  dftest::DatBuilder b;
  b.Chan(0, 0).H(0x23, 1).H(0x15, 3);
  for (int k = 0; k < 10; ++k) b.Reading(200 + k, -300 + k, true);
  return dir.Write(name, b.Raw());
}

}  // namespace

// Ended from outside (a termination signal) while a run's data file waits
// to be completed: the file is completed and the program ends, and no box
// waits for a click (the strict Ui fails on any); what the completion
// would have shown is in the trace.
TEST_F(MainWindow, EndedFromOutsideCompletesADataFileWithoutABox) {
  frmMain w(ProgramMainwindowWindowsContext());
  int endedCount = 0;
  w.SetEndProcessHandler([&] { ++endedCount; });
  const std::string dat = LeftWithoutSummary(dir, "left.dat");
  int tidyUps = 0;
  Runs().Install(0, std::make_unique<RecordingRun>(0, dat, tidyUps));
  Runs().RunStarted();
  testsupport::DiagnosticsTrace trace;
  w.EndUnattended();
  EXPECT_EQ(endedCount, 1);
  EXPECT_TRUE(datafiles::DataFileComplete(dat));
  // The repair's message names the backup it kept after its first line.
  const std::string repaired = "Nobody to answer, not shown: message \"File repaired successfully";
  EXPECT_TRUE(std::any_of(trace.lines.begin(), trace.lines.end(),
                          [&](const std::string& l) { return l.rfind(repaired, 0) == 0; }));
  EXPECT_EQ(&platform::ui(), &ui);  // the user's Ui is back
  Runs().ProgramEnding = false;
}

// A data viewer freeing a run's file shuts data collection down through the
// main window, as Tools > Advanced Features > Shutdown Data Collection
// ActiveX does: the engine's transfers end, every run ends and its data
// file is left complete, the activity picture stops.
TEST_F(MainWindow, ADataViewersShutDownOfDataCollectionEndsEveryRun) {
  QTimer* heartbeat = nullptr;
  auto w = LoadWithTheEngineAtWork(heartbeat);
  ASSERT_TRUE(w && heartbeat);
  const std::string first = LeftWithoutSummary(dir, "first.dat");
  const std::string third = LeftWithoutSummary(dir, "third.dat");
  int tidyUps = 0;
  Runs().Install(0, std::make_unique<RecordingRun>(0, first, tidyUps));
  Runs().Install(2, std::make_unique<RecordingRun>(2, third, tidyUps));
  Runs().RunStarted();
  Runs().RunStarted();

  ui.ExpectMsg("File repaired successfully").ExpectMsg("File repaired successfully");
  EXPECT_TRUE(app::Windows().Call(mainwindow::kShutDownDataCollection));
  EXPECT_EQ(tidyUps, 2);
  EXPECT_EQ(Runs().Occupied(), 0);
  EXPECT_EQ(Runs().RunningCount(), 0);
  EXPECT_TRUE(datafiles::DataFileComplete(first));
  EXPECT_TRUE(datafiles::DataFileComplete(third));
  EXPECT_FALSE(heartbeat->isActive());
  EXPECT_TRUE(w->imgActiveX()->pixmap().isNull());
}

TEST_F(MainWindow, StartDialogPreviousProject) {
  frmStart dlg(ProgramMainwindowWindowsContext());
  store.Set("Misc", "PreviousProjectPath", "   ");
  store.Set("Options", "ShowTipOfDay", "True");
  dlg.btnOpenPrev_Click();  // blanks count as none: default project, no loading text
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"ShowProjectWindow", "ShowTipOfDay"}));
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_EQ(TrimString(Project().Name()), "Untitled");

  windows.calls.clear();
  store.Set("Misc", "PreviousProjectPath", dir / "gone.gvp");
  ui.ExpectMsg("gone.gvp");
  dlg.btnOpenPrev_Click();
  EXPECT_EQ(ui.statusTexts.front(), " Loading previous project '" + (dir / "gone.gvp") + "'...");
  EXPECT_EQ(windows.calls.front(), "ShowProjectWindow");

  windows.calls.clear();
  dlg.btnGettingStarted_Click();  // no tip of the day
  EXPECT_TRUE(windows.calls.empty());
}

TEST_F(MainWindow, SplashShowsNameVersionAndLogo) {
  platform::UseIconTheme();
  frmTitle splash("1.6.0", mainwindow::SplashDone(), 0);
  EXPECT_EQ(splash.lblName()->text(), "Galvora");
  EXPECT_EQ(splash.lblVer()->text(), "Version : 1.6.0");
  auto* logo = splash.findChild<QLabel*>("Image2");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->geometry(), QRect(mainwindow::Twips(5160), mainwindow::Twips(7080), mainwindow::Twips(1755), mainwindow::Twips(990)));
  EXPECT_FALSE(logo->pixmap().isNull());
  EXPECT_TRUE(splash.rect().contains(logo->geometry()));
}

TEST_F(MainWindow, StartDialogButtonsShowTheProgramsPictures) {
  platform::UseIconTheme();
  frmStart dlg(ProgramMainwindowWindowsContext());
  const std::pair<QPushButton*, const char*> buttons[] = {
      {dlg.btnGettingStarted(), "imgGettingStarted"}, {dlg.btnCreateNew(), "imgNew"}, {dlg.btnOpenPrev(), "imgOpen"}};
  for (const auto& [button, picture] : buttons) {
    EXPECT_TRUE(button->text().isEmpty()) << picture;
    QImage shown = button->icon().pixmap(32, 32).toImage();
    EXPECT_FALSE(shown.isNull()) << picture;
    EXPECT_TRUE(shown == platform::ProgramPicture(picture).pixmap(32, 32).toImage()) << picture;
  }
}

TEST_F(MainWindow, StatusBarAndPictureGesturesOpenDiagnosticsAndTheErrorTest) {
  struct GestureRuns : app::RunService {
    std::vector<std::string>* calls;
    void ToggleErrorTestTimer() override { calls->push_back("ToggleErrorTestTimer"); }
  } runs;
  std::vector<std::string> gestures;
  runs.calls = &gestures;
  app::ScopedService<app::RunService> useRuns(&runs);
  app::Windows().RegisterForm("frmDebug", {.show = [&] { gestures.push_back("ShowDiagnostics"); }});
  frmMain w(ProgramMainwindowWindowsContext());
  w.lblStatus_MouseDown(Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);  // nothing
  w.lblStatus_MouseDown(Qt::LeftButton, Qt::NoModifier);                            // nothing
  w.lblStatus_MouseDown(Qt::LeftButton, Qt::ControlModifier);
  w.imgActiveX_DblClick();
  w.imgActiveX_MouseDown(Qt::RightButton, Qt::ControlModifier);
  w.imgActiveX_MouseDown(Qt::LeftButton, Qt::ControlModifier);  // nothing
  EXPECT_EQ(gestures, (std::vector<std::string>{"ShowDiagnostics", "ShowDiagnostics", "ToggleErrorTestTimer"}));
}

TEST_F(MainWindow, RecentProjectItemsFollowTheList) {
  frmMain w(ProgramMainwindowWindowsContext());
  std::string project = IdFile(dir, "recent.gvp", "Galvora_Project");
  AddToRecentFiles(project);
  EXPECT_TRUE(w.ArrayItem("mnuRecent", 0)->isVisible());
  EXPECT_EQ(w.ArrayItem("mnuRecent", 0)->text().toStdString(), project);
  EXPECT_FALSE(w.ArrayItem("mnuRecent", 1)->isVisible());
}

// Organize: the status grid on top, three graphs in one row below it; a
// minimised graph is left where it is.
TEST_F(MainWindow, OrganizePutsTheGridAboveAndTheGraphsInARow) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1016, 634);
  w.show();
  QCoreApplication::processEvents();
  auto add = [&](const char* form) {
    auto* widget = new QWidget;
    widget->setObjectName(form);
    QMdiSubWindow* s = w.MdiArea()->addSubWindow(widget);
    s->show();
    return s;
  };
  QMdiSubWindow* grid = add("frmOverAll");
  QMdiSubWindow* g1 = add("frmGraphDisplay");
  QMdiSubWindow* g2 = add("frmGraphDisplay");
  QMdiSubWindow* g3 = add("frmGraphDisplay");
  QMdiSubWindow* minimised = add("frmGraphDisplay");
  minimised->showMinimized();
  QCoreApplication::processEvents();
  QRect before = minimised->geometry();
  w.Action("btnOrganize")->trigger();
  QSize area = w.MdiArea()->viewport()->size();
  EXPECT_EQ(grid->geometry(), QRect(0, 0, area.width(), area.height() / 2));
  EXPECT_EQ(g1->y(), area.height() / 2);
  EXPECT_NEAR(g2->x(), g1->width(), 1);
  EXPECT_NEAR(g3->x(), 2 * g1->width(), 1);
  EXPECT_EQ(minimised->geometry(), before);
}

TEST_F(MainWindow, AStatusTextPaintsAtOnceWhileTheThreadIsBusy) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1024, 700);
  w.show();
  QCoreApplication::processEvents();
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  w.lblStatus()->installEventFilter(&count);
  // No event is processed between the text and the check, as while an
  // experiment is loaded and validated at Start.
  w.ShowStatus(" Validating experiment");
  EXPECT_EQ(w.lblStatus()->text().toStdString(), " Validating experiment");
  EXPECT_GE(count.paints, 1);
  w.lblStatus()->removeEventFilter(&count);
}

TEST_F(MainWindow, CascadeKeepsEachWindowsSizeInsideTheDocumentArea) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1280, 800);
  w.show();
  QCoreApplication::processEvents();
  // Windows without a layout, as the project viewer, the sweep progress and
  // the status grid are: their size is the one they were given.
  auto add = [&](QSize size) {
    QMdiSubWindow* s = w.MdiArea()->addSubWindow(new QWidget);
    s->resize(size);
    s->show();
    return s;
  };
  QMdiSubWindow* project = add({620, 420});
  QMdiSubWindow* sweep = add({700, 360});
  QMdiSubWindow* grid = add({1400, 900});
  QMdiSubWindow* minimised = add({400, 300});
  minimised->showMinimized();
  QCoreApplication::processEvents();
  const QRect before = minimised->geometry();
  w.Action("mnuCascade")->trigger();
  QCoreApplication::processEvents();
  const QRect area(QPoint(0, 0), w.MdiArea()->viewport()->size());
  EXPECT_EQ(project->size(), QSize(620, 420));
  EXPECT_EQ(sweep->size(), QSize(700, 360));
  // As wide as the area itself: it gives up only what its place below
  // the others takes.
  EXPECT_GT(grid->x(), sweep->x());
  EXPECT_GE(grid->width() * 4, area.width() * 3);
  EXPECT_GE(grid->height() * 4, area.height() * 3);
  EXPECT_GT(sweep->x(), project->x());
  EXPECT_GT(sweep->y(), project->y());
  for (QMdiSubWindow* s : {project, sweep, grid}) EXPECT_TRUE(area.contains(s->geometry())) << s->geometry().x();
  EXPECT_EQ(minimised->geometry(), before);
}

QMdiSubWindow* OnTopAt(QMdiArea& area, QMdiSubWindow& s);

// Tile shares the area among the windows that can be resized; a
// dialog-framed window (Send Command) keeps its own size, inside the area
// and on top, in both directions.
TEST_F(MainWindow, TileKeepsADialogFramedWindowAtItsOwnSize) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1024, 768);
  w.show();
  QCoreApplication::processEvents();
  QMdiArea& area = *w.MdiArea();
  std::vector<QMdiSubWindow*> tiled;
  for (int i = 0; i < 3; ++i) {
    QMdiSubWindow* s = area.addSubWindow(new QWidget);
    s->resize(500, 400);
    s->show();
    tiled.push_back(s);
  }
  // Laid out as Send Command is: the size it is shown at is the one its
  // fields were placed for.
  auto* send = new QWidget;
  send->resize(460, 300);
  platform::ShowInFrame(send, true);
  QCoreApplication::processEvents();
  QMdiSubWindow* dialog = qobject_cast<QMdiSubWindow*>(send->parentWidget());
  ASSERT_NE(dialog, nullptr);
  dialog->move(700, 500);
  const QRect inside = area.viewport()->rect();
  for (const char* action : {"mnuTileHor", "mnuTileVer"}) {
    SCOPED_TRACE(action);
    w.Action(action)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(send->size(), QSize(460, 300));
    EXPECT_TRUE(inside.contains(dialog->geometry()))
        << dialog->geometry().x() << "," << dialog->geometry().y() << " " << dialog->width() << "x" << dialog->height();
    EXPECT_EQ(OnTopAt(area, *dialog), dialog);
    const bool horizontal = std::string(action) == "mnuTileHor";
    for (size_t i = 0; i < tiled.size(); ++i) {
      const QRect g = tiled[i]->geometry();
      EXPECT_EQ(horizontal ? g.width() : g.height(), horizontal ? inside.width() : inside.height()) << i;
      EXPECT_EQ(horizontal ? g.height() : g.width(), (horizontal ? inside.height() : inside.width()) / 3) << i;
    }
  }
  area.closeAllSubWindows();
  QCoreApplication::processEvents();
}

// A project saved on a larger screen keeps its window's size and place:
// opened in a smaller main window, the project window is fitted into the
// document area, title bar and borders within reach. A dialog-framed
// document window (Send Command) opens at its own size even while another
// window is maximised.
TEST_F(MainWindow, KeptPlacesFitTheDocumentAreaAndDialogsNeverOpenMaximised) {
  testsupport::StandInServices<app::ProjectTreeService> standInTree;
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1024, 768);
  w.show();
  QCoreApplication::processEvents();
  QMdiArea& area = *w.MdiArea();
  const QRect inside = area.viewport()->rect();
  ASSERT_LT(inside.width(), 1600);
  ASSERT_LT(inside.height(), 900);
  // The project window as its library registers it: one window, shown at
  // its designed size.
  auto projectWindow = [&area]() -> QMdiSubWindow* {
    for (QMdiSubWindow* s : area.subWindowList())
      if (s->widget() && s->widget()->objectName() == "frmProject") return s;
    return nullptr;
  };
  app::Windows().RegisterForm("frmProject", {.show =
                                                 [&] {
                                                   if (projectWindow()) return;
                                                   auto* tree = new QWidget;
                                                   tree->setObjectName("frmProject");
                                                   tree->resize(726, 377);
                                                   platform::ShowDocumentWindow(tree);
                                                 },
                                             .loaded = [&] { return projectWindow() != nullptr; }});
  struct Case {
    QRect kept;  // pixels, as saved
  };
  const Case cases[] = {{{0, 0, 1600, 900}}, {{500, 300, 1600, 600}}, {{900, 650, 400, 300}}, {{40, 30, 500, 350}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kept.x()) + "," + std::to_string(c.kept.y()) + " " + std::to_string(c.kept.width()));
    // Saved where the window had that place (a larger screen), then opened.
    app::Windows().Show("frmProject");
    projectWindow()->setGeometry(c.kept);
    const std::string path = dir / "wide.gvp";
    ASSERT_TRUE(Project().Save(path));
    projectWindow()->setGeometry(0, 0, 300, 200);
    ASSERT_TRUE(Project().Load(path));
    QCoreApplication::processEvents();
    QMdiSubWindow* project = projectWindow();
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(inside.contains(project->geometry())) << project->geometry().x() << "," << project->geometry().y()
                                                       << " " << project->width() << "x" << project->height();
    // A place that fits is kept as it was saved.
    if (inside.contains(c.kept)) {
      EXPECT_EQ(project->geometry(), c.kept);
    }
  }

  // Another window maximised: Send Command opens at its own size beside it.
  QMdiSubWindow* big = area.subWindowList().value(0);
  ASSERT_NE(big, nullptr);
  big->showMaximized();
  QCoreApplication::processEvents();
  auto* send = new QWidget;
  send->setFixedSize(460, 300);
  platform::ShowInFrame(send, true);
  QCoreApplication::processEvents();
  QMdiSubWindow* dialog = qobject_cast<QMdiSubWindow*>(send->parentWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isMaximized());
  EXPECT_EQ(send->size(), QSize(460, 300));
  EXPECT_TRUE(inside.contains(dialog->geometry()));
  // Going back and forth between the two leaves the dialog at its size.
  area.setActiveSubWindow(big);
  area.setActiveSubWindow(dialog);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->isMaximized());
  EXPECT_EQ(send->size(), QSize(460, 300));
  area.closeAllSubWindows();
  QCoreApplication::processEvents();
}

// The document window shown on top at the middle of `s`.
QMdiSubWindow* OnTopAt(QMdiArea& area, QMdiSubWindow& s) {
  for (QWidget* c = area.viewport()->childAt(s.geometry().center()); c; c = c->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(c)) return sub;
  return nullptr;
}

// After Cascade the window the user was in is active and on top of the
// others; one hidden or minimised gives way to the top of the cascade.
// Every window then comes forward from the Window menu and from a press on
// its title bar, the active one too.
TEST_F(MainWindow, CascadeLeavesTheActiveWindowOnTopAndEachComesForward) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1280, 800);
  w.show();
  QCoreApplication::processEvents();
  QMdiArea& area = *w.MdiArea();
  struct Case {
    int active;   // window the user was in
    int hidden;   // window hidden before Cascade (-1 none)
    int minimised;
    int onTop;    // window active and on top after Cascade
  };
  const Case cases[] = {{0, -1, -1, 0}, {1, -1, -1, 1}, {0, 2, -1, 0}, {2, -1, 2, 1}, {2, 2, -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.active) + " hidden " + std::to_string(c.hidden) + " minimised " +
                 std::to_string(c.minimised));
    std::vector<QMdiSubWindow*> subs;
    for (int i = 0; i < 3; ++i) {
      subs.push_back(area.addSubWindow(new QWidget));
      subs.back()->setWindowTitle(QString("Window %1").arg(i));
      subs.back()->resize(500, 350);
      subs.back()->show();
    }
    area.setActiveSubWindow(subs[static_cast<size_t>(c.active)]);
    if (c.hidden >= 0) subs[static_cast<size_t>(c.hidden)]->hide();
    if (c.minimised >= 0) subs[static_cast<size_t>(c.minimised)]->showMinimized();
    QCoreApplication::processEvents();
    w.Action("mnuCascade")->trigger();
    QCoreApplication::processEvents();
    QMdiSubWindow* top = subs[static_cast<size_t>(c.onTop)];
    EXPECT_EQ(area.activeSubWindow(), top);
    EXPECT_EQ(OnTopAt(area, *top), top);

    // The Window menu lists the windows; each item brings its window forward.
    QMenu* menu = w.Menu("mnuWindow");
    for (QMdiSubWindow* s : {subs[0], subs[1], top}) {
      if (!s->isVisible() || s->isMinimized()) continue;
      Q_EMIT menu->aboutToShow();
      for (QAction* a : menu->actions())
        if (a->text().endsWith(s->windowTitle())) a->trigger();
      QCoreApplication::processEvents();
      EXPECT_EQ(area.activeSubWindow(), s);
      EXPECT_EQ(OnTopAt(area, *s), s) << s->windowTitle().toStdString();
    }
    // The active window buried under another comes forward from its title bar.
    QMdiSubWindow* active = area.activeSubWindow();
    QMdiSubWindow* other = active == subs[0] ? subs[1] : subs[0];
    other->move(active->x() + 60, active->y() + 60);
    other->raise();
    ASSERT_EQ(OnTopAt(area, *active), other);
    testsupport::PressAsTheUser(*active, QPoint(active->width() / 2, 6));
    EXPECT_EQ(OnTopAt(area, *active), active);
    area.closeAllSubWindows();
    QCoreApplication::processEvents();
  }
}

TEST_F(MainWindow, ProjectModelSeesTheProjectAndDiagnosticsWindows) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.resize(1016, 634);
  w.show();
  QCoreApplication::processEvents();
  ProjectWindows& pw = projectWindows();
  EXPECT_FALSE(pw.IsLoaded(ProjectWindow::Project));
  EXPECT_FALSE(pw.IsLoaded(ProjectWindow::Debug));
  EXPECT_GT(pw.ScreenWidthTwips(), 0);

  // A window that is not loaded is asked for and then placed (twips of the
  // MDI client area: width, height, top, left).
  pw.Restore(ProjectWindow::Project, 3000, 1500, 300, 600);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"ShowProjectWindow"}));
  auto* widget = new QWidget;
  widget->setObjectName("frmProject");
  QMdiSubWindow* s = w.MdiArea()->addSubWindow(widget);
  s->showMaximized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(pw.IsLoaded(ProjectWindow::Project));
  EXPECT_EQ(pw.Placement(ProjectWindow::Project).state, 2);
  pw.Restore(ProjectWindow::Project, 3000, 1500, 300, 600);
  EXPECT_FALSE(s->isMaximized());
  EXPECT_EQ(s->geometry(), QRect(40, 20, 200, 100));
  WindowPlacement p = pw.Placement(ProjectWindow::Project);
  EXPECT_EQ(p.state, 0);
  EXPECT_DOUBLE_EQ(p.left, 600);
  EXPECT_DOUBLE_EQ(p.top, 300);
  EXPECT_DOUBLE_EQ(p.width, 3000);
  EXPECT_DOUBLE_EQ(p.height, 1500);
  EXPECT_EQ(windows.calls.size(), 1u);  // a loaded window is not asked for again

  // View Project shows the window restored and in front.
  s->showMinimized();
  w.Action("mnuViewProject")->trigger();
  EXPECT_FALSE(s->isMinimized());
  EXPECT_EQ(w.MdiArea()->activeSubWindow(), s);

  // The diagnostics window counts as loaded while its trace file is open.
  DebugWindowLoaded() = true;
  EXPECT_TRUE(pw.IsLoaded(ProjectWindow::Debug));
  DebugWindowLoaded() = false;
}

TEST_F(MainWindow, F1GivesTheHelpOfTheActiveWindowAlsoInAModalDialog) {
  frmMain w(ProgramMainwindowWindowsContext());
  w.show();
  std::string start = dir.Write("help/index.html", "<html></html>");
  std::string topic = dir.Write("help/topic_42.html", "<html></html>");
  std::string before = HelpFilePath();
  HelpFilePath() = start;

  QDialog dlg(&w);
  dlg.setProperty("HelpContextID", 42);
  dlg.setWindowModality(Qt::ApplicationModal);
  dlg.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&dlg, &press);
  dlg.hide();
  QCoreApplication::processEvents();

  // Without a dialog or document window, the start page.
  ShowContextHelp();
  HelpFilePath() = before;
  EXPECT_EQ(shell.opened, (std::vector<std::string>{topic, start}));
}

TEST_F(MainWindow, PrinterSetupKeepsCopiesAndOrientationEvenWhenCancelled) {
  frmMain w(ProgramMainwindowWindowsContext());
  mainwindow::CurrentPrinter() = {};
  answerDialog = [](QDialog& d) {
    auto* setup = dynamic_cast<QPageSetupDialog*>(&d);
    if (!setup) return QDialog::Accepted;
    EXPECT_EQ(setup->printer()->pageLayout().orientation(), QPageLayout::Portrait);
    setup->printer()->setPageOrientation(QPageLayout::Landscape);
    setup->printer()->setCopyCount(3);
    return QDialog::Rejected;
  };
  w.Action("btnPrinterSetup")->trigger();
  EXPECT_EQ(mainwindow::CurrentPrinter().Orientation, 2);
  EXPECT_EQ(mainwindow::CurrentPrinter().Copies, 3);
  mainwindow::CurrentPrinter() = {};
}

// The paper and margins chosen in Printer Setup are kept for the next
// print, and the dialog opens on what was chosen before.
TEST_F(MainWindow, PrinterSetupKeepsThePaperAndMarginsChosen) {
  frmMain w(ProgramMainwindowWindowsContext());
  mainwindow::CurrentPrinter() = {};
  const QPageLayout a5(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(20, 15, 10, 5),
                       QPageLayout::Millimeter);
  answerDialog = [&](QDialog& d) {
    auto* setup = dynamic_cast<QPageSetupDialog*>(&d);
    if (!setup) return QDialog::Accepted;
    setup->printer()->setPageLayout(a5);
    return QDialog::Accepted;
  };
  w.Action("btnPrinterSetup")->trigger();
  const platform::PrinterSettings& kept = mainwindow::CurrentPrinter();
  EXPECT_NEAR(kept.PaperWidthMm, 148, 0.5);
  EXPECT_NEAR(kept.PaperHeightMm, 210, 0.5);
  EXPECT_NEAR(kept.MarginLeftMm, 20, 0.1);
  EXPECT_NEAR(kept.MarginTopMm, 15, 0.1);
  EXPECT_NEAR(kept.MarginRightMm, 10, 0.1);
  EXPECT_NEAR(kept.MarginBottomMm, 5, 0.1);
  EXPECT_EQ(kept.Orientation, 2);

  answerDialog = [&](QDialog& d) {
    auto* setup = dynamic_cast<QPageSetupDialog*>(&d);
    if (!setup) return QDialog::Accepted;
    const QPageLayout shown = setup->printer()->pageLayout();
    EXPECT_EQ(shown.pageSize().id(), QPageSize::A5);
    EXPECT_EQ(shown.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(shown.margins(QPageLayout::Millimeter).left(), 20, 0.1);
    return QDialog::Rejected;
  };
  w.Action("btnPrinterSetup")->trigger();
  EXPECT_NEAR(mainwindow::CurrentPrinter().PaperWidthMm, 148, 0.5);
  mainwindow::CurrentPrinter() = {};
}

TEST_F(MainWindow, MenuItemsAndButtonsReachWhatTheLibrariesRegistered) {
  frmMain w(ProgramMainwindowWindowsContext());
  // Registered: the schedule editor's form, a graph window command.
  std::vector<std::string> log;
  app::Windows().RegisterForm("frmSched", {.show = [&] { log.push_back("new schedule"); }});
  app::Windows().RegisterCommand("mnuGraphZoomUp", [&] { log.push_back("zoom up"); });
  w.Action("mnuNewSched")->trigger();
  w.Action("btnSched")->trigger();  // the button runs the same item
  w.Action("mnuProjectPopUpSchedule")->trigger();
  w.Action("mnuGraphZoomUp")->trigger();
  EXPECT_EQ(log, (std::vector<std::string>{"new schedule", "new schedule", "new schedule", "zoom up"}));
  EXPECT_TRUE(ui.statusTexts.empty());

  // Not registered: the status bar says so and nothing else happens.
  w.Action("mnuHardware")->trigger();
  w.Action("btnHardware")->trigger();
  w.Action("mnuProjectPopUpRemove")->trigger();
  w.Action("mnuGraphPrint")->trigger();
  EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{" The hardware editor is not available in this version",
                                                      " The hardware editor is not available in this version",
                                                      " The project window is not available in this version",
                                                      " The graph window is not available in this version"}));

  // The repair wizard's library registers it with the program's windows.
  RegisterDataFileWindows(app::Windows(), ProgramDatafilesWindowsContext());
  bool shown = false;
  answerDialog = [&](QDialog& d) {
    shown = dynamic_cast<frmRepair*>(&d) != nullptr;
    EXPECT_EQ(d.parentWidget(), &w);
    return QDialog::Rejected;
  };
  w.Action("mnuRepair")->trigger();
  EXPECT_TRUE(shown);

}

TEST_F(MainWindow, ToolbarPicturesComeFromTheIconTheme) {
  platform::UseIconTheme();
  frmMain w(ProgramMainwindowWindowsContext());
  for (const auto& b : mainwindow::ToolbarButtons()) {
    QIcon icon = w.Action(b.name)->icon();
    EXPECT_FALSE(icon.pixmap(24, 24).isNull()) << b.name;
  }
  // The greyed picture is the same icon in Qt's disabled mode.
  w.EnableMenus(false);
  QImage grey = w.Action("btnOpen")->icon().pixmap(24, 24).toImage();
  QImage normal = platform::ProgramPicture("imgOpen").pixmap(24, 24).toImage();
  EXPECT_NE(grey, normal);
  EXPECT_EQ(platform::PictureThemeName("imgOpen"), "document-open");
}

TEST_F(MainWindow, ButtonIconsByThemeNameHaveAPictureEvenWhereTheThemeLacksOne) {
  platform::UseIconTheme();
  for (const char* name : {"dialog-ok", "dialog-cancel", "window-close", "document-open", "process-stop",
                           "media-playback-start", "media-playback-stop", "x-office-drawing"})
    EXPECT_FALSE(platform::ProgramPicture(name).pixmap(24, 24).isNull()) << name;
  EXPECT_TRUE(platform::ProgramPicture("imgNoSuchPicture").isNull());
}
