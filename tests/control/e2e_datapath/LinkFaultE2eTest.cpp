// Numbered channels of simulated units record through relays that stall
// replies past the wait for a late reply, cut a frame short, break the
// link with a reply in flight, send a reply twice (right behind it, after
// the engine's next command, or late), add a readings frame that no
// command asked for, or lose the reply that holds a channel's end. Each
// channel's readings are numbered apart from every
// other channel's, so a reading recorded in the wrong channel shows: every
// reading in the .dat must be one its own channel sent, in order, or the
// channel must be named in a warning that its data may hold another
// channel's readings; every channel that lost readings must be named in a
// gap warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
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
using e2edatapath::UnitChannel;
using gsim::LinkRelay;
using gsim::ReadingStream;
using gsim::SimulatedUnit;

namespace {

constexpr int kChannels = 8;
// A second of readings at 500 a second: the fault comes a fifth of a second
// in, and the engine makes requests on the faulted link for the rest.
constexpr uint32_t kReadings = 500;

int64_t WallMsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class LinkFaultE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context->timings.tickMs = 20;
    context->timings.infoWaitMs = 1000;
    SetReplyTimeout(250);
    ASSERT_TRUE(sim.Start());
    relay = std::make_unique<LinkRelay>(sim.Port());
    ASSERT_TRUE(relay->Start());
    ctrl.SetHostLoop(&loop);
    ctrl.Advise(&sink);
    ASSERT_EQ(ctrl.put_NewReadingInterval(20), S_OK);
  }
  void TearDown() override { ctrl.AbortDataTransfer(); }
  void SetReplyTimeout(int64_t ms) {
    context->timings.unitReplyTimeoutMs = ms;
    context->timings.overdueReplyMs = 4 * ms;
  }

  // One recording: the channels of each unit (unit u's instrument id is u,
  // reached through its own relay to its own simulated unit), the streams
  // they send (numbered apart unless `stream` says otherwise), what is done
  // to each relay before the run starts, and the fault done to each relay
  // once the first channel has sent some of its readings.
  struct Plan {
    std::vector<int> units{kChannels};
    std::function<std::shared_ptr<ReadingStream>(size_t index)> stream;
    std::function<void(LinkRelay&)> beforeStart;
    std::function<void(LinkRelay&)> fault;
  };
  struct Recorded {
    UnitChannel at;
    std::shared_ptr<ReadingStream> stream;
  };
  static std::shared_ptr<ReadingStream> NumberedStream(size_t index, double rate = 500.0) {
    auto s = std::make_shared<ReadingStream>(rate);
    s->NumberFrom(100000u * (index + 1)).Rate(7).Step(1).Readings(kReadings).Complete();
    return s;
  }
  // Unit u's simulated unit and relay, made (and started) when first asked for.
  SimulatedUnit& Sim(size_t unit) {
    MakeUnits(unit + 1);
    return unit == 0 ? sim : *moreSims[unit - 1];
  }
  LinkRelay& Relay(size_t unit) {
    MakeUnits(unit + 1);
    return unit == 0 ? *relay : *moreRelays[unit - 1];
  }
  void MakeUnits(size_t units) {
    while (moreSims.size() + 1 < units) {
      moreSims.push_back(std::make_unique<SimulatedUnit>());
      EXPECT_TRUE(moreSims.back()->Start());
      moreRelays.push_back(std::make_unique<LinkRelay>(moreSims.back()->Port()));
      EXPECT_TRUE(moreRelays.back()->Start());
    }
  }

  // Runs the plan's channels; answers when every channel has sent
  // everything and the engine has recorded all of it that it will.
  void Run(const Plan& plan) {
    MakeUnits(plan.units.size());
    recorded.clear();
    for (size_t u = 0; u < plan.units.size(); ++u)
      for (int c = 0; c < plan.units[u]; ++c) {
        const size_t index = recorded.size();
        auto s = plan.stream ? plan.stream(index) : NumberedStream(index);
        Sim(u).SetReadingStream(c + 1, s);
        recorded.push_back({{static_cast<int16_t>(u), static_cast<int16_t>(c)}, s});
      }
    for (size_t u = 0; u < plan.units.size(); ++u)
      ASSERT_EQ(ctrl.CreateInstrument(static_cast<int16_t>(u), 4, SimulatedUnit::LoopbackAddress(),
                                      INSTRUMENT_TYPE_7350, Relay(u).Port()),
                S_OK)
          << ctrl.GetErrorDescription();
    ASSERT_EQ(ctrl.CreateExperiment(0, base, "Galvora"), S_OK) << ctrl.GetErrorDescription();
    for (const Recorded& r : recorded) ASSERT_EQ(ctrl.AddChannelToExperiment(0, r.at.first, r.at.second), S_OK);
    if (plan.beforeStart)
      for (size_t u = 0; u < plan.units.size(); ++u) plan.beforeStart(Relay(u));
    startedMs = WallMsNow();
    ASSERT_EQ(ctrl.StartExperiment(0), S_OK);
    ASSERT_TRUE(Pump([&] { return recorded[0].stream->ReadingsSent() >= 100; }));
    if (plan.fault)
      for (size_t u = 0; u < plan.units.size(); ++u) plan.fault(Relay(u));
    // A reply lost may hold a channel's completion: the run is over once
    // every unit channel has sent everything and nothing is on its way.
    ASSERT_TRUE(Pump(
        [&] {
          for (const Recorded& r : recorded)
            if (!r.stream->Finished()) return false;
          for (size_t u = 0; u < plan.units.size(); ++u)
            if (Relay(u).Stalled() || Relay(u).ReplyBytesHeld() > 0 || Relay(u).CopiesWaiting() > 0) return false;
          return true;
        },
        30000));
    std::vector<UnitChannel> all;
    for (const Recorded& r : recorded) all.push_back(r.at);
    ASSERT_TRUE(e2edatapath::RunUntilRecorded(ctrl, loop, sink, 0, all));
    ASSERT_EQ(ctrl.DeleteExperiment(0), S_OK);
    endedMs = WallMsNow();
  }
  // All eight channels of one unit; `fault` is done once the first channel
  // has sent some of its readings.
  void RunWith(const std::function<void()>& fault) {
    Plan plan;
    plan.fault = [&](LinkRelay&) { fault(); };
    Run(plan);
  }

  // What the data file holds of each channel.
  struct Outcome {
    std::vector<UnitChannel> lost;      // missing some of the channel's own readings
    std::vector<UnitChannel> misfiled;  // holding words the channel never sent
  };
  // Every reading in the file is one its own channel sent, in order, or the
  // channel is named in a warning that its data may hold another channel's
  // readings; a channel missing any of its own is named in a gap warning
  // (or that warning, which says it may miss its own).
  Outcome ExpectEveryReadingInItsOwnChannel() {
    DatFile dat(base + ".dat");
    EXPECT_TRUE(dat.Complete());
    Outcome out;
    for (const auto& [key, words] : dat.words)
      EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(),
                              [&](const Recorded& r) { return r.at.first == key.first && r.at.second == key.second; }))
          << "words recorded for unit " << key.first << " channel " << key.second + 1;
    for (const Recorded& r : recorded) {
      const auto [u, c] = r.at;
      SCOPED_TRACE("unit " + std::to_string(u) + " channel " + std::to_string(c + 1));
      const std::vector<uint16_t> sent = r.stream->SentWords();
      const std::vector<uint16_t>& got = dat.W(u, c);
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
      if (!own) {
        out.misfiled.push_back(r.at);
        EXPECT_TRUE(sink.MisfileNamed(u, c))
            << "words the channel never sent, or out of order, without a warning naming the channel";
      }
      if (got == sent) continue;
      out.lost.push_back(r.at);
      EXPECT_TRUE(GapNamed(u, c) || sink.MisfileNamed(u, c))
          << "readings lost without a gap warning naming the channel";
    }
    return out;
  }
  // A gap warning names the channel: readings lost, or readings that may
  // be where that cannot be known.
  bool GapNamed(int16_t unit, int16_t channel) const {
    return std::any_of(sink.status.begin(), sink.status.end(), [&](const Sink::Status& s) {
      return (s.code == STATUS_READINGS_GAP || s.code == STATUS_READINGS_MAY_BE_LOST) && s.inst == unit &&
             s.chan == channel;
    });
  }
  bool GapNamed(int channel) const { return GapNamed(0, static_cast<int16_t>(channel)); }
  // Nothing lost, nothing in another channel's data, nothing warned of.
  void ExpectEverythingRecordedAndNoWarning() {
    const Outcome out = ExpectEveryReadingInItsOwnChannel();
    EXPECT_TRUE(out.lost.empty()) << out.lost.size() << " channels lost readings";
    EXPECT_TRUE(out.misfiled.empty()) << out.misfiled.size() << " channels hold another channel's readings";
    EXPECT_EQ(sink.Gaps(), 0u) << "nothing was lost";
    EXPECT_TRUE(sink.misfiled.empty()) << "nothing was misfiled";
  }
  // Ready for the next row of a table: the units deleted, what was heard
  // forgotten.
  void NextRow() {
    for (const auto& [id, unused] : UnitsOf(recorded)) ASSERT_EQ(ctrl.DeleteInstrument(id), S_OK);
    recorded.clear();
    sink.status.clear();
    sink.misfiled.clear();
  }
  static std::map<int16_t, int> UnitsOf(const std::vector<Recorded>& rs) {
    std::map<int16_t, int> units;
    for (const Recorded& r : rs) ++units[r.at.first];
    return units;
  }
  size_t FramesAdded(size_t units) {
    size_t n = 0;
    for (size_t u = 0; u < units; ++u) n += Relay(u).FramesAdded();
    return n;
  }
  std::vector<size_t> Accepted(size_t units) {
    std::vector<size_t> n;
    for (size_t u = 0; u < units; ++u) n.push_back(Sim(u).ConnectionsAccepted());
    return n;
  }
  bool Pump(const std::function<bool()>& done, int64_t ms = 10000) { return loop.RunUntil(done, ms); }

  testsupport::TempDir dir;
  const std::string base = dir / "link";
  SimulatedUnit sim;
  std::unique_ptr<LinkRelay> relay;  // to the unit, once it listens
  // Units 1 and up of a plan with more than one, each behind its own relay.
  std::vector<std::unique_ptr<SimulatedUnit>> moreSims;
  std::vector<std::unique_ptr<LinkRelay>> moreRelays;
  SimpleHostLoop loop;
  std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>(DefaultEngineContext());
  CGalvoraCtrl ctrl{std::shared_ptr<const EngineContext>(context)};
  Sink sink;
  std::vector<Recorded> recorded;
  int64_t startedMs = 0, endedMs = 0;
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
    NextRow();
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
  EXPECT_EQ(ExpectEveryReadingInItsOwnChannel().lost.size(), 1u) << "one reply's readings were lost";
  EXPECT_GE(sink.Count(STATUS_INSTRUMENT_COMMUNICATIONS_ERROR), 1u);
}

