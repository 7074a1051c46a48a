// Start-up and shut-down sequences against fake hosts, the single-instance
// lock, the chamber settings copy and the efficiency sums.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "datafiles/DataFileRepair.h"
#include "datafiles/ResultClass.h"
#include "platform/FileIdentity.h"
#include "session/SessionDiagnostics.h"
#include "mainwindow/Efficiency.h"
#include "mainwindow/Shutdown.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/Startup.h"
#include "mainwindow/ToolsCommands.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/Settings.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "session/SessionCommands.h"
#include "shared/AppServices.h"
#include "shared/Options.h"
#include "shared/RunningExperiments.h"
#include "shared/UnattendedUi.h"
#include "support/EndingUi.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/ScopedEnv.h"
#include "support/ScopedSettings.h"
#include "support/ScriptedUi.h"
#include "support/SettingsClockUi.h"
#include "support/StartupHostStub.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace mainwindow;
using namespace testsupport;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

std::string IdFile(const TempDir& dir, const std::string& name, const std::string& id) {
  std::string bytes = id;
  bytes.resize(48, ' ');
  return dir.Write(name, bytes);
}

struct FakeStartupHost : StartupHost {
  std::vector<std::string> calls;
  bool otherInstance = false;
  bool engineFails = false;
  std::string version = "1.6.0.0";
  double memory = 8e9;
  bool projectLoads = true;
  bool hardwareFails = false;
  // The hardware list's loading and the run's start yield, as the
  // program's do while they wait.
  bool yields = false;
  bool AnotherInstanceRunning() override { return otherInstance; }
  void LoadEngine() override {
    calls.push_back("LoadEngine");
    if (engineFails) throw std::runtime_error("no engine");
  }
  std::string EngineVersion() override { return version; }
  double PhysicalMemory() override { return memory; }
  void ShowSplash() override { calls.push_back("ShowSplash"); }
  bool SplashTimedOut() override { return true; }
  void ShowMainWindow() override { calls.push_back("ShowMainWindow"); }
  void SetCaption(const std::string& c) override { calls.push_back("Caption " + c); }
  void EnableMenus(bool e) override { calls.push_back(e ? "EnableMenus true" : "EnableMenus false"); }
  void LoadHardwareList() override {
    calls.push_back("LoadHardwareList");
    if (yields) platform::ui().DoEvents();
    if (hardwareFails) throw std::runtime_error("hardware list unreadable");
  }
  void LoadTimers(int ms) override { calls.push_back("LoadTimers " + std::to_string(ms)); }
  void SetNewReadingInterval(int16_t ms) override { calls.push_back("NewReadingInterval " + std::to_string(ms)); }
  bool LoadProject(const std::string& p) override {
    calls.push_back("LoadProject " + p);
    return projectLoads;
  }
  void CreateDefaultProject() override { calls.push_back("CreateDefaultProject"); }
  void ShowStartDialog() override { calls.push_back("ShowStartDialog"); }
  void ShowProjectWindow() override { calls.push_back("ShowProjectWindow"); }
  void ShowTipOfDay() override { calls.push_back("ShowTipOfDay"); }
  bool StartExperiment(int slot, const std::string& p, const std::string&) override {
    calls.push_back("StartExperiment " + std::to_string(slot) + " " + p);
    if (yields) platform::ui().DoEvents();
    return true;
  }
  bool Called(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
  size_t Index(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) - calls.begin(); }
};

class Start : public ::testing::Test, public SettingsClockUi {
 protected:
  void SetUp() override {
    Runs().RemoveAll();
    std::filesystem::create_directories(dir / "prog");
    std::filesystem::create_directories(dir / "data");
  }
  StartupResult Run(const std::string& commandLine) {
    StartupSequence seq(host, SessionStartupState(splashDone),
                      {dir / "prog", dir / "data", dir / "galvora.log", {}}, 1, 6, 0);
    return seq.Run(commandLine);
  }
  TempDir dir;
  FakeStartupHost host;
  // Set by a splash's timer, as the program's splash sets the session's.
  bool splashDone = false;
};

}  // namespace

