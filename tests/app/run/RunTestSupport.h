#pragma once
// Doubles of the run control's tests: an engine that records the run's
// experiment calls, a command path engine that answers each unit (or
// refuses one), and a world with a fresh hardware list, run owner, fake
// clock and timers, and an experiment file whose unit slot 0 is system
// unit 3 unless told otherwise.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "session/SessionCommands.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "platform/ErrorReport.h"
#include "contexts/ProgramRunContext.h"
#include "run/RunEngine.h"
#include "run/RunSeams.h"
#include "run/frmExpRunning.h"
#include "session/SessionRuns.h"
#include "shared/FileIds.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentCommand.h"
#include "shared/InstrumentOptions.h"
#include "shared/RunningExperiments.h"
#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/RecordingErrorReport.h"
#include "support/ScriptedUi.h"
#include "support/StandInServices.h"
#include "support/TempDir.h"
#include "../link/LinkTestSupport.h"
#include "session/SessionOptions.h"

namespace runtest {

using Log = std::vector<std::string>;

// The engine's experiment calls, logged; `refuse` names a call that throws
// with the engine's text.
struct EngineDouble : run::RunEngine {
  void CreateExperiment(int16_t id, const std::string& file, const std::string&, int32_t flags) override {
    Call("CreateExperiment(" + std::to_string(id) + "," + file + "," + std::to_string(flags) + ")");
  }
  void AddChannelToExperiment(int16_t id, int16_t instrument, int16_t channel) override {
    Call("AddChannelToExperiment(" + std::to_string(id) + "," + std::to_string(instrument) + "," +
         std::to_string(channel) + ")");
  }
  void SetChannelAttribute(int16_t instrument, int16_t channel, int32_t attribute, const gctl::Variant&) override {
    Call("SetChannelAttribute(" + std::to_string(instrument) + "," + std::to_string(channel) + "," +
         std::to_string(attribute) + ")");
  }
  void StartExperiment(int16_t id) override { Call("StartExperiment(" + std::to_string(id) + ")"); }
  void DeleteExperiment(int16_t id) override { Call("DeleteExperiment(" + std::to_string(id) + ")"); }
  void Call(const std::string& call) {
    log.push_back(call);
    const std::string name = call.substr(0, call.find('('));
    if (refuse == name) throw platform::AppError(-2147467259, "The experiment did not start");
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& l : log) n += l == call;
    return n;
  }
  std::string refuse;
  Log log;
};

// The command path's engine: "00" to every command, a refusal code from
// the units in `failing`.
struct Commands : CommandEngine {
  void CreateInstrument(int16_t, int16_t, int32_t, int32_t, int32_t) override {}
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    sent.push_back(std::to_string(id) + " " + cmd);
    last = id;
    if (onSend) onSend();
    return static_cast<int32_t>(sent.size());
  }
  int32_t GetCommandResponse(int32_t, std::string& response) override {
    response = failing.count(last) ? "05:refused" : "00";
    return COMMAND_STATUS_COMPLETE;
  }
  // The commands sent, each once however often the path tried it.
  Log Distinct() const {
    Log out;
    for (const auto& s : sent)
      if (out.empty() || out.back() != s) out.push_back(s);
    return out;
  }
  std::set<int> failing;
  // Runs as each command goes (an engine event during the command's wait).
  std::function<void()> onSend;
  int last = -1;
  Log sent;
};

// A Ui whose yield can run something (an engine event, a watchdog).
struct YieldUi : testsupport::ScriptedUi {
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (onYield) onYield();
  }
  std::function<void()> onYield;
};

class RunWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTheSystem();
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &commands);
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    run::SetRunEngine(&engine);
    InstrumentOptions().ShowCommsErrors = false;
    GraphOptions().ShowNewGraph = false;
    GraphOptions().AutoArrange = false;
    GraphOptions().PromptForGraphSetup = false;
    // An open project without a file: the start files the run's data in
    // its lists and saves nothing.
    Project().CreateDefault(GetPathMyData());
  }
  void TearDown() override {
    Project().CreateDefault(GetPathMyData());
    Runs().RemoveAll();
    run::SetRunEngine(nullptr);
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
  }

  // A unit of the hardware list.
  static UnitClass& SystemUnit(int slot, const std::string& id) {
    UnitClass& u = TheSystem().UnitAt(slot);
    u.SetName("Rack " + id);
    u.SetUniqueId(id);
    u.SetCardNumber(4);
    return u;
  }
  // Unit slot `slot` of the experiment as the hardware list's unit `id`,
  // with the given main channels configured.
  static UnitClass& ExperimentUnit(ExperimentClass& e, int slot, const std::string& id, std::vector<int> channels) {
    UnitClass& u = e.UnitAt(slot);
    u.SetName("Rack " + id);
    u.SetUniqueId(id);
    u.SetCardNumber(4);
    for (int c : channels) {
      u.MainChannelAt(c).SetConfigured(true);
      u.MainChannelAt(c).SetScheduleFilename("/p/cycle.tsc");
    }
    return u;
  }
  static bool SaveExp(ExperimentClass& e, const std::string& path) {
    e.SetFileId(kIdExperiment);
    return e.Save(platform::ui(), path);
  }
  // An experiment file whose unit slot 0 (channels 1 and 2) is the list's
  // unit 3, "btu04".
  std::string WriteExperiment() {
    SystemUnit(3, "btu04");
    ExperimentClass e;
    ExperimentUnit(e, 0, "btu04", {0, 1});
    e.SetDataFile(dir / "cell.dat");
    const std::string path = dir / "cell.exp";
    EXPECT_TRUE(SaveExp(e, path));
    return path;
  }

  // Starts `run` on the experiment file `exp` inside slot `slot`'s call, as
  // the run owner starts it; says whether it started.
  static bool StartInSlot(int slot, frmExpRunning& run, const std::string& exp) {
    bool started = false;
    Runs().Call(slot, [&](RunningExperiment&) { started = run.StartExperiment(exp); });
    return started;
  }

  // A run in `slot`, owned by Runs(), whose hardware steps are doubles:
  // the booking marks the mapped system channels initialising (and logs),
  // the release sets them idle; the checks pass.
  frmExpRunning& InstallRun(int slot) {
    auto owned = std::make_unique<frmExpRunning>(run::ProgramRunContext());
    frmExpRunning& r = *owned;
    r.SetMySlotNumber(static_cast<int16_t>(slot));
    Runs().Install(slot, std::move(owned));
    r.steps.loadSchedules = [this](frmExpRunning&) { return Step("load"); };
    r.steps.validateExperiment = [this](frmExpRunning&) { return Step("validate"); };
    r.steps.validateSchedule = [this](frmExpRunning&, ScheduleClass&) { return Step("schedule"); };
    r.steps.checkBeforeFiles = [](frmExpRunning&) { return true; };
    r.steps.programMap = [this](frmExpRunning& run) {
      engine.CreateExperiment(run.MySlotNumber(), "cell", "Galvora", 1);
      return Step("map");
    };
    r.steps.checkCalibration = [this](frmExpRunning&) { Step("calibrate"); };
    r.steps.book = [this](frmExpRunning& run) { Mark(run, 1, "book"); };
    r.steps.transmit = [this](frmExpRunning&) { return Step("transmit"); };
    r.steps.release = [this](frmExpRunning& run) { Mark(run, 0, "release"); };
    return r;
  }
  bool Step(const std::string& name) {
    steps.push_back(name);
    if (throwAt == name) throw platform::AppError(5, "Invalid procedure call");
    return failAt != name;
  }
  void Mark(frmExpRunning& run, int16_t status, const std::string& name) {
    steps.push_back(name);
    ExperimentClass& e = run.ExperimentBeingRun();
    for (int u = 0; u < SystemClass::kUnitSlots; ++u) {
      const int su = run.SystemUnit(u);
      if (su < 0) continue;
      for (int m = 0; m < UnitClass::kMainChannels; ++m)
        if (e.UnitAt(u).MainChannelAt(m).Configured()) {
          TheSystem().UnitAt(su).MainChannelAt(m).SetStatus(status);
          TheSystem().UnitAt(su).MainChannelAt(m).SetExperimentID(static_cast<int16_t>(run.MySlotNumber()));
        }
    }
  }

  testsupport::TempDir dir;
  // A run without analysers, graph windows or the graph update timer.
  testsupport::StandInServices<run::RunFraService, run::LiveGraphWindows, graph::GraphRedrawService> standIns;
  testsupport::FakeClock clock;
  testsupport::ScopedClock scopedClock{&clock};
  testsupport::FakeTimers timers{clock};
  YieldUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  testsupport::RecordingErrorReport errors;
  testsupport::ScopedErrorReport scopedErrors{&errors};
  linktest::Trace trace;
  Commands commands;
  EngineDouble engine;
  std::unique_ptr<HardwareRegistry> registry;
  Log steps;
  std::string failAt;
  std::string throwAt;
};

}  // namespace runtest
