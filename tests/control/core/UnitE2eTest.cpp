// The engine against the simulated unit on 127.0.0.1: creation with the
// information replies, commands and responses, sections on the wire,
// silence, reconnection, bad framing, the address and calibration calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "../TraceLines.h"
#include "control/comms/CCommsEthernet.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/threads/COutputDebug.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/instruments/CInstrument7350.h"
#include "control/threads/CThreadBase.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "platform/Com.h"
#include "platform/cp1252.h"
#include "sim/Loopback.h"
#include "sim/SimulatedUnit.h"
#include "support/FakeClock.h"

using namespace gctl;
using gsim::ReplyFault;
using gsim::SimulatedUnit;

namespace {

// The engine's clock in real time, but the pause between the sections of
// a command (and only that) lasts until the test lets it go: the send pass
// holds the unit for as long as the test wants. Other pauses are short.
class HeldSectionPauseClock : public platform::Clock {
 public:
  static constexpr int64_t kSectionPauseMs = 777;
  int64_t NowMs() const override { return real_.NowMs(); }
  std::chrono::system_clock::time_point WallNow() const override { return real_.WallNow(); }
  void SleepMs(int64_t ms) override {
    if (ms != kSectionPauseMs) return real_.SleepMs(std::min<int64_t>(ms, 5));
    std::unique_lock<std::mutex> l(m_);
    ++held_;
    cv_.wait(l, [this] { return released_; });
    --held_;
  }
  int Held() const {
    std::lock_guard<std::mutex> l(m_);
    return held_;
  }
  void Release() {
    std::lock_guard<std::mutex> l(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  platform::SystemClock real_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  int held_ = 0;
  bool released_ = false;
};

struct StatusSink : IGalvoraCtrlEvents {
  std::vector<int32_t> codes;
  void StatusChange(int16_t, int16_t, int16_t, int32_t code) override { codes.push_back(code); }
};

class UnitE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->timings.tickMs = 10;
    context->timings.infoWaitMs = 1000;
    ASSERT_TRUE(sim.Start());
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
  }
  void TearDown() override {
    pauses.Release();
    ctrl.AbortDataTransfer();
  }
  // The fake clock for the instruments created from now on.
  void UseFakeClock() { context->clock = BorrowedClock(clock); }
  HRESULT Create(int16_t id = 0) {
    return ctrl.CreateInstrument(id, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, sim.Port());
  }
  // Sends a host command and pumps the host loop until it has a final status.
  // With expectLoss the reply will not come: once the command is on its way
  // the fake clock is moved past the reply time-out (again while needed).
  int32_t Run(const std::string& cmd, std::string* response = nullptr, bool expectLoss = false) {
    size_t logged = sim.FrameLog().size();
    int32_t id = 0;
    EXPECT_EQ(ctrl.SendCommand(0, cmd, &id), S_OK);
    return Await(id, response, expectLoss, logged);
  }
  int32_t Await(int32_t id, std::string* response = nullptr, bool expectLoss = false, size_t loggedBefore = 0) {
    int32_t status = COMMAND_STATUS_NONE;
    std::string resp;
    auto start = std::chrono::steady_clock::now();
    auto lastAdvance = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      loop.RunFor(5);
      if (FAILED(ctrl.GetCommandResponse(id, &resp, &status))) return -1;
      if (status == COMMAND_STATUS_COMPLETE || status == COMMAND_STATUS_FAILED) break;
      auto now = std::chrono::steady_clock::now();
      bool onItsWay = sim.FrameLog().size() > loggedBefore || now - start > std::chrono::milliseconds(300);
      if (expectLoss && onItsWay && now - lastAdvance > std::chrono::milliseconds(150)) {
        clock.Advance(3001);
        lastAdvance = now;
      }
    }
    if (response) *response = resp;
    return status;
  }
  bool WaitLog(size_t n) {
    return WaitUntil([&] { return sim.FrameLog().size() >= n; });
  }
  // Polls `done` (the simulated unit's own threads make it true) for up to
  // 10 s; answers its last value.
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  }

  SimulatedUnit sim{[] {
    SimulatedUnit::Config c;
    c.calibDate = 45000.5;  // a fixed date, to read back as text
    return c;
  }()};
  SimpleHostLoop loop;
  testsupport::FakeClock clock;
  HeldSectionPauseClock pauses;
  // The engine's context is the test's own: a test changes it before it
  // creates the instruments that read it.
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  StatusSink sink;
};

