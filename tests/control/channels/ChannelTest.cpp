// The unit channel on a unit over the in-process fake transport: attributes,
// the reading request and its bias, control and FRA commands, booster
// scaling, the newest reading set, impedance calibration. Commands are read
// back from the unit's queue and from what reached the fake peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>

#include "control/channels/CChannel7350.h"
#include "control/experiments/CExperiment.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/instruments/CInstrument7350.h"
#include "control/threads/CInstrumentThread.h"
#include "control/interface/EngineContext.h"
#include "support/FakeClock.h"
#include "../FakeTransport.h"
#include "support/NullExperiment.h"
#include "support/TempDir.h"

#include <atomic>
#include <thread>

using namespace gctl;

namespace {

struct Exp : testsupport::NullExperiment {
  int32_t ExperimentID() const override { return 7; }
  HRESULT FireEvent(uint32_t m, uint32_t w, int64_t l, std::shared_ptr<const void>) override {
    events.push_back({m, w, l});
    return S_OK;
  }
  struct Event {
    uint32_t msg, word;
    int64_t value;
  };
  std::vector<Event> events;
};

// An engine context whose units talk to `peer` over the fake transport.
std::shared_ptr<const EngineContext> ContextWith(testsupport::FakePeer& peer) {
  EngineContext c = DefaultEngineContext();
  c.ethernet = peer.Ethernet();
  c.gpib = peer.Gpib();
  return std::make_shared<const EngineContext>(std::move(c));
}

class ChannelTest : public ::testing::Test {
 protected:
  // The unit answers its start's information requests; after that it
  // answers nothing, so the channels' commands stay listed as the unit
  // holds them.
  void SetUp() override {
    unit.Start();
    ASSERT_EQ(unit.Status(), INSTRUMENT_STATUS_READY);
    {
      std::lock_guard<std::mutex> g(peer.m);
      peer.autoReply = false;
    }
    unit.SetID(3);
    ch.SetInstrument(&unit);
    ch.SetNumber(2);
  }
  // Whether the peer has received `text`, waiting for the unit's worker
  // thread to send it.
  bool PeerReceived(const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
      for (const auto& s : peer.Sections())
        if (s == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Queued command text by id.
  std::string Sent(int32_t id) {
    CCommand c;
    return SUCCEEDED(unit.GetCommand(id, &c)) ? c.Text() : std::string("<none>");
  }
  // Decodes a word stream (high byte first) after a "00:" reply code.
  HRESULT Feed(std::initializer_list<uint16_t> words) {
    std::string reply = "00:";
    for (uint16_t w : words) reply.push_back(char(w >> 8)), reply.push_back(char(w & 0xFF));
    size_t pos = 3;
    return ch.ProcessData(reply, pos, out, sizeof out);
  }

  testsupport::FakePeer peer;
  CInstrument7350 unit{ContextWith(peer), kEthernetBoard, 0x0100007F, 7350};
  CChannel7350 ch;
  Exp exp;
  uint8_t out[4096];
};

TEST_F(ChannelTest, KeyRequestAndRelease) {
  EXPECT_EQ(ch.Key(), MakeEventWord(INSTRUMENT_TYPE_7350, 3, 2, 255));
  EXPECT_EQ(ch.Release(), E_FAIL) << "a free channel";
  ASSERT_EQ(ch.Request(&exp), S_OK);
  EXPECT_EQ(ch.Key(), MakeEventWord(INSTRUMENT_TYPE_7350, 3, 2, 7));
  Exp other;
  EXPECT_EQ(ch.Request(&other), E_FAIL) << "in use";
  EXPECT_EQ(ch.Release(), S_OK);
  EXPECT_FALSE(ch.InUse());
  EXPECT_EQ(ch.Request(nullptr), E_FAIL);
}

TEST_F(ChannelTest, AttributesAndTheShapeOfAReading) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  Variant v;
  EXPECT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, Variant::I2(-1)), S_OK);
  ASSERT_EQ(ch.GetAttribute(CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, &v), S_OK);
  EXPECT_EQ(v.ToI4(), -1);
  EXPECT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, Variant::I2(16)), E_INVALIDARG);
  EXPECT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER, Variant::I4(8)), E_INVALIDARG);
  EXPECT_EQ(ch.SetAttribute(11, Variant::I4(0)), E_INVALIDARG);
  EXPECT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_WEIGHT, Variant::Str("heavy")), E_FAIL);
  EXPECT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_WEIGHT, Variant::R8(2.5)), S_OK);
  ASSERT_EQ(ch.GetAttribute(CHANNEL_ATTRIBUTES_7350_WEIGHT, &v), S_OK);
  EXPECT_EQ(v.type(), Variant::Type::R4);
  EXPECT_DOUBLE_EQ(*v.ToR8(), 2.5);
  // Links 1 and 3 set, link 2 none: only link 1 counts.
  ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, Variant::I2(4));
  ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_AUXV3_CHANNEL, Variant::I2(6));
  ch.Start();
  EXPECT_EQ(ch.Decoder().WordsPerReading(), 3u);
  ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_AUXT, Variant::I2(2));
  ch.Start();
  EXPECT_EQ(ch.Decoder().WordsPerReading(), 4u);
  // Taken again, the channel starts from its defaults.
  ch.Release();
  ch.Request(&exp);
  ASSERT_EQ(ch.GetAttribute(CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, &v), S_OK);
  EXPECT_EQ(v.ToI4(), -1);
}