TEST_F(Start, NoArgumentGivesDefaultProjectAndStartDialog) {
  store.Set("Options", "PerformanceIndex", "1");
  TheSystem().UnitAt(4).SetInUse(true);
  EXPECT_EQ(Run(""), StartupResult::Running);
  EXPECT_TRUE(host.Called("Caption Galvora v1.6.0"));
  EXPECT_TRUE(host.Called("LoadTimers 500"));
  EXPECT_TRUE(host.Called("NewReadingInterval 500"));
  EXPECT_FALSE(TheSystem().UnitAt(4).InUse());
  EXPECT_EQ(TheSystem().FraAt(95).GpibId(), -1);
  // Menus off from the main window's showing until the command line is done.
  EXPECT_LT(host.Index("ShowSplash"), host.Index("ShowMainWindow"));
  EXPECT_LT(host.Index("ShowMainWindow"), host.Index("EnableMenus false"));
  EXPECT_LT(host.Index("EnableMenus false"), host.Index("CreateDefaultProject"));
  EXPECT_LT(host.Index("CreateDefaultProject"), host.Index("ShowStartDialog"));
  EXPECT_LT(host.Index("ShowStartDialog"), host.Index("EnableMenus true"));
  EXPECT_FALSE(host.Called("ShowProjectWindow"));
}

TEST_F(Start, AFailedStepIsTracedWithItsReasonAndTheStartGoesOn) {
  std::vector<std::string> trace;
  const bool loaded = DebugWindowLoaded();
  DebugWindowLoaded() = true;
  platform::SetTraceSink([&](const std::string& s) { trace.push_back(s); });
  host.hardwareFails = true;
  EXPECT_EQ(Run(""), StartupResult::Running);
  platform::SetTraceSink(nullptr);
  DebugWindowLoaded() = loaded;
  EXPECT_TRUE(host.Called("ShowMainWindow"));
  std::vector<std::string> skipped;
  for (const std::string& line : trace)
    if (line.rfind("Start-up step (line ", 0) == 0) skipped.push_back(line);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_NE(skipped[0].find(") skipped: hardware list unreadable"), std::string::npos) << skipped[0];
}

TEST_F(Start, ProjectOnTheCommandLine) {
  std::string project = IdFile(dir, "my project.gvp", "Galvora_Project");
  EXPECT_EQ(Run(project), StartupResult::Running);
  EXPECT_TRUE(host.Called("LoadProject " + project));
  EXPECT_FALSE(host.Called("CreateDefaultProject"));
  EXPECT_TRUE(host.Called("ShowProjectWindow"));
  EXPECT_TRUE(host.Called("ShowTipOfDay"));  // missing setting counts as true
  EXPECT_FALSE(host.Called("ShowStartDialog"));

  // A project that does not load leaves the default project; tips off.
  FakeStartupHost other;
  other.projectLoads = false;
  store.Set("Options", "ShowTipOfDay", "0");
  StartupSequence seq(other, SessionStartupState(splashDone),
                      {dir / "prog", dir / "data", dir / "galvora.log", {}}, 1, 6, 0);
  seq.Run(project);
  EXPECT_TRUE(other.Called("CreateDefaultProject"));
  EXPECT_TRUE(other.Called("ShowProjectWindow"));
  EXPECT_FALSE(other.Called("ShowTipOfDay"));
}

