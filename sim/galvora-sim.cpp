// galvora-sim: simulated multichannel units for trying the program without
// hardware. Listens on 127.0.0.1 only.
//   galvora-sim [--units N] [--port P] [--delay MS] [--silent]
// With --port the units take P, P+1, ...; without it each takes an
// ephemeral port. The ports are printed, one line per unit. --delay makes
// every reply late by MS milliseconds; --silent makes the units answer
// nothing (after their start).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "sim/SimulatedUnit.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
}  // namespace

int main(int argc, char** argv) {
  int units = 1;
  int port = 0;
  int delay = 0;
  bool silent = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--units") && i + 1 < argc) units = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--port") && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--delay") && i + 1 < argc) delay = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--silent")) silent = true;
    else {
      std::fprintf(stderr, "usage: galvora-sim [--units N] [--port P] [--delay MS] [--silent]\n");
      return 2;
    }
  }
  if (units < 1 || units > 12 || port < 0 || port > 65535 - units || delay < 0) {
    std::fprintf(stderr, "galvora-sim: units must be 1-12, the port 0-65535 and the delay not negative\n");
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::vector<std::unique_ptr<gsim::SimulatedUnit>> sims;
  for (int u = 0; u < units; ++u) {
    gsim::SimulatedUnit::Config cfg;
    cfg.port = static_cast<uint16_t>(port ? port + u : 0);
    cfg.identity = "Galvora 7350 simulated unit " + std::to_string(u);
    auto s = std::make_unique<gsim::SimulatedUnit>(cfg);
    if (!s->Start()) {
      std::fprintf(stderr, "galvora-sim: unit %d could not listen\n", u);
      return 1;
    }
    s->SetReplyDelayMs(delay);
    s->SetSilent(silent);
    std::printf("unit %d listening on 127.0.0.1:%u\n", u, s->Port());
    sims.push_back(std::move(s));
  }
  std::fflush(stdout);
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