TEST_F(UnitE2eTest, CreationAsksForTheUnitsInformation) {
  ASSERT_EQ(Create(), S_OK) << ctrl.GetErrorDescription();
  auto log = sim.FrameLog();
  ASSERT_EQ(log.size(), 5u);
  const char* expect[] = {"CH0;ID;", "CH0;VN;", "CH0;YR;", "CH0;HW;", "CH0;HS;"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(log[i].payload, expect[i]);

  Variant info;
  ASSERT_EQ(ctrl.GetInstrumentInfo(0, INSTRUMENT_INFO_ALL, &info), S_OK);
  ASSERT_TRUE(info.IsArray());
  ASSERT_EQ(info.Bounds()[0].count, 6u);
  SimulatedUnit::Config cfg;
  EXPECT_EQ(info.At({0})->str(), cfg.identity);
  EXPECT_EQ(info.At({1})->str(), cfg.version);
  EXPECT_EQ(info.At({2})->str(), cfg.calibPlace);
  EXPECT_EQ(info.At({3})->str(), "2023-03-15 12:00:00");
  EXPECT_EQ(info.At({4})->str(), "3");
  EXPECT_EQ(info.At({5})->str(), "0");
  ASSERT_EQ(ctrl.GetInstrumentInfo(0, INSTRUMENT_INFO_VERSION, &info), S_OK);
  EXPECT_EQ(info.str(), cfg.version);
}

TEST_F(UnitE2eTest, SlotInformationIsNeverAnswered) {
  context->timings.infoWaitMs = 100;
  ASSERT_EQ(Create(), S_OK);
  Variant info;
  EXPECT_EQ(ctrl.GetInstrumentInfo(0, INSTRUMENT_INFO_SLOT, &info), E_FAIL);
  EXPECT_TRUE(info.IsEmpty());
}

TEST_F(UnitE2eTest, UnitThatDoesNotAnswerIsNotCreated) {
  sim.SetSilent(true);
  context->timings.infoWaitMs = 100;
  EXPECT_EQ(Create(), E_FAIL);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Failed to create Instrument");
  EXPECT_EQ(ctrl.GetInstrument(0), nullptr);
}

// A unit whose channels cannot be made is not created, and the host hears
// why, whether the channel factory gives no channel or throws.
TEST_F(UnitE2eTest, UnitWhoseChannelsCannotBeMadeIsNotCreated) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "factory throws" : "factory gives none");
    sink.codes.clear();
    context->unitChannels = [throws](CInstrument7350&, int32_t) -> std::unique_ptr<CChannel> {
      if (throws) throw std::bad_alloc();
      return nullptr;
    };
    EXPECT_EQ(Create(), E_FAIL);
    EXPECT_EQ(ctrl.GetInstrument(0), nullptr);
    loop.RunUntil([&] { return !sink.codes.empty(); }, 10000);
    EXPECT_EQ(sink.codes, std::vector<int32_t>{STATUS_MEMORY_ALLOCATION_FAILURE});
  }
}

TEST_F(UnitE2eTest, NoUnitListeningFailsCreation) {
  uint16_t port = sim.Port();
  sim.Stop();
  EXPECT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, port), E_FAIL);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Failed to create Instrument");
}

