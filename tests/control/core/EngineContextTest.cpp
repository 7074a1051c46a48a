// The engine's context: an engine made with one uses its clock, its
// timings and its transports, and so do its instruments; two engines side
// by side see nothing of each other's; the default context is the
// program's (steady clock, default timings, TCP and the GPIB service).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <typeinfo>

#include "../FakeTransport.h"
#include "FakeInstrument.h"
#include "control/channels/CChannel7350.h"
#include "control/comms/CCommsEthernet.h"
#include "control/comms/CCommsGPIB.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/instruments/CInstrument7350.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "support/FakeClock.h"

using namespace gctl;
using testsupport::FakePeer;

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// An engine with its own fake clock, its own peer on both transports, and
// its own reply time-out for unit commands.
struct Engine {
  explicit Engine(int64_t unitReplyTimeoutMs) : ctrl(Context(unitReplyTimeoutMs)) { ctrl.SetHostLoop(&loop); }
  ~Engine() { ctrl.AbortDataTransfer(); }
  EngineContext Context(int64_t unitReplyTimeoutMs) {
    EngineContext c = DefaultEngineContext();
    c.clock = BorrowedClock(clock);
    c.timings.tickMs = 5;
    c.timings.unitReplyTimeoutMs = unitReplyTimeoutMs;
    c.ethernet = peer.Ethernet();
    c.gpib = peer.Gpib();
    return c;
  }
  bool PeerHeard(const std::string& text) {
    for (const auto& s : peer.Sections())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  int32_t Status(int32_t commandID) {
    std::string response;
    int32_t status = COMMAND_STATUS_NONE;
    return SUCCEEDED(ctrl.GetCommandResponse(commandID, &response, &status)) ? status : -1;
  }

  testsupport::FakeClock clock;
  FakePeer peer;
  SimpleHostLoop loop;
  CGalvoraCtrl ctrl;
};

TEST(EngineContext, TwoEnginesSideBySideEachUseTheirOwnClockTimingsAndTransports) {
  Engine a(1000), b(5000);
  for (Engine* e : {&a, &b}) {
    ASSERT_EQ(e->ctrl.CreateInstrument(0, kEthernetBoard, 0x0100007F, INSTRUMENT_TYPE_7350), S_OK)
        << e->ctrl.GetErrorDescription();
    std::lock_guard<std::mutex> g(e->peer.m);
    e->peer.autoReply = false;  // the commands that follow stay on the wire
  }
  int32_t fromA = 0, fromB = 0;
  ASSERT_EQ(a.ctrl.SendCommand(0, "CH1;AA;", &fromA), S_OK);
  ASSERT_EQ(b.ctrl.SendCommand(0, "CH1;BB;", &fromB), S_OK);
  ASSERT_TRUE(a.loop.RunUntil([&] { return a.PeerHeard("CH1;AA;"); }, 5000));
  ASSERT_TRUE(b.loop.RunUntil([&] { return b.PeerHeard("CH1;BB;"); }, 5000));
  EXPECT_FALSE(a.PeerHeard("BB")) << "engine b's command reached engine a's transport";
  EXPECT_FALSE(b.PeerHeard("AA")) << "engine a's command reached engine b's transport";

  // Two seconds on each engine's own clock: past a's reply time-out, not b's.
  a.clock.Advance(2000);
  b.clock.Advance(2000);
  ASSERT_TRUE(a.loop.RunUntil([&] { return a.Status(fromA) == COMMAND_STATUS_FAILED; }, 5000));
  b.loop.RunFor(100);  // twenty of b's ticks
  const int32_t stillWaiting = b.Status(fromB);
  EXPECT_TRUE(stillWaiting != COMMAND_STATUS_FAILED && stillWaiting != COMMAND_STATUS_COMPLETE && stillWaiting >= 0)
      << stillWaiting;
  // Only b's own clock moves its command on.
  b.clock.Advance(3001);
  EXPECT_TRUE(b.loop.RunUntil([&] { return b.Status(fromB) == COMMAND_STATUS_FAILED; }, 5000));
}

TEST(EngineContext, AGpibInstrumentTalksThroughItsEnginesGpibTransport) {
  Engine a(1000), b(1000);
  ASSERT_EQ(a.ctrl.CreateInstrument(1, 0, 5, INSTRUMENT_TYPE_7350), S_OK) << a.ctrl.GetErrorDescription();
  EXPECT_TRUE(a.PeerHeard("  CH0;ID;")) << "the unit's start over GPIB";
  EXPECT_TRUE(b.peer.Sections().empty());
}

TEST(EngineContext, TheDefaultContextIsTheProgramsEngine) {
  const EngineContext c = DefaultEngineContext();
  EXPECT_EQ(c.timings, EngineTimings{});
  ASSERT_TRUE(c.clock);
  EXPECT_NEAR(static_cast<double>(c.clock->NowMs()), static_cast<double>(SteadyMs()), 1000.0);
  const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(
      c.clock->WallNow() - std::chrono::system_clock::now());
  EXPECT_LE(std::abs(wallMs.count()), 1000);

  auto shared = std::make_shared<const EngineContext>(c);
  testsupport::FakeInstrument owner(shared, kEthernetBoard, 0, 0);
  CThreadBase thread;
  ASSERT_TRUE(c.ethernet && c.gpib);
  auto tcp = c.ethernet(owner, thread);
  EXPECT_NE(dynamic_cast<CCommsEthernet*>(tcp.get()), nullptr);
  auto gpib = c.gpib(owner, thread);
  EXPECT_NE(dynamic_cast<CCommsGPIB*>(gpib.get()), nullptr);
  EXPECT_EQ(c.instrumentTypes.count(INSTRUMENT_TYPE_3315), 1u) << "the FRA option";
  CInstrument7350 unit(shared, kEthernetBoard, 0, 0);
  ASSERT_TRUE(c.unitChannels);
  EXPECT_NE(dynamic_cast<CChannel7350*>(c.unitChannels(unit, 0).get()), nullptr);
  EXPECT_TRUE(c.experiments);

  // A control made without a context runs with the default one.
  CGalvoraCtrl ctrl;
  EXPECT_EQ(ctrl.Context().timings, EngineTimings{});
  EXPECT_EQ(typeid(*ctrl.Context().clock), typeid(*c.clock));
  EXPECT_TRUE(ctrl.Context().ethernet && ctrl.Context().gpib && ctrl.Context().experiments);
}

// The instruments, their transports and commands read the engine's clock
// and timings, not another engine's.
TEST(EngineContext, AnInstrumentAndItsCommandsReadTheirEnginesClockAndTimings) {
  testsupport::FakeClock clock;
  clock.MoveTo(123456);
  EngineContext c = DefaultEngineContext();
  c.clock = BorrowedClock(clock);
  c.timings.lockTimeoutMs = 7;
  auto shared = std::make_shared<const EngineContext>(c);
  testsupport::FakeInstrument unit(shared, kEthernetBoard, 0, 0);
  EXPECT_EQ(unit.NowMs(), 123456);
  EXPECT_EQ(unit.Timings().lockTimeoutMs, 7);
  int32_t id = 0;
  ASSERT_EQ(unit.SendCommand("CH1;AA;", &id, 0, ReplyTarget::Host(), 1), S_OK);
  std::string dump;
  clock.Advance(250);
  ASSERT_EQ(unit.DumpCommandList(&dump), S_OK);
  EXPECT_NE(dump.find(std::to_string(id) + "\t250\t"), std::string::npos) << dump;
}

}  // namespace
