// User-interface thread time of the analyser procedures of runs: one
// job-queue monitor tick of each of 15 runs over 96 analysers whose top
// jobs belong to a 16th run, one sequencer tick that polls a simulated
// analyser for its measurement, and the ticks of a whole sweep whose
// commands are answered at once (waits excluded: they pass on a fake clock).
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "session/SessionCommands.h"
#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "fra/FraRunProgram.h"
#include "fra/FraSequencer.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/Gpib.h"
#include "contexts/ProgramRunContext.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/InstrumentCommand.h"
#include "shared/RunningExperiments.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedGpibFra.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "platform/Clock.h"

namespace {

std::string FraId(int k) { return "FRA-" + std::to_string(k); }

// Puts a new run into the slot and returns it with one configured channel. Runs() owns the form,
// so the reference is good only until the slot is emptied by RemoveAll. The cast holds because the
// installed object is the one made here.
frmExpRunning& NewRun(int slot, int channel) {
  auto& run = static_cast<frmExpRunning&>(Runs().Install(slot, std::make_unique<frmExpRunning>(run::ProgramRunContext())));
  run.SetMySlotNumber(static_cast<int16_t>(slot));
  ExperimentClass& e = run.ExperimentBeingRun();
  UnitClass& u = e.UnitAt(0);
  u.SetName("Unit");
  u.SetUniqueId("UNIT");
  u.MainChannelAt(channel).SetConfigured(true);
  // The experiment carries the same analyser ids as the benchmarks give the system's analysers, as
  // it does with "UNIT" for the unit, so the two descriptions agree.
  for (int k = 0; k < SystemClass::kFraSlots; ++k) {
    e.FraAt(k).SetName("Analyser");
    e.FraAt(k).SetUniqueId(FraId(k));
  }
  return run;
}

// The analyser in the system's first slot: a model 2 on card 0 at GPIB
// address 7.
FraClass& SetUpAnalyser(SystemClass& system) {
  // Card 0 and address 7 must match the place where the benchmarks add the simulated analyser to
  // the bus.
  FraClass& fra = system.FraAt(0);
  fra.SetName("Analyser");
  fra.SetUniqueId(FraId(0));
  fra.SetModel(2);
  fra.SetCardNumber(0);
  fra.SetGpibAddress(7);
  return fra;
}

void BM_MonitorTicks15RunsOf96Analysers(benchmark::State& state) {
  // The system and the list of runs are shared by the whole program, so each benchmark clears what
  // the one before it left.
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
  // slot % 7 gives channels 0 to 6 and never 7, the channel of the queued jobs. No monitor
  // therefore finds its own job on top, and each tick has to look through the analysers without
  // starting a measurement.
  for (int slot = 0; slot < 15; ++slot)
    monitors.push_back(std::make_unique<fra::FraRunSequencer>(NewRun(slot, slot % 7), fra::ProgramFraRunContext()));
  for (auto _ : state)
    for (auto& m : monitors) m->tmrFra_Timer();
  // Counts single monitor ticks: each iteration makes one for each of the 15 runs.
  state.SetItemsProcessed(state.iterations() * 15);
  // The sequencers work on the runs they were given by reference, so they go before the runs do.
  monitors.clear();
  Runs().RemoveAll();
}
BENCHMARK(BM_MonitorTicks15RunsOf96Analysers)->Unit(benchmark::kMicrosecond);

void BM_SequencerWaitTick(benchmark::State& state) {
  ResetTheSystem();
  Runs().RemoveAll();
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  // The simulated bus must be in place before ibdev is called below, so that the descriptor
  // belongs to the simulated analyser.
  platform::gpib::ScopedGpibBus scoped(bus);
  gsim::SimulatedGpibFra::Config config;
  config.model = 2;
  auto analyser = std::make_shared<gsim::SimulatedGpibFra>(config);
  // The measurement never completes, so every poll meets an analyser that is still busy.
  analyser->SetCompletes(false);
  bus->AddGpibFra(0, 7, analyser);
  SystemClass& system = TheSystem();
  system.UnitAt(0).SetName("Unit");
  system.UnitAt(0).SetUniqueId("UNIT");
  FraClass& fra = SetUpAnalyser(system);
  fra.SetGpibId(static_cast<int16_t>(platform::gpib::ibdev(0, 7, 0, platform::gpib::T1s, 1, 0)));
  fra::FraRunSequencer seq(NewRun(0, 0), fra::ProgramFraRunContext());
  seq.FraIntegrationTime = 1e12f;  // the wait never falls due
  for (auto _ : state) {
    // Set again before each tick, so that every iteration starts from the same status whatever the
    // last tick made of it.
    fra.SetStatus(4);
    seq.tmrFraMeas_Timer();
  }
  Runs().RemoveAll();
}
BENCHMARK(BM_SequencerWaitTick)->Unit(benchmark::kMicrosecond);

// The command path's engine answering every command at once: analyser
// commands go to the simulated analyser over a descriptor of their own (a
// query's reply is read back), the unit's front-end commands reach the
// analyser's front end with the channel they select.
class InstantEngine : public CommandEngine {
 public:
  explicit InstantEngine(std::shared_ptr<gsim::SimulatedGpibFra> fra) : fra_(std::move(fra)) {}
  // Ids from 100 up are treated as GPIB instruments and get a descriptor. Lower ids belong to the
  // unit, which needs none here.
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t, int32_t) override {
    if (id >= 100) ud_ = platform::gpib::ibdev(board, address, 0, platform::gpib::T1s, 1, 0);
  }
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    // A command without a query must not hand back the reply of the one before.
    reply_.clear();
    if (id >= 100) {
      platform::gpib::ibwrt(ud_, cmd.data(), static_cast<long>(cmd.size()));
      if (cmd.find('?') != std::string::npos) {
        char buffer[256];
        platform::gpib::ibrd(ud_, buffer, sizeof buffer);
        // The count of bytes read sets the length, as the buffer is not relied on to end in a
        // null.
        reply_.assign(buffer, static_cast<size_t>(platform::gpib::ThreadIbcntl()));
      }
    } else {
      // Splits the text at semicolons: "CH3;A;B" selects channel 3 and passes A and B to the front
      // end with it. Empty parts are skipped, and a last part without a semicolon still counts.
      // The selection lasts into later commands until another CH part changes it.
      for (size_t start = 0; start < cmd.size();) {
        size_t end = cmd.find(';', start);
        if (end == std::string::npos) end = cmd.size();
        const std::string part = cmd.substr(start, end - start);
        if (part.rfind("CH", 0) == 0)
          selected_ = std::stoi(part.substr(2));
        else if (!part.empty())
          fra_->FrontEnd(selected_, part);
        start = end + 1;
      }
      reply_ = "00";
    }
    // Command numbers count up from 1, so 0 is not handed out.
    return ++commands_;
  }
  // The number is ignored because only the latest reply is kept. A caller has to fetch it before
  // sending the next command.
  int32_t GetCommandResponse(int32_t, std::string& response) override {
    response = reply_;
    return COMMAND_STATUS_COMPLETE;
  }

 private:
  std::shared_ptr<gsim::SimulatedGpibFra> fra_;
  int ud_ = -1;
  int selected_ = 0;
  int32_t commands_ = 0;
  std::string reply_;
};

