// The GPIB transport against the simulated bus: opening and reopening the
// device, section writes and reply reads under every bus fault, section
// cutting with its pause, and the transport lock's time-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/comms/CCommsGPIB.h"
#include "control/instruments/CInstrument.h"
#include "control/threads/COutputDebug.h"
#include "control/threads/CSignal.h"
#include "control/interface/EngineContext.h"
#include "platform/Gpib.h"
#include "sim/SimulatedGpibBus.h"
#include "support/FakeClock.h"

using namespace gctl;
using gsim::GpibFault;
using gsim::SimulatedGpibBus;

namespace {

constexpr int kBoard = 1;
constexpr int kPad = 12;

// The transport's owner: records every reply handed to it.
class RecordingInstrument : public CInstrument {
 public:
  explicit RecordingInstrument(std::shared_ptr<const EngineContext> context)
      : CInstrument(std::move(context), kBoard, kPad, 0) {}
  // Storing every reply as its own entry lets a test tell one empty reply, {""}, from no reply at
  // all, {}.
  HRESULT ReceivedData(std::string reply) override {
    replies.push_back(std::move(reply));
    return S_OK;
  }
  // The remaining overrides are stubs, since the tests call the transport directly and not through
  // the instrument.
  HRESULT CheckInstrument() override { return E_FAIL; }
  HRESULT SendCommandPrivate() override { return S_OK; }
  HRESULT GetInstrumentInfo(std::vector<std::string>&, uint32_t&, int32_t) override { return S_OK; }
  std::vector<std::string> replies;
};

// Opens up the section write, so that a test can send one exact text, and the lock, so that a test
// can hold it from another thread.
class TestableGpib : public CCommsGPIB {
 public:
  using CCommsGPIB::CCommsGPIB;
  using CCommsGPIB::SendCommandSection;
  CMutexLock& TransportLock() { return lock_; }
};

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind with position 0 matches only at the start of a line, so a call name further along in a
  // logged line is not counted.
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

class CommsGpibTest : public ::testing::Test {
 protected:
  // The device must be on the bus before Connect can open it. The call log is cleared last, so the
  // tests count only the calls they cause themselves and not the ibdev made here.
  void SetUp() override {
    COutputDebug::SetSink([this](std::string_view line) {
      // Trace lines may come from more than one thread, so the list is changed under the mutex.
      std::lock_guard<std::mutex> g(traceMutex);
      traces.emplace_back(line);
    });
    bus->AddTextDevice(kBoard, kPad, "DEV");
    ASSERT_EQ(comms.Connect(kBoard, kPad, 0, &signal), S_OK);
    bus->ClearCallLog();
  }
  // The sink captures this fixture, so it must be taken out before the fixture is destroyed; a
  // later trace line would otherwise write into a dead list.
  void TearDown() override { COutputDebug::SetSink(nullptr); }
  // The engine context of the transports' owners: the fake clock.
  std::shared_ptr<const EngineContext> Context() {
    // Only the clock of the default context is replaced. It is borrowed, not owned, so it has to
    // outlive every context made here.
    EngineContext c = DefaultEngineContext();
    c.clock = BorrowedClock(clock);
    return std::make_shared<const EngineContext>(std::move(c));
  }
  // Counts the lines that contain the text anywhere, so a test can look for a fragment without
  // knowing the whole line.
  size_t Traced(const std::string& text) {
    std::lock_guard<std::mutex> g(traceMutex);
    return static_cast<size_t>(std::count_if(traces.begin(), traces.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  HRESULT Section(const std::string& text) { return comms.SendCommandSection(text.data(), text.size()); }

  // The order of these members matters, as they are built from top to bottom: the bus is installed
  // and the clock exists before owner calls Context(), and comms needs owner. They are destroyed
  // in reverse, so comms goes before everything it uses.
  std::shared_ptr<SimulatedGpibBus> bus = std::make_shared<SimulatedGpibBus>();
  platform::gpib::ScopedGpibBus installed{bus};
  testsupport::FakeClock clock;
  RecordingInstrument owner{Context()};
  TestableGpib comms{&owner};
  CSignal signal;
  std::mutex traceMutex;
  std::vector<std::string> traces;
};

}  // namespace

// Boards 0 to 3 and addresses 0 to 30 are accepted. Arguments out of range are refused before the
// open connection is touched, so the state stays connected. A board that is in range but absent
// costs the old connection as well.
TEST_F(CommsGpibTest, ConnectChecksItsArgumentsAndAlwaysEndsTheOwnersWait) {
  struct Case {
    int board, address;
    bool boardPresent;
    HRESULT result;
    int32_t state;  // after the call (a refused call leaves the old one)
  };
  const Case cases[] = {
      {0, 30, true, S_OK, COMMS_CONNECTED},       {3, 0, true, S_OK, COMMS_CONNECTED},
      {0, 31, true, E_INVALIDARG, COMMS_CONNECTED}, {4, 5, true, E_INVALIDARG, COMMS_CONNECTED},
      {-1, 5, true, E_INVALIDARG, COMMS_CONNECTED}, {2, 5, false, E_FAIL, COMMS_NOT_CONNECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.board) + "/" + std::to_string(c.address));
    RecordingInstrument o(Context());
    CCommsGPIB t(&o);
    // Connects to a good device first, so that each row has an earlier connection to keep or to
    // lose.
    ASSERT_EQ(t.Connect(kBoard, kPad, 0, nullptr), S_OK);
    bus->SetBoardPresent(2, c.boardPresent);
    CSignal s;
    EXPECT_EQ(t.Connect(c.board, c.address, 0, &s), c.result);
    // The signal must be set on failure too, or an owner waiting for the connection would be left
    // to wait.
    EXPECT_TRUE(s.IsSet());
    EXPECT_EQ(t.State(), c.state);
    // The descriptor and the state must agree: it is non-negative exactly when the transport is
    // connected.
    EXPECT_EQ(t.Device() >= 0, c.state == COMMS_CONNECTED);
  }
}

TEST_F(CommsGpibTest, ReopeningTakesTheOldDescriptorOffLineFirst) {
  const int old = comms.Device();
  EXPECT_EQ(bus->OpenDescriptors(kBoard, kPad), 1u);
  // Connect without arguments reopens the same board and address, as the "ibdev 1 12" in the log
  // shows. The old descriptor is released first, which keeps the count at one.
  ASSERT_EQ(comms.Connect(), S_OK);
  EXPECT_NE(comms.Device(), old);
  EXPECT_EQ(bus->OpenDescriptors(kBoard, kPad), 1u);
  auto log = bus->CallLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "ibonl " + std::to_string(old) + " 0");
  EXPECT_EQ(log[1].rfind("ibdev 1 12", 0), 0u);
  // Retries that reopen the device leave one descriptor open, not one per retry.
  bus->InjectWriteFault(kBoard, kPad, GpibFault::Timeout, 3);
  EXPECT_EQ(Section("X;"), E_FAIL);
  EXPECT_EQ(bus->OpenDescriptors(kBoard, kPad), 1u);
  {
    // The inner scope ends the second transport's life, so the count goes from two back to one
    // through its destructor.
    RecordingInstrument o(Context());
    CCommsGPIB gone(&o);
    gone.Connect(kBoard, kPad, 0, nullptr);
    EXPECT_EQ(bus->OpenDescriptors(kBoard, kPad), 2u);
  }
  EXPECT_EQ(bus->OpenDescriptors(kBoard, kPad), 1u) << "a transport going away gives its descriptor back";
}

// A section gets three write attempts at most. A partial write continues with the rest on the same
// descriptor; a time-out or driver error reopens the device and sends again, even after the last
// attempt, hence three reopens for three time-outs. A missing listener or a bus error ends the
// write at once.
TEST_F(CommsGpibTest, SectionWritesUnderEveryFault) {
  struct Case {
    const char* name;
    std::vector<GpibFault> faults;
    HRESULT result;
    size_t writes;     // ibwrt calls
    size_t reopens;    // ibdev calls
    bool delivered;    // the device has the whole section
    const char* trace; // a line the write leaves (or "")
  };
  using F = GpibFault;
  const Case cases[] = {
      {"clean", {}, S_OK, 1, 0, true, ""},
      {"half then rest", {F::PartialWrite}, S_OK, 2, 0, true, "SendCommandSection() partial write"},
      {"three partial writes", {F::PartialWrite, F::PartialWrite, F::PartialWrite}, E_FAIL, 3, 0, false,
       "SendCommandSection() partial write"},
      {"no listener", {F::NoListener}, E_FAIL, 1, 0, false, "SendCommandSection() EBUS or ENOL"},
      {"bus error", {F::BusError}, E_FAIL, 1, 0, false, "SendCommandSection() EBUS or ENOL"},
      {"two time-outs", {F::Timeout, F::Timeout}, S_OK, 3, 2, true, "SendCommandSection() retry"},
      {"three time-outs", {F::Timeout, F::Timeout, F::Timeout}, E_FAIL, 3, 3, false, "SendCommandSection() retry"},
      {"driver error", {F::DriverError}, S_OK, 2, 1, true, "SendCommandSection() retry"},
  };
  const std::string section = "  CH1;SS1,2,3,4;";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus->ClearCallLog();
    bus->ClearMessages(kBoard, kPad);
    traces.clear();
    for (F f : c.faults) bus->InjectWriteFault(kBoard, kPad, f);
    EXPECT_EQ(Section(section), c.result);
    auto log = bus->CallLog();
    EXPECT_EQ(CountPrefix(log, "ibwrt"), c.writes);
    EXPECT_EQ(CountPrefix(log, "ibdev"), c.reopens);
    // On success the device must hold exactly one message equal to the section, so a section sent
    // in two halves may not arrive as two messages or with a part repeated.
    EXPECT_EQ(bus->Messages(kBoard, kPad), c.delivered ? std::vector<std::string>{section} : std::vector<std::string>{});
    if (*c.trace) {
      EXPECT_GE(Traced(c.trace), 1u);
    }
    // The search text holds the full section, so even the attempt that sends only the remaining
    // half traces the whole of it.
    EXPECT_EQ(Traced("CCommsGPIB::SendCommandSection() - " + section), c.writes) << "the section is traced on every attempt";
    // A write left open by a failed section must not run into the next case.
    bus->ClearDevice(kBoard, kPad);
  }
  // Readings requests and status queries are not traced.
  traces.clear();
  EXPECT_EQ(Section("  CH1;GR01,25000;"), S_OK);
  EXPECT_EQ(Section("ST?;"), S_OK);
  EXPECT_EQ(Traced("SendCommandSection() - "), 0u);
}