// A readings frame that no command asked for, right behind a reply: the
// extra frame is caught before the next command can take it for its own,
// the connection is made again, and the channel whose readings went into
// the extra frame is named.
TEST_F(LinkFaultE2eTest, ExtraReplyPutsNoReadingInAnotherChannel) {
  const int robbed = 2;  // the channel whose readings went into the extra frame
  const size_t accepted = sim.ConnectionsAccepted();
  const size_t added = relay->FramesAdded();
  RunWith([&] { relay->InjectUnaskedReadings(robbed + 1); });
  EXPECT_EQ(relay->FramesAdded(), added + 1);
  for (const auto& [u, c] : ExpectEveryReadingInItsOwnChannel().lost)
    EXPECT_EQ(c, robbed) << "channel " << c + 1 << " lost readings";
  EXPECT_GE(sim.ConnectionsAccepted(), accepted + 2) << "the connection out of step is made again";
}

// The layouts of eight numbered channels the copy and unasked-frame tests
// run on: one unit, and three (each behind its own relay, each faulted).
struct Layout {
  const char* name;
  std::vector<int> units;
};
const Layout kLayouts[] = {{"8 channels on one unit", {8}}, {"8 channels on three units", {3, 3, 2}}};

// A reply sent twice, the copy right behind it, right after the next
// readings request has gone out, or 40 ms or 200 ms behind the reply: the
// copy is told apart by its words before any reply is taken, so no word
// lands in another channel's data. A copy that comes for a request waiting
// (or after other replies) looks as a request's own reply would after a
// frame no command asked for: the channel it may have cost is named as one
// whose data may hold another's, the others as ones that may have lost
// readings, never more than one such channel per copy. Where a request's
// own reply happens to repeat another channel's (a bare completion header,
// at a run's end) while a copy waits for the same request, which is its own
// cannot be told: that one request's readings are then given up and named,
// and its connection made again; never more than that per copy.
TEST_F(LinkFaultE2eTest, CopyOfAReplyIsNeverTakenForAnotherRequest) {
  // A copy is resolved by the next reply: the reply time-out only bounds
  // the wait for a reply held as a possible copy.
  SetReplyTimeout(1000);
  using When = LinkRelay::CopyWhen;
  struct Row {
    const char* name;
    When when;
    int64_t lateMs;
  } rows[] = {
      {"the copy right behind the reply", When::RightBehind, 0},
      {"the copy right after the next readings request", When::AfterNextCommand, 0},
      {"the copy 40 ms behind the reply", When::Late, 40},
      {"the copy 200 ms behind the reply", When::Late, 200},
  };
  for (const Layout& layout : kLayouts) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(layout.name) + ", " + row.name);
      const size_t units = layout.units.size();
      const size_t added = FramesAdded(units);
      std::vector<size_t> accepted = Accepted(units);
      Plan plan;
      plan.units = layout.units;
      // Armed before the run starts: the copy is made whatever the load.
      plan.beforeStart = [&](LinkRelay& r) { r.RepeatNextReadingsReply(row.when, row.lateMs); };
      Run(plan);
      EXPECT_EQ(FramesAdded(units), added + units) << "each unit's link sent one reply twice";
      const Outcome out = ExpectEveryReadingInItsOwnChannel();
      EXPECT_TRUE(out.misfiled.empty()) << out.misfiled.size() << " channels hold another channel's readings";
      EXPECT_LE(sink.misfiled.size(), units) << "one channel named per copy";
      EXPECT_LE(out.lost.size(), units) << "a copy costs at most one request's readings";
      for (size_t u = 0; u < units; ++u) EXPECT_LE(Sim(u).ConnectionsAccepted(), accepted[u] + 2) << "unit " << u;
      if (!out.lost.empty()) std::printf("[ %s: %zu request(s) given up, named ]\n", row.name, out.lost.size());
      NextRow();
    }
  }
}

