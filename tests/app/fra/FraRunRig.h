#pragma once
// One test's run for the analyser procedures: a run in slot 0 whose
// experiment holds the system unit and the analyser, the unit on the
// command path with its front-end commands reaching the simulated analyser
// on the GPIB bus, and the sequencer driven tick by tick on the fake clock.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "caltables/SessionCalibration.h"
#include "fra/FraRunProgram.h"
#include "fra/FraFileNumbers.h"
#include "fra/FraSequencer.h"
#include "hardware/SessionSystem.h"
#include "contexts/ProgramRunContext.h"
#include "run/frmExpRunning.h"
#include "schedule/Schedule.h"
#include "session/SessionRuns.h"
#include "shared/PromptOptions.h"
#include "sim/SimulatedGpibFra.h"
#include "AnalyserCalibration.h"
#include "FraTestSupport.h"
#include "session/SessionOptions.h"

#include <unistd.h>
#include "platform/Clock.h"

namespace fratest {

using gsim::SimulatedGpibFra;
namespace fs = std::filesystem;


constexpr int kFraSlot = 3;
constexpr int kSystemUnit = 2;  // the unit's place in the hardware list

// The unit on the command path: every command is logged; its front-end
// commands reach the simulated analyser with the channel they select.
struct UnitEngine : Engine {
  void CreateInstrument(int16_t id, int16_t board, int32_t address, int32_t a, int32_t b) override {
    if (id >= 100) Engine::CreateInstrument(id, board, address, a, b);
  }
  int32_t SendCommand(int16_t id, const std::string& cmd) override {
    if (id >= 100) return Engine::SendCommand(id, cmd);
    unitLog.push_back(cmd);
    if (refuse.count(cmd)) throw platform::AppError(-2147467259, "Engine refused " + cmd);
    size_t start = 0;
    while (start < cmd.size()) {
      size_t end = cmd.find(';', start);
      if (end == std::string::npos) end = cmd.size();
      const std::string part = cmd.substr(start, end - start);
      if (part.rfind("CH", 0) == 0)
        selected = std::stoi(part.substr(2));
      else if (fra && !part.empty())
        fra->FrontEnd(selected, part);
      start = end + 1;
    }
    responses.push_back("00");
    return static_cast<int32_t>(responses.size());
  }
  std::shared_ptr<SimulatedGpibFra> fra;
  Lines unitLog;
  int selected = 0;
};

struct FraRun : World {
  FraRun() {
    SetCommandEngine(ProgramCommandHost(), &unit);
    for (auto& row : CalDataMainChannel()) row.fill(MakeDefaultCalDataMainChannel());
    for (auto& row : CalDataAuxVChannel()) row.fill(MakeDefaultCalDataAuxVChannel(platform::clock()));
    folder = fs::temp_directory_path() / ("frarun_" + std::to_string(::getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    run = &NewRun(0, "Exp0");
  }
  ~FraRun() override {
    for (int n = 1; n < 64; ++n) fra::ProgramFraRunContext().files.CloseBinaryFile(static_cast<int16_t>(n));
    Runs().RemoveAll();
    std::error_code ec;
    fs::remove_all(folder, ec);
    PromptOptions().CheckEquipCal = false;
  }

  // A run in the slot whose experiment holds the system unit (main channel
  // `channel` configured) and the analyser.
  frmExpRunning& NewRun(int slot, const std::string& name, int channel = 0) {
    auto& form = static_cast<frmExpRunning&>(
        Runs().Install(slot, std::make_unique<frmExpRunning>(run::ProgramRunContext())));
    form.SetMySlotNumber(static_cast<int16_t>(slot));
    // The start's own last check before the files passes: these runs reach
    // the sequencer's refusals of the file it makes.
    form.steps.checkBeforeFiles = [](frmExpRunning&) { return true; };
    ExperimentClass& e = form.ExperimentBeingRun();
    e.SetUniqueName(name);
    e.SetFraFile((folder / (name + ".fra")).string());
    UnitClass& u = e.UnitAt(0);
    u.SetName("Unit A");
    u.SetUniqueId("UNIT-A");
    u.SetOptionCard(2);
    u.MainChannelAt(channel).SetConfigured(true);
    u.AuxVChannelAt(1).SetUsedWithMainChannel(static_cast<int16_t>(channel + 1));
    FraClass& a = e.FraAt(0);
    a.SetName("Analyser");
    a.SetUniqueId("FRA-1");
    a.SetAssignedToUnit(-1);
    return form;
  }

  // Main channel 0 of the system's unit, its records going to the run's
  // impedance file.
  MainChannelClass& RecordingChannel() {
    MainChannelClass& ch = TheSystem().UnitAt(kSystemUnit).MainChannelAt(0);
    ch.SetFraFileHandle(run->ExperimentBeingRun().FraFileHandle());
    return ch;
  }

  // The system's unit at kSystemUnit with an impedance step on main channel
  // 0, and the analyser of the model in kFraSlot on the bus.
  StepClass& Hardware(int model, float start = 1000, float end = 10, int perDecade = 2) {
    UnitClass& u = TheSystem().UnitAt(kSystemUnit);
    u.SetName("Unit A");
    u.SetUniqueId("UNIT-A");
    u.SetOptionCard(2);
    u.SetGpibAddress(5);
    for (int c = 0; c < 8; ++c) u.AuxVChannelAt(c + 8).SetUsedWithMainChannel(0);
    u.AuxVChannelAt(1).SetUsedWithMainChannel(1);
    MainChannelClass& ch = u.MainChannelAt(0);
    ch.SetCurrentStepNumber(0);
    ch.SetFraFileHandle(0);
    StepClass& step = ch.Schedule().StepAt(0);
    step.StepType = StepTypeImpedance;
    step.SubType = 0;
    step.mode = ModeVoltage;
    step.CurrentRange = 0;
    step.VoltageRange = 0;
    step.AcLevel = 0.01f;
    step.FreqStart = start;
    step.FreqEnd = end;
    step.NumFreqPoints = perDecade;
    step.LogSweep = true;
    step.IntegrationSeconds = true;
    step.IntegrationPeriod = 0.1f;
    step.ImpedanceChannelSelection = 1;

    SimulatedGpibFra::Config config;
    config.model = model;
    config.calibration = DefaultUnitCalibration();
    config.now = [this] { return clock.NowMs(); };
    sim = std::make_shared<SimulatedGpibFra>(config);
    bus->AddGpibFra(0, 7, sim);
    unit.fra = sim;
    unit.useBus = true;
    FraClass& fra = Analyser(kFraSlot, static_cast<int16_t>(model));
    fra.SetUniqueId("FRA-1");
    return step;
  }

  // Hardware() on a fresh analyser and no .fra open: for each case of a
  // table that sweeps again.
  StepClass& FreshHardware(int model, float start = 1000, float end = 10, int perDecade = 2) {
    bus->RemoveDevice(0, 7);
    for (int n = 1; n < 64; ++n) fra::ProgramFraRunContext().files.CloseBinaryFile(static_cast<int16_t>(n));
    StepClass& step = Hardware(model, start, end, perDecade);
    TheSystem().FraAt(kFraSlot).SetInitialised(false);
    TheSystem().FraAt(kFraSlot).SetGpibId(0);
    return step;
  }

  std::vector<uint8_t> FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The monitor hands the queued job over; the sequencer then runs tick by
  // tick on the fake clock until it lets its timer go.
  int Sweep(fra::FraRunSequencer& seq, int limit = 20000) {
    seq.tmrFra_Timer();
    int ticks = 0;
    while (seq.tmrFraMeas.Enabled() && ticks < limit) {
      seq.tmrFraMeas_Timer();
      clock.Advance(100);
      ++ticks;
    }
    return ticks;
  }

  int Boxes(const std::string& start) const {
    int n = 0;
    for (const auto& p : ui.shown) n += p.text.rfind(start, 0) == 0;
    return n;
  }

  UnitEngine unit;
  fs::path folder;
  frmExpRunning* run = nullptr;
  std::shared_ptr<SimulatedGpibFra> sim;
};

}  // namespace fratest
