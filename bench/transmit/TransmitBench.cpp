// Building the sends of a full run: 12 units of 8 configured channels, each
// with a 100-step schedule (a loop of constant-current charge and
// discharge steps with voltage, time and charge exits, and rests), every
// unit with a temperature and voltage option card. Each pass rebuilds from
// the same experiment, as a run's start does once.
#include <string>

#include <benchmark/benchmark.h>

#include "HundredStepSchedule.h"
#include "run/TransmitSchedules.h"
#include "session/SessionBoosters.h"

namespace {

void FullRun(ExperimentClass& exp, run::UnitMap& map) {
  for (int u = 0; u < ExperimentClass::kUnitSlots; ++u) {
    UnitClass& unit = exp.UnitAt(u);
    unit.SetName("Unit " + std::to_string(u + 1));
    unit.SetUniqueId("U" + std::to_string(u));
    unit.SetOptionCard(3);
    for (int j = 0; j < UnitClass::kMainChannels; ++j) {
      MainChannelClass& ch = unit.MainChannelAt(j);
      ch.SetConfigured(true);
      transmitbench::HundredSteps(ch.Schedule());
      unit.AuxVChannelAt(j).SetUsedWithMainChannel(static_cast<int16_t>(j + 1));
    }
    map.Set(u, u);
  }
}

void BM_BuildRunTransmission96x100(benchmark::State& state) {
  LoadBoosterList();
  ExperimentClass exp;
  run::UnitMap map;
  FullRun(exp, map);
  size_t bytes = 0;
  for (auto _ : state) {
    const auto units = run::BuildRunTransmission(exp, map, 1, false, PowerBoosterTable());
    bytes = 0;
    for (const auto& unit : units)
      for (const auto& send : unit.sends) bytes += send.text.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["command_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 96);  // channels
}
BENCHMARK(BM_BuildRunTransmission96x100)->Unit(benchmark::kMillisecond);

}  // namespace
