// The unit reading-stream decoder, driven as the experiment drives it: a
// reply "00:" + words, decoded into an output buffer until nothing is left.
// Each case lists the events, the published readings and the .dat words it
// must produce; every case is also run cut into two replies at every word
// and at every byte, and with small output buffers, and must give the same
// result.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "control/datafiles/CReadingDecoder.h"
#include "DecoderRig.h"

using namespace gctl;
using namespace gctl::datapath;

namespace {

using namespace decodertest;

struct Decoded {
  std::vector<std::string> log;
  std::vector<std::array<double, kReadingsPerSet7350>> sets;
  std::string output;
  int32_t lastResult = kOk;
};

struct Case {
  const char* name;
  std::array<uint8_t, 4> links;
  int16_t auxT;
  std::vector<uint16_t> words;
  std::vector<std::string> log;
  const char* output;
  int32_t result = kOk;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Decodes the words as replies cut at the given byte positions (a reply
// may end inside a word), with an output buffer of `capacity` bytes,
// looping as the experiment does.
// `blocks` false decodes every word on its own, the reference of the
// block decoding; `sink` gives the scaling factors.
Decoded DecodeCutAtBytes(const Case& c, std::vector<size_t> cuts, size_t capacity, bool blocks = true,
                         RecordingSink sink = {}) {
  CReadingDecoder dec(sink);
  dec.SetBlockDecoding(blocks);
  dec.SetChannelNumber(0);
  dec.Start(c.links, c.auxT);
  Decoded run;
  std::vector<uint8_t> buf(capacity);
  const std::string stream = Bytes(c.words);
  cuts.push_back(stream.size());
  size_t from = 0;
  for (size_t to : cuts) {
    std::string reply = "00:" + stream.substr(from, to - from);
    from = to;
    const int32_t r = FeedReply(dec, reply, buf, sink, run.output, [](int32_t) {});
    EXPECT_NE(r, kFalse) << "output left behind";
    if (r != kOk) {
      run.lastResult = r;
      break;  // the experiment treats the channel as stopped
    }
  }
  if (run.lastResult == kOk) {
    // The stream ends here: the channel hands over what is still pending.
    size_t written = 0;
    EXPECT_EQ(dec.FlushPending(buf.data(), buf.size(), written), kOk);
    run.output.append(reinterpret_cast<const char*>(buf.data()), written);
  }
  run.log = sink.log;
  run.sets = sink.sets;
  return run;
}

// The same, cut at word positions.
Decoded Decode(const Case& c, std::vector<size_t> cuts, size_t capacity, bool blocks = true,
               RecordingSink sink = {}) {
  for (size_t& cut : cuts) cut *= 2;
  return DecodeCutAtBytes(c, std::move(cuts), capacity, blocks, std::move(sink));
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"ExponentsThenReading", {N, N, N, N}, 0,
       {0x8000, 0x1003, 0x8000, 0x1102, 0x4000, 0xC000},
       {"reading V=4 I=-2"},
       "008003100080021100400 0C0"},
      {"LinkAndTemperature", {5, N, N, N}, 3,
       {0x8000, 0x4502, 0x4000, 0xC000, 0x2000, 0x0190},
       {"reading V=1 I=-1 A1=1 T=25"},
       "0080024500400 0C000209001"},
      {"AuxExponentWithoutLinkIgnored", {5, N, N, N}, 0,
       {0x8000, 0x4603, 0x4000, 0x4000, 0x4000},
       {"reading V=1 I=1 A1=1"},
       "00800346004000400040"},
      {"DelimiterAfterThirdOfFourWords", {2, N, N, N}, 1,
       {0x4000, 0x4000, 0x4000, 0x8000, 0x3000},
       {"reading V=1 I=1 A1=1"},
       "0040004000400080 0030"},
      {"DelimiterAfterSecondOfFourWords", {2, N, N, N}, 1,
       {0x4000, 0x4000, 0x8000, 0x3000, 0x2000, 0x2000, 0x2000, 0x0010},
       {"status:74", "reading V=1 I=1", "reading V=0.5 I=0.5 A1=0.5 T=1"},
       "00400040 00800030 0020002000201000"},
      {"DelimiterBetweenReadingsJoinsUnit", {N, N, N, N}, 0,
       {0x4000, 0x4000, 0x8000, 0x3000, 0x4000, 0x4000},
       {"reading V=1 I=1", "reading V=1 I=1"},
       "00400040 00800030 00400040"},
      {"DoubleMarker", {N, N, N, N}, 0,
       {0x8000, 0x8000},
       {"status:72"},
       "00800080"},
      {"ControlFiveNotCopied", {N, N, N, N}, 0,
       {0x8000, 0x2005, 0x4000, 0x4000},
       {"reading V=1 I=1"},
       "00400040"},
      {"Pause", {N, N, N, N}, 0,
       {0x8000, 0x2002, 0x3F80, 0x0000},
       {"pause:3f800000"},
       "008002203F800000"},
      {"Resume", {N, N, N, N}, 0,
       {0x8000, 0x2003, 0x4000, 0x0000},
       {"resume:40000000"},
       "0080032040000000"},
      {"StepRepeatAndStep", {N, N, N, N}, 0,
       {0x8000, 0x2103, 0x8000, 0x22E8, 0x8000, 0x2301},
       {"file step sched=0 step=1 rep=1000 rate=10 count=0 at=8",
        "event step sched=0 step=1 rep=1000 rate=10 count=0 at=8"},
       "00800321 0080E822 00800123"},
      {"ScheduleRepeatRateAndReadingCount", {N, N, N, N}, 0,
       {0x8000, 0x2401, 0x8000, 0x2502, 0x8000, 0x1505, 0x8000, 0x2301, 0x4000, 0x4000, 0x4000,
        0x4000, 0x8000, 0x2302},
       {"file step sched=258 step=1 rep=0 rate=60 count=0 at=12",
        "event step sched=258 step=1 rep=0 rate=60 count=0 at=12", "reading V=1 I=1",
        "reading V=1 I=1", "file step sched=258 step=2 rep=0 rate=60 count=2 at=24",
        "event step sched=258 step=2 rep=0 rate=60 count=2 at=24"},
       "00800124 00800225 00800515 00800123 00400040 00400040 00800223"},
      {"UnknownRateCode", {N, N, N, N}, 0,
       {0x8000, 0x1509, 0x8000, 0x2301},
       {"file step sched=0 step=1 rep=0 rate=0 count=0 at=4",
        "event step sched=0 step=1 rep=0 rate=0 count=0 at=4"},
       "00800915 00800123"},
      {"Ranges", {N, N, N, N}, 0,
       {0x8000, 0x1A03, 0x8000, 0x1B04},
       {"vrange:3", "irange:4"},
       "0080031A 0080041B"},
      {"SafetyLimitWithReason", {N, N, N, N}, 0,
       {0x8000, 0x1C05},
       {"safety:5"},
       "0080051C"},
      {"OverRangeReportedOncePerRun", {N, N, N, N}, 0,
       {0x8000, 0x1C00, 0x4000, 0x4000, 0x8000, 0x1C00, 0x4000, 0x4000, 0x8000, 0x1C00, 0x4000,
        0x4000, 0x4000, 0x4000, 0x8000, 0x1C00, 0x4000, 0x4000},
       {"safety:0", "reading V=1 I=1", "reading V=1 I=1", "reading V=1 I=1", "reading V=1 I=1",
        "safety:0", "reading V=1 I=1"},
       "0080001C00400040 0080001C00400040 0080001C00400040 00400040 0080001C00400040"},
      {"InstrumentStatus", {N, N, N, N}, 0,
       {0x8000, 0x0000, 0x8000, 0x0001, 0x8000, 0x0002},
       {"status:20", "status:11"},
       "00800000 00800100 00800200"},
      {"IgnoredAndUnknownHeaders", {N, N, N, N}, 0,
       {0x8000, 0x1601, 0x8000, 0x1702, 0x8000, 0x2603, 0x8000, 0x7F01, 0x8000, 0x200A, 0x8000,
        0x2000},
       {},
       "00800116 00800217 00800326 0080017F 00800A20 00800020"},
      {"EmergencyStopEndsDecoding", {N, N, N, N}, 0,
       {0x4000, 0x4000, 0x8000, 0x2001, 0x4000, 0x4000},
       {"reading V=1 I=1", "disable", "status:131076"},
       "00400040 00800120"},
      {"ChannelComplete", {N, N, N, N}, 0,
       {0x8000, 0x2301, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x4000, 0x8000, 0x2004, 0x4000},
       {"file step sched=0 step=1 rep=0 rate=10 count=0 at=0",
        "event step sched=0 step=1 rep=0 rate=10 count=0 at=0", "reading V=1 I=1",
        "reading V=1 I=1", "reading V=1 I=1", "disable",
        "file step sched=0 step=-1 rep=0 rate=10 count=3 at=16", "status:131083"},
       "00800123 00400040 00400040 00400040 00800420"},
      {"StopControl", {N, N, N, N}, 0,
       {0x8000, 0x2006, 0x4000, 0x4000},
       {"disable"},
       "00800620"},
      {"TimeStampedReading", {N, N, N, N}, 0,
       {0x8000, 0x2007, 0x4120, 0x0000, 0x4000, 0xC000},
       {"reading V=1 I=-1 t=10"},
       "00800720 41200000 0040 00C0"},
      {"TimeStampBeforeReading", {N, N, N, N}, 0,
       {0x8000, 0x2008, 0x3F80, 0x0000, 0x4000, 0x4000, 0x8000, 0x2009, 0x4000, 0x0000},
       {"reading V=1 I=1 t=1"},
       "00800820 3F800000 00400040 00800920 40000000"},
      {"HeaderWhereCurrentDue", {N, N, N, N}, 0,
       {0x4000, 0x8000, 0x1102, 0x2000, 0x2000},
       {"status:72", "reading V=0.5 I=1"},
       "0040 00800211 00200020"},
      {"NonExponentHeaderInsideReading", {3, N, N, N}, 0,
       {0x4000, 0x4000, 0x8000, 0x1A01, 0x4000, 0x4000, 0x4000},
       {"status:73", "vrange:1", "reading V=1 I=1 A1=1"},
       "00400040 0080011A 004000400040"},
      {"StepChangeInsideReading", {3, N, N, N}, 0,
       {0x4000, 0x4000, 0x8000, 0x2305},
       {"status:73", "file step sched=0 step=5 rep=0 rate=10 count=0 at=4",
        "event step sched=0 step=5 rep=0 rate=10 count=0 at=4"},
       "00400040 00800523"},
      {"BadExponentKeepsOld", {N, N, N, N}, 0,
       {0x8000, 0x1005, 0x8000, 0x1105, 0x8000, 0x4005, 0x4000, 0x4000},
       {"reading V=1 I=1"},
       "00800510 00800511 00800540 00400040"},
      {"NegativeExponent", {N, N, N, N}, 0,
       {0x8000, 0x10FF, 0x4000, 0xC000},
       {"reading V=0.25 I=-1"},
       "0080FF10 004000C0"},
      {"IntermediateOverflow", {N, N, N, N}, 0,
       // A reading held open by exponent headers until the unit is overfull.
       {0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x8000, 0x1001, 0x4000},
       {"status:10"},
       "",
       kFail},
  };
  return cases;
}

std::string Squeeze(const char* s) {
  std::string r;
  for (const char* p = s; *p; ++p)
    if (*p != ' ') r += *p;
  return r;
}

class DecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderTable, WholeReply) {
  const Case& c = GetParam();
  Decoded run = Decode(c, {}, 65536);
  EXPECT_EQ(run.log, c.log);
  EXPECT_EQ(Hex(run.output), Squeeze(c.output));
  EXPECT_EQ(run.lastResult, c.result);
}

