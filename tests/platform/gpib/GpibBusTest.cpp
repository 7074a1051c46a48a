// The GPIB service over the simulated bus: per-thread status words, the
// board calls of the listener search, messages to and from a unit and a
// text device, and every injected fault.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/ServiceSet.h"
#include "platform/Gpib.h"
#include "sim/SimulatedGpibBus.h"
#include "sim/SimulatedUnit.h"

namespace gp = platform::gpib;
using gsim::GpibBoardCall;
using gsim::GpibFault;
using gsim::SimulatedGpibBus;

namespace {

// ERR is one bit of the status word and can stand beside others, as it does with TIMO after a
// timed-out read, so it is masked out instead of comparing the whole word.
bool Failed(int sta) { return (sta & gp::ERR) != 0; }

// Makes a single read and cuts the buffer to the byte count of this thread's status, not at a zero
// byte, so binary readings come through whole. The status ibrd returns is dropped: a failed read
// gives back whatever arrived, perhaps nothing, and callers check ThreadIbsta() before their next
// call replaces it.
std::string ReadAll(int ud, long size = 256) {
  std::string buf(static_cast<size_t>(size), '\0');
  gp::ibrd(ud, buf.data(), size);
  buf.resize(static_cast<size_t>(gp::ThreadIbcntl()));
  return buf;
}

// The length goes along explicitly, so no terminator is sent: "*IDN?" counts as 5 bytes.
int Write(int ud, const std::string& text) { return gp::ibwrt(ud, text.data(), static_cast<long>(text.size())); }

class GpibBusTest : public ::testing::Test {
 protected:
  // Must stay declared before `installed`, which is initialised from it. Members are destroyed in
  // reverse order, so the installation ends before the fixture lets go of its bus.
  std::shared_ptr<SimulatedGpibBus> bus = std::make_shared<SimulatedGpibBus>();
  gp::ScopedGpibBus installed{bus};
};

}  // namespace

TEST(GpibService, WithoutAnyBusEveryCallFailsAsNoBoard) {
  gp::ScopedGpibBus systemOnly(gp::SystemBus());
  if (gp::DriverPresent()) GTEST_SKIP() << "this system has a GPIB driver library";
  EXPECT_EQ(gp::ibfind("GPIB0"), -1);
  EXPECT_TRUE(Failed(gp::ThreadIbsta()));
  EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
  EXPECT_EQ(gp::ibdev(0, 5, 0, gp::T1s, 1, 0), -1);
  EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
  char buf[8];
  // Starts at 1 so that the check for 0 at the end proves that ibln clears it even when the call
  // fails.
  short listening = 1;
  const std::function<int()> calls[] = {
      [&] { return gp::ibwrt(1, "x", 1); },       [&] { return gp::ibrd(1, buf, 8); },
      [&] { return gp::ibrsp(1, buf); },          [&] { return gp::ibclr(1); },
      [&] { return gp::ibsic(1); },               [&] { return gp::ibsre(1, 1); },
      [&] { return gp::ibln(1, 5, 0, &listening); }, [&] { return gp::ibpad(1, 0); },
      [&] { return gp::ibeot(1, 1); },            [&] { return gp::ibonl(1, 0); },
      [&] { return gp::ibtmo(1, gp::T1s); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Failed(calls[i]()));
    EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
  }
  EXPECT_EQ(listening, 0);
}

TEST_F(GpibBusTest, StatusWordsBelongToTheCallingThread) {
  bus->AddTextDevice(0, 5, "DEV");
  int ud = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  ASSERT_GE(ud, 0);
  ASSERT_FALSE(Failed(Write(ud, "*IDN?")));
  ASSERT_EQ(gp::ThreadIbcntl(), 5);
  std::thread other([] {
    EXPECT_EQ(gp::ThreadIbsta(), 0);  // nothing called on this thread yet
    // Fails on purpose: if the status words were shared, this error and its count would replace
    // those of the write above. The main thread makes no bus call between that write and its last
    // checks.
    gp::ibdev(9, 5, 0, gp::T1s, 1, 0);
    EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
  });
  other.join();
  EXPECT_FALSE(Failed(gp::ThreadIbsta()));
  EXPECT_EQ(gp::ThreadIbcntl(), 5);
}