// The start of an instrument is traced as its construction and the stop
// of its thread as its destruction, whatever the outcome.
TEST_F(UnitE2eTest, CreationAndDeletionAreTracedAsTheInstrumentsConstructionAndDestruction) {
  context->timings.infoWaitMs = 100;
  const uint16_t port = sim.Port();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    HRESULT created;
    std::vector<std::string> lines;  // in this order among the instruments' lines
  } cases[] = {
      {"answering unit", [] {}, S_OK, {"CInstrument7350::CInstrument7350() - Instrument Created\n"}},
      {"silent unit", [&] { sim.SetSilent(true); }, E_FAIL,
       {"CInstrument7350::GetInstrumentInfo() - Failed to get info\n",
        "CInstrument::CInstrument() Failed to communicate with instrument\n"}},
      {"no unit listening", [&] { sim.Stop(); }, E_FAIL, {"CInstrument::CInstrument() comms could not connect\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    tracetest::TraceLines trace;
    EXPECT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, port), c.created);
    std::vector<std::string> seen;
    for (const auto& text : trace.Starting("CInstrument"))
      if (std::find(c.lines.begin(), c.lines.end(), text) != c.lines.end()) seen.push_back(text);
    EXPECT_EQ(seen, c.lines);
    EXPECT_EQ(trace.Starting("CInstrument::Start").size() + trace.Starting("CInstrument7350::Start").size(), 0u);
    if (SUCCEEDED(c.created)) {
      // The destruction's own lines are level 3.
      ctrl.GetInstrument(0)->Trace().SetOutputLevel(3);
      ASSERT_EQ(ctrl.DeleteInstrument(0), S_OK);
      const std::vector<std::string> destruction = {"CInstrument7350::~CInstrument7350()\n",
                                                    "CInstrument::~CInstrument()\n",
                                                    "CInstrument::~CInstrument() - Thread Terminated OK\n",
                                                    "CInstrument7350::~CInstrument7350() exit \n",
                                                    "CInstrument::~CInstrument() exit \n"};
      std::vector<std::string> ends;
      for (const auto& text : trace.Starting("CInstrument"))
        if (std::find(destruction.begin(), destruction.end(), text) != destruction.end()) ends.push_back(text);
      EXPECT_EQ(ends, destruction);
      EXPECT_EQ(trace.Starting("CInstrument::StopThread").size(), 0u);
    }
  }
}

