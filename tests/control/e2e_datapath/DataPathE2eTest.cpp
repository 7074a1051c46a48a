// Experiments run against simulated units on 127.0.0.1: the readings a
// unit sends reach the .dat file word for word, the host sees the run's
// events on its own loop, a dropped link loses and repeats nothing, a link
// that stalls past the reply time-out loses nothing or says where it lost,
// an emergency stop ends every experiment with complete files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "control/interface/CControlWindow.h"
#include "control/experiments/CExperimentImpl.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/LinkRelay.h"
#include "sim/SimulatedUnit.h"
#include "support/TempDir.h"
#include "DataPathE2e.h"

using namespace gctl;
using gsim::ReadingShape;
using gsim::ReadingStream;
using gsim::SimulatedUnit;
using e2edatapath::DatFile;
using e2edatapath::Sink;

namespace {

class DataPathE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->timings.tickMs = 20;
    context->timings.infoWaitMs = 1000;
    context->timings.unitReplyTimeoutMs = 250;
    ASSERT_TRUE(sim.Start());
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
  }
  void TearDown() override { ctrl.AbortDataTransfer(); }
  HRESULT CreateUnit(int16_t id = 0) {
    return ctrl.CreateInstrument(id, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, sim.Port());
  }
  bool Pump(const std::function<bool()>& done, int64_t ms = 10000) { return loop.RunUntil(done, ms); }
  static std::vector<uint16_t> Expected(const ReadingStream& s) { return s.SentWords(); }

  testsupport::TempDir dir;
  SimulatedUnit sim;
  SimpleHostLoop loop;
  // The engine's context is the test's own: a test changes it before it
  // creates the instruments and experiments that read it.
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
};

