// All eight channels of one simulated unit record through a relay that
// stalls replies past the wait for a late reply, cuts a frame short,
// breaks the link with a reply in flight, sends a reply twice or adds a
// readings frame that no command asked for. Each channel's readings are
// numbered apart from every other channel's, so a reading recorded in the
// wrong channel shows: every reading in the .dat must be one its own
// channel sent, in order, and every channel that lost readings must be
// named in a gap warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataPathE2e.h"
#include "control/interface/CGalvoraCtrl.h"
#include "control/interface/EngineContext.h"
#include "control/threads/SimpleHostLoop.h"
#include "sim/LinkRelay.h"
#include "sim/SimulatedUnit.h"
#include "support/TempDir.h"

using namespace gctl;
using e2edatapath::DatFile;
using e2edatapath::Sink;
using gsim::ReadingStream;
using gsim::SimulatedUnit;

namespace {

constexpr int kChannels = 8;
// A second of readings at 500 a second: the fault comes a fifth of a second
// in, and the engine makes requests on the faulted link for the rest.
constexpr uint32_t kReadings = 500;

class LinkFaultE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->timings.tickMs = 20;
    context->timings.infoWaitMs = 1000;
    context->timings.unitReplyTimeoutMs = 250;
    context->timings.overdueReplyMs = 4 * context->timings.unitReplyTimeoutMs;
    ASSERT_TRUE(sim.Start());
    relay = std::make_unique<gsim::LinkRelay>(sim.Port());
    ASSERT_TRUE(relay->Start());
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
  }
  void TearDown() override { ctrl.AbortDataTransfer(); }

  // Runs all eight channels through the relay; `fault` is done once the
  // first channel has sent some of its readings. Answers when every
  // channel has sent everything and the engine has recorded all of it
  // that it will.
  void RunWith(const std::function<void()>& fault) {
    for (int c = 0; c < kChannels; ++c) {
      auto s = std::make_shared<ReadingStream>(500.0);
      s->NumberFrom(100000u * (c + 1)).Rate(7).Step(1).Readings(kReadings).Complete();
      sim.SetReadingStream(c + 1, s);
      streams.push_back(s);
    }
    ASSERT_EQ(ctrl.CreateInstrument(0, 4, SimulatedUnit::LoopbackAddress(), INSTRUMENT_TYPE_7350, relay->Port()), S_OK)
        << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    for (int16_t c = 0; c < kChannels; ++c) ASSERT_EQ(ctrl.AddChannelToExperiment(0, 0, c), S_OK);
    ASSERT_EQ(ctrl.StartExperiment(0), S_OK);
    ASSERT_TRUE(Pump([&] { return streams[0]->ReadingsSent() >= 100; }));
    fault();
    // A reply lost may hold a channel's completion: the run is over once
    // every unit channel has sent everything and nothing is on its way.
    ASSERT_TRUE(Pump(
        [&] {
          return std::all_of(streams.begin(), streams.end(), [](const auto& s) { return s->Finished(); }) &&
                 !relay->Stalled() && relay->ReplyBytesHeld() == 0;
        },
        30000));
    std::vector<int16_t> all;
    for (int16_t c = 0; c < kChannels; ++c) all.push_back(c);
    ASSERT_TRUE(e2edatapath::RunUntilRecorded(ctrl, loop, sink, 0, 0, all));
    ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);
  }

  // Every reading in the file is one its own channel sent, in order; a
  // channel missing any is named in a gap warning. Answers the channels
  // that lost readings.
  std::vector<int> ExpectEveryReadingInItsOwnChannel() {
    DatFile dat(base + ".dat");
    EXPECT_TRUE(dat.Complete());
    std::vector<int> lost;
    for (const auto& [key, words] : dat.words)
      EXPECT_TRUE(key.first == 0 && key.second >= 0 && key.second < kChannels)
          << "words recorded for unit " << key.first << " channel " << key.second;
    for (int c = 0; c < kChannels; ++c) {
      SCOPED_TRACE("channel " + std::to_string(c + 1));
      const std::vector<uint16_t> sent = streams[c]->SentWords();
      const std::vector<uint16_t>& got = dat.W(0, c);
      // An in-order subsequence of what the channel sent: another channel's
      // readings are numbered far away and never match.
      size_t at = 0;
      bool own = true;
      for (uint16_t w : got) {
        while (at < sent.size() && sent[at] != w) ++at;
        if (at == sent.size()) {
          own = false;
          break;
        }
        ++at;
      }
      EXPECT_TRUE(own) << "a word the channel never sent, or out of order";
      if (got == sent) continue;
      lost.push_back(c);
      EXPECT_TRUE(GapNamed(c)) << "readings lost without a gap warning naming the channel";
    }
    return lost;
  }
  // A gap warning names the channel: readings lost, or readings that may
  // be where that cannot be known.
  bool GapNamed(int channel) const {
    return std::any_of(sink.status.begin(), sink.status.end(), [&](const Sink::Status& s) {
      return (s.code == STATUS_READINGS_GAP || s.code == STATUS_READINGS_MAY_BE_LOST) && s.inst == 0 &&
             s.chan == channel;
    });
  }
  // Ready for the next row of a table: the unit deleted, what was heard
  // forgotten.
  void NextRow() {
    ASSERT_EQ(ctrl.DeleteInstrument(0), S_OK);
    streams.clear();
    sink.status.clear();
  }
  bool Pump(const std::function<bool()>& done, int64_t ms = 10000) { return loop.RunUntil(done, ms); }

  testsupport::TempDir dir;
  const std::string base = dir / "link";
  SimulatedUnit sim;
  std::unique_ptr<gsim::LinkRelay> relay;  // to the unit, once it listens
  SimpleHostLoop loop;
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
  std::vector<std::shared_ptr<ReadingStream>> streams;
};

