// Modbus RTU frames, reply checks and the register operations' retries.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kestrova/ModbusLink.h"

namespace {

using namespace kestrova;
using Bytes = std::vector<uint8_t>;

// Appends the CRC low byte first, the order RTU frames use. It relies on the Crc16 under test, so
// the literal 0x84, 0x0A in the first test is what pins the CRC itself.
Bytes WithCrc(Bytes b) {
  uint16_t crc = Crc16(b.data(), b.size());
  b.push_back(static_cast<uint8_t>(crc & 0xFF));
  b.push_back(static_cast<uint8_t>(crc >> 8));
  return b;
}

TEST(ModbusFrames, CrcAndRequests) {
  uint8_t frame[16];
  ASSERT_EQ(ModbusLink::BuildReadRequest(1, 0, 1, frame, sizeof frame), 8u);
  EXPECT_EQ(Bytes(frame, frame + 8), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
  // A read request takes 8 bytes, so a 7-byte buffer yields length 0 instead of a partial frame.
  // The count of 101 below is refused too, although Modbus itself allows 125.
  EXPECT_EQ(ModbusLink::BuildReadRequest(1, 0, 1, frame, 7), 0u);
  EXPECT_EQ(ModbusLink::BuildReadRequest(1, 0, 101, frame, sizeof frame), 0u);

  // 25.0 to the set point of slave 1.
  uint32_t bits = FloatBits(25.0f);
  // The high word goes first: 25.0 is 0x41C80000, giving 0x41C8 and 0x0000. With 7 header bytes, 4
  // data bytes and 2 CRC bytes the frame is 13 long, so the 12-byte buffer further down is
  // refused.
  uint16_t words[2] = {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)};
  uint8_t write[32];
  ASSERT_EQ(ModbusLink::BuildWriteRequest(1, 32772, words, 2, write, sizeof write), 13u);
  EXPECT_EQ(Bytes(write, write + 13),
            WithCrc({0x01, 0x10, 0x80, 0x04, 0x00, 0x02, 0x04, 0x41, 0xC8, 0x00, 0x00}));
  EXPECT_EQ(ModbusLink::BuildWriteRequest(1, 32772, words, 2, write, 12), 0u);
}

TEST(ModbusFrames, WholeReplies) {
  const struct {
    const char* name;
    Bytes bytes;
    bool whole;
  } cases[] = {
      {"read reply", WithCrc({1, 3, 2, 0x26, 0x01}), true},
      {"read reply cut short", WithCrc({1, 3, 4, 0x26, 0x01}), false},
      {"write reply", WithCrc({1, 0x10, 0x80, 0x04, 0, 2}), true},
      {"exception", WithCrc({1, 0x83, 2}), true},
      {"exception with an extra byte", WithCrc({1, 0x83, 2, 0}), false},
      {"bad CRC", {1, 3, 2, 0x26, 0x01, 0, 0}, false},
      {"too short", {1, 3, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No request is passed in, so the length has to follow from the reply itself. A byte count of
    // 2 means 3 + 2 + 2 = 7 bytes; the reply cut short has a valid CRC but announces 4 data bytes
    // and carries 2.
    EXPECT_EQ(ModbusLink::IsWholeReply(c.bytes.data(), static_cast<int>(c.bytes.size())), c.whole);
  }
}

TEST(ModbusFrames, RepliesMustAnswerTheRequest) {
  const ModbusRequest read1{1, 3, 122, 1};
  const ModbusRequest read2{1, 3, 32770, 2};
  // 200 has its top bit set, so an address compared as a signed byte would fail to match.
  const ModbusRequest from200{200, 3, 122, 1};
  const ModbusRequest write2{1, 16, 32772, 2};
  Bytes swapped = WithCrc({1, 3, 2, 0x26, 0x01});
  // Bytes 5 and 6 are the CRC of this 7-byte reply; swapping them puts the high byte first, which
  // must count as a CRC error.
  std::swap(swapped[5], swapped[6]);
  const struct {
    const char* name;
    ModbusRequest request;
    // Bits per value: 32 joins two registers with the high word first, while 16 gives each
    // register its own value, so 12 34 56 78 yields 0x1234 as the first.
    int width;
    Bytes reply;
    // 0 is a match, -1 a wrong CRC, -2 a reply that does not fit the request and -3 a well-formed
    // exception to the function asked for. A reply too short to judge gives -2, not -1.
    int result;
    uint32_t value;
  } cases[] = {
      {"16-bit register", read1, 16, WithCrc({1, 3, 2, 0x26, 0x41}), 0, 0x2641},
      {"32-bit value 25.0", read2, 32, WithCrc({1, 3, 4, 0x41, 0xC8, 0, 0}), 0, 0x41C80000},
      {"two registers as 16-bit items", read2, 16, WithCrc({1, 3, 4, 0x12, 0x34, 0x56, 0x78}), 0, 0x1234},
      {"CRC bytes swapped", read1, 16, swapped, -1, 0},
      {"slave 200 answering", from200, 16, WithCrc({200, 3, 2, 0, 7}), 0, 7},
      {"address 0", read1, 16, WithCrc({0, 3, 2, 0, 7}), -2, 0},
      {"address 248", read1, 16, WithCrc({248, 3, 2, 0, 7}), -2, 0},
      {"another slave", read1, 16, WithCrc({2, 3, 2, 0, 7}), -2, 0},
      {"another function", read1, 16, WithCrc({1, 4, 2, 0, 7}), -2, 0},
      {"odd byte count", read1, 16, WithCrc({1, 3, 3, 0, 7, 0}), -2, 0},
      {"one register fewer than asked", read2, 32, WithCrc({1, 3, 2, 0x41, 0xC8}), -2, 0},
      {"more registers than asked", read1, 16, WithCrc({1, 3, 4, 0, 7, 0, 8}), -2, 0},
      {"length disagrees with byte count", read1, 16, WithCrc({1, 3, 2, 0, 7, 9}), -2, 0},
      {"exception", read1, 16, WithCrc({1, 0x83, 2}), -3, 0},
      {"exception with an extra byte", read1, 16, WithCrc({1, 0x83, 2, 0}), -2, 0},
      {"exception of another function", read1, 16, WithCrc({1, 0x90, 2}), -2, 0},
      {"write echo", write2, 32, WithCrc({1, 0x10, 0x80, 0x04, 0, 2}), 0, 0},
      {"write echo of another register", write2, 32, WithCrc({1, 0x10, 0x80, 0x06, 0, 2}), -2, 0},
      {"write echo of another count", write2, 32, WithCrc({1, 0x10, 0x80, 0x04, 0, 1}), -2, 0},
      {"write echo too long", write2, 32, WithCrc({1, 0x10, 0x80, 0x04, 0, 2, 0}), -2, 0},
      {"too short to be a reply", read1, 16, {1, 3, 0, 0}, -2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t values[4] = {};
    EXPECT_EQ(ModbusLink::ParseReply(c.reply.data(), static_cast<int>(c.reply.size()), c.request, c.width, values),
              c.result);
    // A write echo carries no register values, so only replies to function 3 have something to
    // compare.
    if (c.result == 0 && c.request.function == 3) {
      EXPECT_EQ(values[0], c.value);
    }
  }
}

// Answers each request from a script; records what was sent.
class ScriptedTransport : public ModbusTransport {
 public:
  bool open = true;
  std::deque<std::pair<int, Bytes>> script;  // Transact result and reply bytes
  std::vector<Bytes> sent;

  bool PortOpen() override { return open; }
  // Each attempt is recorded before its result is chosen, so sent.size() counts attempts. An
  // exhausted script acts like a silent controller and returns -2.
  int Transact(const uint8_t* request, int length) override {
    sent.emplace_back(request, request + length);
    if (script.empty()) return -2;
    current_ = script.front();
    script.pop_front();
    return current_.first;
  }
  // capacity is the buffer size on entry and the number of bytes copied on return. A reply that
  // does not fit is not copied in part; capacity becomes 0.
  void CopyReply(uint8_t* buffer, int& capacity) override {
    if (capacity < static_cast<int>(current_.second.size())) {
      capacity = 0;
      return;
    }
    std::copy(current_.second.begin(), current_.second.end(), buffer);
    capacity = static_cast<int>(current_.second.size());
  }

 private:
  std::pair<int, Bytes> current_;
};

TEST(ModbusLinkOperations, RetriesUpToThreeAttempts) {
  const Bytes good = WithCrc({1, 3, 2, 0x26, 0x01});
  const Bytes otherSlave = WithCrc({2, 3, 2, 0x26, 0x01});
  // The CRC is valid here but the byte count is zero, so this reply fails on its form (-2) and not
  // on its CRC (-1).
  const Bytes shortCount = WithCrc({1, 3, 0});
  Bytes badCrc = good;
  badCrc.back() ^= 0xFF;
  const struct {
    const char* name;
    std::deque<std::pair<int, Bytes>> script;
    // Results -1 and -2 are tried again up to three times, and the last attempt's result is
    // returned. -5 and -6 come from the transport and end the operation after one attempt.
    int result;
    size_t attempts;
  } cases[] = {
      {"first attempt answered", {{0, good}}, 0, 1},
      {"other slave, then good", {{0, otherSlave}, {0, good}}, 0, 2},
      {"silence twice, then good", {{-2, {}}, {-2, {}}, {0, good}}, 0, 3},
      {"three bad CRCs", {{0, badCrc}, {0, badCrc}, {0, badCrc}}, -1, 3},
      {"malformed three times", {{0, shortCount}, {0, otherSlave}, {0, shortCount}}, -2, 3},
      {"silent controller", {}, -2, 3},
      {"transfer already running", {{-6, {}}}, -6, 1},
      {"request not taken in full", {{-5, {}}}, -5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTransport t;
    t.script = c.script;
    ModbusLink link(t);
    uint32_t v = 99;
    EXPECT_EQ(link.ReadRegister16(122, v), c.result);
    EXPECT_EQ(t.sent.size(), c.attempts);
    if (c.result == 0) {
      EXPECT_EQ(v, 0x2601u);
    }
  }
}

TEST(ModbusLinkOperations, RefusedBeforeSending) {
  ScriptedTransport t;
  ModbusLink link(t);
  uint32_t v = 0;
  EXPECT_EQ(link.ReadRegister16(0, v), -3);
  EXPECT_EQ(link.ReadRegisters(1, 16, nullptr, 1), -3);
  // 51 values of 32 bits need 102 registers, more than one request may ask for. Bad arguments give
  // -3, a closed port -4, and neither reaches the transport.
  EXPECT_EQ(link.ReadRegisters(1, 32, &v, 51), -3);
  t.open = false;
  EXPECT_EQ(link.ReadRegister16(122, v), -4);
  EXPECT_TRUE(t.sent.empty());
}

TEST(ModbusLinkOperations, SlaveAddressOutsideTheRangeIsIgnored) {
  ScriptedTransport t;
  ModbusLink link(t);
  link.SetSlaveAddress(17);
  // 257 would become 1 if cut down to a byte, and -1 would become 255, so the range has to be
  // checked on the full int.
  for (int bad : {0, 248, 257, -1}) {
    link.SetSlaveAddress(bad);
    EXPECT_EQ(link.SlaveAddress(), 17);
  }
  link.WriteRegister32(32772, FloatBits(25.0f));
  ASSERT_EQ(t.sent.size(), 3u);  // no echo: three attempts
  EXPECT_EQ(t.sent[0][0], 17);
  EXPECT_EQ(t.sent[0], WithCrc({17, 0x10, 0x80, 0x04, 0x00, 0x02, 0x04, 0x41, 0xC8, 0x00, 0x00}));
}

}  // namespace