TEST_F(DataPathE2eTest, ScheduleRunsToCompletionIntoACompleteDatFile) {
  ReadingShape stamped;
  stamped.stamped = true;
  auto a = std::make_shared<ReadingStream>(4000.0);
  a->Rate(7).Ranges(2, 3).Exponents(3, 2).Step(1).Readings(60, stamped).Step(2, 2).Readings(40);
  a->Pause(1.5f).Resume(2.5f).Readings(25, stamped).Complete();
  auto b = std::make_shared<ReadingStream>(4000.0);
  b->Rate(3).Step(1, 1, 3).Readings(30).SafetyLimit(5).Readings(10).Complete();
  sim.SetReadingStream(1, a);
  sim.SetReadingStream(3, b);

  ASSERT_EQ(CreateUnit(), S_OK) << ctrl.GetErrorDescription();
  const std::string base = dir / "run";
  ASSERT_EQ(ctrl.CreateExperiment(5, base, "Galvora", EXPERIMENT_FLAGS_DAT_FILE), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(5, 0, 0), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(5, 0, 2), S_OK);
  ASSERT_EQ(ctrl.SetChannelAttribute(0, 0, CHANNEL_ATTRIBUTES_7350_WEIGHT, Variant::R8(2.5)), S_OK);
  EXPECT_EQ(ctrl.AddChannelToExperiment(5, 0, 0), E_FAIL) << "a channel serves one experiment";
  ASSERT_EQ(ctrl.StartExperiment(5), S_OK) << ctrl.GetErrorDescription();

  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }));
  loop.RunFor(100);  // later events, if any, would show up here
  ASSERT_EQ(ctrl.DeleteExperiment(5), S_OK);

  // The host's events, on its own loop.
  EXPECT_EQ(sink.Count(STATUS_EXPERIMENT_COMPLETE), 1u);
  EXPECT_EQ(sink.Count(STATUS_CHANNEL_COMPLETE), 2u);
  EXPECT_EQ(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 0u);
  for (const auto& s : sink.status) EXPECT_EQ(s.exp, 5);
  using StepEvent = std::tuple<int16_t, int16_t, int32_t, int16_t, int32_t>;
  std::vector<StepEvent> steps0, steps2;
  for (const auto& s : sink.steps) (std::get<1>(s) == 0 ? steps0 : steps2).push_back(s);
  EXPECT_EQ(steps0, (std::vector<StepEvent>{{0, 0, 1, 1, 1}, {0, 0, 1, 2, 2}}));
  EXPECT_EQ(steps2, (std::vector<StepEvent>{{0, 2, 3, 1, 1}}));
  ASSERT_EQ(sink.pauses.size(), 1u);
  EXPECT_FLOAT_EQ(sink.pauses[0].second, 1.5f);
  ASSERT_EQ(sink.resumes.size(), 1u);
  EXPECT_FLOAT_EQ(sink.resumes[0].second, 2.5f);
  EXPECT_EQ(sink.vRanges, (std::vector<std::pair<int16_t, int16_t>>{{0, 2}}));
  EXPECT_EQ(sink.iRanges, (std::vector<std::pair<int16_t, int16_t>>{{0, 3}}));
  EXPECT_EQ(sink.safety, (std::vector<std::pair<int16_t, int16_t>>{{2, 5}}));
  // Live readings carry the channel's key with the reading index.
  const uint32_t voltage0 = MakeEventWord(INSTRUMENT_TYPE_7350, 0, 0, REALTIME_READINGS_7350_VOLTAGE);
  ASSERT_FALSE(sink.readings[voltage0].empty());
  for (double v : sink.readings[voltage0]) EXPECT_LE(std::fabs(v), 8.0);  // exponent 3
  EXPECT_FALSE(sink.readings[MakeEventWord(INSTRUMENT_TYPE_7350, 0, 2, REALTIME_READINGS_7350_CURRENT)].empty());

  // The file: every word sent, in order, per channel; summary and trailer.
  DatFile dat(base + ".dat");
  ASSERT_TRUE(dat.Complete()) << dat.bytes.size();
  EXPECT_EQ(dat.id, std::string("Galvora_Data") + std::string(20, ' '));
  EXPECT_EQ(dat.version.substr(0, 2), "12");
  EXPECT_EQ(dat.W(0, 0), Expected(*a));
  EXPECT_EQ(dat.W(0, 2), Expected(*b));
  EXPECT_EQ(dat.words.count(std::make_pair(-1, -1)), 0u);
  EXPECT_EQ(dat.UnitPresent(0), 1);
  EXPECT_EQ(dat.TotalReadings(0, 0), 125);
  EXPECT_EQ(dat.TotalReadings(0, 2), 40);
  ASSERT_EQ(dat.S(0, 0).size(), 2u);
  ASSERT_EQ(dat.S(0, 2).size(), 1u);
  for (int channel : {0, 2}) {
    for (const auto& s : dat.S(0, channel)) {
      ASSERT_LT(static_cast<size_t>(s.offset) + 4, dat.bytes.size());
      EXPECT_EQ(dat.bytes.substr(s.offset, 4), std::string("\x00\x80", 2) + char(s.step) + "\x23")
          << "channel " << channel << " step " << s.step;
    }
  }
  EXPECT_EQ(dat.S(0, 0)[1].stepRepeat, 2);
  EXPECT_EQ(dat.S(0, 2)[0].scheduleRepeat, 3);
  // After completion the unit answered one more request with nothing.
  EXPECT_GE(a->RequestsAnswered(), 2u);
}

TEST_F(DataPathE2eTest, LinkDropLosesAndRepeatsNothing) {
  auto a = std::make_shared<ReadingStream>(2000.0);
  ReadingShape stamped;
  stamped.stamped = true;
  // The script waits after the first step, so the link is dropped while
  // readings remain to be sent however fast the engine drains the unit.
  a->Rate(7).Step(1).Readings(300, stamped).Hold().Step(2).Readings(300).Complete();
  sim.SetReadingStream(1, a);
  ASSERT_EQ(CreateUnit(), S_OK);
  const std::string base = dir / "drop";
  ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, 0), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK);

  ASSERT_TRUE(Pump([&] { return a->Holding() && a->ReadingsSent() >= 300; }));
  // Each block is on disk as soon as it is decoded.
  ASSERT_TRUE(Pump([&] { return testsupport::TempDir::Read(base + ".dat").size() > 116u; }));
  const size_t accepted = sim.ConnectionsAccepted();
  sim.DropConnectionOnNextReadingRequest();
  a->ReleaseHold();

  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 15000));
  EXPECT_GT(sim.ConnectionsAccepted(), accepted) << "the engine connected again";
  EXPECT_GE(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 1u);
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);

  DatFile dat(base + ".dat");
  ASSERT_TRUE(dat.Complete());
  EXPECT_EQ(a->ReadingsSent(), 600u);
  EXPECT_EQ(dat.W(0, 0), Expected(*a));
  EXPECT_EQ(dat.TotalReadings(0, 0), 600);
  EXPECT_EQ(sink.Gaps(), 0u) << "no gap warning where nothing was lost";
}