TEST_F(Start, OtherFilesAndExperiments) {
  // A schedule, a missing file, a file of no kind, a folder: nothing opens,
  // the user is told why, naming the file; menus end enabled.
  std::string sched = IdFile(dir, "a.tsc", "Galvora_Schedule");
  ui.ExpectMsg("Galvora opens a project or an experiment named when it starts; '" + sched + "' is neither.");
  Run(sched);
  EXPECT_FALSE(host.Called("CreateDefaultProject"));
  EXPECT_FALSE(host.Called("ShowStartDialog"));
  EXPECT_EQ(host.calls.back(), "EnableMenus true");
  const std::string unknown = dir.Write("notes.txt", "some text that is no file of ours");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "missing.gvp",
       "An error occurred whilst trying to open the requested file\r\n\r\n'" + (dir / "missing.gvp") +
           "': " + std::strerror(ENOENT) + "."},
      {unknown, std::string("Invalid file!\r\n\r\nThe format of the file you are trying to open was not "
                            "recognised by Galvora\r\n\r\n'") + unknown + "'"},
      {dir / "prog", "An error occurred whilst trying to open the requested file\r\n\r\n'" + (dir / "prog") +
                         "': it is not a file."}};
  for (const auto& [path, text] : cases) {
    host.calls.clear();
    ui.shown.clear();
    ui.ExpectMsg(text);
    Run(path);
    ASSERT_EQ(ui.shown.size(), 1u) << path;
    EXPECT_EQ(ui.shown[0].text, text);
    EXPECT_EQ(host.calls.back(), "EnableMenus true");
  }

  // An experiment starts in slot 0 after the menus are enabled, with no
  // default project and no start dialog.
  host.calls.clear();
  std::string exp = IdFile(dir, "run.exp", "Galvora_Experiment");
  Run(exp);
  EXPECT_EQ(host.calls.back(), "StartExperiment 0 " + exp);
  EXPECT_FALSE(host.Called("CreateDefaultProject"));
}

// The program's end may begin at any yield of the start-up (File > Exit,
// the close button or a signal while the start-up waits, a run named on
// the command line starting): the start-up stops there, asking the host
// for nothing more, and returns to the program, whose end then goes on.
TEST_F(Start, AnEndBegunAtAnyYieldOfTheStartUpStopsIt) {
  host.yields = true;
  const std::string exp = IdFile(dir, "run.exp", "Galvora_Experiment");
  int yields = 0;
  {
    EndingUi counting;
    ScopedUi use(&counting);
    EXPECT_EQ(Run(exp), StartupResult::Running);
    yields = counting.doEventsCalls;
  }
  ASSERT_GE(yields, 4);
  for (int endAt = 1; endAt <= yields; ++endAt) {
    SCOPED_TRACE(endAt);
    host.calls.clear();
    FreshServiceSet set;
    EndingUi ending(endAt);
    ScopedUi use(&ending);
    size_t callsAtEnd = 0;
    ending.onEnd = [&] { callsAtEnd = host.calls.size(); };
    EXPECT_NO_THROW(Run(exp));
    EXPECT_TRUE(platform::ProgramIsEnding());
    EXPECT_EQ(host.calls.size(), callsAtEnd) << host.calls.back();
  }
}

TEST_F(Start, EndingSteps) {
  host.otherInstance = true;
  ui.ExpectMsg("It appears that you are already running a copy of this software.");
  EXPECT_EQ(Run(""), StartupResult::EndProgram);
  // The message names the Linux desktop's own tool.
  EXPECT_NE(ui.shown.back().text.find("Check the system monitor for a list of running applications"), std::string::npos);
  EXPECT_EQ(ui.shown.back().text.find("Windows"), std::string::npos);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(store.sets, 0);

  host.otherInstance = false;
  host.engineFails = true;
  ui.ExpectMsg("The comminications DLL could not be loaded.");
  EXPECT_EQ(Run(""), StartupResult::EndProgram);
  EXPECT_FALSE(host.Called("ShowSplash"));

  host.engineFails = false;
  host.version = "1.5.2.0";
  ui.ExpectMsg("The comminications DLL version (v1.5.2.0) is not compatible with this EXE.", MsgResult::No);
  EXPECT_EQ(Run(""), StartupResult::EndProgram);
  EXPECT_FALSE(host.Called("ShowSplash"));

  host.calls.clear();
  ui.ExpectMsg("Would you like to continue anyway?", MsgResult::Yes);
  EXPECT_EQ(Run(""), StartupResult::Running);
  EXPECT_TRUE(host.Called("ShowMainWindow"));
}

