// The program's own device descriptors over the simulated bus: opening
// (handles from 1 up, failures), EOI, and reading replies with retries.
#include <gtest/gtest.h>

#include <algorithm>

#include "contexts/ProgramLinkContext.h"
#include "platform/ServiceSet.h"
#include "fra/GpibFunc.h"
#include "session/Session.h"
#include "FraTestSupport.h"

using namespace fratest;
using gsim::GpibFault;
namespace gp = platform::gpib;

namespace {

struct DeviceLayer : World {
  DeviceLayer() { bus->AddTextDevice(0, 7, "analyser"); }
  bool Called(const std::string& prefix) const {
    for (const auto& l : bus->CallLog())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

}  // namespace

TEST_F(DeviceLayer, OpensADescriptorFromOneUpEveryCall) {
  const int16_t first = GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7);
  const int16_t second = GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7);
  EXPECT_GE(first, 1);
  EXPECT_GE(second, 1);
  EXPECT_NE(first, second);  // no record of opened devices: each call opens anew
  EXPECT_EQ(bus->OpenDescriptors(0, 7), 2u);
  EXPECT_TRUE(trace.lines.empty());
}

TEST_F(DeviceLayer, ADeviceThatCannotBeOpenedGivesMinusOneWithTraceAndBox) {
  struct Case {
    int board;
    int address;
    bool boardPresent;
    std::string trace;
  };
  const Case cases[] = {
      {0, 7, false, "GpibInitialiseDevice (ibdev) failed : 8100"},  // ERR | CMPL
      {2, 31, true, "GpibInitialiseDevice (ibdev) failed : 8100"},  // address beyond the bus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    bus->SetBoardPresent(c.board, c.boardPresent);
    trace.lines.clear();
    ui.ExpectMsg("The instrument on GPIB Card " + std::to_string(c.board) + ", Address " + std::to_string(c.address) +
                 " could not be initialised.");
    EXPECT_EQ(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), static_cast<int16_t>(c.board), static_cast<int16_t>(c.address)), -1);
    EXPECT_EQ(trace.lines, Lines{c.trace});
    ui.VerifyAllShown();
    bus->SetBoardPresent(c.board, true);
  }
  // The driver refusing the device itself.
  bus->InjectDeviceOpenFault(0, 7, gp::EDVR);
  ui.ExpectMsg("could not be initialised.");
  EXPECT_EQ(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7), -1);
  EXPECT_EQ(GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7) >= 1, true);  // the fault was for one call
}

TEST_F(DeviceLayer, EoiGoesOnlyToAnOpenDescriptor) {
  for (int16_t handle : {0, -1}) {
    ui.ExpectMsg("Assert EOI : Device Not opened (GpibAssertEoi)");
    GpibFunctions::GpibAssertEoi(ProgramGpibPorts(), handle);
  }
  EXPECT_FALSE(Called("ibeot"));
  const int16_t handle = GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7);
  GpibFunctions::GpibAssertEoi(ProgramGpibPorts(), handle);
  EXPECT_TRUE(Called("ibeot " + std::to_string(handle) + " 1"));
  // A descriptor the bus never handed out fails in the driver.
  ui.ExpectMsg("Error setting EOI state (GpibAssertEIO)");
  GpibFunctions::GpibAssertEoi(ProgramGpibPorts(), 999);
}

TEST_F(DeviceLayer, ReadTakesTheReplyAndCountsTheBytes) {
  const int16_t handle = GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7);
  bus->QueueReply(0, 7, "+1.000000E+03,+5.0E-01\r\n");  // 24 bytes
  std::string buffer(10, 'x');
  int16_t count = 80;
  GpibFunctions::GpibReadEnd ended;
  ASSERT_TRUE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count, &ended));
  EXPECT_EQ(count, 24);
  EXPECT_EQ(buffer, "+1.000000E+03,+5.0E-01\r\n");
  EXPECT_TRUE(ended.end);
  EXPECT_FALSE(ended.bytesLost);

  // A reply longer than asked for: the rest waits, and the read says so.
  bus->QueueReply(0, 7, std::string(100, '7'));
  count = 80;
  ASSERT_TRUE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count, &ended));
  EXPECT_EQ(count, 80);
  EXPECT_EQ(buffer.size(), 80u);
  EXPECT_FALSE(ended.end);

  // A negative count asks for nothing and never makes a negative length.
  count = -5;
  ASSERT_TRUE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count, &ended));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer, "");
}

