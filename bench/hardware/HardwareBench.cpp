// The hardware list file (load and save of the 223522-byte hardware.cfg)
// and the copy of a unit with its channel schedules, as booking and the
// experiment's refresh do it.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "hardware/System.h"
#include "session/SessionOptions.h"
#include "hardware/SessionSystem.h"
#include "schedule/Schedule.h"
#include "support/TempDir.h"

namespace {

void FillList(SystemClass& s) {
  for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
    s.UnitAt(u).SetName("Norvane 7350E");
    s.UnitAt(u).SetUniqueId("btu" + std::to_string(u + 1));
    for (int c = 0; c < UnitClass::kMainChannels; ++c) s.UnitAt(u).MainChannelAt(c).SetScheduleFilename("\\cycle.tsc");
  }
  for (int i = 0; i < SystemClass::kFraSlots; ++i) s.FraAt(i).SetName("Norvane 5960");
  for (int i = 0; i < SystemClass::kPowerBoosterSlots; ++i) s.PowerBoosterAt(i).SetName("Norvane Booster 8V/50A");
}

struct Folder {
  testsupport::TempDir dir;
  Folder() {
    DataFolderPath() = dir.Path();
    ResetTheSystem();
    FillList(TheSystem());
    TheSystem().Save();
  }
};

void BM_LoadHardwareList(benchmark::State& state) {
  Folder f;
  for (auto _ : state) {
    ResetTheSystem();
    benchmark::DoNotOptimize(TheSystem().Load());
  }
  state.SetBytesProcessed(state.iterations() * SystemClass::kFileSize);
}
BENCHMARK(BM_LoadHardwareList)->Unit(benchmark::kMillisecond);

void BM_SaveHardwareList(benchmark::State& state) {
  Folder f;
  for (auto _ : state) benchmark::DoNotOptimize(TheSystem().Save());
  state.SetBytesProcessed(state.iterations() * SystemClass::kFileSize);
}
BENCHMARK(BM_SaveHardwareList)->Unit(benchmark::kMillisecond);

// A unit whose eight channels each run a schedule of `steps` impedance
// steps with harmonic flags set, copied as booking copies it.
void BM_CopyUnitWithSchedules(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  UnitClass src, dst;
  for (int c = 0; c < UnitClass::kMainChannels; ++c) {
    MainChannelClass& ch = src.MainChannelAt(c);
    ch.SetScheduleFilename("\\cycle.tsc");
    ScheduleClass& s = ch.Schedule();
    s.StepCount = static_cast<int16_t>(steps);
    for (int i = 0; i < steps; ++i) {
      StepClass& st = s.StepAt(i);
      st.StepType = StepTypeImpedance;
      st.SetDefaultHarmonics();
    }
  }
  for (auto _ : state) {
    dst.Copy(src);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyUnitWithSchedules)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
