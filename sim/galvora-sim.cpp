// galvora-sim: simulated multichannel units for trying the program without
// hardware. Listens on 127.0.0.1 only.
//   galvora-sim [--units N] [--fras F] [--port P] [--delay MS] [--silent] [--readings R]
//               [--time-scale S] [--cell-capacity AS] [--linear-cell] [--seed N] [--blank-cal]
//               [--station [--gain-error PCT] [--station-polls N]]
// With --port the units take P, P+1, ... and the FRA options the ports after
// them; without it each takes an ephemeral port. The ports are printed, one
// line per instrument. --delay makes
// every reply late by MS milliseconds; --silent makes the units answer
// nothing (after their start). --readings gives every channel a reading
// stream of R readings per second: two one-minute steps, then completion;
// with --fras a step held as an impedance step lies between the two (the
// unit leaves it when the engine skips it). Without --readings the units run
// the schedules the program sends them on a model lithium-ion cell (3.0 V
// empty, 4.2 V full at 3600 As or the --cell-capacity AS ampere-seconds,
// a plateau between its knees, 0.05 ohm in series, a polarisation that
// relaxes in a rest and a measurement noise drawn from --seed N, so the same
// seed gives the same readings; --linear-cell gives the cell whose
// open-circuit voltage rises in a straight line with charge instead), S
// unit seconds to a real second (--time-scale, 1 by default; the program
// stamps step starts on its own clock, so with the program any other scale
// shows step times and reading times apart). --fras F starts F simulated FRA
// options measuring the model cell R0 0.05 ohm + (R1 0.2 ohm || C1 0.01 F).
// The units start calibrated (every calibration table holds "7350CAL", a
// place code, a date and constants); --blank-cal starts them with blank
// tables, as a unit that was never calibrated. --station starts the
// calibration station on the user's station socket with its calibrator in
// place of the cell of unit 0 channel 1; --gain-error PCT makes that
// channel's 10 V range read PCT percent off until it is calibrated;
// --station-polls N makes the station answer "processing" N times first.
//   galvora-sim --boot-monitor [--fclean] [--boot-line TEXT]... [--boot-log FILE]
// runs a simulated 7350 boot monitor on a pseudo-terminal instead and prints
// the terminal's path (map a COM port to it in [Ports] of the settings).
// --fclean makes its wake-up answer say "FCLEAN required"; each --boot-line
// is a line the unit sends after "Running main app"; --boot-log FILE writes
// every line it receives and every reply to FILE as they come.
//   galvora-sim --try [galvora-try options]
// tries the program without hardware: runs galvora-try (beside this
// program, or beside galvora in the build tree) with the options that follow.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/BootMonitorSim.h"
#include "platform/LocalDde.h"
#include "sim/SimulatedFra.h"
#include "sim/SimulatedStation.h"
#include "sim/SimulatedUnit.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

struct SimOptions {
  int units = 1;
  int fras = 0;
  int port = 0;
  int delay = 0;
  bool silent = false;
  double readings = 0;
  double timeScale = 1;
  double cellCapacity = gsim::SimCell{}.capacity;
  bool linearCell = false;
  unsigned long seed = 1;
  bool bootMonitor = false;
  bool fclean = false;
  bool blankCal = false;
  bool station = false;
  double gainError = 0;
  int stationPolls = 1;
  // The station's options were given (they mean nothing without --station).
  bool gainErrorGiven = false;
  bool stationPollsGiven = false;
  std::vector<std::string> bootLines;
  std::string bootLog;
};

// --try: runs galvora-try (beside this program when installed, beside the
// program in the build tree) with the options that follow.
int RunTryOut(int argc, char** argv) {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  self.resize(n > 0 ? static_cast<size_t>(n) : 0);
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  std::string tryOut = folder + "galvora-try";
  if (::access(tryOut.c_str(), X_OK) != 0) tryOut = folder + "../app/galvora-try";
  std::vector<char*> args{const_cast<char*>(tryOut.c_str())};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(tryOut.c_str(), args.data());
  std::fprintf(stderr, "galvora-sim: %s could not be started\n", tryOut.c_str());
  return 1;
}