// A readings frame that no command asked for, arriving while the next
// readings request waits: it is taken for that request, and the replies
// after it shift until the engine finds them out of step. Each channel
// whose data may hold another channel's readings is named, with the time
// from which it may, in a warning that says so; no word lands in another
// channel's data without it.
TEST_F(LinkFaultE2eTest, UnaskedFrameWhileARequestWaitsNamesEveryChannelItMayHaveMisfiled) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const size_t units = layout.units.size();
    const size_t added = FramesAdded(units);
    std::vector<size_t> accepted = Accepted(units);
    Plan plan;
    plan.units = layout.units;
    plan.beforeStart = [&](LinkRelay& r) { r.InjectUnaskedReadings(2, true); };
    Run(plan);
    EXPECT_EQ(FramesAdded(units), added + units) << "each unit's link added one frame";
    ExpectEveryReadingInItsOwnChannel();
    EXPECT_FALSE(sink.misfiled.empty()) << "the request the frame was taken for is named";
    for (const Sink::Misfiled& m : sink.misfiled) {
      EXPECT_LE(startedMs, m.fromMs) << "unit " << m.inst << " channel " << m.chan + 1;
      EXPECT_LE(m.fromMs, m.toMs);
      EXPECT_LE(m.toMs, endedMs);
      EXPECT_EQ(m.exp, 0) << "the experiment the channel recorded for";
    }
    for (size_t u = 0; u < units; ++u)
      EXPECT_GE(Sim(u).ConnectionsAccepted(), accepted[u] + 2) << "the connection out of step is made again";
    NextRow();
  }
}