// The engine counts each unit channel's readings requests it has finished
// with: a channel that has sent all its readings without completing goes
// on asking and being counted, and once a request it made after its last
// readings is counted they are all in the file; a completed channel's
// count holds every request the unit answered for it, and stops.
TEST_F(DataPathE2eTest, RepliesTakenCountsTheRequestsEachChannelHasFinishedWith) {
  auto done = std::make_shared<ReadingStream>(2000.0);
  done->Rate(7).Step(1).Readings(50).Complete();
  auto running = std::make_shared<ReadingStream>(2000.0);
  running->Rate(7).Step(1).Readings(200);  // sends its readings, never its completion
  sim.SetReadingStream(1, done);
  sim.SetReadingStream(2, running);
  ASSERT_EQ(CreateUnit(), S_OK);
  for (auto [unit, channel] : {std::pair<int16_t, int16_t>{0, 0}, {0, -1}, {0, 8}, {3, 0}})
    EXPECT_EQ(ctrl.RepliesTaken(unit, channel), 0u) << "unit " << unit << " channel " << channel;
  ASSERT_EQ(ctrl.CreateExperiment(1, dir / "done", "Galvora"), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.CreateExperiment(2, dir / "running", "Galvora"), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(1, 0, 0), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(2, 0, 1), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(1), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(2), S_OK);

  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE, 1) > 0 && running->ReadingsSent() == 200; }));
  const uint64_t completed = ctrl.RepliesTaken(0, 0);
  EXPECT_EQ(completed, done->RequestsAnswered()) << "each request the unit answered, once";
  const uint64_t from = ctrl.RepliesTaken(0, 1);
  EXPECT_GT(from, 0u);
  ASSERT_TRUE(Pump([&] { return ctrl.RepliesTaken(0, 1) >= from + 2; }));
  ASSERT_EQ(ctrl.DeleteExperiment(2), S_OK);
  EXPECT_EQ(ctrl.RepliesTaken(0, 0), completed) << "a completed channel asks for nothing more";
  EXPECT_EQ(sink.Count(STATUS_CHANNEL_COMPLETE), 1u);
  DatFile dat(dir / "running.dat");
  ASSERT_TRUE(dat.Complete());
  EXPECT_EQ(dat.W(0, 1), Expected(*running));
  ASSERT_EQ(ctrl.DeleteExperiment(1), S_OK);
}

// The run is deleted as soon as every channel has completed, before the
// experiment has finished with the requests its channels made before their
// completions were read, and then the unit: every reading is in the file,
// and the host hears of no gap for a run that lost nothing, neither while
// the run is deleted nor once the unit is.
TEST_F(DataPathE2eTest, RunDeletedAsItsChannelsCompleteWarnsOfNoGap) {
  std::vector<std::shared_ptr<ReadingStream>> streams(8);
  for (size_t c = 0; c < streams.size(); ++c) {
    streams[c] = std::make_shared<ReadingStream>(500.0);
    streams[c]->Rate(7).Step(1).Readings(200).Complete();
    sim.SetReadingStream(static_cast<int>(c) + 1, streams[c]);
  }
  ASSERT_EQ(CreateUnit(), S_OK) << ctrl.GetErrorDescription();
  const std::string base = dir / "deleted";
  ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
  for (int16_t c = 0; c < 8; ++c) ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, c), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK) << ctrl.GetErrorDescription();
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_CHANNEL_COMPLETE) == 8; }, 20000));
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);
  ASSERT_EQ(ctrl.DeleteInstrument(0), S_OK);
  loop.RunPending();  // the unit's worker has ended: all it posted is heard

  DatFile dat(base + ".dat");
  ASSERT_TRUE(dat.Complete());
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c + 1));
    EXPECT_EQ(dat.W(0, c), Expected(*streams[c])) << "every reading is in the file";
    EXPECT_EQ(dat.TotalReadings(0, c), 200);
  }
  EXPECT_EQ(sink.Gaps(), 0u) << "no gap warning where nothing was lost";
  for (const auto& s : sink.status)
    if (s.code == STATUS_READINGS_GAP || s.code == STATUS_READINGS_MAY_BE_LOST)
      ADD_FAILURE() << "gap warning " << std::hex << s.code << std::dec << " for channel " << s.chan + 1;
}