TEST_F(ChannelTest, ReadingRequestAndItsBias) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  int32_t id = 0;
  EXPECT_EQ(ch.GetData(&id, 0), S_FALSE) << "not started: nothing is sent";
  EXPECT_EQ(id, 0);
  ch.Start();
  ASSERT_EQ(ch.GetData(&id, 0), S_OK);
  EXPECT_EQ(Sent(id), "GR03,25000;");
  ch.SetReadSize(15000);
  ASSERT_EQ(ch.GetData(&id, 0), S_OK);
  EXPECT_EQ(Sent(id), "GR03,15000;");
  ch.SetReadSize(25000);
  struct Case {
    size_t length;
    int64_t bias;
  } cases[] = {{50001, -1000}, {45001, -500}, {100, 20}};
  for (const auto& c : cases) EXPECT_EQ(ch.RequestBias(c.length), c.bias) << c.length;
  ASSERT_EQ(Feed({0x8000, 0x1502}), S_OK);  // rate code 2
  EXPECT_EQ(ch.RequestBias(100), 900);
  EXPECT_EQ(ch.RequestBias(50001), -1000);
}

TEST_F(ChannelTest, ControlAndFraCommands) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  ch.Start();
  int32_t id = 0;
  const char* expect[] = {"CH3;CP;", "CH3;CR;", "CH3;ST;", "CH3;CS;"};
  for (int code = 0; code < 4; ++code) {
    ASSERT_EQ(ch.ControlChannel(&id, code), S_OK);
    EXPECT_EQ(Sent(id), expect[code]);
  }
  size_t queued = unit.CommandCount();
  EXPECT_EQ(ch.ControlChannel(&id, 4), E_INVALIDARG);
  EXPECT_EQ(ch.SetCurrentRange(&id, 7), E_INVALIDARG);
  EXPECT_EQ(unit.CommandCount(), queued) << "nothing sent";
  ASSERT_EQ(ch.SetCurrentRange(&id, 4), S_OK);
  EXPECT_EQ(Sent(id), "CH3;RI4;");

  CChannel7350 c3;
  c3.SetInstrument(&unit);
  c3.SetNumber(3);
  c3.Request(&exp);
  c3.Start();
  ASSERT_EQ(c3.SetFRAGeneratorX100(&id, true, true), S_OK);
  EXPECT_EQ(Sent(id), "CH0;FF1;CH4;FE1;FG1;");
  c3.SetAttribute(CHANNEL_ATTRIBUTES_7350_FRA_REAR, Variant::Bool(true));
  ASSERT_EQ(c3.SetFRAGeneratorX100(&id, true, false), S_OK);
  EXPECT_EQ(Sent(id), "CH0;FF0;CH4;FV0;FI0;FB1;FG0;FX0;FY0;FP0;FM;");
  ASSERT_EQ(c3.SetFRAGeneratorX100(&id, false, false), S_OK);
  EXPECT_EQ(Sent(id), "CH4;FP1;CH0;FM;");
  c3.Stop();
  EXPECT_EQ(c3.ControlChannel(&id, CHANNEL_CONTROL_STOP), S_FALSE) << "a stopped channel sends nothing";
}

