// The reading-stream decoder's single behaviours: a full output buffer,
// bad arguments, scaling, the impedance check, disabled channels, refused
// reading sets, links, re-initialisation, its trace texts, and the latest
// readings the status grid collects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DecoderRig.h"
#include "control/datafiles/CLatestReadings.h"
#include "control/datafiles/CReadingDecoder.h"

using namespace gctl;
using namespace gctl::datapath;

namespace {

using namespace decodertest;

// Each reading is two words, so a 6-byte buffer takes one 4-byte reading and has 2 bytes left, too
// few for the next. ProcessData then returns kFalse, and the caller must pass the same reply and
// pos again with an emptied buffer. Only the call that finishes the reply returns kOk.
TEST(ReadingDecoder, OutputTooSmallForNextUnitWaitsWithoutLoss) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  dec.Start({N, N, N, N}, 0);
  // Three readings of 4 bytes into 6-byte buffers: one reading per call.
  std::string reply = Reply({0x4000, 0x4000, 0x2000, 0x2000, 0x1000, 0x1000}, 0, 6);
  // Skips the "00:" prefix of the reply. It stays outside the loop because ProcessData moves it
  // forward from call to call.
  size_t pos = 3;
  uint8_t buf[6];
  std::string out;
  int calls = 0;
  int32_t r;
  do {
    size_t written = 0;
    r = dec.ProcessData(reply, pos, buf, sizeof buf, written);
    out.append(reinterpret_cast<char*>(buf), written);
    ++calls;
  } while (r == kFalse);
  EXPECT_EQ(r, kOk);
  // 12 bytes of data at 4 bytes a call. The log of three entries shows that no reading was
  // published twice when a call resumed.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Hex(out), "004000400020002000100010");
  EXPECT_EQ(sink.log.size(), 3u);
}

TEST(ReadingDecoder, BadArguments) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  // written starts at 9 so that the check for 0 below proves that even a rejected call resets it.
  size_t pos = 3, written = 9;
  uint8_t buf[8];
  EXPECT_EQ(dec.ProcessData("", pos, buf, sizeof buf, written), kInvalidArg);
  EXPECT_EQ(written, 0u);
  // With data present, a missing buffer and a buffer of no capacity give kFail, whereas the empty
  // reply above gives kInvalidArg.
  EXPECT_EQ(dec.ProcessData("00:\x40", pos, nullptr, 8, written), kFail);
  EXPECT_EQ(dec.ProcessData("00:\x40", pos, buf, 0, written), kFail);
}

TEST(ReadingDecoder, ScalingFactorsAndLatestCurrent) {
  RecordingSink sink;
  sink.vFactor = 10.0;
  sink.iFactor = 1000.0;
  CReadingDecoder dec(sink);
  dec.Start({N, N, N, N}, 0);
  // At exponent 0 a word is a signed fraction of 0x4000: 0x4000 is 1.0 and 0xE000 is -8192/16384 =
  // -0.5. The factors make these 10 and -500 in the published set.
  std::string reply = Reply({0x4000, 0xE000}, 0, 2);
  size_t pos = 3, written = 0;
  uint8_t buf[64];
  ASSERT_EQ(dec.ProcessData(reply, pos, buf, sizeof buf, written), kOk);
  EXPECT_EQ(sink.log, std::vector<std::string>{"reading V=10 I=-500"});
  // LatestCurrent holds the value before the sink's current factor is applied, so it is -0.5 and
  // not -500.
  EXPECT_DOUBLE_EQ(dec.LatestCurrent(), -0.5);
}

TEST(ReadingDecoder, ImpedanceCheckSuppressesOverRangeAndCheckReReports) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  dec.Start({N, N, N, N}, 0);
  uint8_t buf[64];
  // The decoder keeps its state between feeds, so the order of the calls below matters. Only pos
  // and written start afresh for each reply.
  auto feed = [&](std::vector<uint16_t> w) {
    std::string reply = Reply(w, 0, w.size());
    size_t pos = 3, written = 0;
    EXPECT_EQ(dec.ProcessData(reply, pos, buf, sizeof buf, written), kOk);
  };
  std::vector<uint16_t> overRange = {0x8000, 0x1C00, 0x4000, 0x4000};
  dec.SetImpedanceCheckActive(true);
  feed(overRange);
  EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "safety:0"), 0);
  // A step change ends the impedance check.
  feed({0x8000, 0x2302});
  EXPECT_FALSE(dec.ImpedanceCheckActive());
  // Two over-range readings in a row give one report, because the decoder remembers that it has
  // reported the condition.
  feed(overRange);
  feed(overRange);
  EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "safety:0"), 1);
  dec.ClearOverRangeReported();  // the periodic channel check
  // Clearing that memory lets a condition that still persists be reported again, which brings the
  // total to two.
  feed(overRange);
  EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "safety:0"), 2);
}