// Two channels send the same words, the second's reply the same as the
// first's, with no fault and with a copy of the first's reply arriving
// after the second's request: the second's own reply is held as a possible
// copy and, no other reply coming, taken. Nothing is lost or warned of.
TEST_F(LinkFaultE2eTest, ChannelsThatSendTheSameWordsLoseNothing) {
  SetReplyTimeout(1000);
  struct Row {
    const char* name;
    std::function<void(LinkRelay&)> beforeStart;
  } rows[] = {
      {"no fault", nullptr},
      {"a copy of the first reply after the next request",
       [](LinkRelay& r) { r.RepeatNextReadingsReply(LinkRelay::CopyWhen::AfterNextCommand); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plan plan;
    // Channels 1 and 2 have every reading ready at the first request:
    // their first replies are the same words.
    plan.stream = [](size_t index) { return index < 2 ? NumberedStream(0, 0) : NumberedStream(index); };
    plan.beforeStart = row.beforeStart;
    Run(plan);
    ASSERT_EQ(recorded[0].stream->SentWords(), recorded[1].stream->SentWords());
    ExpectEverythingRecordedAndNoWarning();
    NextRow();
  }
}

// The reply that holds a channel's end of schedule is lost: the link breaks
// half way through it, or the reply is lost and the link closed in order
// right after it. The engine learns from the unit that the channel has
// ended: every channel completes, the run ends, every channel's data ends
// with its end, the file with its summary, and the readings lost with the
// end are named.
TEST_F(LinkFaultE2eTest, ChannelsEndLostWithItsReplyStillEndsTheRun) {
  const Layout layouts[] = {{"8 channels on one unit", {8}}, {"8 channels on each of three units", {8, 8, 8}}};
  struct Row {
    const char* name;
    LinkRelay::EndLoss how;
  } rows[] = {
      {"the link broken half way through the reply", LinkRelay::EndLoss::CutMidReply},
      {"the reply lost and the link closed in order", LinkRelay::EndLoss::ThenOrderlyClose},
  };
  for (const Layout& layout : layouts) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(layout.name) + ", " + row.name);
      const size_t units = layout.units.size();
      std::vector<size_t> lost;
      for (size_t u = 0; u < units; ++u) lost.push_back(Relay(u).EndRepliesLost());
      Plan plan;
      plan.units = layout.units;
      plan.beforeStart = [&](LinkRelay& r) { r.LoseNextEndReply(row.how); };
      Run(plan);
      EXPECT_EQ(sink.Count(STATUS_EXPERIMENT_COMPLETE, 0), 1u) << "the run ended";
      DatFile dat(base + ".dat");
      EXPECT_TRUE(dat.Complete()) << "the file ends with its summary";
      for (size_t u = 0; u < units; ++u) {
        EXPECT_EQ(Relay(u).EndRepliesLost(), lost[u] + 1) << "unit " << u;
        bool named = false;
        for (int c = 0; c < layout.units[u]; ++c) named = named || GapNamed(static_cast<int16_t>(u), c);
        EXPECT_TRUE(named) << "unit " << u << ": the readings lost with a channel's end are named";
      }
      for (const Recorded& r : recorded) {
        const auto [u, c] = r.at;
        EXPECT_TRUE(sink.Heard(STATUS_CHANNEL_COMPLETE, u, c)) << "unit " << u << " channel " << c + 1;
        const std::vector<uint16_t>& words = dat.W(u, c);
        EXPECT_TRUE(words.size() >= 2 && words[words.size() - 2] == 0x8000 && words.back() == 0x2004)
            << "unit " << u << " channel " << c + 1 << ": its data ends with its end";
      }
      ExpectEveryReadingInItsOwnChannel();
      NextRow();
    }
  }
}