// The descriptor is still open when the board disappears, so the first ibwrt goes out and meets
// the driver error. The reopening then fails, which ends the write after one attempt instead of
// three.
TEST_F(CommsGpibTest, AFailedReopeningEndsTheWrite) {
  bus->InjectWriteFault(kBoard, kPad, GpibFault::DriverError);
  bus->SetBoardPresent(kBoard, false);
  EXPECT_EQ(Section("X;"), E_FAIL);
  EXPECT_EQ(CountPrefix(bus->CallLog(), "ibwrt"), 1u);
  EXPECT_EQ(Traced("SendCommandSection() Failed Connect()"), 1u);
  EXPECT_EQ(comms.State(), COMMS_NOT_CONNECTED);
  EXPECT_EQ(comms.SendCommand("X;", nullptr), E_FAIL) << "no device: nothing is sent";
}

// Several messages are joined into one reply for the owner, and what arrived before a failure is
// still delivered, as "00:" shows. Unlike a write, a read answers a missing listener by reopening
// and trying again; a bus error still ends it at once. Asking for zero messages delivers one empty
// reply without touching the bus.
TEST_F(CommsGpibTest, ReadsUnderEveryFault) {
  struct Case {
    const char* name;
    int32_t messages;                    // asked for
    std::vector<std::string> waiting;    // replies the device holds
    std::vector<GpibFault> faults;
    HRESULT result;
    std::vector<std::string> delivered;  // replies handed to the owner
    size_t reads;                        // ibrd calls
  };
  using F = GpibFault;
  const Case cases[] = {
      {"nothing asked", 0, {"LATE"}, {}, S_OK, {""}, 0},
      {"one message", 1, {"00:OK"}, {}, S_OK, {"00:OK"}, 1},
      {"two messages joined", 2, {"00:", "WORDS"}, {}, S_OK, {"00:WORDS"}, 2},
      {"second message missing", 2, {"00:"}, {}, E_FAIL, {"00:"}, 2},
      {"no answer at all", 1, {}, {}, E_FAIL, {}, 3},
      {"time-out part-way", 1, {"ABCDEFGH"}, {F::PartialTimeout}, S_OK, {"ABCDEFGH"}, 2},
      {"two time-outs then the answer", 1, {"ANSWER"}, {F::Timeout, F::Timeout}, S_OK, {"ANSWER"}, 3},
      {"bus error", 1, {"ANSWER"}, {F::BusError}, E_FAIL, {}, 1},
      {"driver error, reopened", 1, {"ANSWER"}, {F::DriverError}, S_OK, {"ANSWER"}, 2},
      {"no listener, reopened", 1, {"ANSWER"}, {F::NoListener}, S_OK, {"ANSWER"}, 2},
      {"errors to the end", 1, {"ANSWER"}, {F::DriverError, F::DriverError, F::DriverError}, E_FAIL, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replies and faults left over from a row must not reach the next one: the first row, for
    // example, never reads its "LATE".
    bus->ClearDevice(kBoard, kPad);
    owner.replies.clear();
    bus->ClearCallLog();
    for (const auto& m : c.waiting) bus->QueueReply(kBoard, kPad, m);
    for (F f : c.faults) bus->InjectReadFault(kBoard, kPad, f);
    EXPECT_EQ(comms.ReadData(c.messages), c.result);
    EXPECT_EQ(owner.replies, c.delivered);
    EXPECT_EQ(CountPrefix(bus->CallLog(), "ibrd"), c.reads);
  }
  // The traces are collected over the whole table, so these checks ask for at least one line of
  // each kind.
  EXPECT_GE(Traced("ReadData() - Timeout: partial read"), 1u);
  EXPECT_GE(Traced("ReadData() - EBUS Error reading from Instrument"), 1u);
  EXPECT_GE(Traced("ReadData() - Timeout: no data"), 1u);
}

// The driver error makes the first read reopen the device, which fails without the board and
// leaves the descriptor at -1. Only the second read starts with no device, so "Bad Dev ID" is
// traced once.
TEST_F(CommsGpibTest, ReadWithoutADeviceOrAfterTheBoardWentFails) {
  bus->QueueReply(kBoard, kPad, "ANSWER");
  bus->InjectReadFault(kBoard, kPad, GpibFault::DriverError);
  bus->SetBoardPresent(kBoard, false);
  EXPECT_EQ(comms.ReadData(1), E_FAIL);
  EXPECT_TRUE(owner.replies.empty());
  EXPECT_EQ(comms.Device(), -1);
  EXPECT_EQ(comms.ReadData(1), E_FAIL);
  EXPECT_EQ(Traced("CCommsGPIB::ReadData() - Bad Dev ID"), 1u);
}

// The text is cut at semicolons, and each section gets the prefix again. The first one is 2 + 4 +
// 7 + 7 = 20 characters long; CC3333; would take it past the limit, so it starts the second. The
// closing semicolon is not doubled by the suffix.
TEST_F(CommsGpibTest, LongTextsGoOutInSectionsWithAPauseBetween) {
  comms.SetPrefix("  ");
  comms.SetSuffix(";");
  ASSERT_EQ(comms.SetMaxSection(20), S_OK);
  // The pause runs on the fake clock, so the 1000 ms can be measured exactly and the test does not
  // really wait.
  const int64_t before = clock.NowMs();
  int32_t sections = 0;
  EXPECT_EQ(comms.SendCommand("CH1;AA1111;BB2222;CC3333;DD4444;", &sections), S_OK);
  EXPECT_EQ(sections, 2);
  EXPECT_EQ(bus->Messages(kBoard, kPad), (std::vector<std::string>{"  CH1;AA1111;BB2222;", "  CC3333;DD4444;"}));
  EXPECT_EQ(clock.NowMs() - before, 1000) << "one GPIB pause before every section but the first";
  EXPECT_EQ(comms.SendCommand("", &sections), E_INVALIDARG);
}

TEST_F(CommsGpibTest, ALockTimeOutSendsAndReadsNothingAndFails) {
  // A short time-out keeps the two failing calls below from waiting long for a lock that is not
  // released until they are over.
  comms.TransportLock().SetTimeout(1);
  bus->QueueReply(kBoard, kPad, "ANSWER");
  CSignal held, done;
  // The holder signals only after it has the lock, and the test waits for that, so both calls are
  // certain to find the lock taken. Its own wait is limited to 10000, so it cannot hold on for
  // ever.
  std::thread holder([&] {
    CLockScope l(comms.TransportLock());
    held.Set();
    done.Wait(10000);
  });
  ASSERT_TRUE(held.Wait(10000));
  // Starting from -1 shows that the 0 checked below was written by SendCommand and was not just
  // left over.
  int32_t sections = -1;
  EXPECT_EQ(comms.SendCommand("CH1;ID;", &sections), E_FAIL);
  EXPECT_EQ(sections, 0);
  EXPECT_EQ(comms.ReadData(1), E_FAIL);
  done.Set();
  // The thread uses held and done by reference, so it must finish before they go out of scope.
  holder.join();
  EXPECT_EQ(CountPrefix(bus->CallLog(), "ibwrt"), 0u);
  EXPECT_EQ(CountPrefix(bus->CallLog(), "ibrd"), 0u);
  EXPECT_TRUE(owner.replies.empty());
  EXPECT_EQ(Traced("CCommsGPIB::SendCommand() - Failed to Lock"), 1u);
  EXPECT_EQ(Traced("CCommsGPIB::ReadData() - Failed to Lock"), 1u);
}

// Each engine talks on the bus its context hands it: two engines side by
// side, with no bus installed in the process, never reach each other's
// bus, and an engine given none fails to open its device as "no board".
TEST(CommsGpibContext, EachEngineTalksOnTheBusItsContextHandsIt) {
  // The bus is put into the context itself, and a null pointer gives an engine with no bus.
  auto ContextOn = [](std::shared_ptr<platform::gpib::GpibBus> bus) {
    EngineContext c = DefaultEngineContext();
    c.gpibBus = std::move(bus);
    return std::make_shared<const EngineContext>(std::move(c));
  };
  auto first = std::make_shared<SimulatedGpibBus>();
  auto second = std::make_shared<SimulatedGpibBus>();
  // Both devices have the same board and address, so only the bus can tell them apart; a transport
  // on the wrong bus would still connect, and the message checks would show it.
  first->AddTextDevice(kBoard, kPad, "FIRST");
  second->AddTextDevice(kBoard, kPad, "SECOND");
  RecordingInstrument firstOwner(ContextOn(first));
  RecordingInstrument secondOwner(ContextOn(second));
  CCommsGPIB toFirst(&firstOwner);
  CCommsGPIB toSecond(&secondOwner);
  ASSERT_EQ(toFirst.Connect(kBoard, kPad, 0, nullptr), S_OK);
  ASSERT_EQ(toSecond.Connect(kBoard, kPad, 0, nullptr), S_OK);
  int32_t sections = 0;
  EXPECT_EQ(toFirst.SendCommand("CH1;AA;", &sections), S_OK);
  EXPECT_EQ(toSecond.SendCommand("CH2;BB;", &sections), S_OK);
  // No prefix is set on these transports, so the message equals the command exactly.
  EXPECT_EQ(first->Messages(kBoard, kPad), std::vector<std::string>{"CH1;AA;"});
  EXPECT_EQ(second->Messages(kBoard, kPad), std::vector<std::string>{"CH2;BB;"});
  // Only the second bus holds a reply, and it must reach only the owner of the transport that read
  // it.
  second->QueueReply(kBoard, kPad, "FROM SECOND");
  EXPECT_EQ(toSecond.ReadData(1), S_OK);
  EXPECT_EQ(secondOwner.replies, std::vector<std::string>{"FROM SECOND"});
  EXPECT_TRUE(firstOwner.replies.empty());

  RecordingInstrument busless(ContextOn(nullptr));
  CCommsGPIB nowhere(&busless);
  // Without a bus the call fails with the same code and state as for an absent board.
  EXPECT_EQ(nowhere.Connect(kBoard, kPad, 0, nullptr), E_FAIL);
  EXPECT_EQ(nowhere.State(), COMMS_NOT_CONNECTED);
}
