// Indexes of DC and impedance data files and the source lists built from
// them, on byte-built files and on a file from the engine's own writer.
#include <gtest/gtest.h>

#include <cstring>

#include "../datafiles/DatBuilder.h"
#include "graphsetup/DataFileIndex.h"
#include "support/TempDir.h"
#include "TraceFiles.h"

using namespace graphsetup;
using dftest::DatBuilder;
using dftest::FraFile;
using dftest::FraPoint;

namespace {

// A summary for units 0 and 3 with channel finishing times and step lists.
SummaryArrayType TwoUnits() {
  SummaryArrayType s = dftest::Summary({{0, 1, 10}, {3, 0, 5}});
  // Unit 0 channel index 4 gets a finishing time but no entry in the call above and no steps here.
  // It must still be listed as a channel, with an empty step list.
  s.FinishTime[0][1] = dftest::kStart + 3600;
  s.FinishTime[0][4] = dftest::kStart + 60;
  s.FinishTime[3][0] = dftest::kStart + 7200;
  auto& steps = s.StepList[0][1].Steps;
  // Cleared so that the rows below are the whole list, whatever Summary put there.
  steps.clear();
  // step, position, schedule repeat, start, us, rate, step loop
  steps.push_back({1, 117, 0, dftest::kStart, 0, 2, 0});
  // Together with the first row, the schedule repeats run 0, 1, 1, 2, 2 and must list as 1, 2.
  // Step 2 has loops 1, 2 and 3, while step 1 has loops 0 and 1, which fold into a single 1.
  steps.push_back({2, 200, 1, dftest::kStart, 0, 2, 1});
  steps.push_back({2, 300, 1, dftest::kStart, 0, 2, 2});
  steps.push_back({1, 400, 2, dftest::kStart, 0, 2, 1});
  steps.push_back({2, 500, 2, dftest::kStart, 0, 2, 3});
  // The map's value is a channel number counted from 1, while its index counts inputs from 0.
  // Three inputs point at channel 2 and one at channel 1, so a list for channel index 1 has to
  // leave input 6 out.
  s.AuxVMap[0][2] = 2;
  s.AuxVMap[0][9] = 2;
  s.AuxVMap[0][1] = 2;
  s.AuxVMap[0][5] = 1;
  return s;
}

// The body holds a single reading, yet the lists are expected to show two units: they come from
// the summary at the end, not from the readings.
std::string TwoUnitFile() { return DatBuilder().Chan(0, 1).Reading(1, 2, true).End().Finish(TwoUnits()); }

// Overwrites four bytes in the machine's byte order without checking bounds, so the caller must
// keep at + 4 within the string.
void PutI32(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

std::vector<int32_t> Data(const std::vector<ListEntry>& v) {
  std::vector<int32_t> d;
  for (const ListEntry& e : v) d.push_back(e.data);
  return d;
}
std::vector<std::string> Texts(const std::vector<ListEntry>& v) {
  std::vector<std::string> d;
  for (const ListEntry& e : v) d.push_back(e.text);
  return d;
}

}  // namespace

TEST(DcIndex, SummaryStepListsAndCascade) {
  testsupport::TempDir d;
  DcFileIndex idx;
  ASSERT_EQ(IndexDcFile(d.Write("a.dat", TwoUnitFile()), idx), IndexResult::Indexed);
  EXPECT_FALSE(idx.decoded);
  EXPECT_EQ(idx.startTime, dftest::kStart);
  EXPECT_EQ(DcUnits(idx), (std::vector<int32_t>{0, 3}));
  // The text shown counts channels from 1 and the data value from 0, so channel index 1 reads "2".
  EXPECT_EQ(Texts(DcChannels(idx, 0)), (std::vector<std::string>{"2", "5"}));
  EXPECT_EQ(Data(DcChannels(idx, 3)), (std::vector<int32_t>{0}));
  // Units run from 0 to 11; one past the end gives an empty list instead of indexing the tables.
  EXPECT_TRUE(DcChannels(idx, 12).empty());
  // 0 in the file is listed as 1; each value once, in file order.
  EXPECT_EQ(Data(DcScheduleRepeats(idx, 0, 1)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Data(DcSteps(idx, 0, 1)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Data(DcStepRepeats(idx, 0, 1, 2)), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Data(DcStepRepeats(idx, 0, 1, 1)), (std::vector<int32_t>{1}));
  // This channel is known by its finishing time alone.
  EXPECT_TRUE(DcSteps(idx, 0, 4).empty());
  // Voltage inputs 2, 3 and 10 are linked to channel 2 (index 1): sorted as text.
  EXPECT_EQ(Texts(AuxSources(idx.summary.AuxVMap[0], 1)),
            (std::vector<std::string>{"10", "2", "3", "Main - 10", "Main - 2", "Main - 3"}));
  // A "Main - " source is stored as the negative of its input number, so one integer tells both
  // kinds apart.
  EXPECT_EQ(AuxSourceValue("Main - 3"), -3);
  EXPECT_EQ(AuxSourceValue("10"), 10);
}

TEST(DcIndex, RefusedAndDamagedFiles) {
  testsupport::TempDir d;
  const std::string good = TwoUnitFile();
  // The summary is rebuilt here just for its length; taking that from the file size gives the
  // place where it starts.
  const int64_t summaryAt = static_cast<int64_t>(good.size()) - static_cast<int64_t>(SummaryBytes(TwoUnits(), 0).size());
  std::string offsetPastEnd = good, offsetNegative = good, hugeCount = good, badUnit = good, noTrailer = good;
  // The summary's offset sits in the first four of the file's last eight bytes. One value points
  // beyond the end and the other before the start, and both have to be refused before any seek
  // relies on them.
  PutI32(offsetPastEnd, good.size() - 8, static_cast<int32_t>(good.size() + 100));
  PutI32(offsetNegative, good.size() - 8, -5);
  // The first step list starts after the summary's fixed head and three tables.
  PutI32(hugeCount, static_cast<size_t>(summaryAt + 1176), 2000000000);
  // The unit number follows the four-byte step count. 12 is the first value outside the unit
  // tables.
  PutI32(badUnit, static_cast<size_t>(summaryAt + 1176 + 4), 12);
  noTrailer.resize(noTrailer.size() - 4);
  struct Case {
    const char* name;
    std::string bytes;
    IndexResult want;
  } cases[] = {
      {"offset past the end", offsetPastEnd, IndexResult::Damaged},
      {"negative offset", offsetNegative, IndexResult::Damaged},
      {"step count beyond the file", hugeCount, IndexResult::Damaged},
      {"step list of unit 12", badUnit, IndexResult::Damaged},
      {"cut before the trailer", noTrailer, IndexResult::Damaged},
      {"header only", good.substr(0, 116), IndexResult::Damaged},
      {"graph file", "Galvora_Graph" + std::string(200, ' '), IndexResult::NotThisKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DcFileIndex idx;
    // A marker value, so a partly filled index would show up after a refusal.
    idx.startTime = 42;
    EXPECT_EQ(IndexDcFile(d.Write("f.dat", c.bytes), idx), c.want);
    EXPECT_EQ(idx.startTime, 42) << "a refused file leaves the index as it was";
  }
  DcFileIndex idx;
  // An absent file is told apart from a damaged one.
  EXPECT_EQ(IndexDcFile(d / "missing.dat", idx), IndexResult::Missing);
}

TEST(DcIndex, DecodedFileStartTimeIsAnEightByteDate) {
  testsupport::TempDir d;
  binio::BinWriter w;
  w.WriteText("Galvora_DecodedData", 32);
  w.WriteText("1", 16);
  // Dates count days from 30 December 1899, and 25569 is 1 January 1970 on that scale; dividing by
  // 86400 turns seconds into days. The expected start time is exact, so the day fraction has to
  // convert back to the whole second.
  w.WriteDate(25569.0 + 1000000000.0 / 86400.0);  // the same moment as C time 1000000000
  w.WriteText("Exp0", 32);
  w.WriteText("", 32);
  std::vector<uint8_t> b = w.Bytes();
  // The summary is given the header's length as its own offset, because it is appended straight
  // after the header. Writing more to the header after this point would make that offset wrong.
  std::vector<uint8_t> t = SummaryBytes(TwoUnits(), static_cast<int64_t>(b.size()));
  b.insert(b.end(), t.begin(), t.end());
  DcFileIndex idx;
  ASSERT_EQ(IndexDcFile(d.Write("a.res", std::string(b.begin(), b.end())), idx), IndexResult::Indexed);
  EXPECT_TRUE(idx.decoded);
  EXPECT_EQ(idx.startTime, 1000000000);
  EXPECT_EQ(DcUnits(idx), (std::vector<int32_t>{0, 3}));
}

TEST(DcIndex, FileFromTheEngine) {
  testsupport::TempDir dir;
  // The first number of each pair is the step expected back from the index, here 1 and 4.
  const std::string path = gstest::EngineDat(dir / "engine", {{1, 1}, {4, 2}});
  DcFileIndex idx;
  ASSERT_EQ(IndexDcFile(path, idx), IndexResult::Indexed);
  EXPECT_EQ(DcUnits(idx), (std::vector<int32_t>{0}));
  EXPECT_EQ(Data(DcChannels(idx, 0)), (std::vector<int32_t>{2}));
  EXPECT_EQ(Data(DcSteps(idx, 0, 2)), (std::vector<int32_t>{1, 4}));
}

TEST(FraIndex, VersionsAndRecords) {
  testsupport::TempDir d;
  std::vector<FraPoint> pts(5);
  // Read these arrays by column, one record each. Repeated units and channels check that lists
  // keep first-seen order, so units come out as 3, 0, 1. Channel 17 adds no entry of its own to
  // the channel list, though its record is kept.
  const int units[] = {3, 0, 3, 1, 0};
  const int channels[] = {1, 0, 17, 4, 1};
  const int repeats[] = {1, 1, 2, 1, 3};
  for (int i = 0; i < 5; ++i) {
    pts[i].unit = static_cast<int16_t>(units[i]);
    pts[i].channel = static_cast<int16_t>(channels[i]);
    pts[i].scheduleRepeat = repeats[i];
    pts[i].stepRepeat = i + 1;
    pts[i].step = static_cast<int16_t>(i % 2 + 1);
  }
  for (const char* version : {"3", "4", "5"}) {
    // A file without its end marker has to index just as fully, with all five records.
    for (bool marker : {true, false}) {
      SCOPED_TRACE(std::string(version) + (marker ? " with end marker" : " still being written"));
      std::string bytes = FraFile(version, pts, marker);
      if (std::string(version) != "3") {
        // Unit 0, auxiliary input 3 linked to main channel 2.
        const int16_t link = 2;
        // The file stores the map input by input, with 12 two-byte unit entries in each: input
        // index 2, unit 0 is entry 24, so byte 48 of the map. The index turns this round to
        // auxVMap[unit][input]. Version 3 is left unpatched and its map is expected to be zero.
        std::memcpy(&bytes[120 + 192 + (2 * 12 + 0) * 2], &link, 2);
      }
      FraFileIndex idx;
      ASSERT_EQ(IndexFraFile(d.Write("a.fra", bytes), idx), IndexResult::Indexed);
      ASSERT_EQ(idx.records.size(), 5u);
      // Record 3 traced: unit 1, channel 4, step 3 % 2 + 1 = 2, step repeat 3 + 1 = 4, schedule
      // repeat 1.
      EXPECT_EQ(idx.records[3], (FraKey{1, 4, 2, 4, 1}));
      EXPECT_EQ(FraUnits(idx), (std::vector<int32_t>{3, 0, 1}));
      EXPECT_EQ(Texts(FraChannels(idx)),
                (std::vector<std::string>{"Main channel 2", "Main channel 1", "Main channel 5"}));
      EXPECT_EQ(Data(FraScheduleRepeats(idx)), (std::vector<int32_t>{1, 2, 3}));
      EXPECT_EQ(Data(FraSteps(idx)), (std::vector<int32_t>{1, 2}));
      EXPECT_EQ(idx.auxVMap[0][2], std::string(version) == "3" ? 0 : 2);
    }
  }
}

TEST(FraIndex, RefusedFilesAndOddRecords) {
  testsupport::TempDir d;
  std::vector<FraPoint> pts(3);
  // The values just outside either end of the unit range; the untouched first point is the one
  // record that stays.
  pts[1].unit = 12;
  pts[2].unit = -1;
  // Forty bytes are less than a full record, as when a file is read in the middle of a write.
  std::string partRecord = FraFile("5", {FraPoint{}}, false) + std::string(40, '\0');
  std::string notFra = FraFile("5", {FraPoint{}});
  // Replaces the start of the file id and leaves the rest intact, so the id alone causes the
  // refusal.
  std::memcpy(&notFra[0], "Galvora_Data", 12);
  struct Case {
    const char* name;
    std::string bytes;
    IndexResult want;
    size_t records;
  } cases[] = {
      {"units outside 0..11 skipped", FraFile("4", pts), IndexResult::Indexed, 1},
      {"trailing part record skipped", partRecord, IndexResult::Indexed, 1},
      {"end marker only", FraFile("5", {}), IndexResult::Indexed, 0},
      {"version 6", FraFile("6", {FraPoint{}}), IndexResult::NotThisKind, 0},
      {"version 2", FraFile("2", {FraPoint{}}), IndexResult::NotThisKind, 0},
      {"other file id", notFra, IndexResult::NotThisKind, 0},
      {"v5 header cut short", FraFile("5", {}).substr(0, 300), IndexResult::Damaged, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FraFileIndex idx;
    idx.version = "kept";
    EXPECT_EQ(IndexFraFile(d.Write("f.fra", c.bytes), idx), c.want);
    if (c.want == IndexResult::Indexed) EXPECT_EQ(idx.records.size(), c.records);
    else EXPECT_EQ(idx.version, "kept");
  }
}

TEST(FraIndex, NoRecordLimit) {
  testsupport::TempDir d;
  // More records than a signed 16-bit count can hold (32767), with step repeats that pass that
  // limit too.
  std::vector<FraPoint> pts(40000);
  for (size_t i = 0; i < pts.size(); ++i) pts[i].stepRepeat = static_cast<int32_t>(i);
  // Unit 7 occurs in the last record alone, so it is listed only if reading reached the end.
  pts.back().unit = 7;
  FraFileIndex idx;
  ASSERT_EQ(IndexFraFile(d.Write("big.fra", FraFile("5", pts)), idx), IndexResult::Indexed);
  ASSERT_EQ(idx.records.size(), 40000u);
  EXPECT_EQ(idx.records.back().StepRepeat, 39999);
  EXPECT_EQ(FraUnits(idx), (std::vector<int32_t>{0, 7}));
}

TEST(SourceLists, SelectByStoredValue) {
  // Deliberately out of order, so a position cannot be mistaken for a value. Stored 0 selects
  // position 0 when zero means first, but otherwise position 1, where the entry 0 stands. The
  // absent value 5 falls back to the first entry.
  const std::vector<ListEntry> list = {{"3", 3}, {"0", 0}, {"1", 1}};
  struct Case {
    int32_t value;
    bool zeroMeansFirst;
    int want;
  } cases[] = {{0, true, 0}, {0, false, 1}, {1, true, 2}, {5, true, 0}, {3, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(SelectByValue(list, c.value, c.zeroMeansFirst), c.want) << c.value;
  // An empty list has no entry to fall back on, so the result is -1.
  EXPECT_EQ(SelectByValue({}, 1), -1);
}