TEST(ReadingDecoder, DisabledChannelDecodesNothing) {
  RecordingSink sink;
  sink.disabled = true;
  CReadingDecoder dec(sink);
  std::string reply = Reply({0x4000, 0x4000}, 0, 2);
  size_t pos = 3, written = 0;
  uint8_t buf[64];
  EXPECT_EQ(dec.ProcessData(reply, pos, buf, sizeof buf, written), kOk);
  // A disabled channel returns kOk without consuming input, so a caller cannot take kOk alone as
  // proof that pos reached the end of the reply.
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(sink.log.empty());
}

// The channel's end learned from the unit after the reply holding it was
// lost, wherever the last reply taken left the stream: what that reply cut
// short is given up without a grouping error, and the end is recorded as
// its marker records it, in a unit of its own at the end of the output.
TEST(ReadingDecoder, EndLearnedFromTheUnitRecordsTheEndWhereverTheStreamStopped) {
  // Every row begins with one complete reading, 0x4000 and 0x2000. What follows it decides the
  // state in which the stream stops; the time stamp row, for example, holds only the first of the
  // stamp's two words.
  const struct {
    const char* name;
    std::string lastReply;
  } rows[] = {
      {"between readings", Reply({0x4000, 0x2000}, 0, 2)},
      {"inside a reading", Reply({0x4000, 0x2000, 0x1000}, 0, 3)},
      {"after a header marker", Reply({0x4000, 0x2000, 0x8000}, 0, 3)},
      {"inside a time stamp", Reply({0x4000, 0x2000, 0x8000, 0x2007, 0x3F80}, 0, 5)},
      {"inside a word", Reply({0x4000, 0x2000}, 0, 2) + "\x10"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingSink sink;
    CReadingDecoder dec(sink);
    dec.Start({N, N, N, N}, 0);
    std::vector<uint8_t> buf(256);
    std::string out;
    FeedReply(dec, row.lastReply, buf, sink, out, [](int32_t) {});
    // Marks where the log stood after the reply, so that the checks below see only what
    // EndLearnedFromUnit itself causes.
    const size_t logged = sink.log.size();
    size_t written = 0;
    ASSERT_EQ(dec.EndLearnedFromUnit(buf.data(), buf.size(), written), kOk);
    out.append(reinterpret_cast<const char*>(buf.data()), written);
    // The last 8 hex digits are 4 bytes: the words 0x8000 and 0x2004, each written low byte first.
    EXPECT_EQ(Hex(out).substr(Hex(out).size() - 8), "00800420") << "the end marker last in the output";
    EXPECT_TRUE(sink.disabled);
    const std::vector<std::string> after(sink.log.begin() + static_cast<long>(logged), sink.log.end());
    ASSERT_EQ(after.size(), 3u) << "no grouping error, no reading";
    EXPECT_EQ(after[0], "disable");
    EXPECT_EQ(after[1].rfind("file step ", 0), 0u) << after[1];
    EXPECT_NE(after[1].find(" step=-1 "), std::string::npos) << "the completion record: " << after[1];
    EXPECT_EQ(after[2], "status:" + std::to_string(kStatusChannelComplete));
  }
}

// A set the sink refuses makes ProcessData return kFail, yet the words of that reading are already
// in the output. The caller must therefore keep the written bytes on this failure too.
TEST(ReadingDecoder, RefusedReadingSetIsNotCountedAndDecodingGoesOn) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  dec.Start({N, N, N, N}, 0);
  uint8_t buf[64];
  sink.refusePublish = true;
  std::string reply = Reply({0x4000, 0x4000, 0x4000}, 0, 3);
  size_t pos = 3, written = 0;
  EXPECT_EQ(dec.ProcessData(reply, pos, buf, sizeof buf, written), kFail);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(buf), written)), "00400040");
  sink.refusePublish = false;
  // The third word of the refused reply does not carry over. Had it been kept as a voltage, the
  // first word here would complete a reading and the 0x8000 would arrive where a current is due,
  // logging a grouping error.
  std::string next = Reply({0x4000, 0x4000, 0x8000, 0x2301}, 0, 4);
  pos = 3;
  EXPECT_EQ(dec.ProcessData(next, pos, buf, sizeof buf, written), kOk);
  // count=1 covers the accepted reading alone, and at=4 is the size of that reading in this call's
  // output.
  EXPECT_EQ(sink.log, (std::vector<std::string>{
                          "reading V=1 I=1", "file step sched=0 step=1 rep=0 rate=10 count=1 at=4",
                          "event step sched=0 step=1 rep=0 rate=10 count=1 at=4"}));
}