// Replies held past the wait for a late reply: the requests given up on
// lose their readings, named; a late reply is never taken for the next
// channel's.
TEST_F(LinkFaultE2eTest, StallPastTheLateReplyWaitPutsNoReadingInAnotherChannel) {
  const int64_t wait = context->timings.overdueReplyMs;
  for (int64_t stall : {wait * 3 / 2, wait * 3}) {
    SCOPED_TRACE("stall " + std::to_string(stall) + " ms");
    const size_t accepted = sim.ConnectionsAccepted();
    RunWith([&] { relay->StallRepliesFor(stall); });
    ExpectEveryReadingInItsOwnChannel();
    EXPECT_GE(sink.Gaps(), 1u) << "a request was given up";
    EXPECT_GE(sim.ConnectionsAccepted(), accepted + 2) << "the connection of a request given up on is made again";
    EXPECT_GE(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 1u);
    ASSERT_EQ(ctrl.DeleteInstrument(0), S_OK);
    streams.clear();
    sink.status.clear();
  }
}

// A frame header announcing 2000 bytes followed by 5: the reply it swallows
// is lost with its connection after the reply time-out, and named; the
// replies after it are their own channels'.
TEST_F(LinkFaultE2eTest, HalfFrameIsDiscardedWithItsConnectionAndTheGapNamed) {
  std::string half("\x55\x55\x00\x00\x07\xD0", 6);
  half += "00:\x01\x02";
  RunWith([&] { relay->InjectBeforeNextReply(half); });
  ExpectEveryReadingInItsOwnChannel();
  EXPECT_GE(sim.ConnectionsAccepted(), 2u) << "the half frame went with its connection";
}

// The link closes while a readings reply is on its way: the channel whose
// readings were in it is named in a gap warning, not only a
// communications error.
TEST_F(LinkFaultE2eTest, LinkClosedWithAReplyInFlightNamesTheChannel) {
  RunWith([&] { relay->CloseOnNextReplyOver(64); });
  EXPECT_EQ(relay->RepliesCut(), 1u);
  EXPECT_EQ(ExpectEveryReadingInItsOwnChannel().size(), 1u) << "one reply's readings were lost";
  EXPECT_GE(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 1u);
}

// A reply sent twice, or a readings frame that no command asked for, right
// behind a reply: the extra frame is caught before the next command can
// take it for its own, the connection is made again, and any channel whose
// readings went into the extra frame is named. A reply sent twice loses
// nothing and warns of nothing.
TEST_F(LinkFaultE2eTest, ExtraReplyPutsNoReadingInAnotherChannel) {
  struct Row {
    const char* name;
    std::function<void()> fault;
    int robbed;  // the channel whose readings went into the extra frame (-1: none)
  } rows[] = {
      {"the same reply twice", [&] { relay->RepeatNextReadingsReply(); }, -1},
      {"a readings frame no command asked for", [&] { relay->InjectUnaskedReadings(3); }, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t accepted = sim.ConnectionsAccepted();
    const size_t added = relay->FramesAdded();
    RunWith(row.fault);
    EXPECT_EQ(relay->FramesAdded(), added + 1);
    for (int c : ExpectEveryReadingInItsOwnChannel()) EXPECT_EQ(c, row.robbed) << "channel " << c + 1 << " lost readings";
    if (row.robbed < 0) {
      EXPECT_EQ(sink.Gaps(), 0u) << "nothing was lost";
    }
    EXPECT_GE(sim.ConnectionsAccepted(), accepted + 2) << "the connection out of step is made again";
    NextRow();
  }
}

// The unit closes the link on a readings request without answering it, or
// restarts there: the request's readings come with the next request on the
// new connection, every one of them, and no gap warning is raised.
TEST_F(LinkFaultE2eTest, DroppedLinkAndRestartedUnitLoseNothingAndWarnOfNoGap) {
  struct Row {
    const char* name;
    std::function<void()> fault;
  } rows[] = {
      {"link dropped", [&] { sim.DropConnectionOnNextReadingRequest(); }},
      {"unit restarted", [&] { sim.RestartOnNextReadingRequest(context->timings.overdueReplyMs / 2); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t accepted = sim.ConnectionsAccepted();
    RunWith(row.fault);
    EXPECT_TRUE(ExpectEveryReadingInItsOwnChannel().empty()) << "nothing was lost";
    EXPECT_EQ(sink.Gaps(), 0u) << "no gap warning where nothing was lost";
    EXPECT_GE(sim.ConnectionsAccepted(), accepted + 2) << "the engine connected again";
    NextRow();
  }
}

}  // namespace
