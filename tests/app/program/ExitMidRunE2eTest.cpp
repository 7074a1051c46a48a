// The program ended mid-run the way the File menu ends it: galvora-try
// starts the program (galvora-exit-mid-run, the program with a scripted
// user) offscreen on the try-out's simulated units, a run of each kind is
// started and the program is ended while it records. The program ends with
// exit code 0, nothing on its error output that a crash or a sanitizer
// leaves, and no message box on its way out but the shut-down's own
// questions, whose exit question counts the one run; the run's data file
// then opens in every view: its information
// lists the channels and their steps, the results table has a row for each
// result it counts, and the graph gets a trace of the file. The shut-down
// turns the chamber's heater off: the chamber simulator, started through a
// wrapper that gives it a log, is left in manual mode at 0 % output. A
// firmware upgrade is ended while its files go to the simulated boot
// monitor, which has received records by then; it records no data file.
// Ended from outside instead (a SIGTERM to the program, or the session
// manager's end of the session), mid DC run and mid temperature sweep, the
// program ends the same way without showing any box, the shut-down's
// questions included; so does a SIGTERM over File > Exit's question left
// unanswered, and one that comes as the disk fills, so that the engine
// leaves the run's file without its summary and the shut-down repairs it
// (whose "File repaired successfully" no box shows). Ended while a run's
// start downloads the unit's calibration tables (by File > Exit or by
// SIGTERM), the start gives up at once: the program is gone within
// seconds, writes no calibration table file from then on, and shows no
// box about the start's empty data file. Shown on an X server of the
// test's own that is killed (idle, mid-run on either road, over a box, over
// File > Exit's question, at a sweep's point, while the analyser measures), the program ends the
// same way within seconds, its run's files complete with no repair and
// its .fra ended; the mid-run case is tried several times over, as the
// engine's threads were once still sending as the process went.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "datafiles/DataFileRepair.h"
#include "datafiles/SessionDataFiles.h"
#include "graph/GraphConfig.h"
#include "SpawnedProgram.h"
#include "support/OwnXServer.h"
#include "support/TempDir.h"
#include "shared/FileOptions.h"
#include "shared/Resources.h"
#include "shared/ViewOptions.h"
#include "viewers/DataInfo.h"
#include "platform/CurrentUi.h"
#include "viewers/ResultsTable.h"
#include "session/SessionOptions.h"

extern char** environ;

