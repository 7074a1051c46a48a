// A simulated chamber controller on a pseudo-terminal, for trying the
// chamber drivers without a chamber:
//
//   galvora-chamber-sim kestrova [--address N] [--identity 0x2601]
//                                [--fahrenheit] [--manual] [--rate K/s] [--tune-polls N] [--quiet]
//                                [--log FILE]
//   galvora-chamber-sim polvenn  [--address N] [--humidity] [--rate K/s] [--quiet] [--log FILE]
//
// Prints the device to map to a COM port (section "Ports" of the program's
// settings file, e.g. COM1=/dev/pts/5), then every request and reply, until
// interrupted; with --quiet only the line naming the device. --log FILE
// writes every request and reply to FILE as well, and when the simulator is
// ended the state a Kestrova controller is left in: its auto/manual register
// (273, 1 = manual) and its manual output (32774, percent), that is whether
// its heater was turned off.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sim/ChamberSim.h"

namespace {

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: galvora-chamber-sim kestrova [--address N] [--identity 0x2601] [--fahrenheit] [--manual]\n"
               "                                    [--rate K/s] [--tune-polls N] [--quiet] [--log FILE]\n"
               "       galvora-chamber-sim polvenn [--address N] [--humidity] [--rate K/s] [--quiet] [--log FILE]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage();
  std::string kind = argv[1];
  if (kind != "kestrova" && kind != "polvenn") Usage();
  int address = 1;
  bool quiet = false;
  const char* logPath = nullptr;
  gsim::KestrovaSim::Controller k;
  gsim::PolvennSim::Chamber p;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--address") address = std::atoi(value());
    else if (a == "--identity") k.identity = static_cast<uint16_t>(std::strtoul(value(), nullptr, 0));
    else if (a == "--fahrenheit") k.units = 1, k.temperature = 68.0f;
    else if (a == "--manual") k.manual = 1;
    else if (a == "--rate") k.ratePerSecond = p.ratePerSecond = static_cast<float>(std::atof(value()));
    else if (a == "--tune-polls") k.tunePolls = std::atoi(value());
    else if (a == "--humidity") p.hasHumidity = true;
    else if (a == "--quiet") quiet = true;
    else if (a == "--log") logPath = value();
    else Usage();
  }

  // Stops on Ctrl+C or a termination request.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::unique_ptr<gsim::PtyPeer> peer;
  if (kind == "kestrova") peer = std::make_unique<gsim::KestrovaSim>(k, address);
  else peer = std::make_unique<gsim::PolvennSim>(p, address);
  if (peer->SlavePath().empty()) {
    std::fprintf(stderr, "galvora-chamber-sim: no pseudo-terminal could be opened: %s\n", std::strerror(errno));
    return 1;
  }
  std::FILE* log = logPath ? std::fopen(logPath, "w") : nullptr;
  if (logPath && !log) {
    std::fprintf(stderr, "galvora-chamber-sim: %s cannot be written: %s\n", logPath, std::strerror(errno));
    return 1;
  }
  if (!quiet || log) {
    peer->SetLog([quiet, log](const std::string& line) {
      if (!quiet) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      }
      if (log) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fflush(log);
      }
    });
  }
  std::printf("%s controller at address %d on %s\n", kind.c_str(), address, peer->SlavePath().c_str());
  if (!quiet)
    std::printf("Map it in the [Ports] section of the settings file, e.g. COM1=%s\n", peer->SlavePath().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  if (log) {
    peer->SetLog({});
    if (auto* kestrova = dynamic_cast<gsim::KestrovaSim*>(peer.get()))
      std::fprintf(log, "ended: auto/manual (273) %u, manual output (32774) %.1f\n", kestrova->Register(address, 273),
                   static_cast<double>(kestrova->Float(address, 32774)));
    std::fclose(log);
  }
  return 0;
}
