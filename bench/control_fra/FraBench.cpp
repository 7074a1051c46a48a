// The FRA option under load.
//
// BM_FftPacketDecode: one FFT packet of 2048 values per input (type 1012)
// handed to an impedance channel that is measuring a multisine point:
// parsed, its harmonics of the point turned into records, and the point
// measured again (so the channel is measuring for the next packet).
//
// BM_TwelveUnitsTwelveAnalysers: twelve simulated units (8 channels each,
// streaming at the argument's readings per second per channel) and twelve
// simulated analysers on 127.0.0.1, one experiment per unit; channel 1 of
// every unit runs a DC step, an impedance step swept by its analyser (10
// points) and a DC step, while the other channels stream. Reported: CPU
// seconds of the engine's threads, readings lost (produced by the units but
// missing from the .dat totals; must be 0), impedance points recorded.
// GALVORA_BENCH_SECONDS sets the streaming time (default 20).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineBench.h"
#include "FraRig.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineClock.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/SimulatedFra.h"
#include "sim/SimulatedUnit.h"

using namespace gctl;

namespace {

// The packet is built once, outside the timed loop, and the same bytes are fed in every iteration,
// so the timing covers decoding, fetching the records and restarting, not packet making.
void BM_FftPacketDecode(benchmark::State& state) {
  fratest::Rig rig;
  auto options = fratest::Options({{IMPEDANCE_STEP_OPTIONS_WAVEFORM, Variant::I4(IMPEDANCE_WAVEFORM_MULTISINE)},
                                   {IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE, Variant::I4(IMPEDANCE_MEASUREMENT_MODE_FFT)},
                                   {IMPEDANCE_STEP_OPTIONS_FFT_SETUP, Variant::I4(11)},
                                   {IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES, Variant::I4(3)}});
  // A result of zero or less means no measurement is under way to receive the packet, so the
  // benchmark is skipped before any timing.
  if (rig.ToFirstMeasure(fratest::Sweep({1.0}), options) <= 0) {
    state.SkipWithError("the sweep did not start");
    return;
  }
  SMeasurementPacket p;
  p.typeId = 1012;
  p.baseFrequency = 1.0;
  p.status = FRA_PACKET_LAST;
  p.timeStamp = FileTimeFromUnix(1700000000);
  p.current.inputChannel = 0;
  p.voltage.inputChannel = 1;
  // The current is constant while the real part of the voltage cycles through seven levels, from
  // -0.001 at i = 0 to -0.007 at i = 6, so the voltage input is not a flat signal.
  for (int i = 0; i < 2048; ++i) {
    p.current.values.emplace_back(-0.001f, 0.0f);
    p.voltage.values.emplace_back(-0.001f * (1 + i % 7), 0.0005f);
  }
  const std::string packet = MakeFraMeasurement(p);
  int64_t records = 0;
  for (auto _ : state) {
    rig.Feed(packet);
    ImpedanceRecord* r = nullptr;
    int32_t count = 0;
    rig.ch.GetMeasurementData(&r, &count);
    // One entry of each batch is left out of the tally: a count of 5 adds 4 to records.
    records += count - 1;
    // The records are fetched before the restart, which readies the channel for the next packet.
    // The command it issues is removed at once, so that commands do not pile up over the
    // iterations.
    int32_t id = 0;
    rig.ch.RestartMeasurement(&id);
    rig.fra.RemoveCommand(id);
  }
  state.counters["packets_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["records_per_packet"] = state.iterations() ? static_cast<double>(records) / state.iterations() : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_FftPacketDecode);

constexpr int kUnits = 12;
constexpr int kChannels = 8;
// Analysers take instrument ids 100 to 111, clear of the units' 0 to 11, because both kinds are
// created in the same controller.
constexpr int16_t kFraBase = 100;

struct CountingSink : IGalvoraCtrlEvents {
  int complete = 0, aborted = 0;
  void StatusChange(int16_t, int16_t, int16_t, int32_t code) override {
    complete += code == STATUS_EXPERIMENT_COMPLETE;
    aborted += code == STATUS_IMPEDANCE_STEP_ABORTED;
  }
};

// Each iteration has its own folder, simulated instruments and controller. Only the span from
// starting the experiments to the last completion is reported as its time; setup and file reading
// stay outside it.
void BM_TwelveUnitsTwelveAnalysers(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const char* env = std::getenv("GALVORA_BENCH_SECONDS");
  const int seconds = env ? std::atoi(env) : 20;
  const uint32_t perChannel = static_cast<uint32_t>(rate * seconds);
  EngineContext context = DefaultEngineContext();
  // Has to be set before the controller is constructed from this context further down.
  context.timings.sectionPauseMs = 20;
  for (auto _ : state) {
    char tmpl[] = "/tmp/galvora-frabench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    std::vector<std::unique_ptr<gsim::SimulatedUnit>> units;
    std::vector<std::unique_ptr<gsim::SimulatedFra>> fras;
    std::vector<std::shared_ptr<gsim::ReadingStream>> streams;
    for (int u = 0; u < kUnits; ++u) {
      units.push_back(std::make_unique<gsim::SimulatedUnit>());
      gsim::AttachImpedanceHandling(*units.back());
      for (int c = 1; c <= kChannels; ++c) {
        auto s = std::make_shared<gsim::ReadingStream>(rate);
        s->KeepSentWords(false);
        s->Rate(7).Ranges(2, 3).Step(1);
        // Channel 1 splits its readings around the impedance step. At 1000 per second for 20 s,
        // perChannel is 20000, so it sends 10000 in step 1, a single one in step 2 where the
        // stream is held, and 10000 in step 3.
        if (c == 1) s->Readings(perChannel / 2).Step(2).Readings(1).Hold().Step(3).Readings(perChannel / 2);
        else s->Readings(perChannel);
        s->Complete();
        units.back()->SetReadingStream(c, s);
        streams.push_back(s);
      }
      fras.push_back(std::make_unique<gsim::SimulatedFra>());
      if (!units.back()->Start() || !fras.back()->Start()) {
        state.SkipWithError("a simulated instrument did not start");
        return;
      }
    }
    // The loop and the sink are declared outside the controller's block, so they outlive the
    // controller that holds their addresses.
    SimpleHostLoop loop;
    CountingSink sink;
    int64_t points = 0;
    {
      CGalvoraCtrl ctrl(context);
      ctrl.SetHostLoop(&loop);
      ctrl.Advise(&sink);
      ctrl.put_NewReadingInterval(200);
      std::vector<double> freqs;
      // Ten frequencies, each half the one before: 1000, 500, 250 and so on down to 1000 / 512,
      // about 1.95.
      for (int k = 0; k < 10; ++k) freqs.push_back(1000.0 / (1 << k));
      for (int u = 0; u < kUnits; ++u) {
        const auto id = static_cast<int16_t>(u), fraId = static_cast<int16_t>(kFraBase + u);
        // The && chain stops at the first call that fails, and the steps below run only while ok
        // holds, so the error description read afterwards belongs to that failure.
        bool ok = ctrl.CreateInstrument(id, 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350,
                                        units[u]->Port()) == S_OK &&
                  ctrl.CreateInstrument(fraId, 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_3315,
                                        fras[u]->Port()) == S_OK &&
                  ctrl.CreateExperiment(id, dir + "/unit" + std::to_string(u), "Galvora",
                                        EXPERIMENT_FLAGS_DAT_FILE | EXPERIMENT_FLAGS_FRA_FILE) == S_OK;
        for (int c = 0; ok && c < kChannels; ++c) ok = ctrl.AddChannelToExperiment(id, id, static_cast<int16_t>(c)) == S_OK;
        // The engine counts channels from 0 and the simulated streams from 1, so channel 0 here is
        // the stream with c == 1, the one that has the held step.
        ok = ok && ctrl.AddChannelToExperiment(id, fraId, 0) == S_OK &&
             ctrl.AddImpedanceStep(id, id, 0, 1, fraId, 0, fratest::Sweep(freqs),
                                   fratest::Options({{IMPEDANCE_STEP_OPTIONS_NONE, Variant::I4(0)}})) == S_OK;
        if (!ok) {
          state.SkipWithError(ctrl.GetErrorDescription().c_str());
          return;
        }
      }
      // Taken after the setup, so that connecting and creating experiments is not charged to the
      // run.
      const enginebench::ThreadCpu cpu0 = enginebench::ReadThreadCpu();
      const auto t0 = std::chrono::steady_clock::now();
      for (int u = 0; u < kUnits; ++u) ctrl.StartExperiment(static_cast<int16_t>(u));
      // The wait is capped at the streaming time plus 120 s, 140 s by default. A run that hits the
      // cap is still reported, with experiments_complete below 12.
      loop.RunUntil([&] { return sink.complete == kUnits; }, (seconds + 120) * 1000LL);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      // ReadThreadCpu sees live threads only, so this second reading comes before the experiments
      // are deleted and the controller goes; the time of a thread that had ended would drop out of
      // the difference.
      const enginebench::ThreadCpu cpu1 = enginebench::ReadThreadCpu();
      for (int u = 0; u < kUnits; ++u) ctrl.DeleteExperiment(static_cast<int16_t>(u));
      uint64_t produced = 0;
      for (const auto& s : streams) produced += s->ReadingsProduced();
      int64_t recorded = 0;
      for (int u = 0; u < kUnits; ++u) {
        // RecordedReadings gives -1 for an incomplete file. Clamped to 0, such a file counts all
        // of its unit's readings as lost instead of shifting the sum by one.
        recorded += std::max<int64_t>(0, enginebench::RecordedReadings(dir + "/unit" + std::to_string(u) + ".dat", u));
        const auto size = std::filesystem::file_size(dir + "/unit" + std::to_string(u) + ".fra");
        // Points are worked out from the file size, 80 bytes each after the first 700: 1500 bytes
        // give 10. The test keeps the unsigned subtraction from wrapping on a shorter file.
        points += size > 700 ? static_cast<int64_t>((size - 700) / 80) : 0;
      }
      state.SetIterationTime(wall);
      state.counters["seconds"] = wall;
      state.counters["experiments_complete"] = sink.complete;
      state.counters["sweeps_aborted"] = sink.aborted;
      state.counters["impedance_points"] = static_cast<double>(points);
      state.counters["readings_recorded"] = static_cast<double>(recorded);
      // Both sides are signed before subtracting, so recording more than was produced shows as a
      // negative loss, not a huge number.
      state.counters["readings_lost"] = static_cast<double>(static_cast<int64_t>(produced) - recorded);
      state.counters["engine_cpu_s"] = cpu1.engine - cpu0.engine;
      state.counters["engine_cpu_pct"] = 100.0 * (cpu1.engine - cpu0.engine) / wall;
      state.counters["host_cpu_s"] = cpu1.host - cpu0.host;
      state.counters["sim_cpu_s"] = cpu1.sim - cpu0.sim;
    }
    // The simulated instruments stop only after the controller's block has ended, so its
    // connections have a live peer until it is destroyed.
    for (auto& u : units) u->Stop();
    for (auto& f : fras) f->Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}
// Manual time makes the benchmark use the wall time given to SetIterationTime, and one iteration
// per rate keeps each run to a single streaming period.
BENCHMARK(BM_TwelveUnitsTwelveAnalysers)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
