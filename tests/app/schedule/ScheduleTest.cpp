/*
 * Checks a schedule both as a fixed array of 100 step slots edited in memory and as a binary file.
 * The array tests build steps from single letters, apply one operation and compare the joined
 * names, or look at slots behind StepCount. The file tests stamp a schedule, save it, often patch
 * the bytes at known offsets, and load the result into a second schedule. Those offsets rest on
 * one layout: a 746-byte header whose last two bytes hold the step count, then one record per
 * step, 8602 bytes long in the current version. Messages and status texts go to a scripted Ui,
 * where an expected message must be queued before the call that raises it.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "platform/MsgBoxTypes.h"
#include "platform/binio.h"
#include "schedule/Schedule.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"
#include "support/ErrorNumber.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using testsupport::ErrorNumber;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// Reads the slot directly, without regard to StepCount, so tests can also look at slots behind the
// last step.
std::string Named(ScheduleClass& s, int i) { return TrimString(s.StepAt(i).Name()); }

// An empty name leaves nothing between its commas: a blank step before A, B and C gives ",A,B,C".
std::string Names(ScheduleClass& s) {
  std::string out;
  for (int i = 0; i < s.StepCount; ++i) out += (i ? "," : "") + Named(s, i);
  return out;
}

// A schedule of steps named by the letters of `names` ('_' an empty name).
void Build(ScheduleClass& s, const std::string& names) {
  // Resetting the count empties the schedule, and each InsertStep at StepCount then appends and
  // raises the count. The new step is therefore at StepCount - 1.
  s.StepCount = 0;
  for (char c : names) {
    s.InsertStep(s.StepCount);
    s.StepAt(s.StepCount - 1).Name(c == '_' ? std::string() : std::string(1, c));
  }
}


// Fills in the header. Load refuses a file without the schedule id, and a fixed date keeps images
// comparable byte for byte.
void Stamp(ScheduleClass& s) {
  s.FileId(kIdSchedule);
  s.version(kVerSchedule);
  s.LastModDate = 46000.5;
  s.ExtraBytes("");
  s.Comment("Formation, 3 cycles");
}

}  // namespace

TEST(Schedule, InsertStep) {
  ScheduleClass s;
  Build(s, "ABC");
  s.InsertStep(0);
  EXPECT_EQ(s.StepCount, 4);
  EXPECT_EQ(Names(s), ",A,B,C");
  EXPECT_EQ(s.StepAt(0).StepType, 0);

  ScheduleClass t;
  Build(t, "ABC");
  // The address is kept so that the check is on the step object itself, not on an equal copy.
  StepClass* c = &t.StepAt(2);
  t.InsertStep(3);
  EXPECT_EQ(Names(t), "A,B,C,");
  EXPECT_EQ(&t.StepAt(2), c);  // appending moves no step
}

TEST(Schedule, InsertIntoAFullScheduleFailsBeforeAnythingMoves) {
  ScheduleClass s;
  Build(s, std::string(100, 'x'));
  // Gives slot 0 a name unlike the other 99, so a shift made before the failure would show.
  s.StepAt(0).Name("first");
  EXPECT_EQ(ErrorNumber([&] { s.InsertStep(0); }), 9);
  EXPECT_EQ(s.StepCount, 100);
  EXPECT_EQ(Named(s, 0), "first");
  EXPECT_EQ(ErrorNumber([&] { s.InsertStep(-1); }), 9);
}

// Tidying drops the steps without a name and closes the gaps, keeping the order of the rest:
// "A_B_C" goes from five steps to three.
TEST(Schedule, TidyUpStepArray) {
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"A_B_C", "A,B,C"}, {"___", ""}, {"AB", "A,B"}, {"_A", "A"}};
  for (const Case& k : cases) {
    ScheduleClass s;
    Build(s, k.before);
    s.TidyUpStepArray();
    EXPECT_EQ(Names(s), k.after) << k.before;
  }
  ScheduleClass blanks;
  Build(blanks, "AB");
  // A name of spaces counts as empty, and so does one that begins with a NUL, whatever follows it.
  // The NUL is built with a count because a plain literal would end at it.
  blanks.StepAt(0).Name("    ");
  std::string nulFirst(1, '\0');
  blanks.StepAt(1).Name(nulFirst + "x");
  blanks.TidyUpStepArray();
  EXPECT_EQ(blanks.StepCount, 0);
}

TEST(Schedule, SwapSteps) {
  ScheduleClass s;
  Build(s, "AB");
  StepClass* a = &s.StepAt(0);
  s.SwapSteps(1, 1);
  EXPECT_EQ(Names(s), "A,B");
  s.SwapSteps(0, 1);
  EXPECT_EQ(Names(s), "B,A");
  EXPECT_EQ(&s.StepAt(1), a);  // the step objects move
  // Slot 2 lies behind the two steps but inside the array, so the swap is allowed: A moves out to
  // slot 2 and the empty step comes in to slot 1. Index 100 is past the last slot and fails.
  s.SwapSteps(1, 2);           // with the empty slot behind the last step
  EXPECT_EQ(Named(s, 2), "A");
  EXPECT_EQ(Named(s, 1), "");
  EXPECT_EQ(ErrorNumber([&] { s.SwapSteps(0, 100); }), 9);
}

TEST(Schedule, CopyAndCopyStep) {
  ScheduleClass src;
  Stamp(src);
  Build(src, "ABCDE");
  src.BoosterModelCode = 3;
  src.LastSaveLocation("/data/src.tsc");
  src.StepIndex = 1;

  ScheduleClass dst;
  dst.LastSaveLocation("/data/dst.tsc");
  dst.Copy(src);
  EXPECT_EQ(Names(dst), "A,B,C,D,E");
  // Copy moves StepIndex in the source as well as in the target. With five steps both end at 4,
  // the last one copied, although the source started at 1.
  EXPECT_EQ(dst.StepIndex, 4);
  EXPECT_EQ(src.StepIndex, 4);
  EXPECT_EQ(dst.BoosterModelCode, 3);
  EXPECT_EQ(dst.Comment(), src.Comment());
  // The target keeps its own save location; the copy does not take over the source's.
  EXPECT_EQ(TrimString(dst.LastSaveLocation()), "/data/dst.tsc");
  // Renaming a copied step must not reach the source, so the two schedules may not share step
  // objects.
  dst.StepAt(0).Name("changed");
  EXPECT_EQ(Named(src, 0), "A");

  ScheduleClass two;
  Build(two, "XY");
  dst.Copy(two);
  EXPECT_EQ(dst.StepCount, 2);
  // Copying two steps overwrites slots 0 and 1 only, so slot 2 still holds C from the earlier
  // copy.
  EXPECT_EQ(Named(dst, 2), "C");  // behind the schedule, kept

  ScheduleClass none;
  none.StepIndex = 7;
  dst.Copy(none);
  EXPECT_EQ(dst.StepCount, 0);
  // With no steps to copy, the target ends with the source's StepIndex unchanged.
  EXPECT_EQ(dst.StepIndex, 7);

  ScheduleClass c;
  Build(c, "AB");
  // CopyStep writes to a slot behind the schedule without raising StepCount.
  c.CopyStep(0, 5);
  EXPECT_EQ(Named(c, 5), "A");
  EXPECT_EQ(c.StepCount, 2);
}

TEST(Schedule, FirmwareStepNumbers) {
  ScheduleClass s;
  const int16_t types[] = {StepTypeNormal, StepTypeLoop, StepTypeRest, StepTypeImpedance, StepTypeLoop, StepTypeNormal};
  Build(s, "ABCDEF");
  for (int i = 0; i < 6; ++i) {
    s.StepAt(i).StepType = types[i];
    // A marker value that shows which steps the numbering leaves alone.
    s.StepAt(i).FirmwareStepNumber = 77;
  }
  NumberFirmwareSteps(s);
  // Loop steps get no number and use none up: normal 1, loop skipped, rest 2, impedance 3, loop
  // skipped, normal 4.
  const int16_t expect[] = {1, 77, 2, 3, 77, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.StepAt(i).FirmwareStepNumber, expect[i]);
}

// ---- File ----------------------------------------------------------------------

class ScheduleFile : public ::testing::Test {
 protected:
  ScheduleFile() : scope_(&ui_) {}

  ScriptedUi ui_;
  // Declared after ui_, so it is built after it and destroyed before it.
  ScopedUi scope_;
  TempDir dir_;
  // The name each load and save tells, as the program's project is told.
  std::string lastFile_;
  const ScheduleClass::FileNoted noted_ = [this](const std::string& p) { lastFile_ = p; };
};

TEST_F(ScheduleFile, EmptyScheduleIs746Bytes) {
  ScheduleClass s;
  Stamp(s);
  s.BoosterModelCode = 2;
  std::string path = dir_ / "empty.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);
  ASSERT_EQ(bytes.size(), 746u);
  // Pins the header's offsets: id at 0 (32 bytes), version at 32 (16 bytes), booster code at 312,
  // extra bytes at 314 (30 bytes), comment from 344, step count at 744. An assigned text is padded
  // with spaces, so the empty extra bytes read as 30 spaces, while a text not yet assigned stays
  // NUL.
  EXPECT_EQ(bytes.substr(0, 32), "Galvora_Schedule" + std::string(16, ' '));
  EXPECT_EQ(bytes.substr(32, 16), "12" + std::string(14, ' '));
  EXPECT_EQ(bytes.substr(56, 256), std::string(256, '\0'));  // never assigned
  EXPECT_EQ(bytes[312], 2);
  EXPECT_EQ(bytes.substr(314, 30), std::string(30, ' '));
  EXPECT_EQ(bytes.substr(344, 19), "Formation, 3 cycles");
  EXPECT_EQ(bytes.substr(744, 2), std::string(2, '\0'));
  EXPECT_EQ(lastFile_, path);
  ASSERT_FALSE(ui_.statusTexts.empty());
  EXPECT_EQ(ui_.statusTexts.front(), " Saving schedule '" + path + "'...");
  // A successful save clears its status text and gives back the busy state it took.
  EXPECT_EQ(ui_.statusTexts.back(), "");
  EXPECT_EQ(ui_.busyDepth, 0);
}

TEST_F(ScheduleFile, FullScheduleRoundTrip) {
  ScheduleClass s;
  Stamp(s);
  for (int i = 0; i < 100; ++i) {
    s.InsertStep(i);
    StepClass& st = s.StepAt(i);
    st.Name("Step " + std::to_string(i));
    st.StepType = StepTypeNormal;
    st.StartLevel = 0.01f * i;
    st.FirmwareStepNumber = static_cast<int16_t>(i + 1);
  }
  std::string path = dir_ / "full.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);
  // 746 + 100 * 8602 = 860946 bytes, so the records follow the header and each other without gaps.
  ASSERT_EQ(bytes.size(), 746u + 100u * 8602u);
  EXPECT_EQ(bytes[744], 100);
  for (int i : {0, 1, 99}) {
    // Record 1, for example, starts at 746 + 8602 = 9348 and has its name 52 bytes further on, at
    // 9400.
    size_t rec = 746 + static_cast<size_t>(i) * 8602;
    EXPECT_EQ(bytes.substr(rec, 16), "GalvoraStepClass") << i;
    EXPECT_EQ(TrimString(bytes.substr(rec + 52, 64)), "Step " + std::to_string(i)) << i;
  }

  ScheduleClass back;
  // An arbitrary value: Load must leave StepIndex alone, unlike Copy.
  back.StepIndex = 42;
  ASSERT_TRUE(back.Load(platform::ui(), path, noted_));
  EXPECT_EQ(back.StepCount, 100);
  EXPECT_EQ(back.StepIndex, 42);
  EXPECT_EQ(TrimString(back.LastSaveLocation()), path);
  EXPECT_EQ(back.Comment(), s.Comment());
  EXPECT_DOUBLE_EQ(back.LastModDate, 46000.5);
  EXPECT_FLOAT_EQ(back.StepAt(99).StartLevel, 0.99f);
  EXPECT_EQ(back.StepAt(7).FirmwareStepNumber, 8);
  // Load stored the path here, while the original has had no location assigned. Putting back 256
  // NULs makes the two images comparable.
  back.LastSaveLocation(std::string(256, '\0'));
  EXPECT_EQ(back.ToBytes(), s.ToBytes());
  EXPECT_EQ(ui_.statusTexts.back(), "");
  // Built in storage handed back from an earlier image: the bytes Save wrote.
  EXPECT_EQ(s.ToBytes(std::vector<uint8_t>(5000, 0xEE)), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(ScheduleFile, BoosterCodeOutsideZeroToTenBecomesZero) {
  // Takes the upper limit, the value just above it and one just below zero. Only 10 survives the
  // round trip.
  for (int16_t stored : {10, 11, -1}) {
    ScheduleClass s;
    Stamp(s);
    s.BoosterModelCode = stored;
    std::string path = dir_ / "b.tsc";
    ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
    ScheduleClass back;
    ASSERT_TRUE(back.Load(platform::ui(), path, noted_));
    EXPECT_EQ(back.BoosterModelCode, stored == 10 ? 10 : 0) << stored;
  }
}

TEST_F(ScheduleFile, NotAScheduleFile) {
  std::string missing = dir_ / "missing.tsc";
  std::string project = dir_.Write("project.tsc", std::string("Galvora_Project") + std::string(400, ' '));
  // At 16 + 800 = 816 bytes this file is longer than the header, so it is not refused for its
  // length: the id is compared with regard to case.
  std::string lower = dir_.Write("lower.tsc", std::string("galvora_schedule") + std::string(800, ' '));
  for (const std::string& path : {missing, project, lower}) {
    // A file that is not there is said to be missing.
    ui_.ExpectMsg(path == missing ? "The schedule file '" + path + "' is missing"
                                  : "'" + path + "' is not a valid schedule file");
    ScheduleClass s;
    s.Comment("kept");
    EXPECT_FALSE(s.Load(platform::ui(), path, noted_));
    EXPECT_EQ(TrimString(s.Comment()), "kept");
    // The path is passed on even when the load fails.
    EXPECT_EQ(lastFile_, path);
  }
  EXPECT_EQ(ui_.shown.back().icon, platform::MsgIcon::Exclamation);
  EXPECT_EQ(ui_.busyDepth, 0);
}

TEST_F(ScheduleFile, IdWithNulPaddingAndAnyVersionTextIsRead) {
  ScheduleClass s;
  Stamp(s);
  s.version("3");
  std::string path = dir_ / "nul.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);
  // Clears the id's padding, bytes 16 to 31, and then the whole version field, bytes 32 to 47.
  // Load must accept NULs in place of spaces and must not insist on a known schedule version.
  std::fill(bytes.begin() + 16, bytes.begin() + 32, '\0');
  std::fill(bytes.begin() + 32, bytes.begin() + 48, '\0');
  dir_.Write("nul.tsc", bytes);
  ScheduleClass back;
  EXPECT_TRUE(back.Load(platform::ui(), path, noted_));
}

// A file cut short anywhere, and a file whose second step record cannot be
// read, fail with the load message and leave the schedule as it was.
TEST_F(ScheduleFile, DamagedFilesFailAndLeaveTheScheduleUnchanged) {
  ScheduleClass s;
  Stamp(s);
  Build(s, "ABC");
  std::string good = dir_ / "good.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), good, noted_));
  const std::string bytes = TempDir::Read(good);

  std::string badVersion = bytes;
  // Offset 32 inside a step record holds its version, so this damages the second record and leaves
  // the first readable.
  badVersion[746 + 8602 + 32] = '9';
  // The cut at 500 falls short of the 746-byte header. The cut at 746 + 8602 + 4000 keeps the
  // first step whole and leaves 4000 bytes of the second. The detail is the text the message must
  // contain to say where reading stopped.
  struct Case {
    const char* what;
    std::string bytes;
    const char* detail;
  } cases[] = {
      {"cut inside the header", bytes.substr(0, 500), "header"},
      {"cut inside the second step", bytes.substr(0, 746 + 8602 + 4000), "Step 2 of 3"},
      {"second step of unknown version", badVersion, "Step 2 of 3"},
  };
  for (const Case& k : cases) {
    std::string path = dir_.Write("bad.tsc", k.bytes);
    ScheduleClass target;
    // Gives the target steps, a comment and an input range of its own. The first step of a damaged
    // file may read well, so it must not be put into the schedule before the rest has been read
    // too.
    Build(target, "XY");
    target.Comment("old");
    target.StepAt(0).MainInputRange = 2;
    ui_.ExpectMsg("An error occurred whilst loading the specified schedule\r\n\r\n");
    EXPECT_FALSE(target.Load(platform::ui(), path, noted_)) << k.what;
    ASSERT_FALSE(ui_.shown.empty());
    EXPECT_NE(ui_.shown.back().text.find(k.detail), std::string::npos) << ui_.shown.back().text;
    EXPECT_EQ(ui_.shown.back().icon, platform::MsgIcon::Critical);
    EXPECT_EQ(Names(target), "X,Y") << k.what;
    EXPECT_EQ(TrimString(target.Comment()), "old");
    EXPECT_EQ(target.StepAt(0).MainInputRange, 2);
    EXPECT_EQ(ui_.statusTexts.back(), " Loading schedule '" + path + "'...");
    // The same bytes read from memory under the file's name: the same refusal, word for word.
    const std::string fromFile = ui_.shown.back().text;
    ScheduleClass inMemory;
    ui_.ExpectMsg("An error occurred whilst loading the specified schedule\r\n\r\n");
    // The path serves here only as the source's name, so that both messages can match word for
    // word.
    EXPECT_FALSE(inMemory.Load(platform::ui(), binio::ByteSource::Memory(path, k.bytes.data(), k.bytes.size()))) << k.what;
    EXPECT_EQ(ui_.shown.back().text, fromFile);
  }
  // And a whole schedule reads from memory as from its file.
  ScheduleClass fromMemory;
  ASSERT_TRUE(fromMemory.Load(platform::ui(), binio::ByteSource::Memory(good, bytes.data(), bytes.size())));
  ScheduleClass fromFile;
  ASSERT_TRUE(fromFile.Load(platform::ui(), good, noted_));
  EXPECT_EQ(fromMemory.ToBytes(), fromFile.ToBytes());
}

TEST_F(ScheduleFile, StepCountAbove100IsRefused) {
  ScheduleClass s;
  Stamp(s);
  std::string path = dir_ / "many.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);
  // One more than the array can hold. The count takes two bytes, but 101 fits in the low one.
  bytes[744] = 101;
  dir_.Write("many.tsc", bytes);
  ui_.ExpectMsg("An error occurred whilst loading the specified schedule");
  ScheduleClass back;
  EXPECT_FALSE(back.Load(platform::ui(), path, noted_));

  // Saving such a schedule writes nothing: the old file stays whole.
  ScheduleClass big;
  Stamp(big);
  big.StepCount = 101;
  ui_.ExpectMsg("An error occurred whilst saving the specified schedule");
  EXPECT_FALSE(big.Save(platform::ui(), path, noted_));
  // Compared with the patched bytes, since those are what the file held before the refused save.
  EXPECT_EQ(TempDir::Read(path), bytes);
}

// Record versions may be mixed within one file: a headless version-"0"
// record (372 bytes) followed by a version-"4" record.
TEST_F(ScheduleFile, MixedRecordVersionsStayAligned) {
  ScheduleClass s;
  Stamp(s);
  Build(s, "B");
  s.StepAt(0).StepType = StepTypeImpedance;
  s.StepAt(0).FreqStart = 1234.5f;
  std::string path = dir_ / "mixed.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);

  // This old record has no id or version of its own: the step type is at offset 0 and a
  // 100-character name at offset 4, here 8 letters and 92 spaces.
  std::string v0(372, '\0');
  v0[0] = StepTypeRest;
  const std::string name = "Old rest" + std::string(92, ' ');
  v0.replace(4, 100, name);
  bytes[744] = 2;
  // Goes in front of the existing record, which moves from 746 to 746 + 372 = 1118. If the reader
  // took any other length for the old record, step B would not be found.
  bytes.insert(746, v0);
  dir_.Write("mixed.tsc", bytes);

  ScheduleClass back;
  ASSERT_TRUE(back.Load(platform::ui(), path, noted_));
  ASSERT_EQ(back.StepCount, 2);
  EXPECT_EQ(back.StepAt(0).StepType, StepTypeRest);
  EXPECT_EQ(Named(back, 0), "Old rest");
  EXPECT_EQ(Named(back, 1), "B");
  EXPECT_EQ(back.StepAt(1).StepType, StepTypeImpedance);
  EXPECT_FLOAT_EQ(back.StepAt(1).FreqStart, 1234.5f);
}

// A stored count of 0 or below reads no step record, even when records follow.
TEST_F(ScheduleFile, StepCountOfZeroOrBelowReadsNoRecord) {
  ScheduleClass s;
  Stamp(s);
  Build(s, "A");
  std::string path = dir_ / "none.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);
  for (int16_t stored : {0, -1}) {
    // Both bytes of the count are written, as -1 sets them both. The record for A stays in the
    // file, so reading it by mistake would turn slot 0 from X into A.
    std::memcpy(bytes.data() + 744, &stored, 2);
    dir_.Write("none.tsc", bytes);
    ScheduleClass back;
    Build(back, "XY");
    ASSERT_TRUE(back.Load(platform::ui(), path, noted_)) << stored;
    EXPECT_EQ(back.StepCount, stored);
    EXPECT_EQ(Named(back, 0), "X") << stored;  // slot 0 not read into
  }
}

TEST_F(ScheduleFile, EveryLoadedSlotStartsFromADefaultStep) {
  // A version-1 record lacks MainInputRange: it must not come from the
  // step that held the slot before.
  ScheduleClass s;
  Stamp(s);
  Build(s, "A");
  std::string path = dir_ / "v1.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  std::string bytes = TempDir::Read(path);
  // Turns the saved record into a version-1 one: the version digit is changed and the last 14
  // bytes are cut off, 8602 - 8588.
  bytes[746 + 32] = '1';
  bytes.resize(746 + 8588);
  dir_.Write("v1.tsc", bytes);

  ScheduleClass target;
  Build(target, "XY");
  // Values unlike the defaults, so that anything left over from the slot's former step would show
  // after the load.
  target.StepAt(0).MainInputRange = 2;
  target.StepAt(0).MeasureUnstimulated = true;
  ASSERT_TRUE(target.Load(platform::ui(), path, noted_));
  EXPECT_EQ(target.StepCount, 1);
  EXPECT_EQ(target.StepAt(0).MainInputRange, 0);
  EXPECT_FALSE(target.StepAt(0).MeasureUnstimulated);
  EXPECT_EQ(Named(target, 1), "Y");  // behind the schedule, untouched
}

TEST_F(ScheduleFile, SaveIsAtomic) {
  ScheduleClass s;
  Stamp(s);
  Build(s, "ABCDE");
  std::string path = dir_ / "s.tsc";
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  s.StepCount = 2;
  ASSERT_TRUE(s.Save(platform::ui(), path, noted_));
  // Two steps make 746 + 17204 = 17950 bytes. Writing over the five-step file without shortening
  // it would have left 43756.
  EXPECT_EQ(TempDir::Read(path).size(), 746u + 2 * 8602u);  // replaced, not overwritten in place
  EXPECT_TRUE(TempDir::SaveLeftovers(dir_.Path()).empty());

  std::string noFolder = dir_ / "no/such/folder/s.tsc";
  ui_.ExpectMsg("An error occurred whilst saving the specified schedule\r\n\r\n");
  EXPECT_FALSE(s.Save(platform::ui(), noFolder, noted_));
  // Save passes the path on even when it cannot write there.
  EXPECT_EQ(lastFile_, noFolder);

  // A read-only file stays as it is, whoever saves.
  std::string before = TempDir::Read(path);
  ::chmod(path.c_str(), 0444);
  s.StepCount = 1;
  // Replacing a file takes write access to its folder, not to the file, and root is not bound by
  // the mode bits. The refusal therefore has to come from a check of the file's own mode.
  ui_.ExpectMsg("An error occurred whilst saving the specified schedule\r\n\r\ncannot write " + path +
                ": the file is read-only");
  EXPECT_FALSE(s.Save(platform::ui(), path, noted_));
  EXPECT_EQ(TempDir::Read(path), before);
  ::chmod(path.c_str(), 0644);
}