TEST_F(Start, MemoryWarningAndLogQuestionBoundaries) {
  host.memory = kMinimumPhysicalMemory;
  dir.Write("galvora.log", std::string(kLogSizeLimit, 'x'));
  Run("");  // neither question at exactly the limits

  host.memory = kMinimumPhysicalMemory - 1;
  dir.Write("galvora.log", std::string(kLogSizeLimit + 1, 'x'));
  ui.ExpectMsg("Total physical memory = 126.00MB");
  ui.ExpectMsg("The log file is very large. Do you wish to clear it now?", MsgResult::No);
  Run("");
  EXPECT_TRUE(std::filesystem::exists(dir / "galvora.log"));
  ui.ExpectMsg("Warning! The amount of RAM is below 128MB.");
  ui.ExpectMsg("The log file is very large.", MsgResult::Yes);
  Run("");
  EXPECT_FALSE(std::filesystem::exists(dir / "galvora.log"));
}

// The splash's timer runs on the timer service; the start-up waits for it
// by blocking in the event loop, and goes on once the splash has had its
// full time. A wait that spun through yields would never see time pass.
TEST_F(Start, SplashWaitBlocksUntilTheSplashTimerRunsOut) {
  struct NoSpinUi : ScriptedUi {
    void DoEvents() override {
      if (++doEventsCalls > 10000) throw std::runtime_error("the start-up spins through the event loop");
    }
  } noSpin;
  ScopedUi scopedNoSpin(&noSpin);
  FakeTimers timers(clock);
  struct TimedSplashHost : FakeStartupHost {
    FakeClock* clock = nullptr;
    bool* splashDone = nullptr;
    platform::Timer tmrClose{[this] { *splashDone = true; }};
    int64_t shownAt = -1, mainAt = -1;
    void ShowSplash() override {
      shownAt = clock->NowMs();
      tmrClose.Start(3000);
    }
    bool SplashTimedOut() override { return false; }
    void ShowMainWindow() override {
      mainAt = clock->NowMs();
      tmrClose.Stop();
    }
  } splashHost;
  splashHost.clock = &clock;
  splashHost.splashDone = &splashDone;
  StartupSequence seq(splashHost, SessionStartupState(splashDone),
                      {dir / "prog", dir / "data", dir / "galvora.log", {}}, 1, 6, 0);
  EXPECT_NO_THROW(seq.Run(""));
  EXPECT_EQ(splashHost.mainAt - splashHost.shownAt, 3000);
}

// Three services a program needs, two of them installed by their owners'
// registration: the one whose registration never ran is named, in a box
// and in the trace, and the program does not start.
class TreeOfProject {
 public:
  virtual ~TreeOfProject() = default;
};
class ChamberAtShutDown {
 public:
  virtual ~ChamberAtShutDown() = default;
};
class RunsOfProgram {
 public:
  virtual ~RunsOfProgram() = default;
};

TEST(StartupServices, AMissingRequiredServiceIsNamedAndTheProgramDoesNotStart) {
  std::vector<std::string> trace;
  platform::SetTraceSink([&](const std::string& line) { trace.push_back(line); });
  const std::vector<app::RequiredService> required = {app::Required<TreeOfProject>(),
                                                      app::Required<ChamberAtShutDown>(),
                                                      app::Required<RunsOfProgram>()};
  TreeOfProject tree;
  RunsOfProgram runs;
  app::ScopedService<TreeOfProject> installTree(&tree);
  app::ScopedService<RunsOfProgram> installRuns(&runs);
  {
    ScriptedUi ui;
    ui.ExpectMsg("Galvora cannot start: no part of the program offers the service ChamberAtShutDown.");
    ScopedUi scoped(&ui);
    EXPECT_FALSE(RequiredServicesInstalled(required));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, platform::MsgIcon::Critical);
  }
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "Galvora cannot start: no part of the program offers the service ChamberAtShutDown."}));

  // Every one missing: each is named, in list order.
  app::InstallService<TreeOfProject>(nullptr);
  app::InstallService<RunsOfProgram>(nullptr);
  {
    ScriptedUi ui;
    ui.ExpectMsg("no part of the program offers these services:\r\nTreeOfProject\r\nChamberAtShutDown\r\n"
                 "RunsOfProgram");
    ScopedUi scoped(&ui);
    EXPECT_FALSE(RequiredServicesInstalled(required));
  }

  // All installed: start-up goes on without a word.
  ChamberAtShutDown chamber;
  app::InstallService<TreeOfProject>(&tree);
  app::InstallService<RunsOfProgram>(&runs);
  app::ScopedService<ChamberAtShutDown> installChamber(&chamber);
  trace.clear();
  {
    ScriptedUi ui;
    ScopedUi scoped(&ui);
    EXPECT_TRUE(RequiredServicesInstalled(required));
    EXPECT_TRUE(ui.shown.empty());
  }
  EXPECT_TRUE(trace.empty());
  platform::SetTraceSink(nullptr);
}