// The run is deleted while the reply to its channel's readings request is
// held up on the link, within the reply time-out: that reply, when it
// comes, is the removed request's own, in step. It is discarded without a
// gap warning (the run is gone) and the link is kept for the next command.
TEST_F(DataPathE2eTest, HeldReplyOfADeletedRunIsItsOwnAndKeepsTheLink) {
  context->timings.unitReplyTimeoutMs = 1000;
  auto a = std::make_shared<ReadingStream>(500.0);
  a->Rate(7).Step(1).Readings(100000);
  sim.SetReadingStream(1, a);
  gsim::LinkRelay relay(sim.Port());
  ASSERT_TRUE(relay.Start());
  ASSERT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, relay.Port()), S_OK);
  ASSERT_EQ(ctrl.CreateExperiment(0, dir / "held", "Galvora"), S_OK) << ctrl.GetErrorDescription();
  ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, 0), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK);
  ASSERT_TRUE(Pump([&] { return a->ReadingsSent() >= 50; }));
  const size_t accepted = sim.ConnectionsAccepted();
  relay.StallRepliesFor(300);
  ASSERT_TRUE(Pump([&] { return relay.ReplyBytesHeld() > 0; }));  // its request is on the wire
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);
  ASSERT_TRUE(Pump([&] { return !relay.Stalled() && relay.ReplyBytesHeld() == 0; }));
  int32_t id = 0;
  ASSERT_EQ(ctrl.SendCommand(0, "ID", &id), S_OK);
  int32_t status = COMMAND_STATUS_NONE;
  std::string response;
  ASSERT_TRUE(Pump([&] {
    return SUCCEEDED(ctrl.GetCommandResponse(id, &response, &status)) && status == COMMAND_STATUS_COMPLETE;
  }));
  EXPECT_EQ(sim.ConnectionsAccepted(), accepted) << "the link is kept";
  ASSERT_EQ(ctrl.DeleteInstrument(0), S_OK);
  loop.RunPending();
  EXPECT_EQ(sink.Gaps(), 0u);
  EXPECT_EQ(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 0u);
}

