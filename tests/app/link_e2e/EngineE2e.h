#pragma once
// The real engine and a simulated unit on 127.0.0.1 behind the program's
// engine host, with the channel model and the host's event handlers
// subscribed: the fixture of end-to-end tests that map an experiment into
// the engine themselves, as run control does for the program.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "session/SessionCommands.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "hardware/SessionSystem.h"
#include "link/ActiveXHost.h"
#include "link/ChannelModelEvents.h"
#include "link/HostEventHandlers.h"
#include "schedule/Schedule.h"
#include "shared/FrameServices.h"
#include "shared/Format.h"
#include "shared/InstrumentOptions.h"
#include "sim/ReadingStream.h"
#include "sim/SimulatedUnit.h"
#include "support/ScriptedUi.h"
#include "support/StandInServices.h"
#include "support/TempDir.h"
#include "../link/LinkTestSupport.h"
#include "session/SessionOptions.h"
#include "platform/Clock.h"

namespace linktest {

// The host's yields run the engine's host loop.
struct LoopUi : testsupport::ScriptedUi {
  gctl::SimpleHostLoop* loop = nullptr;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (loop) loop->RunPending();
  }
};

class EngineE2e : public ::testing::Test {
 protected:
  // Unit slot 0 ("btu01") points at the simulated unit.
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    host.Attach(ctrl, loop);
    ui.loop = &loop;
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), gctl::S_OK);
    SetCommandEngine(ProgramCommandHost(), &host);
    host.Events().WatchCommands(&ProgramCommandHost());
    world.engines.Install(&host);
    InstrumentOptions().ShowCommsErrors = false;
    UnitClass& u = NameUnit(0, "btu01");
    u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
    u.SetPortNumber(static_cast<int16_t>(sim.Port()));
    u.SetCardNumber(4);
  }
  void TearDown() override { host.DoAbortDataTransfer(); }
  // The engine's context: short timings.
  static std::shared_ptr<gctl::EngineContext> ShortTimings() {
    auto c = std::make_shared<gctl::EngineContext>(gctl::DefaultEngineContext());
    c->timings.tickMs = 20;
    c->timings.infoWaitMs = 1000;
    c->timings.unitReplyTimeoutMs = 500;
    return c;
  }
  // Creates the unit in the engine through the command path and marks its
  // first channel as running engine experiment 0 with a 600 s step.
  void PrepareChannelForRun(std::shared_ptr<gsim::ReadingStream> stream) {
    sim.SetReadingStream(1, std::move(stream));
    std::string reply, error;
    ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH1;ID;", reply, 0, &error)) << error;
    MainChannelClass& ch = TheSystem().UnitAt(0).MainChannelAt(0);
    ch.SetStatus(2);
    ch.SetExperimentID(0);
    ch.SetExpFilename(dir / "cell.exp");
    ch.Schedule().StepAt(0).StepType = 1;
    ch.Schedule().StepAt(0).Duration = 600;
    ch.SetCurrentStepStartTime(OleNow(platform::clock()));
  }
  // Maps channel 0 of unit 0 into engine experiment 0 and starts it.
  void StartEngineExperiment() {
    ASSERT_EQ(ctrl.CreateExperiment(0, dir / "cell", "Galvora"), gctl::S_OK) << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, 0), gctl::S_OK);
    ASSERT_EQ(ctrl.StartExperiment(0), gctl::S_OK) << ctrl.GetErrorDescription();
  }
  bool SentToUnit(const std::string& text) {
    for (const auto& f : sim.FrameLog())
      if (f.payload.find(text) != std::string::npos) return true;
    return false;
  }

  LinkWorld world;  // the hardware list, run owner and registry; its engines replaced in SetUp
  testsupport::TempDir dir;
  // The event handlers reach run control through the run service; these
  // tests run without it.
  testsupport::StandInServices<app::RunService> standInRuns;
  gsim::SimulatedUnit sim;
  gctl::SimpleHostLoop loop;
  // The engine's context is the test's own: a fixture may change it in its
  // set-up, before the engine creates the instruments that read it.
  std::shared_ptr<gctl::EngineContext> context = ShortTimings();
  gctl::CGalvoraCtrl ctrl{std::shared_ptr<const gctl::EngineContext>(context)};
  ActiveXHost host;
  LoopUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  ChannelModelEvents model{host.Events(), world.Context()};
  HostEventHandlers handlers{host.Events(), model, world.Context(), [this](std::function<void()> f) { loop.Post(std::move(f)); }};
};

}  // namespace linktest