void PrintUsage() {
  std::printf(
      "Usage: galvora-sim [OPTION]...\n"
      "       galvora-sim --boot-monitor [--fclean] [--boot-line TEXT]... [--boot-log FILE]\n"
      "       galvora-sim --try [galvora-try options]\n"
      "Simulated multichannel units (and FRA options) on 127.0.0.1 for trying Galvora\n"
      "without hardware; prints one line per instrument with its port and runs until\n"
      "it is ended (SIGINT, SIGTERM).\n"
      "\n"
      "  --units N            N units, 1-12 (default 1)\n"
      "  --fras F             F FRA options, 0-12 (default 0), measuring a model cell\n"
      "  --port P             the units on P, P+1, ..., the FRA options after them\n"
      "                       (default: ephemeral ports)\n"
      "  --delay MS           every reply MS milliseconds late\n"
      "  --silent             the units answer nothing after their start\n"
      "  --readings R         every channel streams R readings a second: two one-minute\n"
      "                       steps (an impedance step between them with --fras), then\n"
      "                       completion; without it the units run the schedules sent\n"
      "  --time-scale S       S unit seconds to a real second (default 1)\n"
      "  --cell-capacity AS   the model cell's capacity in ampere-seconds (default 3600)\n"
      "  --linear-cell        a cell whose voltage rises in a straight line with charge\n"
      "  --seed N             the seed of the measurement noise (default 1)\n"
      "  --blank-cal          the units start with blank calibration tables\n"
      "  --station            the calibration station on the user's station socket,\n"
      "                       its calibrator in place of the cell of unit 0 channel 1\n"
      "  --gain-error PCT     with --station: that channel's 10 V range PCT percent off\n"
      "  --station-polls N    with --station: N \"processing\" answers first (default 1)\n"
      "  --boot-monitor       a 7350 boot monitor on a pseudo-terminal instead (prints\n"
      "                       its path); --fclean: its wake-up asks for FCLEAN;\n"
      "                       --boot-line TEXT: a line sent after \"Running main app\";\n"
      "                       --boot-log FILE: every line received and reply, to FILE\n"
      "  --try                try the program: runs galvora-try with the options after it\n"
      "  -h, --help           show this help and end\n"
      "  -V, --version        show the version and end\n");
}

// A whole number or a number of the option, or false with the option and
// the value named on the standard error.
bool ReadNumber(const char* option, const char* text, long& out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE) {
    std::fprintf(stderr, "galvora-sim: --%s: '%s' is not a whole number\n", option, text);
    return false;
  }
  out = v;
  return true;
}
bool ReadNumber(const char* option, const char* text, double& out) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
    std::fprintf(stderr, "galvora-sim: --%s: '%s' is not a number\n", option, text);
    return false;
  }
  out = v;
  return true;
}
template <class T>
bool ReadWhole(const char* option, const char* text, T& out) {
  long v = 0;
  if (!ReadNumber(option, text, v)) return false;
  if (v < static_cast<long>(std::numeric_limits<T>::min()) || v > static_cast<long>(std::numeric_limits<T>::max())) {
    std::fprintf(stderr, "galvora-sim: --%s: '%s' is out of range\n", option, text);
    return false;
  }
  out = static_cast<T>(v);
  return true;
}

enum class Reading { Run, Done, Wrong };

// Reads one option with its value into `o`; false (the option named) for a
// value that is no number.
bool ReadOption(int key, const char* name, SimOptions& o) {
  switch (key) {
    case 'b': o.bootMonitor = true; return true;
    case 'f': o.fclean = true; return true;
    case 'l': o.bootLines.emplace_back(optarg); return true;
    case 'B': o.bootLog = optarg; return true;
    case 'u': return ReadWhole(name, optarg, o.units);
    case 'F': return ReadWhole(name, optarg, o.fras);
    case 'p': return ReadWhole(name, optarg, o.port);
    case 'd': return ReadWhole(name, optarg, o.delay);
    case 's': o.silent = true; return true;
    case 'c': o.blankCal = true; return true;
    case 'S': o.station = true; return true;
    case 'g': o.gainErrorGiven = true; return ReadNumber(name, optarg, o.gainError);
    case 'P': o.stationPollsGiven = true; return ReadWhole(name, optarg, o.stationPolls);
    case 'r': return ReadNumber(name, optarg, o.readings);
    case 't': return ReadNumber(name, optarg, o.timeScale);
    case 'C': return ReadNumber(name, optarg, o.cellCapacity);
    case 'L': o.linearCell = true; return true;
    case 'e': {
      long seed = 0;
      if (!ReadNumber(name, optarg, seed)) return false;
      if (seed < 0) {
        std::fprintf(stderr, "galvora-sim: --%s: '%s' is out of range\n", name, optarg);
        return false;
      }
      o.seed = static_cast<unsigned long>(seed);
      return true;
    }
  }
  return false;
}

