// The .fra file: header, maps, records and end tag at the offsets its
// readers rely on, and the maps' refusal of places they do not have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "control/datafiles/CDataFileFra.h"
#include "control/comms/FraPackets.h"
#include "support/TempDir.h"

using namespace gctl;

namespace {

// Checks what CDataFileFra writes by reading the closed file back as raw bytes, and what its
// SetAttribute accepts by its return codes. The layout test sets the clock and the map links, then
// opens, writes and closes, and compares each region with offsets written out by hand, so a change
// of a structure's layout cannot alter both sides at once. Every test works in its own temporary
// directory.
class DataFileFraTest : public ::testing::Test {
 protected:
  // The header holds a local date and time, so the zone is fixed for the whole process; tzset
  // makes the C library take up the new value.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  testsupport::TempDir dir;
};

// Nearly every field gets a value of its own, so that two swapped fields show up in the file.
ImpedanceRecord Record(uint16_t point, double frequency) {
  ImpedanceRecord r;
  r.dateTime = 45000.25;
  r.pointNumber = point;
  r.unit = 1;
  r.channel = 2;
  r.step = 3;
  r.stepRepeat = 4;
  r.scheduleRepeat = 5;
  r.voltageRange7350 = 6;
  r.currentRange7350 = 7;
  r.amplitude = 0.01f;
  r.frequency = frequency;
  r.voltageReal = 1.5;
  r.voltageImaginary = -2.5;
  r.currentReal = 3.5;
  r.currentImaginary = -4.5;
  r.voltageRange3315 = 8;
  r.currentRange3315 = 9;
  r.status = 16;
  return r;
}

TEST_F(DataFileFraTest, FileHoldsHeaderMapsRecordsAndEndTagAtTheirOffsets) {
  CDataFileFra f(dir / "imp", "Galvora", "Exp7");
  f.SetClock([] { return int64_t{1700000000}; });  // 2023-11-14 22:13:20 UTC
  // Channel 0 is stored as 1, because a 0 in the map means that there is no link.
  ASSERT_EQ(f.SetAttribute(1, 0, 2, 2.0), datapath::kOk);  // auxiliary voltage channel 2 of unit 1 -> channel 0
  ASSERT_EQ(f.SetAttribute(4, 3, CDataFileFra::kAttributeAuxT, 5.0), datapath::kOk);
  ASSERT_EQ(f.Open(), datapath::kOk);
  ImpedanceRecord recs[3] = {Record(1, 1000), Record(2, 100), Record(3, 10)};
  ASSERT_EQ(f.WriteData(100, 0, reinterpret_cast<const uint8_t*>(recs), 0, 0), datapath::kOk);  // the header alone
  ASSERT_EQ(f.WriteData(100, 0, reinterpret_cast<const uint8_t*>(recs), sizeof recs,
                        std::size(recs)), datapath::kOk);
  ASSERT_EQ(f.Close(), datapath::kOk);

  const std::string b = testsupport::TempDir::Read(dir / "imp.fra");
  // A header of 696 bytes, three records of 80 and the 4-byte end tag: 696 + 240 + 4 = 940.
  ASSERT_EQ(b.size(), 940u);
  EXPECT_EQ(b.substr(0, 32), "Galvora_Fra" + std::string(21, ' '));
  EXPECT_EQ(b.substr(32, 16), "5" + std::string(15, ' '));
  double start;
  std::memcpy(&start, b.data() + 48, 8);
  // 2023-11-14 is day 45244 counted from 1899-12-30, and 22:13:20 is 80000 of the day's 86400
  // seconds.
  EXPECT_DOUBLE_EQ(start, 45244.0 + (22 * 3600 + 13 * 60 + 20) / 86400.0);
  EXPECT_EQ(b.substr(56, 32), "Exp7" + std::string(28, ' '));
  EXPECT_EQ(b.substr(88, 32), std::string(32, ' '));
  auto word = [&](size_t at) {
    int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
  };
  // The maps hold 16-bit words in rows of 12 units: 8 rows for temperature from 120, then 16 for
  // voltage from 312. The voltage row is the auxiliary channel and its word is the channel plus
  // one; the temperature row is the channel and its word is the given value, here 5.
  for (size_t at = 120; at < 696; at += 2) {
    const bool auxV = at == 312 + (2 * 12 + 1) * 2;
    const bool auxT = at == 120 + (3 * 12 + 4) * 2;
    EXPECT_EQ(word(at), auxV ? 1 : auxT ? 5 : 0) << "offset " << at;
  }
  // Each record against an independent table of field offsets.
  for (int k = 0; k < 3; ++k) {
    const size_t r = 696 + 80 * k;
    auto f64 = [&](size_t o) {
      double v;
      std::memcpy(&v, b.data() + r + o, 8);
      return v;
    };
    auto i32 = [&](size_t o) {
      int32_t v;
      std::memcpy(&v, b.data() + r + o, 4);
      return v;
    };
    auto i16 = [&](size_t o) {
      int16_t v;
      std::memcpy(&v, b.data() + r + o, 2);
      return v;
    };
    float amp;
    // Copied out because the amplitude is a 4-byte float between fields of other sizes.
    std::memcpy(&amp, b.data() + r + 28, 4);
    EXPECT_DOUBLE_EQ(f64(0), 45000.25);
    EXPECT_EQ(i16(8), k + 1);
    EXPECT_EQ(i16(10), 1);
    EXPECT_EQ(i16(12), 2);
    EXPECT_EQ(i16(14), 3);
    EXPECT_EQ(i32(16), 4);
    EXPECT_EQ(i32(20), 5);
    EXPECT_EQ(i16(24), 6);
    EXPECT_EQ(i16(26), 7);
    EXPECT_FLOAT_EQ(amp, 0.01f);
    EXPECT_DOUBLE_EQ(f64(32), k == 0 ? 1000 : k == 1 ? 100 : 10);
    EXPECT_DOUBLE_EQ(f64(40), 1.5);
    EXPECT_DOUBLE_EQ(f64(48), -2.5);
    EXPECT_DOUBLE_EQ(f64(56), 3.5);
    EXPECT_DOUBLE_EQ(f64(64), -4.5);
    EXPECT_EQ(i16(72), 8);
    EXPECT_EQ(i16(74), 9);
    EXPECT_EQ(i32(76), 16);
  }
  // The tag follows the last record directly, at 696 + 3 x 80.
  EXPECT_EQ(b.substr(936), "HTFN");
}

// Without a WriteData call not even the header reaches the disk.
TEST_F(DataFileFraTest, AFileWithoutRecordsStaysEmpty) {
  CDataFileFra f(dir / "none", "Galvora", "Exp0");
  ASSERT_EQ(f.Open(), datapath::kOk);
  ASSERT_EQ(f.Close(), datapath::kOk);
  ASSERT_EQ(f.Close(), datapath::kOk) << "closing a closed file does nothing";
  EXPECT_EQ(testsupport::TempDir::Read(dir / "none.fra").size(), 0u);
}

TEST_F(DataFileFraTest, MapsRefuseWhatHasNoPlace) {
  // The limits are 12 units, 8 channels and 16 auxiliary channels, so unit 11, channel 7 and value
  // 15 are the last that fit. A value of -1 is accepted and links nothing. 1e9 has no room in a
  // 16-bit word and gives kFail, not kInvalidArg.
  struct Case {
    uint32_t unit, channel;
    int32_t attribute;
    double value;
    int32_t expected;
  } cases[] = {
      {0, 0, -1, 3, datapath::kOk},
      {0, 0, 0, 3, datapath::kInvalidArg},
      {0, 0, 6, 3, datapath::kInvalidArg},
      {0, 0, 1, -1, datapath::kOk},
      {0, 0, 1, 16, datapath::kInvalidArg},
      {12, 0, 1, 3, datapath::kInvalidArg},
      {0, 8, 1, 3, datapath::kInvalidArg},
      {12, 0, 5, 3, datapath::kInvalidArg},
      {0, 8, 5, 3, datapath::kInvalidArg},
      {11, 7, 1, 15, datapath::kOk},
      {11, 7, 5, 15, datapath::kOk},
      {0, 0, 5, 1e9, datapath::kFail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << "/" << c.channel << " attribute " << c.attribute << " " << c.value);
    CDataFileFra f(dir / "maps", "Galvora", "Exp0");
    EXPECT_EQ(f.SetAttribute(c.unit, c.channel, c.attribute, c.value), c.expected);
    for (uint32_t u = 0; u < 12; ++u) {
      for (uint32_t a = 0; a < 16; ++a) {
        // Attributes 1 to 4 share the voltage map; 5 must leave it untouched even when accepted.
        // The test for a negative value has to come before the cast, since converting a negative
        // double to an unsigned type is undefined.
        const bool linked = c.expected == datapath::kOk && c.attribute >= 1 && c.attribute <= 4 && c.value >= 0 &&
                            u == c.unit && a == static_cast<uint32_t>(c.value);
        EXPECT_EQ(f.AuxVoltage(u, a), linked ? static_cast<int16_t>(c.channel + 1) : 0);
      }
    }
  }
}

}  // namespace
