// Twelve simulated units on 127.0.0.1, 8 channels each, streaming readings
// at a fixed rate per channel into twelve experiments (one per unit) until
// every channel has sent its last reading. Reported: readings recorded per
// second, CPU seconds of the engine's worker threads (instruments and
// experiments) and of the host loop's thread, readings lost (produced by
// the units but missing from the .dat files' reading totals; must be 0),
// reading request round trips per second and engine CPU per round trip.
// Beside the engine's CPU stands its anchor from the same run, the
// simulated units' CPU, and the engine's part in the kernel.
//
// Beside the readings recorded per second and the wall time stand what the
// units made per second and the streaming time: a run that keeps pace
// records as fast as the units make readings.
//
// Two forms: TwelveUnitsStreaming, where every channel of a unit sends the
// same readings (as channels at rest or on identical cells do), and
// TwelveUnitsNumberedApart, where each channel's readings are numbered far
// from the others', so no reply repeats another's words.
//
// Argument: readings per second per channel. GALVORA_BENCH_SECONDS sets the
// streaming time (default 60). CPU is per-thread CPU time of this process,
// so another program on the machine does not count against the engine.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineBench.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/SimulatedUnit.h"

using namespace gctl;

namespace {

constexpr int kUnits = 12;
constexpr int kChannels = 8;

struct CountingSink : IGalvoraCtrlEvents {
  int complete = 0;
  uint64_t liveValues = 0;
  void StatusChange(int16_t, int16_t, int16_t, int32_t code) override {
    if (code == STATUS_EXPERIMENT_COMPLETE) ++complete;
  }
  void NewReadings(const Variant& arr) override { liveValues += arr.Bounds()[1].count; }
};

using enginebench::ReadThreadCpu;
using enginebench::RecordedReadings;
using enginebench::ThreadCpu;

void TwelveUnitsStreaming(benchmark::State& state, bool numberedApart) {
  const double rate = static_cast<double>(state.range(0));
  const char* env = std::getenv("GALVORA_BENCH_SECONDS");
  const int seconds = env ? std::atoi(env) : 60;
  const uint32_t perChannel = static_cast<uint32_t>(rate * seconds);
  for (auto _ : state) {
    char tmpl[] = "/tmp/galvora-bench-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    std::vector<std::unique_ptr<gsim::SimulatedUnit>> sims;
    std::vector<std::shared_ptr<gsim::ReadingStream>> streams;
    for (int u = 0; u < kUnits; ++u) {
      sims.push_back(std::make_unique<gsim::SimulatedUnit>());
      for (int c = 1; c <= kChannels; ++c) {
        auto s = std::make_shared<gsim::ReadingStream>(rate);
        s->KeepSentWords(false);
        // Numbered apart, each channel of a unit with words of its own step:
        // a channel's reply never repeats the words another channel sent.
        static constexpr uint32_t kSteps[kChannels] = {37, 41, 43, 47, 53, 59, 61, 67};
        if (numberedApart) s->NumberFrom(7500u * static_cast<uint32_t>(c - 1)).StepWordsBy(kSteps[c - 1]);
        s->Rate(7).Step(1).Readings(perChannel).Complete();
        sims.back()->SetReadingStream(c, s);
        streams.push_back(s);
      }
      if (!sims.back()->Start()) {
        state.SkipWithError("simulated unit did not start");
        return;
      }
    }
    SimpleHostLoop loop;
    CountingSink sink;
    {
      CGalvoraCtrl ctrl;
      ctrl.SetHostLoop(&loop);
      ctrl.Advise(&sink);
      ctrl.put_NewReadingInterval(200);
      for (int u = 0; u < kUnits; ++u) {
        if (ctrl.CreateInstrument(static_cast<int16_t>(u), 4, gsim::SimulatedUnit::LoopbackAddress(),
                                  INSTRUMENT_TYPE_7350, sims[u]->Port()) != S_OK ||
            ctrl.CreateExperiment(static_cast<int16_t>(u), dir + "/unit" + std::to_string(u), "Galvora") != S_OK) {
          state.SkipWithError(ctrl.GetErrorDescription().c_str());
          return;
        }
        for (int c = 0; c < kChannels; ++c)
          ctrl.AddChannelToExperiment(static_cast<int16_t>(u), static_cast<int16_t>(u), static_cast<int16_t>(c));
      }
      ThreadCpu cpu0 = ReadThreadCpu();
      auto t0 = std::chrono::steady_clock::now();
      for (int u = 0; u < kUnits; ++u) ctrl.StartExperiment(static_cast<int16_t>(u));
      loop.RunUntil([&] { return sink.complete == kUnits; }, (seconds + 120) * 1000LL);
      double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ThreadCpu cpu1 = ReadThreadCpu();
      for (int u = 0; u < kUnits; ++u) ctrl.DeleteExperiment(static_cast<int16_t>(u));

      uint64_t produced = 0, sent = 0, requests = 0;
      for (const auto& s : streams)
        produced += s->ReadingsProduced(), sent += s->ReadingsSent(), requests += s->RequestsAnswered();
      int64_t recorded = 0;
      for (int u = 0; u < kUnits; ++u) recorded += std::max<int64_t>(0, RecordedReadings(dir + "/unit" + std::to_string(u) + ".dat", u));
      state.SetIterationTime(wall);
      state.counters["channels"] = kUnits * kChannels;
      state.counters["seconds"] = wall;
      state.counters["experiments_complete"] = sink.complete;
      state.counters["readings_recorded"] = static_cast<double>(recorded);
      state.counters["readings_per_s"] = recorded / wall;
      state.counters["readings_per_s_anchor_made"] = kUnits * kChannels * rate;
      state.counters["seconds_anchor_streamed"] = seconds;
      state.counters["readings_lost"] = static_cast<double>(static_cast<int64_t>(produced) - recorded);
      state.counters["readings_unsent"] = static_cast<double>(produced - sent);
      state.counters["engine_cpu_s"] = cpu1.engine - cpu0.engine;
      state.counters["engine_cpu_pct"] = 100.0 * (cpu1.engine - cpu0.engine) / wall;
      // Beside it, from the same run: the simulated units' CPU (their
      // threads answer every request the engine makes, so they load the
      // machine as the engine's round trips do), and the engine's kernel part.
      state.counters["engine_cpu_pct_anchor_sim"] = 100.0 * (cpu1.sim - cpu0.sim) / wall;
      state.counters["engine_cpu_pct_kernel"] = 100.0 * (cpu1.engineKernel - cpu0.engineKernel) / wall;
      state.counters["host_cpu_s"] = cpu1.host - cpu0.host;
      state.counters["host_cpu_pct"] = 100.0 * (cpu1.host - cpu0.host) / wall;
      state.counters["round_trips_per_s"] = requests / wall;
      state.counters["engine_cpu_us_per_round_trip"] =
          requests ? 1e6 * (cpu1.engine - cpu0.engine) / static_cast<double>(requests) : 0.0;
      state.counters["sim_cpu_s"] = cpu1.sim - cpu0.sim;
      state.counters["live_values"] = static_cast<double>(sink.liveValues);
    }
    for (auto& s : sims) s->Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}
void BM_TwelveUnitsStreaming(benchmark::State& state) { TwelveUnitsStreaming(state, false); }
void BM_TwelveUnitsNumberedApart(benchmark::State& state) { TwelveUnitsStreaming(state, true); }
BENCHMARK(BM_TwelveUnitsStreaming)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(500000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_TwelveUnitsNumberedApart)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