namespace {

using testsupport::TempDir;

struct ExitCase {
  const char* name;
  const char* run;  // GALVORA_EXIT_RUN
  bool ethernet;
    bool impedance = false;  // the run is ended while the analyser measures
  bool chamber = false;    // the run drives the chamber
  bool firmware = false;   // an upgrade to the boot monitor, no run
  // Unit seconds to a real second of the simulated units on either road;
  // one case on each road keeps them in real time, as the try-out runs.
  double timeScale = 1;
  // How the program is ended (GALVORA_EXIT_BY): "" by File > Exit,
  // "signal" by SIGTERM, "session" by the session manager's end,
  // "question" by SIGTERM over File > Exit's unanswered question, "close"
  // by the main window's close button.
  const char* by = "";
  // The disk fills as the program is ended from outside and has room again
  // when the shut-down completes the run's data file (GALVORA_EXIT_DISK_FULL).
  bool diskFull = false;
  // The program is ended while a run's start downloads the unit's
  // calibration tables, not while a run records.
  bool start = false;
  // The program is ended before its main loop exists: its exit is all
  // there is to see.
  bool startUp = false;
  // No run: the program is ended idle.
  bool idle = false;
};
// The program shows on an X server of the test's own, which is killed.
bool OnOwnDisplay(const ExitCase& c) {
  return std::string(c.by) == "display" || std::string(c.by) == "displayquestion";
}
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

// The chamber simulator as galvora-try starts it, with a log of what it
// was asked and the state it is left in; off real time, it moves twenty
// times as fast (the last --rate given is the one it takes).
std::string ChamberSimWithLog(const TempDir& dir, double timeScale) {
  const std::string wrapper = dir / "chamber-sim";
  {
    std::ofstream f(wrapper);
    f << "#!/bin/sh\nexec '" << GALVORA_CHAMBER_SIM << "' \"$@\" --log '" << (dir / "chamber.log") << "'";
    if (timeScale != 1) f << " --rate " << 0.5 * timeScale;
    f << "\n";
  }
  ::chmod(wrapper.c_str(), 0755);
  return wrapper;
}

// galvora-sim as galvora-try starts it, its units at `timeScale` (the
// last --time-scale given is the one it takes).
std::string UnitSimAtScale(const TempDir& dir, double timeScale) {
  const std::string wrapper = dir / "unit-sim";
  {
    std::ofstream f(wrapper);
    f << "#!/bin/sh\nexec '" << GALVORA_SIM << "' \"$@\" --time-scale " << timeScale << "\n";
  }
  ::chmod(wrapper.c_str(), 0755);
  return wrapper;
}

// galvora-sim's boot monitor, its log in the folder: its pseudo-terminal
// as it prints it, empty when it did not start.
struct BootMonitor {
  pid_t pid = 0;
  std::string terminal;
};
BootMonitor StartBootMonitor(const TempDir& dir) {
  BootMonitor m;
  int out[2];
  if (::pipe(out) != 0) return m;
  std::string sim = GALVORA_SIM, option = "--boot-monitor", logOption = "--boot-log", log = dir / "boot.log";
  char* argv[] = {sim.data(), option.data(), logOption.data(), log.data(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawn_file_actions_addclose(&files, out[0]);
  const int spawned = posix_spawn(&m.pid, argv[0], &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  ::close(out[1]);
  if (spawned != 0) {
    m.pid = 0;
    ::close(out[0]);
    return m;
  }
  // Its first line names the terminal ("boot monitor on <pty>").
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const std::string prefix = "boot monitor on ";
  if (line.rfind(prefix, 0) == 0) m.terminal = line.substr(prefix.size());
  return m;
}
void StopBootMonitor(BootMonitor& m) {
  if (m.pid <= 0) return;
  kill(m.pid, SIGTERM);
  int status = 0;
  waitpid(m.pid, &status, 0);
  m.pid = 0;
}

// galvora-try with the program in place, its output into files; the exit
// code, or -1 when it has not ended within the bound. `endedAt` is when it
// was seen to have ended.
int RunTryOut(const TempDir& dir, const ExitCase& c, const std::string& bootMonitor = {},
              std::chrono::steady_clock::time_point* endedAt = nullptr,
              const testsupport::OwnXServer* display = nullptr) {
  const std::string chamberSim = ChamberSimWithLog(dir, c.timeScale);
  const std::string unitSim = c.timeScale == 1 ? std::string(GALVORA_SIM) : UnitSimAtScale(dir, c.timeScale);
  std::vector<std::string> args = {GALVORA_TRY,      "--folder",      dir / "try-out", "--sim",
                                   unitSim,          "--chamber-sim", chamberSim,
                                   "--gpib-library", GALVORA_GPIB_LIBRARY, "--program", GALVORA_EXIT_PROGRAM};
  if (c.ethernet) args.push_back("--ethernet");
  std::vector<std::string> env = testsupport::EnvironmentWith({});
  env.push_back(std::string("GALVORA_EXIT_RUN=") + c.run);
  env.push_back("GALVORA_EXIT_FOLDER=" + (dir / "try-out"));
  if (display) {
    // The program shows on the test's X server, whatever display the test
    // itself was given.
    std::erase_if(env, [](const std::string& e) {
      for (const char* name : {"QT_QPA_PLATFORM=", "DISPLAY=", "XAUTHORITY=", "WAYLAND_DISPLAY="})
        if (e.rfind(name, 0) == 0) return true;
      return false;
    });
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("DISPLAY=" + display->Display());
    env.push_back("GALVORA_EXIT_X_SERVER=" + std::to_string(display->Pid()));
  } else {
    env.push_back("QT_QPA_PLATFORM=offscreen");
  }
  // The GPIB bench's units run in the program's process, on the simulated
  // bus's library.
  if (c.timeScale != 1) env.push_back("GALVORA_GPIB_SIM_TIME_SCALE=" + std::to_string(c.timeScale));
  // The program runs on the units' scale: its waits, timers and times.
  if (c.timeScale != 1) env.push_back("GALVORA_EXIT_TIME_SCALE=" + std::to_string(c.timeScale));
  if (!bootMonitor.empty()) env.push_back("GALVORA_EXIT_BOOT_MONITOR=" + bootMonitor);
  if (*c.by) env.push_back(std::string("GALVORA_EXIT_BY=") + c.by);
  if (c.diskFull) env.push_back("GALVORA_EXIT_DISK_FULL=1");
  // The program's script gives up after 90 s.
  return testsupport::RunToItsEnd(args, env, dir / "out.txt", dir / "err.txt", std::chrono::seconds(150), endedAt);
}

class ExitMidRun : public testing::TestWithParam<ExitCase> {};

// The start the program was ended in gave up at once: the program ended
// within seconds of its end's beginning, no calibration table file was
// written from then on (each is as it was when the end began, none new),
// and no backup of a run's file was made.
void ExpectTheStartGaveUp(const TempDir& dir, const std::string& out, std::chrono::steady_clock::time_point ended) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("exit-mid-run: ending the start at ([0-9]+)"))) << out;
  const std::chrono::steady_clock::time_point asked{std::chrono::nanoseconds(std::stoll(m[1]))};
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count(), 10000)
      << "the program went on after the end";
  EXPECT_EQ(out.find("exit-mid-run: the start went on after the end"), std::string::npos) << out;
  const std::string atEnd = TempDir::Read(dir / "try-out/exit-state.txt");
  const std::filesystem::path share = dir / "try-out/share/Galvora";
  std::error_code ec;
  std::vector<std::string> lines;
  for (const auto& e : std::filesystem::directory_iterator(share, ec)) {
    const std::string name = e.path().filename().string();
    if (name.find("_cal.") == std::string::npos) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    lines.push_back(name + ' ' + std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
                    std::to_string(st.st_mtim.tv_nsec) + '\n');
  }
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> before;
  for (size_t at = 0, next; at < atEnd.size(); at = next + 1) {
    next = atEnd.find('\n', at);
    if (next == std::string::npos) next = atEnd.size();
    if (next > at) before.push_back(atEnd.substr(at, next - at) + '\n');
  }
  std::sort(before.begin(), before.end());
  EXPECT_EQ(lines, before) << "a calibration table file was written after the end began";
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "try-out", ec))
    EXPECT_NE(e.path().extension(), ".old") << e.path();
}