TEST_F(DeviceLayer, FailedReadsAreTriedSixTimesThenBoxed) {
  const int16_t handle = GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7);
  const std::string failure = "GpibReadError ;Ibsta = " + std::to_string(static_cast<int16_t>(gp::ERR | gp::TIMO | gp::CMPL));

  // Five failures and then the reply: True, no box.
  bus->InjectReadFault(0, 7, GpibFault::Timeout, 5);
  bus->QueueReply(0, 7, "12.5\r\n");
  std::string buffer;
  int16_t count = 80;
  EXPECT_TRUE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count));
  EXPECT_EQ(buffer, "12.5\r\n");
  EXPECT_EQ(trace.Count(failure), 5);

  // Six failures: False, one box, six trace lines.
  trace.lines.clear();
  bus->InjectReadFault(0, 7, GpibFault::Timeout, 6);
  bus->QueueReply(0, 7, "kept");
  ui.ExpectMsg("GPIB error reading device (GpibReadResult)");
  count = 80;
  EXPECT_FALSE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count));
  EXPECT_EQ(trace.Count(failure), 6);
  EXPECT_EQ(trace.lines.size(), 6u);

  // A failed read that took part of the reply: the rest reads, marked broken.
  trace.lines.clear();
  bus->InjectReadFault(0, 7, GpibFault::PartialTimeout);
  bus->ClearDevice(0, 7);
  bus->QueueReply(0, 7, "+1.000000E+03,+5.000000E-01\r\n");
  GpibFunctions::GpibReadEnd ended;
  count = 80;
  EXPECT_TRUE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count, &ended));
  EXPECT_TRUE(ended.bytesLost);
}

TEST_F(DeviceLayer, ReadingFromAHandleNotOpenedAsksNothingOfTheBus) {
  for (int16_t handle : {-1, 0}) {
    ui.ExpectMsg("Read : Device Not opened (GpibReadResult)");
    std::string buffer = "abc";
    int16_t count = 80;
    EXPECT_FALSE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count));
    EXPECT_EQ(buffer, std::string(80, '\0'));  // replaced before the handle is looked at
  }
  EXPECT_FALSE(Called("ibrd"));
}

// Two program sessions, each on a bus of its own and nothing installed in
// the process: the program's device calls of each go to its session's bus.
TEST(SessionGpibBus, EachSessionsDeviceCallsGoToTheBusItHolds) {
  gp::ScopedGpibBus nothingInTheProcess(nullptr);
  struct Side {
    std::string reply;
    std::shared_ptr<gsim::SimulatedGpibBus> bus = std::make_shared<gsim::SimulatedGpibBus>();
    app::Session session;
  };
  Side sides[2];
  sides[0].reply = "first\r\n";
  sides[1].reply = "second side\r\n";
  for (Side& side : sides) {
    side.bus->AddTextDevice(0, 7, "analyser");
    side.session.services.InstallFrom(platform::CurrentServices());
    side.session.services.gpibBus = side.bus;
  }
  for (Side& side : sides) {
    SCOPED_TRACE(side.reply);
    app::CurrentSessionScope current(side.session);
    const int16_t handle = GpibFunctions::GpibInitialiseDevice(ProgramGpibPorts(), 0, 7);
    ASSERT_GE(handle, 1);
    GpibFunctions::GpibAssertEoi(ProgramGpibPorts(), handle);
    side.bus->QueueReply(0, 7, side.reply);
    std::string buffer;
    int16_t count = 80;
    ASSERT_TRUE(GpibFunctions::GpibReadResult(ProgramGpibPorts(), handle, buffer, count));
    EXPECT_EQ(buffer, side.reply);
  }
  for (Side& side : sides) {
    EXPECT_EQ(side.bus->OpenDescriptors(0, 7), 1u) << side.reply;
    const auto log = side.bus->CallLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("ibeot", 0) == 0; }), 1)
        << side.reply;
  }
}
