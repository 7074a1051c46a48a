// galvora-try: tries the program without hardware.
//   galvora-try [--folder DIR] [--sim PATH] [--program PATH]
// Starts two simulated units (the first with its FRA option) on 127.0.0.1,
// prepares the try-out folder (by default "Galvora try-out" in the user's
// data home: its own settings, application data and data folder, a
// hardware list naming the simulated units at their ports and a sample
// project), starts the program on the sample project and stops the
// simulated units when the program ends. The simulated units run in real
// time on cells small enough that the sample finishes in minutes; a faster
// time scale is refused, as the program's step times and the units'
// reading times would then disagree. galvora-sim and galvora are looked
// for beside this program.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ProgramFolders.h"
#include "tryout/TryOut.h"

extern char** environ;

namespace {

volatile sig_atomic_t gSignal = 0;
void OnSignal(int s) { gSignal = s; }

std::string DefaultFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/Galvora try-out";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.local/share/Galvora try-out";
}

std::string Beside(const std::vector<std::string>& candidates) {
  for (const std::string& c : candidates)
    if (::access(c.c_str(), X_OK) == 0) return c;
  return candidates.front();
}

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

// Starts galvora-sim with its standard output on a pipe; it ends with this
// process even when this one is killed.
pid_t StartSimulator(const std::string& sim, int& out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t parent = ::getpid();
  std::vector<std::string> args = {sim};
  for (const std::string& a : tryout::SimulatorArguments()) args.push_back(a);
  std::vector<char*> argv = Argv(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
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

// Reads the simulator's announcements until both units and the FRA option
// are listening (at most 20 s).
bool ReadPorts(int fd, tryout::SimulatedPorts& ports) {
  std::string pending;
  for (int waited = 0; waited < 200 && !(ports.units.size() == 2 && ports.fras.size() == 1);) {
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
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1))
      tryout::ReadListeningLine(pending.substr(0, eol), ports);
  }
  return ports.units.size() == 2 && ports.fras.size() == 1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = DefaultFolder();
  const std::string here = platform::ExecutableFolder();
  std::string sim = Beside({here + "/galvora-sim", here + "/../sim/galvora-sim"});
  std::string program = here + "/galvora";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--folder" && i + 1 < argc) folder = argv[++i];
    else if (a == "--sim" && i + 1 < argc) sim = argv[++i];
    else if (a == "--program" && i + 1 < argc) program = argv[++i];
    else if (a == "--time-scale") {
      std::fprintf(stderr,
                   "galvora-try: the try-out runs its simulated units in real time and takes no --time-scale: the "
                   "program times each step on its own clock, so a faster unit would show the run on two clocks\n");
      return 2;
    } else {
      std::fprintf(stderr, "usage: galvora-try [--folder DIR] [--sim PATH] [--program PATH]\n");
      return 2;
    }
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);

  tryout::TryOutLock lock;
  std::string error;
  if (!lock.Acquire(folder, &error)) {
    std::fprintf(stderr, "galvora-try: %s\n", error.c_str());
    return 1;
  }
  int out = -1;
  const pid_t simPid = StartSimulator(sim, out);
  if (simPid < 0) {
    std::fprintf(stderr, "galvora-try: the simulated units could not be started\n");
    return 1;
  }
  tryout::SimulatedPorts ports;
  const bool listening = ReadPorts(out, ports);
  ::close(out);
  if (!listening) {
    std::fprintf(stderr, "galvora-try: the simulated units did not start listening\n");
    Stop(simPid);
    return 1;
  }
  if (!tryout::PrepareTryOut(folder, ports, &error)) {
    std::fprintf(stderr, "galvora-try: %s\n", error.c_str());
    Stop(simPid);
    return 1;
  }
  const tryout::TryOutPaths paths = tryout::PathsOf(std::filesystem::absolute(folder).lexically_normal().string());
  std::printf("Try-out folder: %s\nSimulated units on 127.0.0.1:%u and 127.0.0.1:%u, FRA option on 127.0.0.1:%u\n",
              paths.folder.c_str(), ports.units[0], ports.units[1], ports.fras[0]);
  std::fflush(stdout);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env = tryout::TryOutEnvironment(paths, env);
  std::vector<char*> envp = Argv(env);
  std::vector<std::string> args = {program, paths.project};
  std::vector<char*> programArgv = Argv(args);
  const pid_t programPid = ::fork();
  if (programPid == 0) {
    ::execve(program.c_str(), programArgv.data(), envp.data());
    std::fprintf(stderr, "galvora-try: %s could not be started: %s\n", program.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  if (programPid > 0) {
    bool forwarded = false;
    while (::waitpid(programPid, &status, 0) < 0) {
      if (errno != EINTR) break;
      if (gSignal && !forwarded) {
        ::kill(programPid, SIGTERM);
        forwarded = true;
      }
    }
  }
  Stop(simPid);
  if (programPid < 0) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
