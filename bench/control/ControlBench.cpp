// Engine core benchmarks against simulated units on 127.0.0.1.
//  - IdleTwelveUnits: twelve units connected and idle for 30 s (set
//    GALVORA_BENCH_IDLE_SECONDS to change); reports the process's CPU use
//    as a percentage of one core (target: below 1).
//  - CommandRoundTrip: host commands through one unit whose peer answers
//    at once; items per second are commands per second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/SimulatedUnit.h"

using namespace gctl;

namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void IdleTwelveUnits(benchmark::State& state) {
  const char* env = std::getenv("GALVORA_BENCH_IDLE_SECONDS");
  const int seconds = env ? std::atoi(env) : 30;
  std::vector<std::unique_ptr<gsim::SimulatedUnit>> sims;
  SimpleHostLoop loop;
  CGalvoraCtrl ctrl;
  ctrl.SetHostLoop(&loop);
  for (int i = 0; i < 12; ++i) {
    sims.push_back(std::make_unique<gsim::SimulatedUnit>());
    if (!sims.back()->Start()) state.SkipWithError("simulated unit could not listen");
    if (ctrl.CreateInstrument(static_cast<int16_t>(i), 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350,
                              sims.back()->Port()) != S_OK)
      state.SkipWithError("unit not created");
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double c0 = ProcessCpuSeconds();
    auto w0 = std::chrono::steady_clock::now();
    loop.RunFor(seconds * 1000LL);  // the host thread idles in its loop, as the program does
    cpu = ProcessCpuSeconds() - c0;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
  state.counters["units"] = 12;
  ctrl.AbortDataTransfer();
}
BENCHMARK(IdleTwelveUnits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void CommandRoundTrip(benchmark::State& state) {
  gsim::SimulatedUnit sim;
  SimpleHostLoop loop;
  CGalvoraCtrl ctrl;
  ctrl.SetHostLoop(&loop);
  if (!sim.Start() || ctrl.CreateInstrument(0, 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350,
                                            sim.Port()) != S_OK) {
    state.SkipWithError("unit not created");
    return;
  }
  int64_t done = 0;
  for (auto _ : state) {
    int32_t id = 0;
    if (ctrl.SendCommand(0, "CH1;ST?;", &id) != S_OK) {
      state.SkipWithError("command not sent");
      break;
    }
    int32_t status = COMMAND_STATUS_NONE;
    std::string resp;
    loop.RunUntil(
        [&] {
          ctrl.GetCommandResponse(id, &resp, &status);
          return status == COMMAND_STATUS_COMPLETE || status == COMMAND_STATUS_FAILED;
        },
        5000);
    if (status != COMMAND_STATUS_COMPLETE) {
      state.SkipWithError("command did not complete");
      break;
    }
    ++done;
  }
  state.SetItemsProcessed(done);
  ctrl.AbortDataTransfer();
}
BENCHMARK(CommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