TEST(StartupHelpers, IntervalsCommandLineAndSetFiles) {
  const std::pair<int, int> cases[] = {{0, 200}, {1, 500}, {2, 1000}, {3, 5000}, {-1, 5000}, {7, 5000}};
  for (auto [index, ms] : cases) EXPECT_EQ(ReadingIntervalFromPerformanceIndex(index), ms) << index;
  EXPECT_EQ(CommandLineText({}), "");
  EXPECT_EQ(CommandLineText({"/home/u/my", "project.gvp  "}), "/home/u/my project.gvp");
  EXPECT_EQ(CommandLineText({"\"/a b.gvp\""}), "\"/a b.gvp\"");

  TempDir d;
  d.Write("prog/kestrova.set", "new");
  d.Write("prog/polvenn.set", "new");
  d.Write("prog/tempctrl.set", "never copied");
  d.Write("prog/TEMPCTRL.SET", "other case is copied");
  d.Write("prog/readme.txt", "not a settings file");
  d.Write("data/polvenn.set", "user's own");
  std::filesystem::permissions(d / "prog/kestrova.set", std::filesystem::perms::owner_read);
  auto copied = CopyChamberSettingsFiles(d / "prog", d / "data");
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"TEMPCTRL.SET", "kestrova.set"}));
  std::ifstream kept(d / "data/polvenn.set");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "user's own");
  EXPECT_FALSE(std::filesystem::exists(d / "data/tempctrl.set"));
  EXPECT_TRUE((std::filesystem::status(d / "data/kestrova.set").permissions() & std::filesystem::perms::owner_write) !=
              std::filesystem::perms::none);
}

