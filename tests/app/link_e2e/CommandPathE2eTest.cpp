// The instrument command path through the engine library (created by its
// ProgID) to the simulated unit on 127.0.0.1: creation on first use, a
// query's reply, an error reply tried five times, and a trigger whose
// reply never comes, which is not sent twice.
#include <gtest/gtest.h>

#include "control/threads/SimpleHostLoop.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionCommands.h"
#include "link/ActiveXHost.h"
#include "link/HardwareRegistry.h"
#include "link/InstrumentTools.h"
#include "platform/CurrentUi.h"
#include "platform/Com.h"
#include "shared/InstrumentCommand.h"
#include "shared/InstrumentOptions.h"
#include "sim/SimulatedFra.h"
#include "sim/SimulatedUnit.h"
#include "support/ScriptedUi.h"
#include "session/SessionOptions.h"

using namespace testsupport;

namespace {

// The host's yields run the engine's host loop.
struct LoopUi : ScriptedUi {
  gctl::SimpleHostLoop* loop = nullptr;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    if (loop) loop->RunPending();
  }
};

class CommandPathE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::AddComSearchFolder(GALVORA_ENGINE_DIR);
    ASSERT_TRUE(sim.Start());
    host.Load(loop);
    ui.loop = &loop;
    ResetTheSystem();
    UnitClass& u = TheSystem().UnitAt(0);
    u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
    u.SetPortNumber(static_cast<int16_t>(sim.Port()));
    registry = std::make_unique<HardwareRegistry>(TheSystem());
    SetCommandEngine(ProgramCommandHost(), &host);
    host.Events().WatchCommands(&ProgramCommandHost());
    SetInstrumentRegistry(ProgramCommandHost(), registry.get());
    InstrumentOptions().ShowCommsErrors = true;
  }
  void TearDown() override {
    host.DoAbortDataTransfer();
    SetCommandEngine(ProgramCommandHost(), nullptr);
    SetInstrumentRegistry(ProgramCommandHost(), nullptr);
    ResetTheSystem();
  }
  gsim::SimulatedUnit sim;
  gctl::SimpleHostLoop loop;
  ActiveXHost host;
  std::unique_ptr<HardwareRegistry> registry;
  LoopUi ui;
  ScopedUi scopedUi{&ui};
};

}  // namespace

TEST_F(CommandPathE2e, QueryAndErrorReply) {
  EXPECT_EQ(host.GetVersion(), "1.6.0.0");
  std::string response, error;
  ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", response, 0, &error)) << error;
  EXPECT_EQ(response, "00:" + gsim::SimulatedUnit::Config{}.identity);
  EXPECT_TRUE(TheSystem().UnitAt(0).CreatedInActiveX());

  int vn = 0;
  sim.SetCommandHandler([&](int, const std::string& cmd) -> std::optional<std::string> {
    if (cmd.rfind("VN", 0) == 0) {
      ++vn;
      return std::string("04:");
    }
    return std::nullopt;
  });
  error = "noerror";
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH1;VN;", response, 0, &error));
  EXPECT_EQ(error, "Instrument error : The action was not allowed on this channel");
  EXPECT_EQ(vn, 5);
}

TEST_F(CommandPathE2e, LostTriggerReplyIsNotRepeated) {
  std::string response, error;
  ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", response, 0, &error)) << error;
  size_t before = sim.FrameLog().size();
  sim.SetSilent(true);
  ui.ExpectMsg("not sent again");
  EXPECT_FALSE(SendInstrumentCommand(ProgramCommandHost(), "CH1;CC;", response, 0, &error));
  size_t triggers = 0;
  for (size_t i = before; i < sim.FrameLog().size(); ++i)
    if (sim.FrameLog()[i].payload.find("CC;") != std::string::npos) ++triggers;
  EXPECT_EQ(triggers, 1u);
}

// The raw command window's path reaches every instrument the hardware list
// names, each on the port its entry gives, before any run has created it.
TEST_F(CommandPathE2e, RawCommandsReachEachUnitAndTheFraOnTheirOwnPorts) {
  gsim::SimulatedUnit second;
  gsim::SimulatedFra fra;
  ASSERT_TRUE(second.Start());
  ASSERT_TRUE(fra.Start());
  UnitClass& u = TheSystem().UnitAt(1);
  u.SetCardNumber(4);
  u.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
  u.SetPortNumber(static_cast<int16_t>(second.Port()));
  FraClass& f = TheSystem().FraAt(0);
  f.SetCardNumber(4);
  f.SetIpAddress(gsim::SimulatedUnit::LoopbackAddress());
  f.SetPortNumber(static_cast<int16_t>(fra.Port()));
  InstrumentOptions().ShowCommsErrors = false;

  for (int16_t id : {0, 1}) {
    const std::string shown = linktools::SendCommandText(platform::ui(), ProgramCommandHost(), id, "CH0;ID;");
    EXPECT_EQ(shown.rfind("00:" + gsim::SimulatedUnit::Config{}.identity + "   (", 0), 0u) << id << ": " << shown;
  }
  // The engine reads the analyser's identity when it connects; the
  // command sent is the last it received.
  const std::string fraReply = linktools::SendCommandText(platform::ui(), ProgramCommandHost(), 100, "ID?");
  EXPECT_EQ(fraReply.rfind("00:IDGalvora 8140", 0), 0u) << fraReply;
  ASSERT_FALSE(fra.Commands().empty());
  EXPECT_EQ(fra.Commands().back(), "ID?");
  for (int16_t id : {0, 1}) EXPECT_TRUE(TheSystem().UnitAt(id).CreatedInActiveX()) << id;
  EXPECT_TRUE(f.CreatedInActiveX());
}