// A reading has voltage and current, one word for each link before the first N, and one more word
// if the second argument of Start is not zero. Link 0 counts as set.
TEST(ReadingDecoder, StartCountsLinksUpToFirstUnsetOne) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  // Link 3 stands behind an unset one and is ignored: 2 + 1 = 3 words.
  dec.Start({1, N, 3, N}, 0);
  EXPECT_EQ(dec.WordsPerReading(), 3u);
  // The 2 adds a single word, not two: 2 + 1 + 1 = 4.
  dec.Start({1, N, 3, N}, 2);
  EXPECT_EQ(dec.WordsPerReading(), 4u);
  dec.Start({0, 1, 2, 3}, 1);
  EXPECT_EQ(dec.WordsPerReading(), 7u);
}

TEST(ReadingDecoder, InitialiseResetsRunStateButKeepsRanges) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  // Sets each value away from what Initialise restores. The repeat arrives in two headers, high
  // byte 3 and low byte 4, giving 0x304. The last 0x4000 is a voltage without its current, which
  // leaves bytes pending.
  std::string reply = Reply({0x8000, 0x1A04, 0x8000, 0x1B05, 0x8000, 0x1500, 0x8000, 0x2103, 0x8000,
                             0x2204, 0x8000, 0x2307, 0x4000},
                            0, 13);
  size_t pos = 3, written = 0;
  uint8_t buf[128];
  ASSERT_EQ(dec.ProcessData(reply, pos, buf, sizeof buf, written), kOk);
  EXPECT_EQ(dec.StepNumber(), 7);
  EXPECT_EQ(dec.StepRepeat(), 0x304);
  EXPECT_EQ(dec.RateCode(), 0u);
  EXPECT_GT(dec.PendingBytes(), 0u);
  dec.Initialise();
  EXPECT_EQ(dec.StepNumber(), 0);
  EXPECT_EQ(dec.StepRepeat(), 0);
  EXPECT_EQ(dec.RateCode(), 3u);
  EXPECT_EQ(dec.PendingBytes(), 0u);
  EXPECT_EQ(dec.WordsPerReading(), 2u);
  EXPECT_EQ(dec.VoltageRange(), 4u);
  EXPECT_EQ(dec.CurrentRange(), 5u);
}

TEST(ReadingDecoder, TraceTextsOfGroupingErrors) {
  RecordingSink sink;
  CReadingDecoder dec(sink);
  dec.SetChannelNumber(2);
  std::vector<std::string> lines;
  // Keeps levels up to 2, so more detailed trace lines cannot shift the indexes checked below.
  dec.SetTrace([&](int level, const std::string& t) {
    if (level <= 2) lines.push_back(t);
  });
  dec.Start({N, N, N, N}, 0);
  // The 0x8000 comes where the current is due. The decoder reports the lone voltage word, 2 bytes
  // shown as 00 40, and goes on with the exponent header, a full reading and the safety header
  // with reason 7.
  std::string reply = Reply({0x4000, 0x8000, 0x1102, 0x4000, 0x4000, 0x8000, 0x1C07}, 0, 7);
  size_t pos = 3, written = 0;
  uint8_t buf[64];
  ASSERT_EQ(dec.ProcessData(reply, pos, buf, sizeof buf, written), kOk);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "CChannel7350::ProcessHeader() 8000 Current\n");
  EXPECT_EQ(lines[1], "CChannel7350::FlushIntermediateOutputBuffer() Data Error detected:\n");
  EXPECT_EQ(lines[2], "Int buf index (2)\n");
  EXPECT_EQ(lines[3], " | 00 40\n");
  EXPECT_EQ(lines[4],
            "CChannel7350::ProcessHeaderCommandCode() - Safety Limit Exceeded on Channel 3. Reason:7\n");
}