// One copy of the program per application-data folder, whatever the
// environment of each copy and by whatever name it reaches the folder:
// the lock is the folder's own, and nothing is made beside it.
TEST(StartupHelpers, SingleInstanceLock) {
  TempDir d;
  std::filesystem::create_directories(d / "run");
  std::filesystem::permissions(d / "run", std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(d.Path(), d / "linked");
  ScopedEnv env;
  env.Set("XDG_RUNTIME_DIR", d / "run");
  {
    SingleInstanceLock first, second, other;
    EXPECT_TRUE(first.Acquire(d / "appdata"));
    EXPECT_TRUE(first.Held());
    EXPECT_FALSE(second.Acquire(d / "linked/appdata/"));
    EXPECT_FALSE(second.Held());
    // Another application-data folder (the try-out's) has its own copy.
    EXPECT_TRUE(other.Acquire(d / "try-out/data/Galvora"));
    // A copy started without the runtime folder, in a process of its own,
    // sees the first.
    const pid_t child = ::fork();
    if (child == 0) {
      ::unsetenv("XDG_RUNTIME_DIR");
      SingleInstanceLock mine;
      ::_exit(mine.Acquire(d / "linked/appdata") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(std::filesystem::is_empty(d / "run"));
    EXPECT_TRUE(std::filesystem::is_empty(d / "appdata"));
  }
  SingleInstanceLock after;
  EXPECT_TRUE(after.Acquire(d / "appdata"));
}

TEST_F(Start, FoldersTheUserCannotWriteAreNamedAtStart) {
  // The application-data folder cannot be made (a file in the way).
  dir.Write("blocked", "a file");
  ui.ExpectMsg("Galvora cannot write to its application-data folder '" + (dir / "blocked/Galvora") + "' (");
  StartupSequence seq(host, SessionStartupState(splashDone),
                      {dir / "prog", dir / "data", dir / "galvora.log", dir / "blocked/Galvora"}, 1, 6, 0);
  EXPECT_EQ(seq.Run(""), StartupResult::Running);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_TRUE(host.Called("ShowMainWindow"));

  // A data folder chosen from the options with a notice: the notice shows.
  ScopedEnv env;
  env.Set("HOME", dir / "home").Set("XDG_CONFIG_HOME", dir / "home/config");
  ui.shown.clear();
  DataFolderPath().clear();
  store.Set("Options", "DataFolder", dir / "blocked");
  ui.ExpectMsg("The data folder set in the options, '" + (dir / "blocked/Galvora") + "', cannot be used");
  StartupSequence fromOptions(host, SessionStartupState(splashDone),
                      {dir / "prog", "", dir / "galvora.log", dir / "appdata"}, 1, 6, 0);
  EXPECT_EQ(fromOptions.Run(""), StartupResult::Running);
  EXPECT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(DataFolderPath(), dir / "home/Documents/My Data/Galvora");
  DataFolderPath().clear();
  Options().DataFolder = "";
}

// ---- Shut-down ----------------------------------------------------------------

namespace {

struct FakeShutdownHost : ShutdownHost {
  std::vector<std::string> calls;
  std::string project = "/p/proj.gvp";
  bool chamber = false, terminateOk = true;
  void SaveProject() override { calls.push_back("SaveProject"); }
  std::string ProjectLastSaveLocation() override { return project; }
  bool AbortDataTransfer() override {
    calls.push_back("Abort");
    return true;
  }
  // What the completion shows ("" nothing), on the Ui it is handed.
  std::string completionShows;
  void EnsureDataFileComplete(const std::string& p, const platform::FileIdentity& file, platform::Ui& ui) override {
    calls.push_back("Complete " + p);
    files.push_back(file);
    if (!completionShows.empty()) ui.MsgBox(completionShows, MsgButtons::OK, MsgIcon::Information);
  }
  std::vector<platform::FileIdentity> files;
  bool ChamberDriverLoaded() override { return chamber; }
  bool TcTerminate(bool heaterOff) override {
    calls.push_back(heaterOff ? "TcTerminate heater off" : "TcTerminate");
    return terminateOk;
  }
  void SetChamberDriverLoaded(bool l) override { chamber = l; }
  void EndProcess() override { calls.push_back("End"); }
};

struct OneRun : RunningExperiment {
  void StopExperiment() override { ++stops; }
  std::string ExperimentFile() const override { return "/p/a.exp"; }
  std::string DataFile() const override { return "/p/a.dat"; }
  int stops = 0;
};

// A run recording into a file of the test's, which the engine created.
struct FileRun : RunningExperiment {
  explicit FileRun(std::string dat) : dat(std::move(dat)), file(platform::FileIdentity::OfPath(this->dat)) {}
  void StopExperiment() override {}
  std::string ExperimentFile() const override { return "/p/a.exp"; }
  std::string DataFile() const override { return dat; }
  platform::FileIdentity DataFileIdentity() const override { return file; }
  std::string dat;
  platform::FileIdentity file;
};

// The program's own completion of a run's file.
struct CompletingHost : FakeShutdownHost {
  void EnsureDataFileComplete(const std::string& p, const platform::FileIdentity& file, platform::Ui& ui) override {
    FakeShutdownHost::EnsureDataFileComplete(p, file, ui);
    datafiles::CompleteRunDataFile(ui, p, file);
  }
};

class Stop : public ::testing::Test, public SettingsClockUi {
 protected:
  void SetUp() override {
    Runs().RemoveAll();
    Options().ConfirmExit = true;
    Options().WarnUnsavedProject = true;
  }
  void TearDown() override {
    Runs().RemoveAll();
  }
  FakeShutdownHost host;
};

}  // namespace

TEST_F(Stop, AnswersDecide) {
  ui.ExpectMsg(kExitQuestion, MsgResult::No);
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings()), ShutdownResult::Cancelled);
  ui.ExpectMsg(kExitQuestion, MsgResult::Yes).ExpectMsg(kSaveBeforeExitQuestion, MsgResult::Cancel);
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings()), ShutdownResult::Cancelled);
  EXPECT_EQ(store.sets, 0);
  EXPECT_TRUE(host.calls.empty());

  ui.ExpectMsg(kExitQuestion, MsgResult::Yes).ExpectMsg(kSaveBeforeExitQuestion, MsgResult::Yes);
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings()), ShutdownResult::Ended);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"SaveProject", "Abort", "End"}));
  EXPECT_EQ(store.Get("Misc", "CrashCheck", ""), "False");
  EXPECT_EQ(store.Get("Misc", "PreviousProjectPath", "x"), "/p/proj.gvp");
}

