// User-interface thread time of the analyser procedures of runs: one
// job-queue monitor tick of each of 15 runs over 96 analysers whose top
// jobs belong to a 16th run, and one sequencer tick that polls a
// simulated analyser for its measurement (waits excluded).
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "fra/FraSequencer.h"
#include "hardware/System.h"
#include "platform/Gpib.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "shared/RunningExperiments.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedGpibFra.h"

namespace {

std::string FraId(int k) { return "FRA-" + std::to_string(k); }

frmExpRunning& NewRun(int slot, int channel) {
  auto& run = static_cast<frmExpRunning&>(Runs().Install(slot, std::make_unique<frmExpRunning>()));
  run.SetMySlotNumber(static_cast<int16_t>(slot));
  ExperimentClass& e = run.ExperimentBeingRun();
  UnitClass& u = e.UnitAt(0);
  u.SetName("Unit");
  u.SetUniqueId("UNIT");
  u.MainChannelAt(channel).SetConfigured(true);
  for (int k = 0; k < SystemClass::kFraSlots; ++k) {
    e.FraAt(k).SetName("Analyser");
    e.FraAt(k).SetUniqueId(FraId(k));
  }
  return run;
}

void BM_MonitorTicks15RunsOf96Analysers(benchmark::State& state) {
  ResetTheSystem();
  Runs().RemoveAll();
  SystemClass& system = TheSystem();
  system.UnitAt(0).SetName("Unit");
  system.UnitAt(0).SetUniqueId("UNIT");
  system.UnitAt(0).MainChannelAt(7).Schedule().StepAt(0).StepType = StepTypeImpedance;
  for (int k = 0; k < SystemClass::kFraSlots; ++k) {
    FraClass& fra = system.FraAt(k);
    fra.SetName("Analyser");
    fra.SetUniqueId(FraId(k));
    fra.SetStatus(1);
    fra.AddJobToQueue(0, 7);  // channel 8 of the 16th run
  }
  NewRun(15, 7);
  std::vector<std::unique_ptr<fra::FraRunSequencer>> monitors;
  for (int slot = 0; slot < 15; ++slot)
    monitors.push_back(std::make_unique<fra::FraRunSequencer>(NewRun(slot, slot % 7)));
  for (auto _ : state)
    for (auto& m : monitors) m->tmrFra_Timer();
  state.SetItemsProcessed(state.iterations() * 15);
  monitors.clear();
  Runs().RemoveAll();
}
BENCHMARK(BM_MonitorTicks15RunsOf96Analysers)->Unit(benchmark::kMicrosecond);

void BM_SequencerWaitTick(benchmark::State& state) {
  ResetTheSystem();
  Runs().RemoveAll();
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scoped(bus);
  gsim::SimulatedGpibFra::Config config;
  config.model = 2;
  auto analyser = std::make_shared<gsim::SimulatedGpibFra>(config);
  analyser->SetCompletes(false);
  bus->AddGpibFra(0, 7, analyser);
  SystemClass& system = TheSystem();
  system.UnitAt(0).SetName("Unit");
  system.UnitAt(0).SetUniqueId("UNIT");
  FraClass& fra = system.FraAt(0);
  fra.SetName("Analyser");
  fra.SetUniqueId(FraId(0));
  fra.SetModel(2);
  fra.SetCardNumber(0);
  fra.SetGpibAddress(7);
  fra.SetGpibId(static_cast<int16_t>(platform::gpib::ibdev(0, 7, 0, platform::gpib::T1s, 1, 0)));
  fra::FraRunSequencer seq(NewRun(0, 0));
  seq.FraIntegrationTime = 1e12f;  // the wait never falls due
  for (auto _ : state) {
    fra.SetStatus(4);
    seq.tmrFraMeas_Timer();
  }
  Runs().RemoveAll();
}
BENCHMARK(BM_SequencerWaitTick)->Unit(benchmark::kMicrosecond);

}  // namespace
