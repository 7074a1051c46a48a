// A .dat file written by the instrument engine itself, for the decoding
// benchmarks (run.sh): one simulated unit on 127.0.0.1 with 8 channels,
// each streaming its readings through the engine into one experiment's
// file until every channel has sent its last.
//   bench_engine_dat <file> [readings per channel]   (135000 unless given:
//                                                   about 6.4 MB)
// Channels 1-4 send each reading behind its delimiter, 5-8 without; each
// channel goes through two steps. Prints the file's bytes and the readings
// its summary counts.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "EngineBench.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/SimulatedUnit.h"

using namespace gctl;

namespace {

constexpr int kChannels = 8;

struct CompleteSink : IGalvoraCtrlEvents {
  int complete = 0;
  void StatusChange(int16_t, int16_t, int16_t, int32_t code) override {
    if (code == STATUS_EXPERIMENT_COMPLETE) ++complete;
  }
  void NewReadings(const Variant&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file> [readings per channel]\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const auto perChannel = static_cast<uint32_t>(argc > 2 ? std::atoll(argv[2]) : 135000);
  char tmpl[] = "/tmp/galvora-engine-dat-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  gsim::SimulatedUnit unit;
  for (int c = 1; c <= kChannels; ++c) {
    auto s = std::make_shared<gsim::ReadingStream>(0.0);
    s->KeepSentWords(false);
    gsim::ReadingShape shape;
    shape.delimited = c <= 4;
    s->Rate(7).Step(1).Readings(perChannel / 2, shape).Step(2).Readings(perChannel - perChannel / 2, shape).Complete();
    unit.SetReadingStream(c, s);
  }
  if (!unit.Start()) {
    std::fprintf(stderr, "the simulated unit did not start\n");
    return 1;
  }
  SimpleHostLoop loop;
  CompleteSink sink;
  const std::string base = dir + "/unit0";
  {
    CGalvoraCtrl ctrl;
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    if (ctrl.CreateInstrument(0, 4, gsim::SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, unit.Port()) != S_OK ||
        ctrl.CreateExperiment(0, base, "Galvora") != S_OK) {
      std::fprintf(stderr, "%s\n", ctrl.GetErrorDescription().c_str());
      return 1;
    }
    for (int c = 0; c < kChannels; ++c) ctrl.AddChannelToExperiment(0, 0, static_cast<int16_t>(c));
    ctrl.StartExperiment(0);
    loop.RunUntil([&] { return sink.complete == 1; }, 600 * 1000LL);
    ctrl.DeleteExperiment(0);
  }
  unit.Stop();
  const int64_t recorded = enginebench::RecordedReadings(base + ".dat", 0, kChannels);
  std::error_code ec;
  std::filesystem::copy_file(base + ".dat", target, std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::remove_all(dir);
  if (ec || recorded < 0) {
    std::fprintf(stderr, "the engine left no complete file (%s)\n", ec.message().c_str());
    return 1;
  }
  std::printf("%s: %lld bytes, %lld readings\n", target.c_str(),
              static_cast<long long>(std::filesystem::file_size(target)), static_cast<long long>(recorded));
  return 0;
}