TEST_F(Stop, BothOptionsOffAskNothingAndStillWrite) {
  Options().ConfirmExit = false;
  Options().WarnUnsavedProject = false;
  host.project = "";
  host.chamber = true;
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings()), ShutdownResult::Ended);
  EXPECT_EQ(store.Get("Misc", "PreviousProjectPath", "x"), "");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Abort", "TcTerminate heater off", "End"}));
  EXPECT_FALSE(host.chamber);

  host.calls.clear();
  host.chamber = true;
  host.terminateOk = false;
  ui.ExpectMsg("Temperature control DLL TcTerminate function failed");
  QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings());
  EXPECT_TRUE(host.chamber);
}

TEST_F(Stop, RunningExperimentsAlwaysAsk) {
  Options().ConfirmExit = false;
  Options().WarnUnsavedProject = false;
  auto& run = static_cast<OneRun&>(Runs().Install(3, std::make_unique<OneRun>()));
  Runs().RunStarted();
  ui.ExpectMsg("There is 1 experiment running.", MsgResult::No);
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings()), ShutdownResult::Cancelled);
  EXPECT_TRUE(host.calls.empty());

  ui.ExpectMsg("recording stops", MsgResult::Yes);
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings()), ShutdownResult::Ended);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Abort", "Complete /p/a.dat", "End"}));
  EXPECT_EQ(run.stops, 0);  // no stop command: the engine's transfers end
}

// The program's end completes a run's data file only while its name still
// leads to the file the engine created for the run: a file put in its place
// since (here a schedule copied over it) is left as it is, no backup made.
TEST_F(Stop, TheEndCompletesOnlyTheFileTheRunCreated) {
  TempDir d;
  const std::string dat = d.Write("cell.dat", std::string(200, '\x01'));  // a run's file left without its summary
  auto& run = static_cast<FileRun&>(Runs().Install(3, std::make_unique<FileRun>(dat)));
  Runs().RunStarted();
  ASSERT_TRUE(run.file.known);
  const std::string schedule = "Galvora_Schedule a schedule, not readings";
  std::filesystem::rename(d.Write("copy.tsc", schedule), dat);
  CompletingHost completing;
  EXPECT_EQ(QueryUnload(completing, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings(),
                        ShutdownAsk::Nobody),
            ShutdownResult::Ended);
  EXPECT_EQ(completing.calls, (std::vector<std::string>{"Abort", "Complete " + dat, "End"}));
  ASSERT_EQ(completing.files.size(), 1u);
  EXPECT_TRUE(completing.files[0].SameAs(run.file)) << "the file the run's engine created";
  EXPECT_EQ(TempDir::Read(dat), schedule) << "the file in the run's place is untouched";
  EXPECT_FALSE(std::filesystem::exists(d / "cell.old")) << "no backup of a file that is not the run's";
  Runs().ProgramEnding = false;
}

// Ended from outside (a termination signal, the session's end): whatever
// the options, nothing is asked and no box shows (the strict Ui fails on
// any), the project is not saved, the running experiment's data file is
// completed and the chamber's heater turned off, as after the user's Yes.
TEST_F(Stop, NobodyToAnswerEndsTheRunsAndTheChamberWithoutAsking) {
  Runs().Install(3, std::make_unique<OneRun>());
  Runs().RunStarted();
  host.chamber = true;
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings(),
                        ShutdownAsk::Nobody),
            ShutdownResult::Ended);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Abort", "Complete /p/a.dat", "TcTerminate heater off", "End"}));
  EXPECT_FALSE(host.chamber);
  EXPECT_TRUE(Runs().ProgramEnding);
  EXPECT_EQ(store.Get("Misc", "CrashCheck", ""), "False");

  // A terminate that fails is traced, not shown.
  host.calls.clear();
  host.chamber = true;
  host.terminateOk = false;
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), platform::ui(), platform::settings(),
                        ShutdownAsk::Nobody),
            ShutdownResult::Ended);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Abort", "Complete /p/a.dat", "TcTerminate heater off", "End"}));
  Runs().ProgramEnding = false;
}