// The channel's commands go out through its unit's transport, one at a
// time: the next waits for the reply to the one on the wire.
TEST_F(ChannelTest, CommandsReachTheUnitThroughItsTransport) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  ch.Start();
  int32_t first = 0, second = 0;
  ASSERT_EQ(ch.ControlChannel(&first, CHANNEL_CONTROL_STOP), S_OK);
  ASSERT_EQ(ch.ControlChannel(&second, CHANNEL_CONTROL_PAUSE), S_OK);
  ASSERT_TRUE(PeerReceived(Sent(first)));
  const auto sent = peer.Sections();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), Sent(second)), 0) << "sent before the first was answered";
  ASSERT_EQ(unit.ReceivedData("00:"), S_OK);
  EXPECT_TRUE(PeerReceived(Sent(second)));
}

TEST_F(ChannelTest, BoosterScaling) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  ch.Start();
  double v = 0, i = 0;
  struct Case {
    int32_t booster;
    uint16_t rangeHeader;
    double voltage, current;
  } cases[] = {{1, 0x1B04, 1.0, 1.0},   {2, 0x1B04, 10.0, 9753.083}, {2, 0x1B00, 10.0, 1.0},
               {2, 0x1B07, 10.0, 1.0},  {3, 0x1B02, 10.0, 1000.0},   {7, 0x1B01, 1.0, 10000.0},
               {5, 0x1B03, 1.0, 1.0}};
  for (const auto& c : cases) {
    ASSERT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER, Variant::I4(c.booster)), S_OK);
    ASSERT_EQ(Feed({0x8000, c.rangeHeader}), S_OK);
    ch.GetVoltageScalingFactor(&v);
    ch.GetCurrentScalingFactor(&i);
    EXPECT_DOUBLE_EQ(v, c.voltage) << c.booster;
    EXPECT_DOUBLE_EQ(i, c.current) << c.booster << " " << std::hex << c.rangeHeader;
  }
  // The decoded current carries the factor; the latest current does not.
  ASSERT_EQ(ch.SetAttribute(CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER, Variant::I4(3)), S_OK);
  ASSERT_EQ(Feed({0x4000, 0xC000}), S_OK);
  ASSERT_EQ(Feed({0x8000, 0x1100}), S_OK);  // the next reading's first header publishes nothing yet
  Reading r[8];
  uint32_t room = 8;
  ASSERT_EQ(ch.GetRealtimeData(r, room), S_OK);
  ASSERT_EQ(room, 6u) << "voltage and current only";
  EXPECT_DOUBLE_EQ(r[0].value, 0.5 * 2 * 10.0);
  EXPECT_DOUBLE_EQ(r[1].value, -0.5 * 2 * 1000.0);
  EXPECT_EQ(r[1].key, MakeEventWord(INSTRUMENT_TYPE_7350, 3, 2, REALTIME_READINGS_7350_CURRENT));
  double latest = 0;
  ch.GetLatestCurrent(&latest);
  EXPECT_DOUBLE_EQ(latest, -1.0);
}

TEST_F(ChannelTest, NewestReadingSet) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  ch.Start();
  Reading r[8];
  uint32_t room = 7;
  EXPECT_EQ(ch.GetRealtimeData(r, room), E_FAIL) << "room for fewer than 8";
  room = 8;
  EXPECT_EQ(ch.GetRealtimeData(r, room), S_OK);
  EXPECT_EQ(room, 8u) << "nothing new";
  // A stamped reading, then one without a stamp before the host collects:
  // the second keeps the first one's time.
  ASSERT_EQ(Feed({0x8000, 0x2007, 0x3F80, 0x0000, 0x1000, 0x2000, 0x1100, 0x2200}), S_OK);
  ASSERT_EQ(Feed({0x8000, 0x1000}), S_OK);
  room = 8;
  ASSERT_EQ(ch.GetRealtimeData(r, room), S_OK);
  ASSERT_EQ(room, 5u);
  EXPECT_EQ(r[2].key & 0xFF, static_cast<uint32_t>(REALTIME_READINGS_7350_TIME));
  EXPECT_DOUBLE_EQ(r[2].value, 1.0);
  EXPECT_DOUBLE_EQ(r[0].value, 0x1100 / 32768.0 * 2);
  // Once collected, a set lends nothing: a reading without a stamp after
  // it has no time. Of several readings in one reply, the last is shown.
  ASSERT_EQ(Feed({0x1300, 0x2400, 0x1400, 0x2500}), S_OK);
  ASSERT_EQ(Feed({0x8000, 0x1000}), S_OK);
  room = 8;
  ASSERT_EQ(ch.GetRealtimeData(r, room), S_OK);
  ASSERT_EQ(room, 6u) << "voltage and current, no time";
  EXPECT_DOUBLE_EQ(r[0].value, 0x1400 / 32768.0);  // the voltage exponent header 8000 1000 came before
  EXPECT_DOUBLE_EQ(r[1].value, 0x2500 / 32768.0 * 2);
}

