// The TCP frame and the cutting of long command texts into sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "control/comms/CCommsEthernet.h"
#include "control/threads/COutputDebug.h"
#include "control/instruments/CInstrument7350.h"

using namespace gctl;

namespace {

// Feeds `bytes` as one receive and returns the payloads delivered.
std::vector<std::string> Feed(std::vector<unsigned char>& buf, uint32_t& held, const std::string& bytes) {
  // The first held bytes of buf are those not yet unpacked. New bytes go right behind them, so
  // both together must fit in buf.
  std::copy(bytes.begin(), bytes.end(), buf.begin() + held);
  held += static_cast<uint32_t>(bytes.size());
  std::vector<std::string> out;
  while (held > 0) {
    // UnpackFrame has to lower held for every result but NeedMore, or this loop would not end.
    // NeedMore leaves the partial frame at the front for the next call.
    FrameUnpack f = CCommsEthernet::UnpackFrame(buf, held);
    if (f.kind == FrameUnpack::Kind::NeedMore) break;
    if (f.kind == FrameUnpack::Kind::Frame) out.push_back(f.payload);
  }
  return out;
}

std::string Frame(const std::string& p) { return CCommsEthernet::PackFrame(p.data(), p.size()); }

TEST(Frame, PackedLayoutIsBigEndianWithStartAndEndWords) {
  std::string f = Frame("CH0;ID;");
  // The length counts the whole frame: 2 start bytes, 4 length bytes, 7 of payload and 2 end bytes
  // make 15, or 0x0F.
  const unsigned char expect[] = {0x55, 0x55, 0, 0, 0, 0x0F, 'C', 'H', '0', ';', 'I', 'D', ';', 0xAA, 0xAA};
  ASSERT_EQ(f.size(), sizeof expect);
  EXPECT_EQ(0, std::memcmp(f.data(), expect, sizeof expect));
}

TEST(Frame, RefusedConnectionIsTracedWithItsSocketsNumber) {
  std::vector<std::string> lines;
  COutputDebug::SetSink([&](std::string_view l) { lines.emplace_back(l); });
  CCommsEthernet comms(nullptr, nullptr);
  comms.OnConnect(ECONNREFUSED);
  EXPECT_EQ(comms.State(), COMMS_NOT_CONNECTED);
  comms.OnConnect(EPERM);
  // The sink refers to the local lines, so it is taken out before the ASSERT below, which could
  // leave the test early.
  COutputDebug::SetSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("CCommsEthernet::OnConnect() - Failed to connect: timeout/failure: 61\n"), std::string::npos);
  EXPECT_NE(lines[1].find("CCommsEthernet::OnConnect() - Failed to connect: unknown reason\n"), std::string::npos);
}

TEST(Frame, SplitAndJoinedFramesAreDeliveredInOrder) {
  std::vector<unsigned char> buf(CCommsEthernet::kBufferSize);
  uint32_t held = 0;
  std::string third = Frame("00:third");
  // The five bytes of the third frame are the start word and three of the four length bytes, so
  // its size is not yet known when the receive ends.
  auto got = Feed(buf, held, Frame("00:one") + Frame("00:two") + third.substr(0, 5));
  EXPECT_EQ(got, (std::vector<std::string>{"00:one", "00:two"}));
  EXPECT_EQ(held, 5u);
  got = Feed(buf, held, third.substr(5));
  EXPECT_EQ(got, std::vector<std::string>{"00:third"});
  EXPECT_EQ(held, 0u);
}

struct BadFrameCase {
  const char* name;
  std::string bytes;
};

TEST(Frame, BadFramesAreDroppedAndTheNextFrameIsFound) {
  std::string good = Frame("00:good");
  // A good frame of "00:x" is 12 bytes long; each variant below spoils one property of it and
  // leaves the rest intact.
  std::string badEnd = Frame("00:x");
  badEnd.back() = 0;
  std::string shortLen = Frame("00:x");
  // Byte 5 is the lowest length byte: the frame now claims 4 bytes, less than the 8 that an empty
  // payload needs.
  shortLen[5] = 4;
  std::string longLen = Frame("00:x");
  // Byte 2 is the highest length byte, so the claim becomes 0x7F00000C. A receiver that waited for
  // that many bytes would never get to the good frame.
  longLen[2] = 0x7F;
  std::string justOver = Frame("00:x");
  uint32_t over = CCommsEthernet::kBufferSize + 1;
  justOver[2] = char(over >> 24), justOver[3] = char(over >> 16), justOver[4] = char(over >> 8), justOver[5] = char(over);
  const BadFrameCase cases[] = {
      {"garbage before", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9)},
      {"lone start byte", std::string("\x10\x55", 2) + std::string(7, '\x20')},
      {"bad end word", badEnd},
      {"length below 8", shortLen},
      {"length beyond the buffer", longLen},
      {"length one over the buffer", justOver},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh buffer for each case keeps one case's leftovers from deciding the next.
    std::vector<unsigned char> buf(CCommsEthernet::kBufferSize);
    uint32_t held = 0;
    // Bad bytes and good frame arrive in one receive, so the good one must be found without
    // further input.
    auto got = Feed(buf, held, c.bytes + good);
    EXPECT_EQ(got, std::vector<std::string>{"00:good"});
    EXPECT_EQ(held, 0u);
  }
}