// Replies held up on the link past the reply time-out: the unit has taken
// those readings out of its buffer, so the late reply is still its
// request's and is recorded; the host still hears of the communications
// error. Stalls are in the proportions of the unit's 3 s time-out and its
// 30 s wait for a late reply (5 s and 25 s); a stall past that wait may
// lose readings, but never without the host hearing of the gap.
TEST_F(DataPathE2eTest, StalledRepliesAreRecordedOrTheGapIsReported) {
  // The stalls are real time on the link: each row is the same multiple of
  // a short reply time-out as of the unit's 3 s.
  context->timings.unitReplyTimeoutMs = 100;
  context->timings.overdueReplyMs = 10 * context->timings.unitReplyTimeoutMs;
  const EngineTimings t = context->timings;
  struct Row {
    const char* name;
    int64_t stallMs;
    bool pastTheWait;
  } rows[] = {
      {"5 s at a 3 s time-out", t.unitReplyTimeoutMs * 5 / 3, false},
      {"25 s at a 3 s time-out", t.unitReplyTimeoutMs * 25 / 3, false},
      {"past the wait for a late reply", t.overdueReplyMs + 4 * t.unitReplyTimeoutMs, true},
  };
  int16_t unit = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto a = std::make_shared<ReadingStream>(1000.0);
    a->Rate(7).Step(1).Readings(600).Complete();
    sim.SetReadingStream(unit + 1, a);
    gsim::LinkRelay relay(sim.Port());
    ASSERT_TRUE(relay.Start());
    ASSERT_EQ(ctrl.CreateInstrument(unit, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, relay.Port()),
              S_OK);
    const std::string base = dir / ("stall" + std::to_string(unit));
    ASSERT_EQ(ctrl.CreateExperiment(unit, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.AddChannelToExperiment(unit, unit, unit), S_OK);
    const size_t errorsBefore = sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR);
    const size_t gapsBefore = sink.Gaps();
    ASSERT_EQ(ctrl.StartExperiment(unit), S_OK);
    ASSERT_TRUE(Pump([&] { return a->ReadingsSent() >= 100; }));
    // The stall lasts its time, and on a loaded machine until what it is
    // meant to do is done: the request held up in it has passed its reply
    // time-out (the host has heard of it), and past the wait for a late
    // reply, has been given up. A request sent late into a stall of fixed
    // length, or one whose time-out the engine's thread checked only after
    // the stall had ended, would see its reply in time.
    relay.StallRepliesFor(30000);
    const auto stallStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(Pump(
        [&] {
          const auto stalled = std::chrono::steady_clock::now() - stallStart;
          return stalled >= std::chrono::milliseconds(row.stallMs) &&
                 sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR) > errorsBefore &&
                 (!row.pastTheWait || sink.Gaps() > gapsBefore);
        },
        20000));
    relay.EndStall();
    if (!row.pastTheWait) {
      ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE, unit) > 0; }, 20000));
    } else {
      // Replies given up on may be lost, the stream's end among them: the
      // run is over once the unit has sent everything and the engine has
      // recorded it all or reported the gap.
      ASSERT_TRUE(Pump(
          [&] {
            return a->Finished() && !relay.Stalled() && relay.ReplyBytesHeld() == 0 &&
                   (sink.Count(STATUS_EXPERIMENT_COMPLETE, unit) > 0 || sink.Gaps() > gapsBefore);
          },
          20000));
      ASSERT_TRUE(e2edatapath::RunUntilRecorded(ctrl, loop, sink, unit, unit, {unit}));
    }
    ASSERT_EQ(ctrl.DeleteExperiment(unit), S_OK);

    EXPECT_GT(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), errorsBefore) << "the user hears of the stall";
    DatFile dat(base + ".dat");
    ASSERT_TRUE(dat.Complete());
    const auto sent = a->ReadingsSent();
    const auto recorded = static_cast<uint64_t>(dat.TotalReadings(unit, unit));
    // The readings' data words in the file (two to a reading), for a file
    // whose summary was never completed.
    size_t dataWords = 0;
    const auto& words = dat.W(unit, unit);
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == 0x8000) ++i;  // a header pair (this stream has no time stamps)
      else ++dataWords;
    }
    std::printf("[ stall %-30s ] readings sent %llu, in the file %zu (summary %llu), gaps reported %zu\n", row.name,
                static_cast<unsigned long long>(sent), dataWords / 2, static_cast<unsigned long long>(recorded),
                sink.Gaps() - gapsBefore);
    EXPECT_EQ(sent, 600u);
    if (!row.pastTheWait) {
      EXPECT_EQ(recorded, sent);
      EXPECT_EQ(dat.W(unit, unit), Expected(*a));
      EXPECT_EQ(sink.Gaps(), gapsBefore);
    } else if (recorded != sent) {
      EXPECT_GT(sink.Gaps(), gapsBefore) << "readings went missing without a word";
    }
    ASSERT_EQ(ctrl.DeleteInstrument(unit), S_OK);
    ++unit;
  }
}