TEST_F(GpibBusTest, ListenerSearchFindsTheDevicesOfPresentBoards) {
  bus->AddTextDevice(0, 3, "A");
  bus->AddUnit(0, 17, std::make_shared<gsim::SimulatedUnit>());
  bus->AddTextDevice(2, 29, "C");
  // Board 1 is absent, while board 3 is present without devices. Board 3 passes every call below
  // but gets no entry in `found`, since an entry is created only when a listener is pushed.
  bus->SetBoardPresent(1, false);
  std::map<int, std::vector<int>> found;
  for (int board = 0; board < 4; ++board) {
    int ud = gp::ibfind(gp::BoardName(board).c_str());
    if (board == 1) {
      EXPECT_EQ(ud, -1);
      EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
      continue;
    }
    ASSERT_GT(ud, 0) << "a board descriptor is never 0, which callers take for none";
    EXPECT_FALSE(Failed(gp::ibsic(ud)));
    EXPECT_FALSE(Failed(gp::ibsre(ud, -1)));
    EXPECT_FALSE(Failed(gp::ibpad(ud, 0)));
    EXPECT_TRUE(bus->RemoteEnabled(board));
    // Address 0 is left out because ibpad has just given it to the board itself. The device at 29
    // on board 2 covers the upper end of the range.
    for (int pad = 1; pad <= 29; ++pad) {
      // Fresh for each address, so an earlier device's answer cannot be counted again.
      short listening = 0;
      ASSERT_FALSE(Failed(gp::ibln(ud, pad, gp::NO_SAD, &listening)));
      if (listening) found[board].push_back(pad);
    }
  }
  EXPECT_EQ(found, (std::map<int, std::vector<int>>{{0, {3, 17}}, {2, {29}}}));
  EXPECT_EQ(gp::ibfind("gpib2"), gp::ibfind("GPIB2")) << "names match in either case, one descriptor per board";
  EXPECT_EQ(gp::ibfind("GPIB4"), -1);
}

TEST_F(GpibBusTest, BoardCallsFailAsInjected) {
  struct Case {
    GpibBoardCall call;
    std::function<int(int ud)> make;
  };
  short listening = 0;
  const Case cases[] = {
      {GpibBoardCall::InterfaceClear, [](int ud) { return gp::ibsic(ud); }},
      {GpibBoardCall::RemoteEnable, [](int ud) { return gp::ibsre(ud, 1); }},
      {GpibBoardCall::PrimaryAddress, [](int ud) { return gp::ibpad(ud, 0); }},
      {GpibBoardCall::Listeners, [&](int ud) { return gp::ibln(ud, 5, 0, &listening); }},
  };
  bus->AddTextDevice(0, 5, "A");
  int ud = gp::ibfind("GPIB0");
  for (const Case& c : cases) {
    bus->InjectBoardFault(0, c.call, gp::ECIC);
    EXPECT_TRUE(Failed(c.make(ud)));
    EXPECT_EQ(gp::ThreadIberr(), gp::ECIC);
    EXPECT_FALSE(Failed(c.make(ud))) << "the fault is for one call";
  }
  // A Find fault strikes before there is a descriptor, so it does not fit the table above. It too
  // is used up by one call: the second ibfind succeeds.
  bus->InjectBoardFault(3, GpibBoardCall::Find, gp::EDVR);
  EXPECT_EQ(gp::ibfind("GPIB3"), -1);
  EXPECT_GT(gp::ibfind("GPIB3"), 0);
  // A device descriptor is no board for the interface calls.
  int dev = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  EXPECT_TRUE(Failed(gp::ibsic(dev)));
  EXPECT_EQ(gp::ThreadIberr(), gp::EARG);
}

TEST_F(GpibBusTest, UnitAnswersEachSectionAndReadingsInTwoMessages) {
  auto unit = std::make_shared<gsim::SimulatedUnit>();
  auto stream = std::make_shared<gsim::ReadingStream>();
  stream->Readings(2);
  unit->SetReadingStream(1, stream);
  bus->AddUnit(1, 7, unit);
  int ud = gp::ibdev(1, 7, 0, gp::T1s, 1, 0);
  ASSERT_FALSE(Failed(Write(ud, "  CH0;ID;")));
  EXPECT_EQ(ReadAll(ud), "00:" + gsim::SimulatedUnit::Config{}.identity);
  EXPECT_TRUE(gp::ThreadIbsta() & gp::END);

  ASSERT_FALSE(Failed(Write(ud, "  CH1;GR01,00100;")));
  // The header and the readings are separate messages, so the first read stops after "00:"
  // although its buffer has room for more. The readings need a read of their own, in this order.
  EXPECT_EQ(ReadAll(ud), "00:");
  std::string words = ReadAll(ud);
  EXPECT_EQ(words.size(), 8u);  // two readings of two words
  // Words arrive high byte first. The casts to uint8_t matter where char is signed: bytes 0x12
  // 0x80 give 0x1280, but without the cast the low byte would widen to a negative number and the
  // result would be 0xFF80.
  EXPECT_EQ(static_cast<uint16_t>((uint8_t(words[0]) << 8) | uint8_t(words[1])), gsim::ReadingStream::DataWord(0, 0));
  // Nothing more waits: the read times out at once.
  EXPECT_EQ(ReadAll(ud), "");
  EXPECT_EQ(gp::ThreadIbsta() & (gp::ERR | gp::TIMO), gp::ERR | gp::TIMO);
  EXPECT_EQ(gp::ThreadIberr(), gp::EABO);
  EXPECT_EQ(bus->Messages(1, 7), (std::vector<std::string>{"  CH0;ID;", "  CH1;GR01,00100;"}));
}

