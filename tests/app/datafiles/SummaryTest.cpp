/*
 * Writes summary records to files in a temporary folder, reads them back and checks both the bytes
 * and the values. WriteAt puts chosen bytes ahead of the summary, so that the start offset stored
 * near the file's end has something to point past. ReadBack opens the file anew, so that only what
 * reached the disk can make the records equal. The last test patches a good file at fixed
 * positions and expects the reader to throw.
 */
#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "shared/DataSummary.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

SummaryArrayType ReadBack(const std::string& path) {
  binio::BinFile f(path, binio::BinFile::Mode::Read);
  return ReadDataFileSummary(f);
}

std::string WriteAt(TempDir& d, const std::string& lead, const SummaryArrayType& s) {
  std::string p = d / "s.dat";
  binio::BinFile f(p, binio::BinFile::Mode::Write);
  f.WriteBytes(lead.data(), lead.size());
  WriteDataFileSummary(f, s);
  f.Close();
  return p;
}

}  // namespace

TEST(Summary, LayoutAndRoundTrip) {
  TempDir d;
  SummaryArrayType empty;
  empty.Tag = "TWKZ";
  std::string p = WriteAt(d, std::string(10, 'x'), empty);
  std::string bytes = TempDir::Read(p);
  EXPECT_EQ(bytes.size(), 10u + 4064u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "TWKZ");
  // The file ends with the summary's start as a little-endian 32-bit number, then the four tag
  // bytes. Ten lead bytes therefore give 10.
  EXPECT_EQ(binio::FromLE<int32_t>(reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - 8), 10);
  EXPECT_EQ(ReadBack(p), empty);

  SummaryArrayType s;
  s.Tag = "TWKZ";
  s.UnitPresent[2] = -1;
  s.ResultCount[2][5] = 7;
  // Four different bytes, so that a wrong byte order or a shifted position shows. With eight
  // channels to a unit, (1, 3) is entry 1 x 8 + 3 = 11.
  s.ResultCount[1][3] = 0x01020304;
  s.StepList[2][5].Steps = {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}, {-1, 0, 0, 0, 0, 0, 0}};
  s.AuxVMap[11][15] = 8;
  s.PowerBoosterCode[0][0] = 2.0f;
  s.StepList[1][3].Steps = {{9, 9, 9, 9, 9, 9, 9}};  // results too: kept
  p = WriteAt(d, "", s);
  bytes = TempDir::Read(p);
  // Two channels have step lists, at 12 bytes each, and together they hold 3 + 1 steps of seven
  // 4-byte values: 4064 + 24 + 112 = 4200.
  EXPECT_EQ(bytes.size(), 4064u + 2 * 12 + 4 * 28);
  // (1, 3) of ResultCount lies at S + 408 + 4 x 11.
  EXPECT_EQ(binio::FromLE<int32_t>(reinterpret_cast<const unsigned char*>(bytes.data()) + 408 + 44), 0x01020304);
  EXPECT_EQ(ReadBack(p), s);

  // Step lists of channels without results are not kept.
  SummaryArrayType noResults = s;
  // ResultCount[0][1] is 0, so this list is dropped on the way through the file and the record
  // read equals s, not noResults.
  noResults.StepList[0][1].Steps = {{1, 1, 1, 1, 1, 1, 1}};
  EXPECT_EQ(ReadBack(WriteAt(d, "", noResults)), s);
}

TEST(Summary, ChannelWithResultsButNoStepsStillGetsWholeSummary) {
  TempDir d;
  SummaryArrayType s;
  s.Tag = "TWKZ";
  s.ResultCount[4][4] = 12;  // no step records
  s.ResultCount[5][0] = 3;
  // A channel after the one without steps: its list must still be found in its own place.
  s.StepList[5][0].Steps = {{2, 0, 0, 0, 0, 0, 0}};
  std::string p = WriteAt(d, "abc", s);
  SummaryArrayType r = ReadBack(p);
  EXPECT_EQ(r.Tag, "TWKZ");
  EXPECT_EQ(r.ResultCount[4][4], 12);
  EXPECT_TRUE(r.StepList[4][4].Steps.empty());
  EXPECT_EQ(r.StepList[5][0].Steps.size(), 1u);
}

TEST(Summary, FileWithoutTagGivesEmptyRecordWithTheBytesFound) {
  TempDir d;
  // The last four bytes are reported as the tag even when they are not a summary's; three bytes
  // are too few for one.
  SummaryArrayType r = ReadBack(d.Write("a.dat", std::string(5000, '\0') + "ABCD"));
  EXPECT_EQ(r.Tag, "ABCD");
  EXPECT_EQ(r.CountResults(), 0);
  EXPECT_EQ(ReadBack(d.Write("b.dat", "xyz")).Tag, "");
}

TEST(Summary, DamagedOffsetsAndCountsAreRefusedNotFollowed) {
  TempDir d;
  SummaryArrayType s = dftest::Summary({{0, 0, 5}});
  std::string good = dftest::DatBuilder().Finish(s);
  // The bytes come in by value, so each case damages its own copy and good stays whole for the
  // last check.
  auto put32 = [](std::string b, size_t at, int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  const size_t S = 116, E = good.size();
  struct Case { const char* name; std::string bytes; };
  // S is where the summary starts, E - 8 where that start is stored. The cut file keeps a valid
  // offset and tag but has only 3008 - 116 = 2892 bytes from S on, fewer than the 4064 of an empty
  // summary.
  const Case cases[] = {
      {"offset-negative", put32(good, E - 8, -5)},
      {"offset-past-end", put32(good, E - 8, 0x7FFFFFF0)},
      {"offset-in-tail", put32(good, E - 8, static_cast<int32_t>(E - 100))},
      {"count-huge", put32(good, S + 1176, 0x40000000)},
      {"count-zero", put32(good, S + 1176, 0)},
      {"unit-out", put32(good, S + 1180, 12)},
      {"channel-out", put32(good, S + 1184, -1)},
      {"cut-short", good.substr(0, 3000) + good.substr(E - 8)},
  };
  for (const auto& c : cases) {
    std::string p = d.Write(c.name, c.bytes);
    EXPECT_THROW(ReadBack(p), DataFileDamaged) << c.name;
  }
  // The unpatched bytes still read, so the refusals come from the damage alone.
  EXPECT_EQ(ReadBack(d.Write("good", good)).ResultCount[0][0], 5);
}