TEST_F(ChannelTest, EventsCarryTheChannelKey) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  ch.Start();
  ASSERT_EQ(Feed({0x8000, 0x1A02, 0x8000, 0x1C03, 0x8000, 0x2001}), S_OK);
  ASSERT_EQ(exp.events.size(), 3u);
  EXPECT_EQ(exp.events[0].msg, MSG_VOLTAGE_RANGE);
  EXPECT_EQ(exp.events[1].msg, MSG_SAFETY_LIMIT);
  EXPECT_EQ(exp.events[1].value, 3);
  EXPECT_EQ(exp.events[2].msg, MSG_STATUS_CHANGE);
  EXPECT_EQ(exp.events[2].value, STATUS_EMERGENCY_STOP_INDICATOR);
  for (const auto& e : exp.events) EXPECT_EQ(e.word, MakeEventWord(INSTRUMENT_TYPE_7350, 3, 2, 7));
  EXPECT_TRUE(ch.Disabled());
}

TEST_F(ChannelTest, ImpedanceCalibration) {
  ASSERT_EQ(ch.Request(&exp), S_OK);
  ch.Start();
  ASSERT_EQ(Feed({0x8000, 0x1A01, 0x8000, 0x1B02}), S_OK);
  double factor = 0;
  ASSERT_EQ(ch.GetCurrentToVoltageFactor(&factor), S_OK);
  float cal = 0;
  ASSERT_EQ(unit.GetCalValue(CAL_TABLE_MAIN, 2, 62, &cal), S_OK);
  EXPECT_DOUBLE_EQ(factor, static_cast<double>(0.102f) / cal);

  SImpedanceCalibrationPoint p;
  p.channel = 1;
  p.frequency = 1000;
  p.voltage = {1, 0};
  p.current = {0, 1};
  ASSERT_EQ(ch.CalibrateImpedanceMeasurement(p), S_OK);
  double i1, i2, v1, v2;
  unit.GetCalValue(CAL_TABLE_MAIN, 2, 2 + 7, &i1, &i2);
  unit.GetCalValue(CAL_TABLE_MAIN, 2, 1, &v1, &v2);
  const std::complex<double> cV(v1, v2 * 1000), cI(i1, i2 * 1000);
  const std::complex<double> V = cV, I = std::complex<double>(0, 1) * cI - V * std::complex<double>(0, 1.66e-10f * 1000);
  EXPECT_EQ(p.channel, 2);
  EXPECT_EQ(p.unit, 3);
  EXPECT_EQ(p.voltageRange7350, 1);
  EXPECT_EQ(p.currentRange7350, 2);
  EXPECT_NEAR(std::abs(p.voltage - V), 0, 1e-12);
  EXPECT_NEAR(std::abs(p.current - I), 0, 1e-12);
  p.channel = 2;  // auxiliary link 1, not set
  EXPECT_EQ(ch.CalibrateImpedanceMeasurement(p), E_INVALIDARG);
}