// The notes of the channel's control headers and of an over-range reading
// name the header routine and the channel counted from 1.
TEST(ReadingDecoder, TraceTextsOfControlHeadersAndOverRange) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    std::string line;
  } cases[] = {
      {"pause", {0x8000, 0x2002, 0x3F80, 0x0000}, "CChannel7350::ProcessHeaderCommandCode() - Channel 3 Paused\n"},
      {"resume", {0x8000, 0x2003, 0x4000, 0x0000}, "CChannel7350::ProcessHeaderCommandCode() - Channel 3 Resumed\n"},
      {"complete", {0x8000, 0x2004}, "CChannel7350::ProcessHeaderCommandCode() - Channel 3 Completed\n"},
      {"over range", {0x8000, 0x1C00, 0x4000, 0x4100},
       "CChannel7350::ProcessHeaderCommandCode() - Over Range on Channel 3\n"},
      {"step change", {0x8000, 0x2301},
       "CChannel7350::ProcessHeaderCommandCode() - Step Change. Channel 3: 0, 1, 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    CReadingDecoder dec(sink);
    dec.SetChannelNumber(2);
    std::vector<std::string> lines;
    // Only level 2 is collected, and the comparison with a single line also proves that no other
    // note of that level appears.
    dec.SetTrace([&](int level, const std::string& t) {
      if (level == 2) lines.push_back(t);
    });
    dec.Start({N, N, N, N}, 0);
    std::string reply = Reply(c.words, 0, c.words.size());
    size_t pos = 3, written = 0;
    uint8_t buf[64];
    dec.ProcessData(reply, pos, buf, sizeof buf, written);
    EXPECT_EQ(lines, std::vector<std::string>{c.line});
  }
}

// The slots listed in the Publish call are taken from the previous set if the new one lacks them
// and the previous one was not collected. Slots not listed come from the new set alone.
TEST(LatestReadings, UncollectedSetLendsTimeToNextAndCollectSkipsAbsentValues) {
  CLatestReadings latest(kReadingsPerSet7350);
  std::array<double, 8> a;
  a.fill(kNoValue);
  a[kReadingVoltage] = 1.0;
  a[kReadingCurrent] = 2.0;
  a[kReadingTime] = 5.0;
  latest.Publish(a.data(), a.size(), {kReadingTime, kReadingAuxT});
  std::array<double, 8> b;
  b.fill(kNoValue);
  b[kReadingVoltage] = 3.0;
  b[kReadingCurrent] = 4.0;
  latest.Publish(b.data(), b.size(), {kReadingTime, kReadingAuxT});
  std::vector<std::pair<uint32_t, double>> got;
  // Voltage and current are the newer 3.0 and 4.0, while the time 5.0 comes from the first set.
  // The auxiliary temperature is absent from both sets, so Collect skips it and counts 3.
  EXPECT_EQ(latest.Collect([&](uint32_t i, double v) { got.emplace_back(i, v); }), 3u);
  EXPECT_EQ(got, (std::vector<std::pair<uint32_t, double>>{{0, 3.0}, {1, 4.0}, {7, 5.0}}));
  // Collecting uses up the set: without a new Publish the callback is not called and the count is
  // 0.
  EXPECT_EQ(latest.Collect([&](uint32_t, double) { FAIL(); }), 0u);
  // Once collected, a set without a time stamp has none.
  latest.Publish(b.data(), b.size(), {kReadingTime, kReadingAuxT});
  got.clear();
  latest.Collect([&](uint32_t i, double v) { got.emplace_back(i, v); });
  EXPECT_EQ(got.size(), 2u);
}

}  // namespace
