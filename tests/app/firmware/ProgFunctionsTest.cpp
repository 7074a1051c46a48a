/*
 * Pins down the settings record at three levels: the bytes the encoder writes, the defaults the
 * decoder falls back to, and the file that holds the record. Expected bytes come from a helper
 * that builds the 1030-byte record by hand, so encoder and decoder are each held to the layout and
 * not merely to each other. The file test then follows one path from missing, to empty, to a full
 * record that is read back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "firmware/ProgFunctions.h"
#include "support/TempDir.h"

using firmware::Configuration;

namespace {

// The record built field by field from its layout, independently of the
// encoder: offsets 0, 2, 257, 512, 514, 516, 771, 1026, 1028.
std::vector<uint8_t> Layout(int16_t port, const std::string& marsh, const std::string& main, const std::string& tmp,
                            const std::string& op) {
  // The last field starts at 1028 and takes two bytes, hence 1030. Starting from spaces gives each
  // text field its padding, so an empty path is 255 spaces.
  std::vector<uint8_t> b(1030, ' ');
  auto i16 = [&](size_t at, int16_t v) {
    // Low byte first: port 3 becomes 03 00.
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  auto text = [&](size_t at, const std::string& s) {
    // The limit keeps a long path inside its field: 2 + 255 = 257, where the next path starts.
    for (size_t i = 0; i < s.size() && i < 255; ++i) b[at + i] = static_cast<uint8_t>(s[i]);
  };
  i16(0, port);
  text(2, marsh);
  text(257, main);
  // The words at 512, 514, 1026 and 1028 are 1 in every expected record, whatever the
  // configuration holds.
  i16(512, 1);
  i16(514, 1);
  text(516, tmp);
  text(771, op);
  i16(1026, 1);
  i16(1028, 1);
  return b;
}

TEST(SercfgRecord, BytesFollowTheLayout) {
  const std::string longPath = "/" + std::string(299, 'x');
  struct Case {
    const char* name;
    Configuration cfg;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"defaults", Configuration{}, Layout(1, "", "", "", "")},
      {"COM 3 with names", Configuration{3, "/fw/marsh.s19", "/fw/main", "/fw/tmp", "/fw/op"},
       Layout(3, "/fw/marsh.s19", "/fw/main", "/fw/tmp", "/fw/op")},
      {"300-character path cut to 255", Configuration{2, longPath, "", "", ""}, Layout(2, longPath, "", "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firmware::EncodeConfiguration(c.cfg), c.expected);
  }
  // The long path comes back cut to its first 255 characters.
  Configuration back = firmware::DecodeConfiguration(Layout(2, longPath, "", "", ""));
  EXPECT_EQ(back.MarshallingCode, longPath.substr(0, 255));
  EXPECT_EQ(back.ComPort, 2);
}

TEST(SercfgRecord, ShortOrZeroPortRecordsGiveDefaults) {
  EXPECT_EQ(firmware::DecodeConfiguration({}).ComPort, 1);
  // One byte short of 1030, so nothing is taken from it; otherwise the path would come back as a
  // run of 'A'.
  EXPECT_EQ(firmware::DecodeConfiguration(std::vector<uint8_t>(1029, 0x41)).MarshallingCode, "");
  // A zero port discards the whole record, so the path "/a" is dropped along with it.
  const Configuration zero = firmware::DecodeConfiguration(Layout(0, "/a", "/b", "/c", "/d"));
  EXPECT_EQ(zero.ComPort, 1);
  EXPECT_EQ(zero.MarshallingCode, "");
  // A damaged port is kept as read; the window decides what it selects.
  EXPECT_EQ(firmware::DecodeConfiguration(Layout(9, "/a", "", "", "")).ComPort, 9);
}

TEST(SercfgFile, MissingFileIsCreatedEmptyAndSavesRoundTrip) {
  testsupport::TempDir dir;
  const std::string path = dir / "sercfg.dat";
  Configuration first = firmware::ReadSettingsFile(path);
  EXPECT_EQ(first.ComPort, 1);
  EXPECT_EQ(first.ChannelCode, "");
  ASSERT_TRUE(std::filesystem::exists(path));
  // Reading a missing file creates it but writes no defaults into it.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);

  Configuration cfg{4, "/fw/m.dbg", "/fw/dsp.v2/main", "/fw/tmp", "/fw/op"};
  firmware::WriteSettingsFile(path, cfg);
  EXPECT_EQ(std::filesystem::file_size(path), 1030u);
  Configuration back = firmware::ReadSettingsFile(path);
  EXPECT_EQ(back.ComPort, 4);
  EXPECT_EQ(back.MarshallingCode, "/fw/m.dbg");
  EXPECT_EQ(back.ChannelCode, "/fw/dsp.v2/main");
  EXPECT_EQ(back.TmpChannelCode, "/fw/tmp");
  EXPECT_EQ(back.OpChannelCode, "/fw/op");

  // A write into a folder that does not exist fails silently and leaves nothing.
  firmware::WriteSettingsFile(dir / "missing/sercfg.dat", cfg);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
