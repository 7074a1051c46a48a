// Latest-only publication, as a unit channel decodes: the decoder hands
// its sink only the newest reading set of each ProcessData call, and copies
// runs of whole readings without scaling them. Decoding every set as it
// completes and keeping the newest, as the channel's latest readings do,
// is the reference: the same newest set after every call to the last bit,
// the same events and step records, the same .dat bytes, readings counted
// in them and results.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "control/datafiles/CReadingDecoder.h"
#include "DecoderRig.h"

using namespace gctl;
using namespace gctl::datapath;

namespace {

using namespace decodertest;
using Set = std::array<double, kReadingsPerSet7350>;

// Keeps the newest set as the channel does (AUXT and TIME carried over a
// set that lacks them), collected after every ProcessData call.
class NewestSink : public RecordingSink {
 public:
  Set newest{};
  bool haveNewest = false;
  int published = 0;
  bool PublishReading(const Set& set) override {
    if (refusePublish) return false;
    ++published;
    const Set before = newest;
    newest = set;
    if (haveNewest) {
      if (set[kReadingAuxT] == kNoValue) newest[kReadingAuxT] = before[kReadingAuxT];
      if (set[kReadingTime] == kNoValue) newest[kReadingTime] = before[kReadingTime];
    }
    haveNewest = true;
    return true;
  }
};

struct Outcome {
  std::vector<std::string> log;
  std::vector<Set> collected;
  std::vector<double> currents;
  std::vector<int32_t> inStep;
  // The whole readings each call put in the output, as the data file is told.
  std::vector<uint32_t> readingsOut;
  std::string output;
  std::vector<int32_t> results;
  int published = 0;
};

Outcome DecodeAll(const std::array<uint8_t, 4>& links, int16_t auxT, const std::vector<uint16_t>& words,
            const std::vector<size_t>& cuts, size_t capacity, bool latestOnly, bool refuse) {
  NewestSink sink;
  sink.vFactor = 10.0;
  sink.iFactor = 9722.5;
  sink.refusePublish = refuse;
  CReadingDecoder dec(sink);
  dec.SetPublishLatestOnly(latestOnly);
  dec.SetChannelNumber(0);
  dec.Start(links, auxT);
  Outcome o;
  std::vector<uint8_t> buf(capacity);
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(words.size());
  for (size_t to : ends) {
    const std::string reply = Reply(words, from, to);
    from = to;
    const int32_t r = FeedReply(dec, reply, buf, sink, o.output, [&](int32_t result) {
      o.results.push_back(result);
      o.currents.push_back(dec.LatestCurrent());
      o.inStep.push_back(dec.ReadingsInStep());
      o.readingsOut.push_back(dec.ReadingsWritten());
      if (sink.haveNewest) o.collected.push_back(sink.newest);
      sink.haveNewest = false;
    });
    if (r != kOk) break;
  }
  o.log = sink.log;
  o.published = sink.published;
  return o;
}

std::vector<uint16_t> RandomStream(uint32_t& seed, size_t target) {
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  static const uint16_t headers[] = {0x1003, 0x11FE, 0x1B02, 0x1B05, 0x4101, 0x3000, 0x2302, 0x1C00, 0x1C00};
  std::vector<uint16_t> words;
  while (words.size() < target) {
    if (next(5) != 0) {
      for (uint32_t k = 1 + next(150); k > 0; --k) {
        const auto w = static_cast<uint16_t>(1 + next(0xFFFF));
        words.push_back(w == 0x8000 ? 0x8001 : w);
      }
      continue;
    }
    words.push_back(0x8000);
    words.push_back(headers[next(sizeof headers / sizeof headers[0])]);
    if (next(4) == 0) words.insert(words.end(), {0x8000, 0x2007, 0x4120, static_cast<uint16_t>(next(0xFFFF))});
  }
  return words;
}

void ExpectSame(const Outcome& latest, const Outcome& every, const std::string& what) {
  EXPECT_EQ(latest.log, every.log) << what;
  EXPECT_TRUE(latest.collected == every.collected) << what;
  EXPECT_EQ(latest.currents, every.currents) << what;
  EXPECT_EQ(latest.inStep, every.inStep) << what;
  EXPECT_EQ(latest.readingsOut, every.readingsOut) << what;
  // Every reading handed over is counted once, in the call whose output holds it.
  EXPECT_EQ(std::accumulate(every.readingsOut.begin(), every.readingsOut.end(), 0), every.published) << what;
  EXPECT_EQ(Hex(latest.output), Hex(every.output)) << what;
  EXPECT_EQ(latest.results, every.results) << what;
}

TEST(ReadingDecoderLatest, NewestSetPerCallMatchesEverySet) {
  struct Shape {
    std::array<uint8_t, 4> links;
    int16_t auxT;
  };
  const Shape shapes[] = {{{N, N, N, N}, 0}, {{3, N, N, N}, 0}, {{0, 1, 2, 3}, 1}, {{5, 6, N, N}, 2}};
  uint32_t seed = 4242;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int stream = 0; stream < 16; ++stream) {
    const Shape& shape = shapes[stream % 4];
    const std::vector<uint16_t> words = RandomStream(seed, 200 + next(400));
    const std::string name = "stream " + std::to_string(stream);
    for (int trial = 0; trial < 10; ++trial) {
      std::vector<size_t> cuts;
      const uint32_t spacing = trial == 0 ? 100000 : 2 + next(trial < 5 ? 40 : 300);
      for (size_t at = 1 + next(spacing); at < words.size(); at += 1 + next(spacing)) cuts.push_back(at);
      const size_t capacity = trial % 3 == 0 ? 65536 : CReadingDecoder::kIntermediateSize + next(300);
      ExpectSame(DecodeAll(shape.links, shape.auxT, words, cuts, capacity, true, false),
                 DecodeAll(shape.links, shape.auxT, words, cuts, capacity, false, false),
                 name + " trial " + std::to_string(trial));
    }
  }
}

// A reply of many readings reaches the sink once.
TEST(ReadingDecoderLatest, OnePublicationPerCall) {
  std::vector<uint16_t> words = {0x8000, 0x2008, 0x3F80, 0x0000};
  for (int i = 0; i < 500; ++i) words.insert(words.end(), {static_cast<uint16_t>(0x100 + i), 0x4000});
  const Outcome latest = DecodeAll({N, N, N, N}, 0, words, {}, 65536, true, false);
  const Outcome every = DecodeAll({N, N, N, N}, 0, words, {}, 65536, false, false);
  EXPECT_EQ(latest.published, 1);
  EXPECT_EQ(every.published, 500);
  ASSERT_EQ(latest.collected.size(), 1u);
  EXPECT_TRUE(latest.collected == every.collected);
  EXPECT_EQ(latest.collected[0][kReadingTime], 1.0);
  EXPECT_EQ(latest.inStep.back(), 500);
  EXPECT_EQ(Hex(latest.output), Hex(every.output));
}

// A set the sink refuses (its lock timed out) fails the call that hands
// it over, after the call's output is in the buffer.
TEST(ReadingDecoderLatest, RefusedSetFailsTheCall) {
  std::vector<uint16_t> words;
  for (int i = 0; i < 40; ++i) words.insert(words.end(), {static_cast<uint16_t>(0x100 + i), 0x4000});
  const Outcome latest = DecodeAll({N, N, N, N}, 0, words, {}, 65536, true, true);
  ASSERT_EQ(latest.results.size(), 1u);
  EXPECT_EQ(latest.results[0], kFail);
  EXPECT_EQ(latest.output.size(), 2 * words.size());
  EXPECT_EQ(latest.published, 0);
}

}  // namespace