// A unit on the test's clock whose supervision runs when the test asks:
// a queue left waiting then gets its send pass.
struct SupervisedUnit : CInstrument7350 {
  using CInstrument7350::CInstrument7350;
  ~SupervisedUnit() override { StopThread(); }
  // One supervision, and the send pass and replies it brings, run through.
  bool Supervise() {
    auto thread = WorkerThread();
    return thread && thread->PostThreadMessage(MSG_TICK) && RunPosted(*thread) && RunPosted(*thread);
  }
  // What has been posted to the worker thread (a send pass, a reply) run
  // through, without a supervision.
  bool Settle() {
    auto thread = WorkerThread();
    return thread && RunPosted(*thread) && RunPosted(*thread);
  }
  // Blocks until the worker has run everything posted before (a bound
  // only against a worker that never runs it).
  static bool RunPosted(CThreadBase& thread) {
    auto done = std::make_shared<std::promise<void>>();
    auto ran = done->get_future();
    if (!thread.PostTask([done] { done->set_value(); })) return false;
    return ran.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
};

// Reading requests follow what a channel has: a channel whose replies bring
// all the unit had is asked once a request period, however fast the unit
// answers, while another channel's first request and a request after a
// reply near the read size go out at once.
TEST(ChannelRequestPace, FewReadingsAskedOnceAPeriodAFullReplyAtOnce) {
  testsupport::FakeClock clock;
  testsupport::FakePeer peer;  // answers each reading request at once with "00:"
  auto context = std::make_shared<EngineContext>(DefaultEngineContext());
  context->clock = BorrowedClock(clock);
  context->ethernet = peer.Ethernet();
  context->gpib = peer.Gpib();
  SupervisedUnit unit(context, kEthernetBoard, 0x0100007F, 7350);
  unit.Start();
  ASSERT_EQ(unit.Status(), INSTRUMENT_STATUS_READY);
  unit.SetID(3);
  Exp exp;
  CChannel7350 ch, other;
  for (auto* c : {&ch, &other}) {
    c->SetInstrument(&unit);
    c->SetNumber(c == &ch ? 2 : 4);
    ASSERT_EQ(c->Request(&exp), S_OK);
    c->Start();
  }
  auto requests = [&](const char* channel) {
    auto s = peer.Sections();
    return std::count_if(s.begin(), s.end(), [&](const std::string& t) { return t.find(channel) != std::string::npos; });
  };
  // The experiment's part: the next request as soon as the last is answered,
  // sized by its reply.
  int32_t id = 0;
  auto askWhenAnswered = [&](size_t replyLength) {
    CCommand c;
    if (FAILED(unit.GetCommand(id, &c)) || c.Status() != COMMAND_STATUS_COMPLETE) return false;
    unit.RemoveCommand(id);
    EXPECT_EQ(ch.GetData(&id, replyLength ? replyLength : c.Responses().front().size()), S_OK);
    return true;
  };
  const int64_t period = context->timings.readingsRequestPeriodMs;
  ASSERT_GT(period, 20);
  ASSERT_EQ(ch.GetData(&id, 0), S_OK);
  for (int64_t ms = 0; ms < 1000; ms += 10) {
    askWhenAnswered(0);
    clock.Advance(10);
    ASSERT_TRUE(unit.Supervise());
  }
  // The run's opening requests, then one a period.
  EXPECT_LE(requests("GR03"), 1000 / period + 2) << "one simulated second";
  EXPECT_GE(requests("GR03"), 1000 / period - 1);

  // Held, the channel's request keeps no other command waiting: another
  // channel's first request goes out at once.
  auto unsent = [&](int32_t commandID) {
    CCommand c;
    return SUCCEEDED(unit.GetCommand(commandID, &c)) && c.Status() == COMMAND_STATUS_UNSENT;
  };
  auto advanceUntilAnswered = [&](size_t replyLength) {
    for (int i = 0; i < 100; ++i) {
      if (askWhenAnswered(replyLength)) return true;
      clock.Advance(10);
      if (!unit.Supervise()) return false;
    }
    return false;
  };
  ASSERT_TRUE(advanceUntilAnswered(0));
  ASSERT_TRUE(unit.Settle());
  EXPECT_TRUE(unsent(id)) << "held for its period";
  int32_t otherID = 0;
  ASSERT_EQ(other.GetData(&otherID, 0), S_OK);
  ASSERT_TRUE(unit.Settle());
  EXPECT_FALSE(unsent(otherID));

  // A reply near the read size: the unit holds more, and the next request
  // goes out without waiting for the clock.
  ASSERT_TRUE(advanceUntilAnswered(50001));
  ASSERT_TRUE(unit.Settle());
  EXPECT_FALSE(unsent(id));
}

// The experiment syncs its data file on its tick, paced by the engine's
// clock: at most once a second, only after new blocks, and on close.
TEST(ExperimentDataFile, SyncedOnTheTickAtMostOnceASecond) {
  testsupport::FakeClock clock;
  EngineContext context = DefaultEngineContext();
  context.clock = BorrowedClock(clock);
  testsupport::TempDir dir;
  CGalvoraCtrl ctrl(context);
  {
    CExperimentImpl exp(0, dir / "run", "Galvora", EXPERIMENT_FLAGS_DAT_FILE, ctrl);
    ASSERT_EQ(exp.Status(), 0);
    CDataFileDat* dat = exp.DataFile();
    const uint8_t block[4] = {0x01, 0x00, 0x02, 0x00};
    ASSERT_EQ(dat->WriteData(0, 0, block, sizeof block, 1), datapath::kOk);
    exp.CheckExperiment();
    EXPECT_EQ(dat->SyncCount(), 0u) << "not a second yet";
    clock.Advance(1000);
    exp.CheckExperiment();
    EXPECT_EQ(dat->SyncCount(), 1u);
    clock.Advance(5000);
    exp.CheckExperiment();
    EXPECT_EQ(dat->SyncCount(), 1u) << "nothing new to sync";
    ASSERT_EQ(dat->WriteData(0, 0, block, sizeof block, 1), datapath::kOk);
    exp.CheckExperiment();
    EXPECT_EQ(dat->SyncCount(), 2u);
    exp.ExperimentComplete();
    EXPECT_EQ(dat->SyncCount(), 3u) << "closing syncs";
  }
}

// A lock that cannot be taken in time is a failure the host hears of.
TEST(ExperimentLock, TimeOutInAddingEnablingOrStartingFails) {
  struct Held : CExperimentImpl {
    using CExperimentImpl::CExperimentImpl;
    CMutexLock& Lock() { return lock_; }
  };
  EngineContext context = DefaultEngineContext();
  context.timings.lockTimeoutMs = 30;
  testsupport::TempDir dir;
  CGalvoraCtrl ctrl(context);
  {
    Held exp(0, dir / "run", "Galvora", EXPERIMENT_FLAGS_DAT_FILE, ctrl);
    ASSERT_EQ(exp.Status(), 0);
    std::atomic<bool> taken{false}, done{false};
    std::thread holder([&] {
      exp.Lock().Lock();
      taken = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      exp.Lock().Unlock();
    });
    while (!taken) std::this_thread::yield();
    EXPECT_EQ(exp.AddChannel(0, 0), E_FAIL);
    EXPECT_EQ(exp.Enable(true), E_FAIL);
    EXPECT_EQ(exp.Start(), E_FAIL);
    EXPECT_EQ(exp.ControlChannel(0, 0, 0), E_FAIL);
    done = true;
    holder.join();
  }
}

}  // namespace

// A channel whose lock cannot be taken in time reports a failure, never a
// factor or calibration it did not work out.
TEST(ChannelLock, TimeOutInCalibrationFails) {
  struct Held : CChannel7350 {
    CMutexLock& Lock() { return lock_; }
  };
  EngineContext context = DefaultEngineContext();
  context.timings.lockTimeoutMs = 30;
  {
    CInstrument7350 unit(std::make_shared<const EngineContext>(context), 4, 0x0100007F, 7350);
    Held ch;
    ch.SetInstrument(&unit);
    ch.SetNumber(2);
    std::atomic<bool> taken{false}, done{false};
    std::thread holder([&] {
      ch.Lock().Lock();
      taken = true;
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ch.Lock().Unlock();
    });
    while (!taken) std::this_thread::yield();
    double factor = -1, current = -1;
    EXPECT_EQ(ch.GetCurrentToVoltageFactor(&factor), E_FAIL);
    EXPECT_EQ(factor, -1);
    EXPECT_EQ(ch.GetLatestCurrent(&current), E_FAIL);
    SImpedanceCalibrationPoint p;
    EXPECT_EQ(ch.CalibrateImpedanceMeasurement(p), E_FAIL);
    done = true;
    holder.join();
  }
}