TEST_P(DecoderTable, CutAtEveryWordAndSmallOutput) {
  const Case& c = GetParam();
  Decoded whole = Decode(c, {}, 65536);
  for (size_t cut = 0; cut <= c.words.size(); ++cut) {
    for (size_t capacity : {32u, 33u, 40u, 64u, 65536u}) {
      if (c.result != kOk && capacity != 65536u) continue;
      Decoded r = Decode(c, {cut}, capacity);
      EXPECT_EQ(r.log, whole.log) << "cut " << cut << " capacity " << capacity;
      EXPECT_EQ(Hex(r.output), Hex(whole.output)) << "cut " << cut << " capacity " << capacity;
    }
  }
  // One word per reply.
  std::vector<size_t> every;
  for (size_t i = 1; i < c.words.size(); ++i) every.push_back(i);
  Decoded r = Decode(c, every, 32);
  EXPECT_EQ(r.log, whole.log);
  EXPECT_EQ(Hex(r.output), Hex(whole.output));
}

// A unit may end a reply inside a word: the decoder's output must not
// depend on where, down to the byte.
TEST_P(DecoderTable, CutAtEveryByteAndSmallOutput) {
  const Case& c = GetParam();
  if (c.result != kOk) return;  // a stream that stops the channel ends where it fails
  Decoded whole = Decode(c, {}, 65536);
  const size_t bytes = 2 * c.words.size();
  for (size_t cut = 0; cut <= bytes; ++cut) {
    for (size_t capacity : {32u, 33u, 65536u}) {
      Decoded r = DecodeCutAtBytes(c, {cut}, capacity);
      EXPECT_EQ(r.log, whole.log) << "cut at byte " << cut << " capacity " << capacity;
      EXPECT_EQ(Hex(r.output), Hex(whole.output)) << "cut at byte " << cut << " capacity " << capacity;
    }
  }
  // One byte per reply, and replies of three bytes (odd cuts throughout).
  for (size_t step : {1u, 3u}) {
    std::vector<size_t> cuts;
    for (size_t at = step; at < bytes; at += step) cuts.push_back(at);
    Decoded r = DecodeCutAtBytes(c, cuts, 32);
    EXPECT_EQ(r.log, whole.log) << "replies of " << step << " bytes";
    EXPECT_EQ(Hex(r.output), Hex(whole.output)) << "replies of " << step << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, DecoderTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Plausible unit streams: readings, headers of every kind (a few inside
// readings), time stamps, at random. Cutting them anywhere and decoding
// through small buffers must change nothing.
TEST(ReadingDecoder, RandomStreamsResumeAnywhere) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  static const uint8_t codes[] = {0x00, 0x10, 0x11, 0x15, 0x16, 0x1A, 0x1B, 0x1C, 0x20, 0x21,
                                  0x22, 0x23, 0x24, 0x25, 0x26, 0x30, 0x40, 0x41, 0x7E};
  static const uint8_t controls[] = {2, 3, 5, 7, 8, 9, 0, 11};
  int compared = 0;
  for (int stream = 0; stream < 300; ++stream) {
    Case c{"random", {0, 1, N, N}, static_cast<int16_t>(next(2)), {}, {}, ""};
    if (next(3) == 0) c.links = {N, N, N, N};
    const size_t target = 20 + next(200);
    while (c.words.size() < target) {
      uint32_t kind = next(10);
      if (kind < 5) {
        c.words.push_back(static_cast<uint16_t>(next(0x7FFF) + 1));
      } else if (kind < 9) {
        uint8_t code = codes[next(sizeof codes)];
        uint8_t v = static_cast<uint8_t>(next(code == 0x10 || code == 0x11 ? 6 : 8));
        if (code == 0x20) v = controls[next(sizeof controls)];
        c.words.push_back(0x8000);
        c.words.push_back(static_cast<uint16_t>(code << 8 | v));
        if (code == 0x20 && (v == 2 || v == 3 || v == 7 || v == 8 || v == 9)) {
          c.words.push_back(static_cast<uint16_t>(0x3F00 + next(0xFF)));
          c.words.push_back(static_cast<uint16_t>(next(0xFFFF)));
        }
      } else {
        // An end of run now and then.
        if (next(4) == 0) c.words.insert(c.words.end(), {0x8000, static_cast<uint16_t>(0x2000 | (next(2) ? 4 : 1))});
      }
    }
    Decoded whole = Decode(c, {}, 65536);
    if (whole.lastResult != kOk) continue;
    ++compared;
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<size_t> cuts;
      size_t at = 0;
      while (true) {
        at += 1 + next(12);
        if (at >= c.words.size()) break;
        cuts.push_back(at);
      }
      // Any buffer that holds the largest unit (a reading with its headers).
      size_t capacity = CReadingDecoder::kIntermediateSize + next(60);
      Decoded r = Decode(c, cuts, capacity);
      ASSERT_EQ(r.log, whole.log) << "stream " << stream << " trial " << trial;
      ASSERT_EQ(Hex(r.output), Hex(whole.output)) << "stream " << stream << " trial " << trial;
    }
  }
  EXPECT_GT(compared, 200);
}

// Block decoding takes a run of data words at once; decoding every word
// on its own is its reference: the same events, the same readings to the
// last bit, the same .dat bytes and the same result.
void ExpectSameAsWordByWord(const Case& c, const std::vector<size_t>& cuts, size_t capacity,
                            const RecordingSink& sink, const std::string& what) {
  Decoded blocks = Decode(c, cuts, capacity, true, sink);
  Decoded words = Decode(c, cuts, capacity, false, sink);
  EXPECT_EQ(blocks.log, words.log) << what;
  EXPECT_TRUE(blocks.sets == words.sets) << what;
  EXPECT_EQ(Hex(blocks.output), Hex(words.output)) << what;
  EXPECT_EQ(blocks.lastResult, words.lastResult) << what;
}

TEST_P(DecoderTable, BlockDecodingMatchesWordByWord) {
  const Case& c = GetParam();
  for (size_t cut = 0; cut <= c.words.size(); ++cut)
    for (size_t capacity : {32u, 65536u})
      ExpectSameAsWordByWord(c, {cut}, capacity, {}, "cut " + std::to_string(cut) + " capacity " + std::to_string(capacity));
}

// Long runs of readings between headers, in every reading shape, with
// booster scaling, an exponent or range change now and then, and a reading
// set refused in one stream: block decoding changes nothing, whole, cut
// at every word, or cut anywhere into buffers that fill inside a run.
TEST(ReadingDecoder, BlockDecodingOfLongRunsMatchesWordByWord) {
  uint32_t seed = 777;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  struct Shape {
    std::array<uint8_t, 4> links;
    int16_t auxT;
  };
  const Shape shapes[] = {{{N, N, N, N}, 0}, {{3, N, N, N}, 0}, {{0, 1, 2, 3}, 1}, {{5, 6, N, N}, 2}};
  for (int stream = 0; stream < 12; ++stream) {
    const Shape& shape = shapes[stream % 4];
    Case c{"runs", shape.links, shape.auxT, {}, {}, ""};
    const size_t target = 100 + next(300);
    while (c.words.size() < target) {
      if (next(6) != 0) {
        for (uint32_t k = 1 + next(120); k > 0; --k) {
          const auto w = static_cast<uint16_t>(1 + next(0xFFFF));
          c.words.push_back(w == 0x8000 ? 0x8001 : w);
        }
        continue;
      }
      static const uint16_t headers[] = {0x1003, 0x11FE, 0x1B02, 0x1B05, 0x4101, 0x3000, 0x2302, 0x1C00};
      c.words.push_back(0x8000);
      c.words.push_back(headers[next(sizeof headers / sizeof headers[0])]);
      if (next(5) == 0) c.words.insert(c.words.end(), {0x8000, 0x2007, 0x4120, static_cast<uint16_t>(next(0xFFFF))});
    }
    RecordingSink sink;
    sink.vFactor = 10.0;
    sink.iFactor = 9722.5;
    sink.refusePublish = stream == 5;
    const std::string name = "stream " + std::to_string(stream);
    ExpectSameAsWordByWord(c, {}, 65536, sink, name + " whole");
    for (size_t cut = 1; cut < c.words.size(); ++cut)
      ExpectSameAsWordByWord(c, {cut}, 65536, sink, name + " cut " + std::to_string(cut));
    for (int trial = 0; trial < 8; ++trial) {
      std::vector<size_t> cuts;
      for (size_t at = 1 + next(40); at < c.words.size(); at += 1 + next(40)) cuts.push_back(at);
      ExpectSameAsWordByWord(c, cuts, CReadingDecoder::kIntermediateSize + next(200), sink,
                             name + " trial " + std::to_string(trial));
    }
  }
}

}  // namespace