TEST_F(GpibBusTest, TextDeviceAnswersThroughItsHandler) {
  bus->AddTextDevice(0, 9, "ACME,FRA,1", [](const std::string& m) -> std::optional<std::string> {
    if (m == "FREQ?") return std::string("1000");
    return std::nullopt;
  });
  int ud = gp::ibdev(0, 9, 0, gp::T1s, 1, 0);
  struct Case {
    std::string message;
    std::string reply;
  };
  // The handler declines "*IDN?", which is then answered with the identity, with or without a
  // newline. It declines "FREQ 10" as well, and that leaves nothing to read.
  const Case cases[] = {{"*IDN?", "ACME,FRA,1"}, {"*IDN?\n", "ACME,FRA,1"}, {"FREQ?", "1000"}, {"FREQ 10", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_FALSE(Failed(Write(ud, c.message)));
    EXPECT_EQ(ReadAll(ud), c.reply);
  }
  // A small buffer takes the reply in parts; END comes with the last.
  Write(ud, "*IDN?");
  // The reply has 10 bytes: 4 go into this read and the other 6 wait for the next one.
  EXPECT_EQ(ReadAll(ud, 4), "ACME");
  EXPECT_FALSE(gp::ThreadIbsta() & gp::END);
  EXPECT_EQ(ReadAll(ud, 40), ",FRA,1");
  EXPECT_TRUE(gp::ThreadIbsta() & gp::END);
}

TEST_F(GpibBusTest, WriteFaults) {
  struct Case {
    GpibFault fault;
    int err;          // -1: the call succeeds
    long count;       // bytes the call reports
    bool delivered;   // the message is complete at the device
  };
  const Case cases[] = {
      {GpibFault::NoListener, gp::ENOL, 0, false},  {GpibFault::BusError, gp::EBUS, 0, false},
      {GpibFault::Timeout, gp::EABO, 0, false},     {GpibFault::DriverError, gp::EDVR, 0, false},
      {GpibFault::PartialWrite, -1, 10, false},
  };
  bus->AddTextDevice(0, 4, "X");
  int ud = gp::ibdev(0, 4, 0, gp::T1s, 1, 0);
  const std::string text = "0123456789ABCDEFGHIJ";
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    // Messages pile up per device, so each round starts empty and the last check sees this round's
    // text alone.
    bus->ClearMessages(0, 4);
    bus->InjectWriteFault(0, 4, c.fault);
    int sta = Write(ud, text);
    // The test is >= 0, not > 0, because EDVR has the code 0; only -1 stands for success.
    EXPECT_EQ(Failed(sta), c.err >= 0);
    if (c.err >= 0) {
      EXPECT_EQ(gp::ThreadIberr(), c.err);
    }
    if (c.fault == GpibFault::Timeout) {
      EXPECT_TRUE(sta & gp::TIMO);
    }
    EXPECT_EQ(gp::ThreadIbcntl(), c.count);
    // Only complete messages are listed. After PartialWrite, 10 of the 20 bytes are at the device,
    // yet the list is still empty.
    EXPECT_EQ(bus->Messages(0, 4).empty(), !c.delivered);
    // The rest of a cut write completes the message; after a failed one the
    // whole text goes again.
    std::string rest = text.substr(static_cast<size_t>(c.count));
    // With a count of 10, `rest` is "ABCDEFGHIJ" and the device joins it to the first half; with a
    // count of 0 it is the whole text.
    ASSERT_FALSE(Failed(Write(ud, rest)));
    EXPECT_EQ(bus->Messages(0, 4), std::vector<std::string>{text});
  }
}