// Two channels send the same words, all at once, so the second's reply
// repeats the first's and is held; a readings frame no command asked for
// (another channel's readings) comes right behind it, for the request that
// holds it. Which of the two is the request's own cannot be told: every
// channel whose data holds another channel's words, or misses its own, is
// named, and the run ends.
TEST_F(LinkFaultE2eTest, UnaskedFrameForARequestHoldingARepeatNamesEveryChannelItMayHaveCost) {
  SetReplyTimeout(1000);
  const int robbed = 2;  // the channel whose readings went into the frame
  const size_t added = relay->FramesAdded();
  Plan plan;
  plan.stream = [](size_t index) { return index < 2 ? NumberedStream(0, 0) : NumberedStream(index); };
  plan.beforeStart = [&](LinkRelay& r) { r.InjectUnaskedReadingsBehindRepeat(robbed + 1); };
  Run(plan);
  EXPECT_EQ(relay->FramesAdded(), added + 1);
  ASSERT_EQ(recorded[0].stream->SentWords(), recorded[1].stream->SentWords());
  ExpectEveryReadingInItsOwnChannel();
  EXPECT_EQ(sink.Count(STATUS_EXPERIMENT_COMPLETE, 0), 1u) << "the run ended";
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
    EXPECT_TRUE(ExpectEveryReadingInItsOwnChannel().lost.empty()) << "nothing was lost";
    EXPECT_EQ(sink.Gaps(), 0u) << "no gap warning where nothing was lost";
    EXPECT_GE(sim.ConnectionsAccepted(), accepted + 2) << "the engine connected again";
    NextRow();
  }
}

}  // namespace
