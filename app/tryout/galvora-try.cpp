// galvora-try: tries the program without hardware (galvora-try --help).
// Prepares the try-out folder (by default "Galvora try-out" in the user's
// data home: its own settings, application data and data folder, a
// hardware list naming the simulated instruments and a sample project),
// starts the program on the sample project and stops the simulated
// instruments when the program ends.
//
// The instruments: two simulated units and a stand-alone GPIB analyser
// (5945) wired to the first unit's FRA front end, on the simulated GPIB bus
// whose library (libgpib.so.0 of sim/, --gpib-library) the program loads in
// the try-out only; and a simulated Kestrova chamber on a pseudo-terminal
// (galvora-chamber-sim), bound through the program's Kestrova driver. When
// the simulated bus's library is not found or its units do not answer, or
// with --ethernet, the units
// are galvora-sim's on 127.0.0.1, the first with its FRA option, and the
// hardware list is in Ethernet mode.
//
// The simulated units run in real time on cells small enough that the
// samples finish in minutes; a faster time scale is refused, as the
// program's step times and the units' reading times would then disagree.
// galvora-sim, galvora-chamber-sim, the bus library and galvora are looked
// for beside this program (and where the build tree or an installation puts
// them). What stops the try-out is told on the standard error and, when
// there is a display, in a message box, as a launcher shows no terminal.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Before Qt's headers, which make "slots" a keyword: the hardware list's
// templates use it as a name.
#include "hardware/System.h"
#include "session/SessionOptions.h"
#include "experiment/ExperimentState.h"
#include "experiment/SessionProject.h"
#include "hardware/HardwareState.h"
#include "hardware/SessionSystem.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include "platform/CurrentUi.h"
#include "platform/Display.h"
#include "platform/Gpib.h"
#include "platform/ProgramFolders.h"
#include "platform/qt/QtStartup.h"
#include "platform/HeadlessServices.h"
#include "session/Session.h"
#include "tryout/TryOut.h"
#include "platform/Clock.h"
#include "platform/ProgramEnd.h"

extern char** environ;

namespace {

// The signals that end the try-out: blocked from the start and taken
// where galvora-try waits for the program, which they stop.
sigset_t EndingSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  ::sigaddset(&set, SIGHUP);
  return set;
}

// What the wait for the program takes: the ending signals and the end of
// a child.
sigset_t WaitedSignals() {
  sigset_t set = EndingSignals();
  ::sigaddset(&set, SIGCHLD);
  return set;
}

// A started simulator or program gets the signals as they were before
// galvora-try blocked them.
void UnblockInChild() {
  const sigset_t set = WaitedSignals();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

std::string DefaultFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Galvora try-out";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/share/Galvora try-out";
}

// The first candidate that can be used (`mode` as for access(): X_OK for
// a program, R_OK for a library), else the first.
std::string Beside(const std::vector<std::string>& candidates, int mode) {
  for (const std::string& c : candidates)
    if (::access(c.c_str(), mode) == 0) return c;
  return candidates.front();
}

// Tells why the try-out stops: on the standard error, and in a message box
// when there is a display to show it on. The ending signals stay blocked
// and are read while the box is open: one of them (also one that came
// before the box) closes it, and the try-out ends as it does when the box
// is answered, so a refused try-out started by a script or without a
// person ends on SIGTERM, SIGINT or SIGHUP.
void Refuse(const std::string& text) {
  std::fprintf(stderr, "galvora-try: %s\n", text.c_str());
  // A server that went away since the start would make Qt abort.
  if (!tryout::HasDisplay([](const char* name) { return std::getenv(name); }) || !platform::DisplayAnswers()) return;
  platform::PrepareQtRuntimeDir();
  int argc = 1;
  char name[] = "galvora-try";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  platform::DressProgramApplication(GALVORA_VERSION);
  QMessageBox box(QMessageBox::Warning, "Galvora", QString::fromStdString(text), QMessageBox::Ok);
  const sigset_t ending = EndingSignals();
  const int endings = ::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK);
  std::unique_ptr<QSocketNotifier> arrived;
  if (endings >= 0) {
    arrived = std::make_unique<QSocketNotifier>(endings, QSocketNotifier::Read);
    QObject::connect(arrived.get(), &QSocketNotifier::activated, &box, [&box] { box.done(QMessageBox::Ok); });
  } else {
    // Without a way to read them, the signals end the try-out at once.
    ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  }
  box.exec();
  arrived.reset();
  if (endings >= 0) ::close(endings);
}

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

