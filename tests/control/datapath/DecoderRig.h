#pragma once
// What the reading-stream decoder's tests share: a sink that records every
// event, reading and step the decoder hands its channel as text, and the
// replies and byte streams built from unit words.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "control/datafiles/CReadingDecoder.h"
#include "support/ReadingSinks.h"

namespace decodertest {

using namespace gctl;
using namespace gctl::datapath;

// A link slot with no auxiliary unit behind it.
constexpr uint8_t N = CReadingDecoder::kNoLink;

inline std::string Hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    s += b;
  }
  return s;
}

inline std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Records everything the decoder tells its channel, as text.
class RecordingSink : public testsupport::LoggingReadingSink {
 public:
  // The published sets, value for value.
  std::vector<std::array<double, kReadingsPerSet7350>> sets;
  double vFactor = 1.0, iFactor = 1.0;
  bool refusePublish = false;

  void StatusChange(uint32_t code) override { log.push_back("status:" + std::to_string(code)); }
  void StepNumberChange(const SChannel7350Step& s) override { log.push_back("event " + Step(s)); }
  void StepChange(const SChannel7350Step& s) override { log.push_back("file " + Step(s)); }
  void ChannelPause(uint32_t bits) override { log.push_back("pause:" + HexWord(bits)); }
  void ChannelResume(uint32_t bits) override { log.push_back("resume:" + HexWord(bits)); }
  void VoltageRangeChange(uint32_t r) override { log.push_back("vrange:" + std::to_string(r)); }
  void CurrentRangeChange(uint32_t r) override { log.push_back("irange:" + std::to_string(r)); }
  void SafetyLimitExceeded(uint32_t r) override { log.push_back("safety:" + std::to_string(r)); }
  double VoltageScalingFactor() override { return vFactor; }
  double CurrentScalingFactor() override { return iFactor; }
  bool PublishReading(const std::array<double, kReadingsPerSet7350>& set) override {
    if (refusePublish) return false;
    sets.push_back(set);
    static const char* names[] = {"V", "I", "A1", "A2", "A3", "A4", "T", "t"};
    std::string s = "reading";
    for (int i = 0; i < kReadingsPerSet7350; ++i)
      if (set[i] != kNoValue) s += std::string(" ") + names[i] + "=" + Num(set[i]);
    log.push_back(s);
    return true;
  }

 private:
  // The step record as text; its times are the sink's clocks.
  std::string Step(const SChannel7350Step& s) const {
    EXPECT_EQ(s.startTime, 1000);
    EXPECT_EQ(s.startClock, 7);
    return StepText(s);
  }
  static std::string HexWord(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
  }
};

inline std::string Reply(const std::vector<uint16_t>& words, size_t from, size_t to) {
  std::string r = "00:";
  for (size_t i = from; i < to; ++i) {
    r += static_cast<char>(words[i] >> 8);
    r += static_cast<char>(words[i] & 0xFF);
  }
  return r;
}

inline std::string Bytes(const std::vector<uint16_t>& words) {
  std::string r;
  for (uint16_t w : words) {
    r += static_cast<char>(w >> 8);
    r += static_cast<char>(w & 0xFF);
  }
  return r;
}

// Feeds one reply to the decoder as a channel does: ProcessData again while
// it stops for room in the output buffer and still moves on, each call's
// bytes appended to `output` and counted on the sink's base; `each` sees
// every call's result. Answers the last result.
template <class Sink, class Each>
int32_t FeedReply(CReadingDecoder& dec, const std::string& reply, std::vector<uint8_t>& buf, Sink& sink,
                  std::string& output, Each each) {
  size_t pos = 3;
  int32_t r;
  size_t before;
  do {
    before = pos;
    size_t written = 0;
    r = dec.ProcessData(reply, pos, buf.data(), buf.size(), written);
    output.append(reinterpret_cast<const char*>(buf.data()), written);
    sink.base += written;
    each(r);
  } while (r == kFalse && pos != before);
  return r;
}

}  // namespace decodertest