// Reads the options into `o`: Done after --help or --version, Wrong (with
// the option or value named on the standard error) for anything else.
Reading ParseOptions(int argc, char** argv, SimOptions& o) {
  static const option options[] = {
      {"boot-monitor", no_argument, nullptr, 'b'}, {"fclean", no_argument, nullptr, 'f'},
      {"boot-line", required_argument, nullptr, 'l'}, {"boot-log", required_argument, nullptr, 'B'},
      {"units", required_argument, nullptr, 'u'},
      {"fras", required_argument, nullptr, 'F'}, {"port", required_argument, nullptr, 'p'},
      {"delay", required_argument, nullptr, 'd'}, {"silent", no_argument, nullptr, 's'},
      {"blank-cal", no_argument, nullptr, 'c'}, {"station", no_argument, nullptr, 'S'},
      {"gain-error", required_argument, nullptr, 'g'}, {"station-polls", required_argument, nullptr, 'P'},
      {"readings", required_argument, nullptr, 'r'}, {"time-scale", required_argument, nullptr, 't'},
      {"cell-capacity", required_argument, nullptr, 'C'}, {"linear-cell", no_argument, nullptr, 'L'},
      {"seed", required_argument, nullptr, 'e'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  optind = 1;
  int index = 0;
  // Only the long options are offered; -h and -V are the short forms.
  for (int key; (key = ::getopt_long(argc, argv, "hV", options, &index)) != -1; index = 0) {
    if (key == 'h') {
      PrintUsage();
      return Reading::Done;
    }
    if (key == 'V') {
      std::printf("galvora-sim %s\n", GALVORA_VERSION);
      return Reading::Done;
    }
    if (key == '?' || key == ':') {  // getopt_long has named the option
      std::fprintf(stderr, "Try 'galvora-sim --help' for the options.\n");
      return Reading::Wrong;
    }
    if (!ReadOption(key, options[index].name, o)) return Reading::Wrong;
  }
  if (optind < argc) {
    std::fprintf(stderr, "galvora-sim: unexpected argument '%s'\nTry 'galvora-sim --help' for the options.\n",
                 argv[optind]);
    return Reading::Wrong;
  }
  return Reading::Run;
}

// Each value out of its range is named with its option and the range it
// must lie in; an option of the station without --station is refused.
bool OptionsInRange(const SimOptions& o) {
  struct Check {
    bool ok;
    const char* option;
    std::string why;
  };
  const Check checks[] = {
      {o.units >= 1 && o.units <= 12, "units", "must be 1-12"},
      {o.fras >= 0 && o.fras <= 12, "fras", "must be 0-12"},
      {o.port >= 0 && o.port <= 65535 - o.units - o.fras, "port",
       "must be 0-" + std::to_string(std::max(0, 65535 - o.units - o.fras)) +
           " (each unit and FRA option listens on the next port)"},
      {o.delay >= 0, "delay", "must not be negative"},
      {o.readings >= 0 && o.readings <= 100000, "readings", "must be 0-100000"},
      {o.timeScale > 0 && o.timeScale <= 100000, "time-scale", "must be above 0 and at most 100000"},
      {o.cellCapacity >= 1 && o.cellCapacity <= 1e9, "cell-capacity", "must be 1-1E+09 As"},
      {o.station || !o.gainErrorGiven, "gain-error", "needs --station"},
      {o.station || !o.stationPollsGiven, "station-polls", "needs --station"},
  };
  bool ok = true;
  for (const Check& c : checks) {
    if (c.ok) continue;
    std::fprintf(stderr, "galvora-sim: --%s %s\n", c.option, c.why.c_str());
    ok = false;
  }
  return ok;
}

int RunBootMonitor(const SimOptions& o) {
  gsim::BootMonitorSim monitor;
  if (monitor.SlavePath().empty()) {
    std::fprintf(stderr, "galvora-sim: no pseudo-terminal for the boot monitor\n");
    return 1;
  }
  monitor.SetFcleanRequired(o.fclean);
  monitor.SetBootLines(o.bootLines);
  std::FILE* log = nullptr;
  if (!o.bootLog.empty()) {
    log = std::fopen(o.bootLog.c_str(), "w");
    if (!log) {
      std::fprintf(stderr, "galvora-sim: %s cannot be written: %s\n", o.bootLog.c_str(), std::strerror(errno));
      return 1;
    }
    // Written on the monitor's thread as each line comes, so a reader sees
    // what has arrived while the monitor runs.
    monitor.SetLog([log](const std::string& line) {
      std::fprintf(log, "%s\n", line.c_str());
      std::fflush(log);
    });
  }
  std::printf("boot monitor on %s\n", monitor.SlavePath().c_str());
  std::fflush(stdout);
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (log) {
    monitor.SetLog({});
    std::fclose(log);
  }
  return 0;
}

// --readings: every channel streams two one-minute steps (with an impedance
// step held between them when there are FRA options), then completes.
void GiveReadingStreams(gsim::SimulatedUnit& unit, const SimOptions& o) {
  const auto perStep = static_cast<uint32_t>(o.readings * 60);
  gsim::ReadingShape stamped;
  stamped.stamped = true;
  for (int c = 1; c <= 8; ++c) {
    auto stream = std::make_shared<gsim::ReadingStream>(o.readings);
    stream->KeepSentWords(false);
    stream->Rate(7).Ranges(2, 3).Exponents(3, 2).Step(1).Readings(perStep, stamped);
    if (o.fras > 0) stream->Step(2).Readings(1).Hold().Step(3).Readings(perStep);
    else stream->Step(2).Readings(perStep);
    stream->Complete();
    unit.SetReadingStream(c, stream);
  }
}

// The cell of main channel c of unit u: each channel's noise has a seed of
// its own.
gsim::SimCell ChannelCell(const SimOptions& o, int u, int c) {
  gsim::SimCell cell = gsim::SimCell::Shaped(o.cellCapacity, o.seed + static_cast<unsigned long>(u * 8 + c - 1));
  if (o.linearCell) {
    cell = gsim::SimCell{};
    cell.capacity = o.cellCapacity;
  }
  return cell;
}

std::unique_ptr<gsim::SimulatedUnit> StartUnit(const SimOptions& o, int u) {
  gsim::SimulatedUnit::Config cfg;
  cfg.port = static_cast<uint16_t>(o.port ? o.port + u : 0);
  cfg.identity = "7350 Galvora simulated unit " + std::to_string(u);
  cfg.calibrated = !o.blankCal;
  auto s = std::make_unique<gsim::SimulatedUnit>(cfg);
  if (!s->Start()) {
    std::fprintf(stderr, "galvora-sim: unit %d could not listen\n", u);
    return nullptr;
  }
  s->SetReplyDelayMs(o.delay);
  s->Schedules().SetTimeScale(o.timeScale);
  for (int c = 1; c <= 8; ++c) s->Schedules().SetCell(c, ChannelCell(o, u, c));
  s->SetSilent(o.silent);
  if (o.fras > 0) gsim::AttachImpedanceHandling(*s);
  if (o.readings > 0) GiveReadingStreams(*s, o);
  std::printf("unit %d listening on 127.0.0.1:%u\n", u, s->Port());
  return s;
}

std::unique_ptr<gsim::SimulatedFra> StartFra(const SimOptions& o, int k) {
  gsim::SimulatedFra::Config cfg;
  cfg.port = static_cast<uint16_t>(o.port ? o.port + o.units + k : 0);
  // "ID" and the identity fill the reply's 23 characters at most: never cut.
  cfg.identity = gsim::NumberedFraIdentity(k);
  auto f = std::make_unique<gsim::SimulatedFra>(cfg);
  if (!f->Start()) {
    std::fprintf(stderr, "galvora-sim: FRA option %d could not listen\n", k);
    return nullptr;
  }
  gsim::CellModel cell;
  cell.c1 = 0.01;
  f->SetCell(cell);
  f->SetPacketDelayMs(o.delay);
  f->SetSilent(o.silent);
  std::printf("fra %d listening on 127.0.0.1:%u\n", k, f->Port());
  return f;
}

// The calibration station on the user's station socket, its calibrator
// wired to unit 0 channel 1 in place of the cell; that channel's 10 V range
// reads with the gain error until it is calibrated.
std::unique_ptr<gsim::SimulatedStation> StartStation(const SimOptions& o, gsim::SimulatedUnit& unit) {
  auto calStation = std::make_unique<gsim::SimulatedStation>(platform::StationSocketPath("labview", "dde"));
  if (!calStation->Listening()) {
    std::fprintf(stderr, "galvora-sim: the calibration station could not listen: %s\n",
                 calStation->Problem().c_str());
    return nullptr;
  }
  calStation->SetProcessingPolls(o.stationPolls < 0 ? 0 : o.stationPolls);
  gsim::ConnectCalibrator(*calStation, unit, 1);
  unit.SetGainError(1, true, 1, o.gainError);
  std::printf("calibration station on %s\n", platform::StationSocketPath("labview", "dde").c_str());
  return calStation;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && !std::strcmp(argv[1], "--try")) return RunTryOut(argc, argv);
  SimOptions o;
  switch (ParseOptions(argc, argv, o)) {
    case Reading::Run: break;
    case Reading::Done: return 0;
    case Reading::Wrong: return 2;
  }
  if (!OptionsInRange(o)) return 2;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (o.bootMonitor) return RunBootMonitor(o);
  std::vector<std::unique_ptr<gsim::SimulatedUnit>> sims;
  for (int u = 0; u < o.units; ++u) {
    sims.push_back(StartUnit(o, u));
    if (!sims.back()) return 1;
  }
  std::vector<std::unique_ptr<gsim::SimulatedFra>> analysers;
  for (int k = 0; k < o.fras; ++k) {
    analysers.push_back(StartFra(o, k));
    if (!analysers.back()) return 1;
  }
  std::unique_ptr<gsim::SimulatedStation> calStation;
  if (o.station && !(calStation = StartStation(o, *sims[0]))) return 1;
  std::fflush(stdout);
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