TEST_F(UnitE2eTest, CommandGetsItsResponseAndKeepsTheChannelPrefix) {
  ASSERT_EQ(Create(), S_OK);
  sim.SetCommandHandler([](int ch, const std::string& c) -> std::optional<std::string> {
    if (c == "ST?") return "00:ST" + std::to_string(ch);
    return std::nullopt;
  });
  std::string resp;
  EXPECT_EQ(Run("CH3;ST?;", &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:ST3");
  EXPECT_EQ(Run("ST?;", &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:ST3");  // the prefix stays until the next one
  EXPECT_EQ(sim.CurrentChannel(), 3);
  EXPECT_EQ(Run("CH2;CP;", &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:");
}

TEST_F(UnitE2eTest, LongCommandGoesOutInSectionsThreeHundredMillisecondsApart) {
  ASSERT_EQ(Create(), S_OK);
  sim.ClearFrameLog();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "SS" + std::string(17, char('A' + i % 26)) + ";";
  std::string resp;
  EXPECT_EQ(Run(text, &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:");
  auto log = sim.FrameLog();
  ASSERT_EQ(log.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_LE(log[i].payload.size(), 900u);
    EXPECT_EQ(log[i].payload.back(), ';');
    joined += log[i].payload;
    if (i > 0) {
      EXPECT_GE(log[i].timeMs - log[i - 1].timeMs, 290);
    }
  }
  EXPECT_EQ(joined, text);
}

// A long command holds the unit through the pause after each of its
// sections: the host loop never waits for it. Its readings ticks go on
// while the command goes out (a tick that waited for the unit would
// hold the loop for the lock's whole time-out), and the sections still go
// out in order, one after the other.
TEST_F(UnitE2eTest, TheHostLoopNeverWaitsForALongCommandGoingOut) {
  context->clock = BorrowedClock(pauses);
  context->timings.sectionPauseMs = HeldSectionPauseClock::kSectionPauseMs;
  context->timings.lockTimeoutMs = 10000;
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
  sim.ClearFrameLog();
  std::string text;
  for (int i = 0; i < 100; ++i) text += "SS" + std::string(17, char('A' + i % 26)) + ";";
  int32_t id = 0;
  ASSERT_EQ(ctrl.SendCommand(0, text, &id), S_OK);
  ASSERT_TRUE(loop.RunUntil([&] { return pauses.Held() == 1 && sim.FrameLog().size() == 1; }, 10000));

  // The longest the host loop went without running its own timer, on the
  // engine's clock, while the unit is held after the first section.
  int ticks = 0;
  int64_t last = pauses.NowMs(), longest = 0;
  const int counter = loop.StartTimer(20, [&] {
    const int64_t now = pauses.NowMs();
    longest = std::max(longest, now - last);
    last = now;
    ++ticks;
  });
  ASSERT_TRUE(loop.RunUntil([&] { return ticks >= 10; }, 10000)) << "the host loop waited for the command";
  loop.StopTimer(counter);
  RecordProperty("host_loop_longest_wait_ms", static_cast<int>(longest));
  std::printf("host loop's longest wait while the command goes out: %lld ms (readings interval 20 ms, lock "
              "time-out %lld ms)\n",
              static_cast<long long>(longest), static_cast<long long>(context->timings.lockTimeoutMs));
  EXPECT_LT(longest, context->timings.lockTimeoutMs);
  EXPECT_EQ(pauses.Held(), 1) << "the command is still going out";
  EXPECT_EQ(sim.FrameLog().size(), 1u);

  pauses.Release();
  std::string resp;
  EXPECT_EQ(Await(id, &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:");
  std::string joined;
  for (const auto& f : sim.FrameLog()) joined += f.payload;
  EXPECT_EQ(sim.FrameLog().size(), 3u);
  EXPECT_EQ(joined, text) << "the sections in order on the wire";
}

// The program's command path sends at most 29,999 characters at a time;
// the engine refuses anything longer with a message and sends none of it.
TEST_F(UnitE2eTest, ACommandLongerThanAnyWindowOrScriptSendsIsRefusedWithAMessage) {
  UseFakeClock();
  ASSERT_EQ(Create(), S_OK);
  struct Case {
    size_t length;
    bool sent;
  };
  for (const Case& c : {Case{29999, true}, Case{30000, false}, Case{size_t{1} << 20, false}}) {
    SCOPED_TRACE(c.length);
    std::string text;
    while (text.size() < c.length) text += "SS" + std::string(17, 'Q') + ";";
    text.resize(c.length);
    text.back() = ';';
    sim.ClearFrameLog();
    int32_t id = -1;
    const HRESULT hr = ctrl.SendCommand(0, text, &id);
    if (c.sent) {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(Await(id), COMMAND_STATUS_COMPLETE);
      std::string joined;
      for (const auto& f : sim.FrameLog()) joined += f.payload;
      EXPECT_EQ(joined, text);
      continue;
    }
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(id, 0);
    const std::string why = ctrl.GetErrorDescription();
    EXPECT_NE(why.find("too long"), std::string::npos) << why;
    EXPECT_NE(why.find(std::to_string(c.length) + " characters"), std::string::npos) << why;
    EXPECT_NE(why.find("29999"), std::string::npos) << why;
    loop.RunFor(50);
    EXPECT_TRUE(sim.FrameLog().empty()) << "nothing of it is sent";
  }
}

TEST_F(UnitE2eTest, SilentUnitFailsTheCommandAfterItsTimeoutThenTheNextGoesOut) {
  UseFakeClock();
  ASSERT_EQ(Create(), S_OK);
  sim.ClearFrameLog();
  sim.SetSilent(true);
  int32_t a = 0, b = 0;
  ASSERT_EQ(ctrl.SendCommand(0, "CH1;AA;", &a), S_OK);
  ASSERT_TRUE(WaitLog(1));
  sim.SetSilent(false);
  ASSERT_EQ(ctrl.SendCommand(0, "CH1;BB;", &b), S_OK);
  loop.RunFor(50);
  EXPECT_EQ(sim.FrameLog().size(), 1u);  // one command at a time on the wire
  clock.Advance(3001);  // A has gone out: its reply time-out passes
  EXPECT_EQ(Await(a), COMMAND_STATUS_FAILED);
  EXPECT_NE(std::find(sink.codes.begin(), sink.codes.end(), STATUS_INSTRUMENT_COMMAND_FAILED), sink.codes.end());
  EXPECT_EQ(Await(b), COMMAND_STATUS_COMPLETE);
  ASSERT_EQ(sim.FrameLog().size(), 2u);
  EXPECT_EQ(sim.FrameLog()[1].payload, "CH1;BB;");
}

TEST_F(UnitE2eTest, ReconnectsAfterTheUnitClosesTheConnection) {
  UseFakeClock();
  ASSERT_EQ(Create(), S_OK);
  sim.CloseConnections();
  WaitUntil([&] { return sim.OpenConnections() == 0; });
  // The first command after the loss may fail while the link is made again,
  // whether or not the engine has seen the close yet.
  int32_t first = Run("CH1;AA;", nullptr, true);
  EXPECT_TRUE(first == COMMAND_STATUS_COMPLETE || first == COMMAND_STATUS_FAILED);
  std::string resp;
  EXPECT_EQ(Run("CH1;BB;", &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:");
  EXPECT_EQ(sim.ConnectionsAccepted(), 2u);
}

TEST_F(UnitE2eTest, ReceiverResynchronisesAfterBadFraming) {
  UseFakeClock();
  ASSERT_EQ(Create(), S_OK);
  struct Case {
    ReplyFault fault;
    bool replyLost;
  } cases[] = {{ReplyFault::GarbageBefore, false},
               {ReplyFault::BadStartWord, true},
               {ReplyFault::BadEndWord, true},
               {ReplyFault::LengthTooShort, true},
               {ReplyFault::LengthTooLong, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    sim.InjectReplyFault(c.fault);
    EXPECT_EQ(Run("CH1;AA;", nullptr, c.replyLost), c.replyLost ? COMMAND_STATUS_FAILED : COMMAND_STATUS_COMPLETE);
    std::string resp;
    EXPECT_EQ(Run("CH1;BB;", &resp), COMMAND_STATUS_COMPLETE);  // the link goes on
    EXPECT_EQ(resp, "00:");
  }
  sim.SendRaw(std::string("\xAA\x55\x00\x01junk", 8));  // unsolicited garbage
  EXPECT_EQ(Run("CH1;CC;"), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(sim.ConnectionsAccepted(), 1u);
}

// A reply that cannot be the answer of the readings request on the wire (a
// text, part of a word, more words than asked for), or a reply that comes
// with no command on the wire, shows the unit's replies out of step: the
// request fails, and the connection is made again before the next command
// goes out on it.
TEST_F(UnitE2eTest, ReplyOutOfStepFailsTheCommandAndMakesTheConnectionAgain) {
  std::string answer;
  sim.SetCommandHandler([&](int, const std::string& c) -> std::optional<std::string> {
    if (c.rfind("GR", 0) == 0) return answer;
    return std::nullopt;
  });
  ASSERT_EQ(Create(), S_OK);
  struct Case {
    const char* name;
    std::string reply;
    bool fits;
  } cases[] = {
      {"two words as asked", std::string("00:\x12\x34\x56\x78", 7), true},
      {"nothing waiting", "00:", true},
      {"an error code", "15:", true},
      {"three words to two asked", std::string("00:\x12\x34\x56\x78\x9A\xBC", 9), false},
      {"half a word", std::string("00:\x12\x34\x56", 6), false},
      {"a status text", "00:HS1", false},
      {"no reply code", std::string("\x80\x00\x15\x07", 4), false},
  };
  size_t connections = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.reply;
    std::string resp;
    EXPECT_EQ(Run("GR01,00002;", &resp), c.fits ? COMMAND_STATUS_COMPLETE : COMMAND_STATUS_FAILED);
    if (c.fits) {
      EXPECT_EQ(resp, c.reply);
    } else {
      ++connections;
    }
    EXPECT_EQ(Run("CH1;BB;", &resp), COMMAND_STATUS_COMPLETE);  // on a connection in step
    EXPECT_EQ(resp, "00:");
    EXPECT_EQ(sim.ConnectionsAccepted(), connections);
  }
  SCOPED_TRACE("a reply with no command on the wire");
  sim.SendRaw(SimulatedUnit::PackFrame("00:"));
  EXPECT_TRUE(loop.RunUntil([&] { return sim.ConnectionsAccepted() == connections + 1; }, 5000));
  std::string resp;
  EXPECT_EQ(Run("CH1;CC;", &resp), COMMAND_STATUS_COMPLETE);
  EXPECT_EQ(resp, "00:");
}

TEST_F(UnitE2eTest, SetInstrumentAddressSendsTheAddressCommands) {
  ASSERT_EQ(Create(), S_OK);
  // 192.168.1.10 / 255.255.255.0 in network byte order, first octet lowest.
  ASSERT_EQ(ctrl.SetInstrumentAddress(0, 0x0A01A8C0, 0x00FFFFFF, -1, 0), S_OK) << ctrl.GetErrorDescription();
  EXPECT_EQ(sim.LastAddressCommand(), "NA192.168.1.10;NM255.255.255.0;NP7350;");
  EXPECT_EQ(sim.FrameLog().back().payload, "CH0;NA192.168.1.10;CH0;NM255.255.255.0;CH0;NP7350;");
  ASSERT_EQ(ctrl.SetInstrumentAddress(0, -1, -1, -1, 0), S_OK);
  EXPECT_EQ(sim.FrameLog().back().payload, "CH0;NP7350;");
  EXPECT_EQ(ctrl.SetInstrumentAddress(0, -1, -1, -1, -1), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Could not set address for Instrument 0");
}

TEST_F(UnitE2eTest, StoreCalTableKeepsTheTableInTheEngine) {
  ASSERT_EQ(Create(), S_OK);
  auto unit = std::dynamic_pointer_cast<CInstrument7350>(ctrl.GetInstrument(0));
  ASSERT_TRUE(unit);
  float v = 0;
  ASSERT_EQ(unit->GetCalValue(CAL_TABLE_UNIT, 0, 1, &v), S_OK);
  EXPECT_FLOAT_EQ(v, -4.9f);  // default until the host stores a table
  double first = 0, second = 1;
  ASSERT_EQ(unit->GetCalValue(CAL_TABLE_AUXV, 15, 1, &first, &second), S_OK);
  EXPECT_FLOAT_EQ(first, 1.0);
  EXPECT_EQ(unit->GetCalValue(CAL_TABLE_AUXV, 15, 2, &first, &second), E_INVALIDARG);

  std::string table(84, '\0');
  std::memcpy(table.data(), "7350CAL", 7);
  table[8] = '\x81';  // one of the bytes code page 1252 leaves undefined
  float gain = 2.5f;
  std::memcpy(table.data() + 24, &gain, 4);
  ASSERT_EQ(ctrl.StoreCalTable(0, 0, cp1252::ToUtf8(table)), S_OK);
  ASSERT_EQ(unit->GetCalValue(CAL_TABLE_UNIT, 0, 1, &v), S_OK);
  EXPECT_FLOAT_EQ(v, 2.5f);

  std::vector<std::string> lines;
  COutputDebug::SetSink([&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(ctrl.StoreCalTable(0, 3, std::string(391, 'x')), E_INVALIDARG);
  COutputDebug::SetSink(nullptr);
  bool traced = false;
  for (const auto& l : lines)
    traced |= l.find("Cal string is NOT same length as Main cal table (391) expected 392") != std::string::npos;
  EXPECT_TRUE(traced);
  EXPECT_EQ(ctrl.GetErrorDescription(), "Could not store Calibration Table 3 for Instrument 0");
  EXPECT_EQ(ctrl.StoreCalTable(0, 33, std::string(140, 'x')), E_INVALIDARG);
  size_t frames = sim.FrameLog().size();
  EXPECT_EQ(frames, 5u);  // nothing went to the unit
}

TEST_F(UnitE2eTest, DeletingTheUnitClosesItsConnection) {
  ASSERT_EQ(Create(3), S_OK);
  EXPECT_EQ(sim.OpenConnections(), 1u);
  EXPECT_EQ(CThreadBase::EnabledThreadCount(), 1u);  // the unit's worker ticks
  ASSERT_EQ(ctrl.DeleteInstrument(3), S_OK);
  EXPECT_EQ(CThreadBase::EnabledThreadCount(), 0u);
  WaitUntil([&] { return sim.OpenConnections() == 0; });
  EXPECT_EQ(sim.OpenConnections(), 0u);
  ASSERT_FALSE(sink.codes.empty());
  EXPECT_EQ(sink.codes.back(), STATUS_INSTRUMENT_READ_COMPLETE);
}

TEST(ComObject, EngineIsCreatedByItsProgId) {
  platform::AddComSearchFolder(GALVORA_CONTROL_DIR);
  std::string error;
  auto obj = platform::CreateObject("GalvoraControl.GalvoraCtrl", &error);
  ASSERT_TRUE(obj) << error;
  auto* ctrl = static_cast<IGalvoraCtrl*>(obj->QueryInterface("IGalvoraCtrl"));
  ASSERT_TRUE(ctrl);
  std::string version;
  EXPECT_EQ(ctrl->GetVersion(&version), S_OK);
  EXPECT_EQ(version, "1.6.0.0");
  SimulatedUnit sim;
  ASSERT_TRUE(sim.Start());
  SimpleHostLoop loop;
  ctrl->SetHostLoop(&loop);
  std::vector<Variant> args{Variant::I2(0), Variant::I2(4), Variant::I4(SimulatedUnit::LoopbackAddress()),
                            Variant::I4(INSTRUMENT_TYPE_7350), Variant::I4(sim.Port())};
  Variant r;
  EXPECT_EQ(ctrl->Invoke(DISPID_CreateInstrument, args, &r), S_OK) << ctrl->GetErrorDescription();
  EXPECT_EQ(ctrl->AbortDataTransfer(), S_OK);
  obj.reset();  // before the loop it was given
  EXPECT_FALSE(platform::CreateObject("GalvoraControl.Unknown", &error));
}

// A command sent while the connection is still being made goes out on it
// once it is made, rather than starting the connection again and failing;
// a dropped connection is closed for its peer and the next command goes
// out on a new one.
TEST(UnitLink, CommandWaitsForTheConnectionBeingMadeAndADroppedConnectionIsMadeAnew) {
  uint16_t port = 0;
  const int listener = gsim::ListenOnLoopback(0, port);
  ASSERT_GE(listener, 0);
  auto accept = [&] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    timeval wait{5, 0};
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
  };
  auto receive = [](int fd, const std::string& payload) {
    std::string frame = CCommsEthernet::PackFrame(payload.data(), payload.size());
    std::string got(frame.size(), '\0');
    EXPECT_EQ(::recv(fd, got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(frame.size()));
    EXPECT_EQ(got, frame);
  };
  CCommsEthernet comms(nullptr, nullptr);
  ASSERT_EQ(comms.Connect(4, SimulatedUnit::LoopbackAddress(), port, nullptr), S_OK);
  int32_t sections = 0;
  EXPECT_EQ(comms.SendCommand("CH0;ID;", &sections), S_OK);
  EXPECT_EQ(sections, 1);
  EXPECT_EQ(comms.State(), COMMS_CONNECTED);
  const int first = accept();
  ASSERT_GE(first, 0);
  receive(first, "CH0;ID;");

  const uint32_t connection = comms.ConnectionNumber();
  EXPECT_EQ(comms.DropConnection(), S_OK);
  EXPECT_EQ(comms.ConnectionNumber(), connection + 1);
  EXPECT_EQ(comms.HeldBytes(), 0u);
  char b;
  EXPECT_EQ(::recv(first, &b, 1, 0), 0) << "the old connection is closed";
  EXPECT_EQ(comms.SendCommand("CH0;VN;", nullptr), S_OK);
  const int second = accept();
  ASSERT_GE(second, 0);
  receive(second, "CH0;VN;");
  for (int fd : {first, second, listener}) ::close(fd);
}

}  // namespace