TEST_F(DataPathE2eTest, EmergencyStopEndsEveryExperimentWithCompleteFiles) {
  auto a = std::make_shared<ReadingStream>(2000.0);
  a->Rate(7).Step(1).Readings(80).Step(2).EmergencyStop();
  auto b = std::make_shared<ReadingStream>(500.0);  // still running when the stop comes
  b->Rate(7).Step(1).Readings(100000);
  sim.SetReadingStream(1, a);
  sim.SetReadingStream(2, b);
  ASSERT_EQ(CreateUnit(), S_OK);
  ASSERT_EQ(ctrl.CreateExperiment(0, dir / "e0", "Galvora"), S_OK);
  ASSERT_EQ(ctrl.CreateExperiment(1, dir / "e1", "Galvora"), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, 0), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(1, 0, 1), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(1), S_OK);
  ASSERT_TRUE(Pump([&] { return b->ReadingsSent() > 0; }));
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK);

  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EMERGENCY_STOP_INDICATOR) >= 2; }));
  loop.RunFor(50);
  EXPECT_EQ(sink.Count(STATUS_EMERGENCY_STOP_INDICATOR, 0), 1u);
  EXPECT_EQ(sink.Count(STATUS_EMERGENCY_STOP_INDICATOR, 1), 1u);
  EXPECT_EQ(sink.Count(STATUS_EXPERIMENT_COMPLETE), 0u);
  // The engine has destroyed the experiments and the instruments.
  EXPECT_EQ(ctrl.DeleteExperiment(0), E_INVALIDARG);
  EXPECT_EQ(ctrl.DeleteExperiment(1), E_INVALIDARG);
  EXPECT_EQ(ctrl.GetInstrument(0), nullptr);

  DatFile d0(dir / "e0.dat");
  ASSERT_TRUE(d0.Complete());
  EXPECT_EQ(d0.W(0, 0), Expected(*a)) << "the stop header is the file's last unit";
  ASSERT_EQ(d0.S(0, 0).size(), 2u);
  DatFile d1(dir / "e1.dat");
  ASSERT_TRUE(d1.Complete());
  auto sent = Expected(*b);
  auto& got = d1.W(0, 1);
  ASSERT_FALSE(got.empty());
  ASSERT_LE(got.size(), sent.size());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin())) << "what reached the file is what was sent, in order";
}

TEST_F(DataPathE2eTest, StoppedChannelWritesTheHeadersItStillHeld) {
  auto a = std::make_shared<ReadingStream>(0.0);
  a->Rate(7).Step(1).Readings(20).Step(2);  // the stream ends on a step change
  sim.SetReadingStream(1, a);
  ASSERT_EQ(CreateUnit(), S_OK);
  const std::string base = dir / "stop";
  ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK);
  ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, 0), S_OK);
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK);
  ASSERT_TRUE(Pump([&] { return sink.steps.size() == 2; }));
  ASSERT_EQ(ctrl.ControlChannel(0, 0, 0, CHANNEL_CONTROL_STOP), S_OK);
  ASSERT_TRUE(Pump([&] {
    for (const auto& f : sim.FrameLog())
      if (f.payload == "CH1;CS;") return true;
    return false;
  }));
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);
  DatFile dat(base + ".dat");
  ASSERT_TRUE(dat.Complete());
  EXPECT_EQ(dat.W(0, 0), Expected(*a));
  ASSERT_EQ(dat.S(0, 0).size(), 2u);
  EXPECT_EQ(dat.bytes.substr(dat.S(0, 0)[1].offset, 4), std::string("\x00\x80\x02\x23", 4));
}

// Every channel of a unit streaming at 10000 readings a second, long runs
// of readings between a few headers, some channels with an auxiliary
// input in each reading: every word reaches the file in order and the
// summary counts every reading, none lost.
TEST_F(DataPathE2eTest, EveryChannelAtTheHighRateLosesNothing) {
  std::vector<std::shared_ptr<ReadingStream>> streams;
  ASSERT_EQ(CreateUnit(), S_OK) << ctrl.GetErrorDescription();
  const std::string base = dir / "fast";
  ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
  for (int16_t c = 0; c < 8; ++c) {
    ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, c), S_OK);
    ReadingShape shape;
    if (c % 2) {
      shape.words = 3;
      ASSERT_EQ(ctrl.SetChannelAttribute(0, c, CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL, Variant::I2(c)), S_OK);
    }
    auto s = std::make_shared<ReadingStream>(10000.0);
    s->Rate(8).Exponents(2, 1).Step(1).Readings(2500, shape).Exponents(3, 0).Step(2).Readings(2500, shape).Complete();
    sim.SetReadingStream(c + 1, s);
    streams.push_back(s);
  }
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK) << ctrl.GetErrorDescription();
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 30000));
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);

  EXPECT_EQ(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 0u);
  DatFile dat(base + ".dat");
  ASSERT_TRUE(dat.Complete());
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    EXPECT_EQ(streams[c]->ReadingsProduced(), 5000u);
    EXPECT_EQ(dat.TotalReadings(0, c), 5000) << "no reading lost";
    EXPECT_TRUE(dat.W(0, c) == Expected(*streams[c])) << "every word sent reaches the file, in order";
    ASSERT_EQ(dat.S(0, c).size(), 2u);
  }
}