// The display's X server was killed: the program was gone within 15 s.
void ExpectGoneSoonAfterTheDisplay(const std::string& out, const std::string& err,
                                   std::chrono::steady_clock::time_point ended) {
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex("exit-mid-run: ending the display at ([0-9]+)"))) << out << err;
  const std::chrono::steady_clock::time_point killed{std::chrono::nanoseconds(std::stoll(m[1]))};
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - killed).count(), 15000)
      << "the program went on after its display was gone";
}

TEST_P(ExitMidRun, TheProgramEndsCleanlyAndTheRunsDataOpensInEveryView) {
  TempDir dir;
  BootMonitor monitor;
  if (GetParam().firmware) {
    monitor = StartBootMonitor(dir);
    if (monitor.terminal.empty()) StopBootMonitor(monitor);
    ASSERT_FALSE(monitor.terminal.empty()) << "no boot monitor";
  }
  std::optional<testsupport::OwnXServer> display;
  if (OnOwnDisplay(GetParam())) {
    display.emplace();
    ASSERT_FALSE(display->Display().empty()) << "no X server to show the program on: Xvfb did not start "
                                                "(scripts/setup.sh installs it)";
  }
  std::chrono::steady_clock::time_point ended;
  const int rc = RunTryOut(dir, GetParam(), monitor.terminal, &ended, display ? &*display : nullptr);
  StopBootMonitor(monitor);
  const std::string out = TempDir::Read(dir / "out.txt");
  const std::string err = TempDir::Read(dir / "err.txt");
  EXPECT_EQ(rc, 0) << "standard output:\n" << out << "\nstandard error:\n" << err;
  for (const char* crash : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                            "malloc()", "double free", "corrupted", "killTimer", "exit-mid-run: gave up"})
    EXPECT_EQ(err.find(crash), std::string::npos) << crash << " in the standard error:\n" << err;

  // The shut-down showed no box but its own questions: nothing failed on
  // the way out.
  EXPECT_EQ(out.find("exit-mid-run: the shut-down showed"), std::string::npos) << out << err;

  if (OnOwnDisplay(GetParam())) ExpectGoneSoonAfterTheDisplay(out, err, ended);
  if (GetParam().startUp || GetParam().idle) return;
  if (GetParam().start) {
    ExpectTheStartGaveUp(dir, out, ended);
    return;
  }

  // The chamber's heater was turned off: manual mode at 0 % output.
  const std::string chamber = TempDir::Read(dir / "chamber.log");
  if (GetParam().chamber) {
    EXPECT_NE(chamber.find("ended: auto/manual (273) 1, manual output (32774) 0.0"), std::string::npos) << chamber;
  }

  // The upgrade was under way: the boot monitor had received records of
  // the marshalling code when the program ended.
  if (GetParam().firmware) {
    EXPECT_NE(out.find("exit-mid-run: transferring "), std::string::npos) << out << err;
    const std::string boot = TempDir::Read(dir / "boot.log");
    EXPECT_NE(boot.find("line: ed\n"), std::string::npos) << boot;
    EXPECT_NE(boot.find("line: S1"), std::string::npos) << boot;
    // The shut-down stopped it: the seven files did not all go (each ends
    // with its end record) and the unit was never told to boot.
    int endRecords = 0;
    for (size_t at = boot.find("line: S9"); at != std::string::npos; at = boot.find("line: S9", at + 1)) ++endRecords;
    EXPECT_LT(endRecords, 7) << boot;
    EXPECT_EQ(boot.find("line: b\n"), std::string::npos) << boot;
    return;
  }

  // The exit question counted the one run that records; a start refused
  // over it (the message box case) is no run. Ended from outside, nobody
  // answers a question.
  if (std::string(GetParam().by).empty()) {
    EXPECT_NE(err.find("exit-mid-run: answered \"There is 1 experiment running."), std::string::npos) << out << err;
  }
  EXPECT_EQ(err.find("exit-mid-run: answered \"There are "), std::string::npos) << out << err;

  std::smatch m;
  const std::regex recording("exit-mid-run: recording (.*\\.dat)");
  ASSERT_TRUE(std::regex_search(out, m, recording)) << out << err;
  const std::string dat = m[1];
  if (GetParam().impedance) {
    const std::regex measuring("exit-mid-run: measuring (.*\\.fra)");
    ASSERT_TRUE(std::regex_search(out, m, measuring)) << out << err;
    // The impedance file was ended: it closes with its end marker.
    const std::string fra = TempDir::Read(m[1].str());
    EXPECT_EQ(fra.substr(fra.size() - std::min<size_t>(fra.size(), 4)), "HTFN") << m[1];
  }

  // The file was left complete, its closing summary written, as File >
  // Exit leaves it.
  EXPECT_TRUE(datafiles::DataFileComplete(dat)) << dat;
  // With the disk full the engine left it without its summary: the
  // shut-down repaired it, keeping the file as it was left beside it.
  if (GetParam().diskFull) {
    EXPECT_NE(err.find("exit-mid-run: the disk is full"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::exists(datafiles::RepairBackupName(dat, ".dat"))) << err;
  } else if (OnOwnDisplay(GetParam())) {
    // The engine closed it with its summary and every reading it held: it
    // needed no repair.
    EXPECT_FALSE(std::filesystem::exists(datafiles::RepairBackupName(dat, ".dat"))) << err;
  }

  // Data File Information: each channel with its results and step starts.
  const viewers::DataFileInfo info = viewers::GetInfo(dat);
  EXPECT_EQ(info.message, "");
  ASSERT_FALSE(info.lines.empty());
  int results = 0;
  ASSERT_EQ(std::sscanf(info.lines[0].c_str(), "Unit 01 Channel 01 measured %d points", &results), 1)
      << info.lines[0];
  EXPECT_GT(results, 0);
  ASSERT_GE(info.lines.size(), 2u);
  EXPECT_EQ(info.lines[1].rfind("\tStep 1 started at ", 0), 0u) << info.lines[1];

  // View Data: the channel's rows, as many as the information counts.
  viewers::ResultFilter channelOne;
  channelOne.Unit = 1;
  channelOne.Channel = 1;
  viewers::ResultsTable table{platform::ui(), {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()},
                              datafiles::ProgramDataFileOptions()};
  table.AutoLoadFile(dat, channelOne, viewers::kDcMaxSpan);
  EXPECT_EQ(static_cast<int>(table.Rows().size()), results);
  table.Close();

  // View Graph: a trace of the file for the channel.
  GraphConfigClass graph;
  viewers::SetUpGraphOf(graph, dat, info.entries, std::nullopt);
  graph.SetTraceIndex(0);
  EXPECT_TRUE(graph.TraceConfig()->Enabled());
  EXPECT_FALSE(graph.TraceConfig()->DataFile().empty());
}