// Starts a simulator with its standard output on a pipe; it ends with this
// process even when this one is killed.
pid_t StartSimulator(const std::string& sim, const std::vector<std::string>& arguments, int& out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t parent = ::getpid();
  std::vector<std::string> args = {sim};
  for (const std::string& a : arguments) args.push_back(a);
  std::vector<char*> argv = Argv(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    UnblockInChild();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
    ::dup2(fds[1], STDOUT_FILENO);
    ::execv(sim.c_str(), argv.data());
    std::fprintf(stderr, "galvora-try: %s could not be started: %s\n", sim.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  out = fds[0];
  return pid;
}

// Hands each line a simulator prints to `read` until `done` (at most 20 s).
bool ReadLines(int fd, const std::function<void(const std::string&)>& read, const std::function<bool()>& done) {
  std::string pending;
  for (int waited = 0; waited < 200 && !done();) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, 100);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ++waited;
      continue;
    }
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) read(pending.substr(0, eol));
  }
  return done();
}

// Reads galvora-sim's announcements until both units and the FRA option
// are listening.
bool ReadPorts(int fd, tryout::SimulatedPorts& ports) {
  return ReadLines(
      fd, [&](const std::string& line) { tryout::ReadListeningLine(line, ports); },
      [&] { return ports.units.size() == 2 && ports.fras.size() == 1; });
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// What galvora-try was told, with the defaults filled in.
struct Choices {
  std::string folder;
  std::string sim, chamberSim, gpibLibrary, program;
  bool ethernet = false;
};

// The folders where a build tree or an installation puts each part.
Choices Defaults() {
  Choices c;
  c.folder = DefaultFolder();
  const std::string here = platform::ExecutableFolder();
  c.sim = Beside({here + "/galvora-sim", here + "/../sim/galvora-sim"}, X_OK);
  c.chamberSim = Beside({here + "/../lib/galvora/galvora-chamber-sim", here + "/../sim/galvora-chamber-sim"}, X_OK);
  // A library is used by being read: installed libraries carry no execute bit.
  c.gpibLibrary =
      Beside({here + "/../sim/gpibsim/libgpib.so.0", here + "/../lib/galvora/gpibsim/libgpib.so.0"}, R_OK);
  c.program = here + "/galvora";
  return c;
}

void PrintUsage() {
  std::printf(
      "Usage: galvora-try [OPTION]...\n"
      "Tries Galvora without hardware: prepares a try-out folder of its own (settings,\n"
      "data folder, hardware list and a sample project), starts simulated units, a\n"
      "stand-alone analyser and a chamber controller, runs the program on the sample\n"
      "project and stops the simulated instruments when the program ends.\n"
      "\n"
      "  --folder DIR         the try-out folder (default: \"Galvora try-out\" in\n"
      "                       $XDG_DATA_HOME, ~/.local/share): a new or empty folder,\n"
      "                       or an earlier try-out's, replaced while it holds only\n"
      "                       what the try-out made, else kept whole as \"DIR (earlier)\"\n"
      "  --ethernet           the units on 127.0.0.1 instead of the simulated GPIB bus\n"
      "  --sim PATH           the unit simulator (default: galvora-sim beside this program)\n"
      "  --chamber-sim PATH   the chamber simulator (default: the installed one)\n"
      "  --gpib-library PATH  the simulated GPIB bus's library (default: the installed one)\n"
      "  --program PATH       the program to start (default: galvora beside this program)\n"
      "  -h, --help           show this help and end\n"
      "  -V, --version        show the version and end\n"
      "\n"
      "The simulated units run in real time: there is no --time-scale.\n");
}

enum class Reading { Run, Done, Wrong };

// Reads the options into `c`: Done after --help or --version, Wrong (with
// the option or value named on the standard error) for anything else.
Reading ReadArguments(int argc, char** argv, Choices& c) {
  enum { kFolder = 1000, kSim, kChamberSim, kGpibLibrary, kProgram, kEthernet, kTimeScale };
  static const option options[] = {{"folder", required_argument, nullptr, kFolder},
                                   {"sim", required_argument, nullptr, kSim},
                                   {"chamber-sim", required_argument, nullptr, kChamberSim},
                                   {"gpib-library", required_argument, nullptr, kGpibLibrary},
                                   {"program", required_argument, nullptr, kProgram},
                                   {"ethernet", no_argument, nullptr, kEthernet},
                                   {"time-scale", required_argument, nullptr, kTimeScale},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
  optind = 1;
  for (int o; (o = ::getopt_long(argc, argv, "hV", options, nullptr)) != -1;) {
    switch (o) {
      case kFolder: c.folder = optarg; break;
      case kSim: c.sim = optarg; break;
      case kChamberSim: c.chamberSim = optarg; break;
      case kGpibLibrary: c.gpibLibrary = std::filesystem::absolute(optarg).lexically_normal().string(); break;
      case kProgram: c.program = optarg; break;
      case kEthernet: c.ethernet = true; break;
      case 'h': PrintUsage(); return Reading::Done;
      case 'V': std::printf("galvora-try %s\n", GALVORA_VERSION); return Reading::Done;
      case kTimeScale:
        std::fprintf(stderr,
                     "galvora-try: the try-out runs its simulated units in real time and takes no --time-scale: the "
                     "program times each step on its own clock, so a faster unit would show the run on two clocks\n");
        return Reading::Wrong;
      default:  // getopt_long has named the option
        std::fprintf(stderr, "Try 'galvora-try --help' for the options.\n");
        return Reading::Wrong;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "galvora-try: unexpected argument '%s'\nTry 'galvora-try --help' for the options.\n",
                 argv[optind]);
    return Reading::Wrong;
  }
  return Reading::Run;
}

// The simulated instruments started for the try-out; stopped when it goes.
struct Simulators {
  pid_t units = -1;
  pid_t chamber = -1;
  int chamberOut = -1;  // kept open: the quiet simulator writes nothing more
  ~Simulators() {
    const platform::InDestructor inDestructor;
    Stop(units);
    Stop(chamber);
    if (chamberOut >= 0) ::close(chamberOut);
  }
};

// The calibration year the simulated analyser answers: this year's.
int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// galvora-sim's two units and FRA option on 127.0.0.1; false with the
// reason in *error.
bool StartUnits(const std::string& sim, Simulators& running, tryout::SimulatedPorts& ports, std::string* error) {
  int out = -1;
  running.units = StartSimulator(sim, tryout::SimulatorArguments(), out);
  if (running.units < 0) {
    *error = "The simulated units (" + sim + ") could not be started.";
    return false;
  }
  const bool listening = ReadPorts(out, ports);
  ::close(out);
  if (!listening) *error = "The simulated units (" + sim + ") did not start listening.";
  return listening;
}

// The GPIB bench when its library is there and its units answer on the bus
// as the program will reach them; else the units on 127.0.0.1, and unless
// --ethernet asked for them, why in *fallBack (also on the standard error).
bool UseGpibBench(const Choices& c, std::string* fallBack) {
  if (c.ethernet) return false;
  if (::access(c.gpibLibrary.c_str(), R_OK) != 0) {
    *fallBack = "no simulated GPIB bus (" + c.gpibLibrary + " was not found)";
  } else {
    const std::string library = std::filesystem::absolute(c.gpibLibrary).lexically_normal().string();
    ::setenv(platform::gpib::kTryOutLibraryVariable, library.c_str(), 1);
    ::setenv("GALVORA_GPIB_SIM", tryout::GpibBusDescription(ThisYear()).c_str(), 1);
    const std::string problem = tryout::GpibBenchProblem();
    if (problem.empty()) return true;
    *fallBack = "the simulated GPIB bus cannot be used (" + problem + ")";
  }
  std::fprintf(stderr, "galvora-try: %s: the units run on 127.0.0.1\n", fallBack->c_str());
  return false;
}

// The chamber's pseudo-terminal, or "" (with a note) when the chamber
// simulator cannot be started: the try-out then goes on without it.
std::string StartChamber(const std::string& chamberSim, Simulators& running) {
  if (::access(chamberSim.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "galvora-try: no simulated chamber: %s was not found\n", chamberSim.c_str());
    return {};
  }
  running.chamber = StartSimulator(chamberSim, tryout::ChamberSimulatorArguments(), running.chamberOut);
  std::string device;
  if (running.chamber < 0 ||
      !ReadLines(
          running.chamberOut, [&](const std::string& line) { tryout::ReadChamberLine(line, device); },
          [&] { return !device.empty(); })) {
    std::fprintf(stderr, "galvora-try: no simulated chamber: %s did not start\n", chamberSim.c_str());
    return {};
  }
  return device;
}

// Whether an ending signal came while the try-out was prepared (taken
// from those pending): the try-out then ends without starting the program,
// as it ends on one at any other time.
bool EndingSignalCame() {
  const sigset_t set = EndingSignals();
  const timespec now{0, 0};
  return ::sigtimedwait(&set, nullptr, &now) > 0;
}

// Waits for the program's end; the first ending signal to this process is
// passed on to it as SIGTERM.
int WaitForProgram(pid_t programPid) {
  const sigset_t waited = WaitedSignals();
  bool forwarded = false;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(programPid, &status, WNOHANG);
    if (r == programPid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (r < 0 && errno != EINTR) return 1;
    // A child's end (SIGCHLD) wakes the wait; the second is only a bound.
    const timespec bound{1, 0};
    const int s = ::sigtimedwait(&waited, nullptr, &bound);
    if ((s == SIGINT || s == SIGTERM || s == SIGHUP) && !forwarded) {
      ::kill(programPid, SIGTERM);
      forwarded = true;
    }
  }
}

// What RunProgram answers when the program could not be started, and when
// an ending signal came before it was.
constexpr int kProgramNotStarted = 127;
constexpr int kEndedBeforeProgram = -1;

// Starts the program on the sample project and waits for its end; a
// signal to this process is passed on to it. The program is handed the
// descriptor `lock` of the try-out folder's lock (named in its environment),
// so that the folder stays held while the program runs, even when this
// process is gone. The program's exit code, kProgramNotStarted with the
// reason in *error, or kEndedBeforeProgram.
int RunProgram(const std::string& program, const tryout::TryOutPaths& paths, const std::vector<std::string>& env,
               int lock, std::string* error) {
  if (::access(program.c_str(), X_OK) != 0) {
    *error = "The program " + program + " could not be started: " + std::strerror(errno) + ".";
    return kProgramNotStarted;
  }
  std::vector<std::string> environment = env;
  std::vector<char*> envp = Argv(environment);
  std::vector<std::string> args = {program, paths.project};
  std::vector<char*> programArgv = Argv(args);
  if (EndingSignalCame()) return kEndedBeforeProgram;
  const pid_t programPid = ::fork();
  if (programPid == 0) {
    UnblockInChild();
    if (lock >= 0 && ::fcntl(lock, F_SETFD, 0) != 0) {
      std::fprintf(stderr, "galvora-try: the try-out's folder could not be handed to %s: %s\n", program.c_str(),
                   std::strerror(errno));
      ::_exit(kProgramNotStarted);
    }
    ::execve(program.c_str(), programArgv.data(), envp.data());
    std::fprintf(stderr, "galvora-try: %s could not be started: %s\n", program.c_str(), std::strerror(errno));
    ::_exit(kProgramNotStarted);
  }
  if (programPid < 0) {
    *error = "The program " + program + " could not be started: " + std::strerror(errno) + ".";
    return kProgramNotStarted;
  }
  return WaitForProgram(programPid);
}

void PrintBench(const tryout::TryOutPaths& paths, const tryout::SimulatedPorts& ports, const tryout::TryOutBench& bench) {
  std::printf("Try-out folder: %s\n", paths.folder.c_str());
  if (bench.gpib)
    std::printf("Simulated units at GPIB0 addresses %d and %d, stand-alone analyser at GPIB0 address %d\n",
                tryout::kGpibUnitAddresses[0], tryout::kGpibUnitAddresses[1], tryout::kGpibAnalyserAddress);
  else
    std::printf("Simulated units on 127.0.0.1:%u and 127.0.0.1:%u, FRA option on 127.0.0.1:%u\n", ports.units[0],
                ports.units[1], ports.fras[0]);
  if (!bench.chamber.empty())
    std::printf("Simulated Kestrova chamber on %s (COM%d)\n", bench.chamber.c_str(), tryout::kChamberComPort);
  std::fflush(stdout);
}

// The folder of the files the program ships, as the program finds it
// beside its executable (the link it was named by resolved).
std::string ProgramFilesOf(const std::string& program) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::canonical(program, ec);
  return ec ? std::string() : platform::FilesFolderOf(exe.parent_path().string());
}

// Told before anything is started, made or moved: without a display that
// answers (none named, or DISPLAY naming no server) the program could show
// nothing, and a folder the try-out may not use is refused.
bool ReadyToStart(const Choices& c) {
  if (!platform::DisplayAnswers()) {
    std::fprintf(stderr, "%s\n", platform::NoDisplayText("galvora-try").c_str());
    return false;
  }
  const std::string problem = tryout::TryOutFolderProblem(c.folder);
  if (problem.empty()) return true;
  Refuse(problem);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The try-out prepares its folder without windows: the headless services
  // (messages on the standard error, the system's GPIB bus it checks).
  platform::HeadlessServices services;
  app::Session session;
  services.InstallInto(session.services);
  app::CurrentSessionScope currentSession(session);
  ComposeHardwareState(session);
  ComposeExperimentState(session);
  Choices choices = Defaults();
  switch (ReadArguments(argc, argv, choices)) {
    case Reading::Run: break;
    case Reading::Done: return 0;
    case Reading::Wrong: return 2;
  }

  const sigset_t blocked = WaitedSignals();
  ::sigprocmask(SIG_BLOCK, &blocked, nullptr);

  if (!ReadyToStart(choices)) return 1;
  tryout::TryOutLock lock;
  std::string error;
  if (!lock.Acquire(choices.folder, &error)) {
    Refuse(error);
    return 1;
  }
  // Nothing is started while a run records into the folder.
  if (std::string recorded = tryout::RecordedProblem(choices.folder); !recorded.empty()) {
    Refuse(recorded);
    return 1;
  }
  Simulators running;
  tryout::TryOutBench bench;
  std::string fallBack;
  bench.gpib = UseGpibBench(choices, &fallBack);
  tryout::SimulatedPorts ports;
  if (!bench.gpib && !StartUnits(choices.sim, running, ports, &error)) {
    Refuse(error);
    return 1;
  }
  bench.chamber = StartChamber(choices.chamberSim, running);
  bench.programFiles = ProgramFilesOf(choices.program);
  std::string kept;
  if (!tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()},
                             choices.folder, ports, bench, &error, &kept)) {
    Refuse(error);
    return 1;
  }
  const tryout::TryOutPaths paths = tryout::PathsOf(tryout::TryOutFolderPath(choices.folder));
  // Where an earlier try-out holding the user's own files was kept: here,
  // and in the program's window for a start from the desktop.
  if (!kept.empty()) std::printf("%s\n", kept.c_str());
  PrintBench(paths, ports, bench);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const std::string library = bench.gpib ? std::filesystem::absolute(choices.gpibLibrary).lexically_normal().string() : std::string();
  // Started from the desktop the user sees no standard error: the program
  // tells the fall-back in its window.
  env = tryout::TryOutEnvironment(paths, env, library, tryout::GpibBusDescription(ThisYear()),
                                  fallBack.empty() ? std::string() : tryout::EthernetFallbackNote(fallBack), kept,
                                  lock.Descriptor());
  const int rc = RunProgram(choices.program, paths, env, lock.Descriptor(), &error);
  if (rc == kEndedBeforeProgram) {
    std::fprintf(stderr, "galvora-try: ended before the program was started\n");
    return 1;
  }
  if (rc == kProgramNotStarted) Refuse(error.empty() ? "The program " + choices.program + " could not be started." : error);
  return rc;
}