TEST_F(GpibBusTest, ReadFaults) {
  struct Case {
    GpibFault fault;
    int err;
    std::string got;   // bytes the faulty read delivers
    std::string next;  // what the following read gets
  };
  const Case cases[] = {
      {GpibFault::Timeout, gp::EABO, "", "ABCDEFGH"},
      {GpibFault::PartialTimeout, gp::EABO, "ABCD", "EFGH"},
      {GpibFault::BusError, gp::EBUS, "", "ABCDEFGH"},
      {GpibFault::NoListener, gp::ENOL, "", "ABCDEFGH"},
      {GpibFault::DriverError, gp::EDVR, "", "ABCDEFGH"},
  };
  bus->AddTextDevice(2, 1, "X");
  int ud = gp::ibdev(2, 1, 0, gp::T1s, 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    bus->QueueReply(2, 1, "ABCDEFGH");
    bus->InjectReadFault(2, 1, c.fault);
    EXPECT_EQ(ReadAll(ud), c.got);
    EXPECT_TRUE(Failed(gp::ThreadIbsta()));
    EXPECT_EQ(gp::ThreadIberr(), c.err);
    // Also drains the reply, so that nothing is left over for the next case. The checks on the
    // fault have to come first, since this read overwrites the status words.
    EXPECT_EQ(ReadAll(ud), c.next);
    EXPECT_FALSE(Failed(gp::ThreadIbsta()));
  }
}

TEST_F(GpibBusTest, MissingBoardAndDeviceAndDescriptors) {
  bus->AddTextDevice(0, 5, "X");
  EXPECT_EQ(gp::ibdev(0, 31, 0, gp::T1s, 1, 0), -1);
  EXPECT_EQ(gp::ThreadIberr(), gp::EARG);
  int absent = gp::ibdev(0, 6, 0, gp::T1s, 1, 0);
  ASSERT_GE(absent, 0) << "opening needs no device at the address";
  EXPECT_TRUE(Failed(Write(absent, "X")));
  EXPECT_EQ(gp::ThreadIberr(), gp::ENOL);

  // Two opens of one address give independent descriptors: closing `a` makes only `a` unusable,
  // and `b` remains open for the missing-board check below.
  int a = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  int b = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(bus->OpenDescriptors(0, 5), 2u);
  EXPECT_FALSE(Failed(gp::ibonl(a, 0)));
  EXPECT_EQ(bus->OpenDescriptors(0, 5), 1u);
  EXPECT_TRUE(Failed(Write(a, "X")));
  EXPECT_EQ(gp::ThreadIberr(), gp::EDVR);

  // The board goes away under the open descriptor `b`: its writes then fail with ENEB, not with
  // EDVR as on the closed `a`.
  bus->SetBoardPresent(0, false);
  EXPECT_TRUE(Failed(Write(b, "X")));
  EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
  EXPECT_EQ(gp::ibdev(0, 5, 0, gp::T1s, 1, 0), -1);
  EXPECT_EQ(gp::ThreadIberr(), gp::ENEB);
}

TEST_F(GpibBusTest, SerialPollClearAndRemoteLockout) {
  bus->AddTextDevice(0, 5, "X");
  bus->AddTextDevice(0, 6, "Y");
  bus->SetStatusByte(0, 5, 0x01);
  int ud = gp::ibdev(0, 5, 0, gp::T1s, 1, 0);
  char spr = 0;
  ASSERT_FALSE(Failed(gp::ibrsp(ud, &spr)));
  EXPECT_EQ(spr, 0x01);
  Write(ud, "*IDN?");
  gp::ibrsp(ud, &spr);
  // The byte set above, 0x01, is combined with 0x10 for the unread reply, giving 0x11.
  EXPECT_EQ(spr, 0x11) << "a waiting reply shows in the status byte";
  ASSERT_FALSE(Failed(gp::ibclr(ud)));
  EXPECT_EQ(ReadAll(ud), "") << "clearing drops the waiting reply";

  // NOADDR ends the list, so the 7 behind it is not addressed. No device is there, and reaching it
  // would fail with ENOL, as address 8 does below.
  gp::SetRWLS(0, {5, 6, gp::NOADDR, 7});
  EXPECT_FALSE(Failed(gp::ThreadIbsta()));
  EXPECT_TRUE(bus->RemoteLocked(0, 5));
  EXPECT_TRUE(bus->RemoteLocked(0, 6));
  gp::SetRWLS(0, {8});
  EXPECT_EQ(gp::ThreadIberr(), gp::ENOL);
}