TEST(Frame, NeverReadsBeyondWhatIsHeld) {
  // A frame announcing the whole buffer waits for its bytes, and the buffer
  // can always take them: the receiver never stalls.
  std::vector<unsigned char> buf(CCommsEthernet::kBufferSize);
  uint32_t held = 0;
  // With the 8 bytes of framing this fills the buffer exactly, the largest frame that can be
  // accepted; one byte more is the "one over" case above.
  std::string big(CCommsEthernet::kBufferSize - 8, 'x');
  std::string f = Frame(big);
  auto got = Feed(buf, held, f.substr(0, 1000));
  EXPECT_TRUE(got.empty());
  got = Feed(buf, held, f.substr(1000));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), big.size());
}

TEST(Frame, RandomGarbageBetweenFramesNeverHidesAGoodFrame) {
  // Garbage without the start byte, cut into receives of random sizes:
  // every good frame still comes through, in order.
  std::mt19937 rng(7350);
  std::string stream;
  std::vector<std::string> sent;
  // The generator's seed is fixed, so a failure comes back on the next run.
  for (int i = 0; i < 300; ++i) {
    std::string junk(rng() % 40, '\0');
    for (auto& ch : junk) ch = static_cast<char>(rng() % 0x55);  // never 0x55
    // The running number makes each payload different, so a lost, doubled or swapped frame shows
    // in the final comparison.
    std::string payload = "00:" + std::to_string(i) + std::string(rng() % 200, 'r');
    stream += junk + Frame(payload);
    sent.push_back(payload);
  }
  std::vector<unsigned char> buf(CCommsEthernet::kBufferSize);
  uint32_t held = 0;
  std::vector<std::string> got;
  for (size_t pos = 0; pos < stream.size();) {
    // At least one byte is taken, so the loop moves on, and at most 300, so cuts can fall in junk,
    // length words and payloads alike.
    size_t n = std::min<size_t>(1 + rng() % 300, stream.size() - pos);
    auto part = Feed(buf, held, stream.substr(pos, n));
    got.insert(got.end(), part.begin(), part.end());
    pos += n;
    ASSERT_LE(held, CCommsEthernet::kBufferSize);
  }
  EXPECT_EQ(got, sent);
}

struct CutCase {
  std::string text;
  uint32_t max;
  std::string prefix;
  std::vector<size_t> sizes;  // lengths of the sections handed to the transport
};

TEST(Sections, UnitCutsAtTheLastSeparatorWithinReach) {
  std::string cmds20;
  for (int i = 0; i < 100; ++i) cmds20 += "SS" + std::string(17, 'A') + ";";
  std::string cmds10;
  for (int i = 0; i < 100; ++i) cmds10 += "A" + std::string(8, 'B') + ";";
  std::string noSep(2000, 'x');
  // A section cut at a separator leaves that separator out, while the last one keeps its own. For
  // 2000 bytes of 20-byte commands, 45 commands give 900 - 1 = 899, twice, and 200 remain. With
  // the two-byte prefix only 44 fit: 880 - 1 = 879, twice, and 240 remain.
  const CutCase cases[] = {
      {"CH0;ID;", 900, "", {7}},
      {cmds20, 900, "", {899, 899, 200}},    // Ethernet: budget 899
      {cmds20, 900, "  ", {879, 879, 240}},  // GPIB: budget 897
      {cmds10, 900, "", {899, 100}},          // 1000 bytes with ";" every 10
      {noSep, 900, "", {899, 899, 202}},
      {";abcdefgh", 4, "", {}},              // a separator right at the start ends the command
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12) + " " + c.prefix);
    long pos = 0;
    std::vector<size_t> sizes;
    std::string joined;
    // GetNextSection moves pos forward and sets it to -1 when the text is used up.
    while (pos != -1) {
      std::string sec;
      CInstrument7350::GetNextSection(c.text, pos, sec, c.max, c.prefix, ";", ";");
      if (sec.empty()) break;
      // Prefix, section and the ending it may still need must fit in max: 0 + 899 + 1 = 900, or 2
      // + 879 + 1 = 882.
      EXPECT_LE(sec.size() + c.prefix.size() + (sec.back() == ';' ? 0 : 1), c.max);
      sizes.push_back(sec.size());
      joined += sec;
      // Puts back the separator dropped at the cut, so the pieces can be compared with the whole
      // text.
      if (sec.back() != ';') joined += ';';
    }
    EXPECT_EQ(sizes, c.sizes);
    // Text without separators is cut anywhere, so the ones put back above were never in it and the
    // comparison would fail.
    if (!c.sizes.empty() && c.text != noSep) {
      EXPECT_EQ(joined, c.text);
    }
  }
}

TEST(Sections, NextCutFindsTheLastSeparatorInReach) {
  EXPECT_EQ(NextSectionCut("abc", 0, 10, ";").length, 3u);
  // Six characters reach the second ";" at index 5; the length stops before it, giving "ab;cd".
  SectionCut c = NextSectionCut("ab;cd;ef", 0, 6, ";");
  EXPECT_EQ(c.length, 5u);
  EXPECT_TRUE(c.atSeparator);
  // No separator lies in reach of "cde", so the full three characters are taken from position 2.
  c = NextSectionCut("abcdefgh", 2, 3, ";");
  EXPECT_EQ(c.length, 3u);
  EXPECT_FALSE(c.atSeparator);
}

}  // namespace