// The cases past the first two run their units twenty times as fast: what
// they try is the shut-down over their state, not the units' pace. The
// program's clock runs as fast, and with it the 10 s it gives a unit to
// answer a command: half a second of real time leaves a loaded machine
// room to answer (a hundred times as fast, a tenth of a second did not
// always, and the sweep's start lost its trigger's answer).
constexpr double kFast = 20;
// The sweep's checks of its chambers come every 5 s of the program's time,
// a quarter of a second here: one may fall due while the shut-down ends the
// chamber driver, and a check that went to the ended driver would show.
// (That no check asks the ended driver anything is the sweep's own unit
// tests' to show, on a clock they move themselves.)
constexpr double kSweepFast = kFast;
INSTANTIATE_TEST_SUITE_P(Runs, ExitMidRun,
                         testing::Values(ExitCase{"DcRunOnGpib", "dc", false}, ExitCase{"DcRunOnEthernet", "dc", true},
                                         ExitCase{.name = "DcRunWithAModalDialogOpen", .run = "modal", .ethernet = false,
                                                  .timeScale = kFast},
                                         ExitCase{.name = "DcRunWithAMessageBoxOpen", .run = "messagebox",
                                                  .ethernet = false, .timeScale = kFast},
                                         ExitCase{.name = "TemperatureSweep", .run = "sweep", .ethernet = false,
                                                  .chamber = true, .timeScale = kSweepFast},
                                         ExitCase{.name = "ImpedanceSweepOnTheStandAloneAnalyser", .run = "impedance",
                                                  .ethernet = false, .impedance = true, .timeScale = kFast},
                                         ExitCase{.name = "CalibrationScript", .run = "calibration", .ethernet = true,
                                                  .timeScale = kFast},
                                         ExitCase{.name = "FirmwareUpgrade", .run = "firmware", .ethernet = false,
                                                  .firmware = true, .timeScale = kFast},
                                         ExitCase{.name = "DuringAStartsCalibrationDownload", .run = "start",
                                                  .ethernet = false, .start = true},
                                         ExitCase{.name = "DuringAStartsCalibrationDownloadBySigterm", .run = "start",
                                                  .ethernet = false, .by = "signal", .start = true},
                                         ExitCase{.name = "DuringTheCommandLinesRunStart", .run = "commandline",
                                                  .ethernet = false, .start = true},
                                         ExitCase{.name = "DuringTheCommandLinesRunStartByItsCloseButton",
                                                  .run = "commandline", .ethernet = false, .by = "close",
                                                  .start = true},
                                         ExitCase{.name = "DuringTheCommandLinesRunStartBySigterm", .run = "commandline",
                                                  .ethernet = false, .by = "signal", .start = true},
                                         ExitCase{.name = "AtTheStartUpsFirstYield", .run = "firstyield",
                                                  .ethernet = false, .by = "close", .startUp = true},
                                         ExitCase{.name = "DcRunEndedBySigterm", .run = "dc", .ethernet = false,
                                                  .timeScale = kFast, .by = "signal"},
                                         ExitCase{.name = "DcRunEndedBySigtermWithTheDiskFull", .run = "dc",
                                                  .ethernet = false, .timeScale = kFast, .by = "signal",
                                                  .diskFull = true},
                                         ExitCase{.name = "DcRunWithAModalDialogOpenEndedBySigterm", .run = "modal",
                                                  .ethernet = false, .timeScale = kFast, .by = "signal"},
                                         ExitCase{.name = "DcRunWithAMessageBoxOpenEndedBySigterm",
                                                  .run = "messagebox", .ethernet = false, .timeScale = kFast,
                                                  .by = "signal"},
                                         ExitCase{.name = "FirmwareUpgradeEndedBySigterm", .run = "firmware",
                                                  .ethernet = false, .firmware = true, .timeScale = kFast,
                                                  .by = "signal"},
                                         ExitCase{.name = "TemperatureSweepEndedBySigterm", .run = "sweep",
                                                  .ethernet = false, .chamber = true, .timeScale = kSweepFast,
                                                  .by = "signal"},
                                         ExitCase{.name = "TemperatureSweepEndedBySigtermOverTheExitQuestion",
                                                  .run = "sweep", .ethernet = false, .chamber = true,
                                                  .timeScale = kSweepFast, .by = "question"},
                                         ExitCase{.name = "TemperatureSweepEndedWithTheSession", .run = "sweep",
                                                  .ethernet = false, .chamber = true, .timeScale = kSweepFast,
                                                  .by = "session"},
                                         ExitCase{.name = "IdleWhenTheDisplayGoes", .run = "idle", .ethernet = false,
                                                  .timeScale = kFast, .by = "display", .idle = true},
                                         ExitCase{.name = "DcRunOnGpibWhenTheDisplayGoes", .run = "dc",
                                                  .ethernet = false, .by = "display"},
                                         ExitCase{.name = "DcRunOnEthernetWhenTheDisplayGoes", .run = "dc",
                                                  .ethernet = true, .by = "display"},
                                         ExitCase{.name = "DcRunWithAMessageBoxOpenWhenTheDisplayGoes",
                                                  .run = "messagebox", .ethernet = false, .timeScale = kFast,
                                                  .by = "display"},
                                         ExitCase{.name = "TemperatureSweepWhenTheDisplayGoes", .run = "sweep",
                                                  .ethernet = false, .chamber = true, .timeScale = kSweepFast,
                                                  .by = "display"},
                                         ExitCase{.name = "ImpedanceSweepWhenTheDisplayGoes", .run = "impedance",
                                                  .ethernet = false, .impedance = true, .timeScale = kFast,
                                                  .by = "display"},
                                         ExitCase{.name = "DcRunWhenTheDisplayGoesOverTheExitQuestion", .run = "dc",
                                                  .ethernet = false, .timeScale = kFast, .by = "displayquestion"},
                                         ExitCase{.name = "DcRunOnGpibWhenTheDisplayGoesSecondTime", .run = "dc",
                                                  .ethernet = false, .timeScale = kFast, .by = "display"},
                                         ExitCase{.name = "DcRunOnGpibWhenTheDisplayGoesThirdTime", .run = "dc",
                                                  .ethernet = false, .timeScale = kFast, .by = "display"},
                                         ExitCase{.name = "DcRunOnGpibWhenTheDisplayGoesFourthTime", .run = "dc",
                                                  .ethernet = false, .timeScale = kFast, .by = "display"},
                                         ExitCase{.name = "DcRunOnGpibWhenTheDisplayGoesFifthTime", .run = "dc",
                                                  .ethernet = false, .timeScale = kFast, .by = "display"}),
                         [](const testing::TestParamInfo<ExitCase>& i) { return std::string(i.param.name); });

}  // namespace