// A sweep of 5 points (1000 to 10 Hz) with a linked auxiliary input, one
// current range change, on a 5945: every tick from the hand-over to "ST;".
void BM_SequencerSweepTicks(benchmark::State& state) {
  ResetTheSystem();
  Runs().RemoveAll();
  testsupport::FakeClock clock;
  // Puts the fake clock in place before the sequencer is made, so waits are measured against time
  // that moves only when the loop advances it.
  testsupport::ScopedClock scopedClock(&clock);
  testsupport::FakeTimers timers(clock);
  auto bus = std::make_shared<gsim::SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus scoped(bus);
  gsim::SimulatedGpibFra::Config config;
  config.model = 2;
  // The analyser reads the same clock as the sequencer, so its measurements progress with the
  // advances made in the loop.
  config.now = [&clock] { return clock.NowMs(); };
  auto analyser = std::make_shared<gsim::SimulatedGpibFra>(config);
  bus->AddGpibFra(0, 7, analyser);
  // Default tables take the place of whatever calibration the process holds, so the results do not
  // depend on an earlier benchmark.
  for (auto& row : CalDataMainChannel()) row.fill(MakeDefaultCalDataMainChannel());
  for (auto& row : CalDataAuxVChannel()) row.fill(MakeDefaultCalDataAuxVChannel(platform::clock()));

  SystemClass& system = TheSystem();
  system.SetCommsMode(1);
  HardwareRegistry registry(system);
  InstantEngine engine(analyser);
  // The host is given pointers to locals of this function, so both are taken back after the loop,
  // before the objects are destroyed.
  SetInstrumentRegistry(ProgramCommandHost(), &registry);
  SetCommandEngine(ProgramCommandHost(), &engine);
  UnitClass& unit = system.UnitAt(0);
  unit.SetName("Unit");
  unit.SetUniqueId("UNIT");
  unit.SetOptionCard(2);
  unit.AuxVChannelAt(1).SetUsedWithMainChannel(1);
  StepClass& step = unit.MainChannelAt(0).Schedule().StepAt(0);
  step.StepType = StepTypeImpedance;
  step.mode = ModeVoltage;
  step.AcLevel = 0.01f;
  step.FreqStart = 1000;
  step.FreqEnd = 10;
  // Two points per decade over the two decades from 1000 to 10 Hz, plus the starting point, make
  // the 5: about 1000, 316, 100, 32 and 10 Hz.
  step.NumFreqPoints = 2;
  step.LogSweep = true;
  step.IntegrationSeconds = true;
  step.IntegrationPeriod = 0.1f;
  step.ImpedanceChannelSelection = 1;
  FraClass& fra = SetUpAnalyser(system);

  frmExpRunning& run = NewRun(0, 0);
  run.ExperimentBeingRun().UnitAt(0).SetOptionCard(2);
  run.ExperimentBeingRun().FraAt(0).SetAssignedToUnit(-1);
  // The process id keeps benchmarks running at the same time from sharing a file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("bench_fra_run_" + std::to_string(::getpid()) + ".fra");
  run.ExperimentBeingRun().SetFraFile(file.string());
  fra::FraRunSequencer seq(run, fra::ProgramFraRunContext());
  if (!seq.InitialiseFRAs()) {
    state.SkipWithError("the analyser could not be initialised");
    return;
  }
  // The system's channel needs the handle of the run's own file, so it is copied only after
  // InitialiseFRAs has succeeded.
  unit.MainChannelAt(0).SetFraFileHandle(run.ExperimentBeingRun().FraFileHandle());

  int64_t ticks = 0;
  for (auto _ : state) {
    // Each iteration is one whole sweep. The job is queued, one monitor tick hands it over, and
    // the measurement timer's procedure is then called by hand until the sequencer switches that
    // timer off.
    fra.AddJobToQueue(0, 0);
    seq.tmrFra_Timer();
    while (seq.tmrFraMeas.Enabled()) {
      seq.tmrFraMeas_Timer();
      ++ticks;
      // Moving the fake clock is kept out of the timing. Each step of 100 ms equals the
      // integration period of 0.1 s set above.
      state.PauseTiming();
      clock.Advance(100);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(ticks);
  // The mean number of ticks per sweep, which turns the time of an iteration into a time per tick.
  state.counters["ticks_per_sweep"] = benchmark::Counter(static_cast<double>(ticks) / static_cast<double>(state.iterations()));
  // The run's file is finished before it is removed below.
  fra::EndRunFraFile(run.ExperimentBeingRun(), fra::ProgramFraRunContext().files, platform::clock());
  SetCommandEngine(ProgramCommandHost(), nullptr);
  SetInstrumentRegistry(ProgramCommandHost(), nullptr);
  Runs().RemoveAll();
  std::error_code ec;
  // With an error code the removal does not throw if the file cannot be deleted.
  std::filesystem::remove(file, ec);
}
BENCHMARK(BM_SequencerSweepTicks)->Unit(benchmark::kMillisecond);

}  // namespace
