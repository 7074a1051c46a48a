// Start-to-trigger time of a full run: an experiment file of 1 or 12
// units of 8 configured channels (each a 100-step schedule), started the
// way the program starts it (checks, identification of every unit, the
// engine map, calibration tables, booking, transmission of a schedule
// string per channel, the engine start and the trigger), against the real
// engine and as many simulated units on 127.0.0.1 with the engine's own
// timings. The time is the start's wall time, up to the trigger of the
// last channel; "commands/s" is the commands the units received during the
// start over that time.
// Boxes the start raises are answered with their first button and printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/CurrentUi.h"
#include "session/SessionCommands.h"
#include "HundredStepSchedule.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/SimpleHostLoop.h"
#include "experiment/Exp.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/ActiveXHost.h"
#include "link/HardwareRegistry.h"
#include "platform/ServiceSet.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunCreator.h"
#include "run/RunEngine.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "session/SessionRuns.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentCommand.h"
#include "shared/InstrumentOptions.h"
#include "session/SessionBoosters.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "sim/SimulatedUnit.h"
#include "support/StandInServices.h"
#include "session/SessionOptions.h"

namespace {

// Answers every box with its first button and lets the engine's host loop
// run in each yield, as the program's event loop does.
class HostUi : public platform::Ui {
 public:
  explicit HostUi(gctl::SimpleHostLoop& loop) : loop_(loop) {}
  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon,
                             const std::string&) override {
    ++boxes;
    std::fprintf(stderr, "%s\n", prompt.c_str());
    return buttons == platform::MsgButtons::YesNo || buttons == platform::MsgButtons::YesNoCancel
               ? platform::MsgResult::Yes
               : platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> OpenFileDialog(const platform::FileDialogOptions&) override { return {}; }
  std::string SaveFileDialog(const platform::FileDialogOptions&) override { return {}; }
  std::string FolderDialog(const std::string&, const std::string&) override { return {}; }
  // The start's status texts mark its phases: the seconds spent under each.
  void SetStatusText(const std::string& text) override {
    const auto now = std::chrono::steady_clock::now();
    if (!phase_.empty()) phases[phase_] += std::chrono::duration<double>(now - since_).count();
    phase_ = TrimString(text);
    since_ = now;
  }
  std::map<std::string, double> phases;
  void SetProgress(int) override {}
  void SetBusyCursor(bool) override {}
  void Beep() override {}
  void DoEvents() override { loop_.RunPending(); }
  int boxes = 0;

 private:
  gctl::SimpleHostLoop& loop_;
  std::string phase_;
  std::chrono::steady_clock::time_point since_;
};

std::string Folder() {
  char tmpl[] = "/tmp/galvora-bench-start-XXXXXX";
  const char* d = ::mkdtemp(tmpl);
  return d ? d : "/tmp";
}

void BM_StartToTrigger(benchmark::State& state) {
  const int unitCount = static_cast<int>(state.range(0));
  LoadBoosterList();
  ResetTheSystem();
  Runs().RemoveAll();
  gctl::SimpleHostLoop loop;
  gctl::CGalvoraCtrl ctrl;
  ActiveXHost host;
  host.Attach(ctrl, loop);
  HostUi ui(loop);
  // The analyser, the live graphs and their redraw timer, as an e2e run
  // has them: parts that do nothing here.
  testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService> standIns;
  platform::Ui* outerUi = platform::CurrentServices().ui;
  platform::CurrentServices().ui = &ui;
  auto registry = std::make_unique<HardwareRegistry>(TheSystem());
  SetCommandEngine(ProgramCommandHost(), &host);
  host.Events().WatchCommands(&ProgramCommandHost());
  SetInstrumentRegistry(ProgramCommandHost(), registry.get());
  run::SetRunEngine(nullptr);
  InstrumentOptions().ShowCommsErrors = false;
  GraphOptions().ShowNewGraph = false;
  GraphOptions().AutoArrange = false;
  GraphOptions().PromptForGraphSetup = false;
  PromptOptions().WarnDataFileOverwrite = false;
  TheSystem().SetCommsMode(0);

  std::vector<std::unique_ptr<gsim::SimulatedUnit>> units;
  const std::string dir = Folder();
  ScheduleClass schedule;
  transmitbench::HundredSteps(schedule);
  schedule.FileId(kIdSchedule);
  schedule.version(kVerSchedule);
  const std::string schedulePath = dir + "/cycle.tsc";
  if (!schedule.Save(platform::ui(), schedulePath)) state.SkipWithError("schedule not saved");
  ExperimentClass exp;
  for (int u = 0; u < unitCount; ++u) {
    auto sim = std::make_unique<gsim::SimulatedUnit>();
    if (!sim->Start()) state.SkipWithError("simulated unit not started");
    const std::string id = "u" + std::to_string(u);
    for (UnitClass* unit : {&TheSystem().UnitAt(u), &exp.UnitAt(u)}) {
      unit->SetName("Unit " + std::to_string(u + 1));
      unit->SetUniqueId(id);
      unit->SetCardNumber(4);
      unit->SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
      unit->SetPortNumber(static_cast<int16_t>(sim->Port()));
    }
    for (int c = 0; c < UnitClass::kMainChannels; ++c) {
      MainChannelClass& ch = exp.UnitAt(u).MainChannelAt(c);
      ch.SetConfigured(true);
      ch.SetScheduleFilename(schedulePath);
      ch.SetCapacity(1);
    }
    units.push_back(std::move(sim));
  }
  exp.SetUnitCount(static_cast<int16_t>(unitCount));
  exp.SetSafetyVoltageUpperEnabled(-1);
  exp.SetSafetyVoltageUpperLimit(5);
  exp.SetFileId(kIdExperiment);

  // One start per configuration: the run keeps its channels booked until
  // it is aborted below.
  double startSeconds = 0;
  for (auto _ : state) {
    exp.SetDataFile(dir + "/run.dat");
    const std::string path = dir + "/run.exp";
    if (!exp.Save(platform::ui(), path)) {
      state.SkipWithError("experiment not saved");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const bool started = run::StartRunInSlot(run::ProgramRunContext(), 0, path);
    startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(startSeconds);
    if (!started) state.SkipWithError("the run did not start");
  }
  state.counters["boxes"] = ui.boxes;
  // Each received section holds one or more commands, each ended by ";".
  size_t commands = 0;
  for (const auto& sim : units)
    for (const gsim::FrameLogEntry& f : sim->FrameLog())
      commands += static_cast<size_t>(std::count(f.payload.begin(), f.payload.end(), ';'));
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["commands/s"] = startSeconds > 0 ? static_cast<double>(commands) / startSeconds : 0.0;
  for (const auto& [phase, seconds] : ui.phases) std::fprintf(stderr, "%-40s %8.2f s\n", phase.c_str(), seconds);
  host.DoAbortDataTransfer();
  SetCommandEngine(ProgramCommandHost(), nullptr);
  SetInstrumentRegistry(ProgramCommandHost(), nullptr);
  platform::CurrentServices().ui = outerUi;
  Runs().RemoveAll();
}
BENCHMARK(BM_StartToTrigger)
    ->ArgName("units")
    ->Arg(1)
    ->Arg(SystemClass::kUnitSlots)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

}  // namespace