// Eight channels send the same words, at 1000 readings a second for five
// seconds, with the unit's own reply time-out: a reply that repeats
// another channel's is settled by the unit's answer to the query sent
// behind it, not by waiting out the reply time-out, so the run keeps pace
// with the unit (the bound only catches a run that falls far behind) and
// every reading reaches its own channel's data.
TEST_F(DataPathE2eTest, ChannelsThatSendTheSameWordsAreRecordedAsTheyStream) {
  context->timings.unitReplyTimeoutMs = DefaultEngineContext().timings.unitReplyTimeoutMs;
  std::vector<std::shared_ptr<ReadingStream>> streams;
  ASSERT_EQ(CreateUnit(), S_OK) << ctrl.GetErrorDescription();
  const std::string base = dir / "same";
  ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
  for (int16_t c = 0; c < 8; ++c) {
    ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, c), S_OK);
    auto s = std::make_shared<ReadingStream>(1000.0);
    s->Rate(7).Step(1).Readings(5000).Complete();
    sim.SetReadingStream(c + 1, s);
    streams.push_back(s);
  }
  ASSERT_EQ(ctrl.StartExperiment(0), S_OK) << ctrl.GetErrorDescription();
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_EXPERIMENT_COMPLETE) > 0; }, 30000)) << "the run fell behind";
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);

  EXPECT_EQ(sink.Gaps(), 0u);
  EXPECT_TRUE(sink.misfiled.empty());
  DatFile dat(base + ".dat");
  ASSERT_TRUE(dat.Complete());
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    EXPECT_EQ(dat.TotalReadings(0, c), 5000) << "no reading lost";
    EXPECT_TRUE(dat.W(0, c) == Expected(*streams[c])) << "every word sent reaches the file, in order";
  }
}

TEST_F(DataPathE2eTest, RefusesWhatCannotBeRecorded) {
  ASSERT_EQ(CreateUnit(0), S_OK);
  ASSERT_EQ(CreateUnit(12), S_OK);
  // A data file that cannot be opened.
  EXPECT_EQ(ctrl.CreateExperiment(0, dir / "missing/folder/run", "Galvora"), E_FAIL);
  EXPECT_NE(ctrl.GetErrorDescription().find("missing/folder/run.dat"), std::string::npos) << ctrl.GetErrorDescription();
  // Flags without a .dat file.
  for (int32_t flags : {EXPERIMENT_FLAGS_RES_FILE, EXPERIMENT_FLAGS_FRA_FILE}) {
    EXPECT_EQ(ctrl.CreateExperiment(0, dir / "run", "Galvora", flags), E_FAIL) << flags;
    EXPECT_NE(ctrl.GetErrorDescription().find("No DC data file"), std::string::npos);
  }
  // A unit beyond the data file's tables, and a channel beyond the unit.
  ASSERT_EQ(ctrl.CreateExperiment(0, dir / "run", "Galvora"), S_OK);
  EXPECT_EQ(ctrl.AddChannelToExperiment(0, 12, 0), E_INVALIDARG);
  EXPECT_EQ(ctrl.AddChannelToExperiment(0, 0, 8), E_INVALIDARG);
  // Nothing added: the experiment does not start.
  EXPECT_EQ(ctrl.StartExperiment(0), E_FAIL);
  ASSERT_TRUE(Pump([&] { return sink.Count(STATUS_CHANNEL_MAP_FAILURE) == 1; }, 2000));
  EXPECT_EQ(ctrl.DeleteInstrument(12), S_OK);
  ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);
  EXPECT_EQ(testsupport::TempDir::Read(dir / "run.dat").size(), 0u) << "a file without data stays empty";
}

TEST(StepRecord, PostedWithNoHostIsFreed) {
  ControlWindowHandle handle;  // a control's, while it has no host
  ASSERT_FALSE(handle.Exists());
  auto step = std::make_shared<SChannel7350Step>();
  std::weak_ptr<SChannel7350Step> watch = step;
  EXPECT_FALSE(handle.Post(MSG_STEP_CHANGE, 0, 0, std::move(step)));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