// Nobody to answer: what the shut-down's calls would show (a data file's
// completion: "File repaired successfully") goes to the Ui the shut-down
// was handed, which asks nobody; the strict Ui sees no box, and the
// program ends.
TEST_F(Stop, NobodyToAnswerSeesNoBoxOfWhatTheShutdownCalls) {
  Runs().Install(3, std::make_unique<OneRun>());
  Runs().RunStarted();
  host.completionShows = "File repaired successfully";
  UnattendedUi nobody(platform::ui());
  EXPECT_EQ(QueryUnload(host, Runs(), Options(), ProgramCommandHost(), nobody, platform::settings(),
                        ShutdownAsk::Nobody),
            ShutdownResult::Ended);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"Abort", "Complete /p/a.dat", "End"}));
  Runs().ProgramEnding = false;
}

TEST(Efficiency, ChargeStepsOverResultsOfAnyChannel) {
  // One channel charging 0 -> 3600 A.s, then discharging by 3240 A.s; the
  // step between the two channels' results counts like any other.
  const std::vector<float> charges = {0, 1800, 3600, 2000, 360, 500};
  int reads = 0;
  std::vector<int32_t> progressAt;
  auto get = [&](int32_t n, ResultClass& r) {
    ++reads;
    if (n > static_cast<int32_t>(charges.size())) return false;
    r.Charge = charges[static_cast<size_t>(n - 1)];
    return true;
  };
  EfficiencySums s = SumChargeSteps(get, 6, [&](int32_t n, int32_t) {
    progressAt.push_back(n);
    return true;
  });
  EXPECT_FLOAT_EQ(s.rises, 3600 + 140);
  EXPECT_FLOAT_EQ(s.falls, -3240);
  EXPECT_EQ(reads, 7);  // each result read once, then the one that fails
  EXPECT_EQ(progressAt.size(), 6u);
  EXPECT_FALSE(s.cancelled);
  EfficiencySums one = SumChargeSteps([&](int32_t n, ResultClass& r) { return n == 1; }, 1, nullptr);
  EXPECT_EQ(EfficiencyText(one.rises, one.falls), "Not able to calculate because charge in or out is zero");
  EfficiencySums stopped = SumChargeSteps(get, 6, [](int32_t n, int32_t) { return n < 2; });
  EXPECT_TRUE(stopped.cancelled);
}

TEST(Efficiency, Texts) {
  EXPECT_EQ(EfficiencyText(3600, -3240), "Efficiency = -111.1111%");
  EXPECT_EQ(EfficiencyText(3600, 0), "Not able to calculate because charge in or out is zero");
  EXPECT_EQ(EfficiencyText(0, -5), "Not able to calculate because charge in or out is zero");
}

TEST(ToolsCommands, TextEditorFromVisualOrPath) {
  TempDir d;
  d.Write("bin/mousepad", "#!/bin/sh\n");
  d.Write("bin/myedit", "#!/bin/sh\n");
  d.Write("bin/gedit", "not executable");
  std::filesystem::permissions(d / "bin/mousepad", std::filesystem::perms::owner_all);
  std::filesystem::permissions(d / "bin/myedit", std::filesystem::perms::owner_all);
  std::string path = "/nonexistent:" + (d / "bin");
  EXPECT_EQ(FindTextEditor(path, ""), d / "bin/mousepad");
  EXPECT_EQ(FindTextEditor(path, "myedit"), d / "bin/myedit");
  EXPECT_EQ(FindTextEditor(path, "vim -u evil"), d / "bin/mousepad");
  EXPECT_EQ(FindTextEditor("/nonexistent", ""), "");
}
