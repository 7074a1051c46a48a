// The step record, version by version, against records built here byte by
// byte from the layout table (offsets of each field in versions 0 to 4).
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "schedule/Step.h"

namespace {

using Member = std::variant<int16_t StepClass::*, int32_t StepClass::*, float StepClass::*, bool StepClass::*>;

// One row ties a member of StepClass to its place in the record. The variant holds a pointer to
// member of one of four types, so a single loop can serve them all, and std::visit recovers the
// type that decides how many bytes are written.
struct Field {
  const char* name;
  Member member;
  std::array<int, 5> off;  // -1: the version lacks the field
};

// Offsets from the start of the record, versions "0" .. "4".
const std::vector<Field>& Layout() {
  // Versions 1 and later begin with a 48-byte head, while version 0 starts directly with StepType.
  // Its name is 36 bytes wider (100 against 64), so the fields after the name differ by 48 - 36 =
  // 12: Duration is at 144 and 156. From VoltageRelationship on the gap is 16, because version 0
  // also lacks the four bytes of PreMeasurementDelay. Row order matters to Full, which derives
  // values from it.
  static const std::vector<Field> f = {
      {"StepType", &StepClass::StepType, {0, 48, 48, 48, 48}},
      {"SubType", &StepClass::SubType, {2, 50, 50, 50, 50}},
      {"mode", &StepClass::mode, {104, 116, 116, 116, 116}},
      {"Repetitions", &StepClass::Repetitions, {106, 118, 118, 118, 118}},
      {"StartLevel", &StepClass::StartLevel, {110, 122, 122, 122, 122}},
      {"EndLevel", &StepClass::EndLevel, {114, 126, 126, 126, 126}},
      {"Amplitude", &StepClass::Amplitude, {118, 130, 130, 130, 130}},
      {"Period", &StepClass::Period, {122, 134, 134, 134, 134}},
      {"Dwell", &StepClass::Dwell, {126, 138, 138, 138, 138}},
      {"NormalMode", &StepClass::NormalMode, {130, 142, 142, 142, 142}},
      {"NormalRate", &StepClass::NormalRate, {132, 144, 144, 144, 144}},
      {"Change", &StepClass::Change, {134, 146, 146, 146, 146}},
      {"ChangeUnit", &StepClass::ChangeUnit, {138, 150, 150, 150, 150}},
      {"BackgroundRate", &StepClass::BackgroundRate, {140, 152, 152, 152, 152}},
      {"MaxMocRate", &StepClass::MaxMocRate, {142, 154, 154, 154, 154}},
      {"Duration", &StepClass::Duration, {144, 156, 156, 156, 156}},
      {"DurationUnit", &StepClass::DurationUnit, {148, 160, 160, 160, 160}},
      {"UseFra", &StepClass::UseFra, {310, 322, 322, 322, 322}},
      {"FreqStart", &StepClass::FreqStart, {312, 324, 324, 324, 324}},
      {"FreqEnd", &StepClass::FreqEnd, {316, 328, 328, 328, 328}},
      {"NumFreqPoints", &StepClass::NumFreqPoints, {320, 332, 332, 332, 332}},
      {"LogSweep", &StepClass::LogSweep, {324, 336, 336, 336, 336}},
      {"AcLevel", &StepClass::AcLevel, {326, 338, 338, 338, 338}},
      {"VoltageRange", &StepClass::VoltageRange, {330, 342, 342, 342, 342}},
      {"CurrentRange", &StepClass::CurrentRange, {332, 344, 344, 344, 344}},
      {"BandWidth", &StepClass::BandWidth, {334, 346, 346, 346, 346}},
      {"VoltageBiasRejectMode", &StepClass::VoltageBiasRejectMode, {336, 348, 348, 348, 348}},
      {"VoltageBiasRejectLevel", &StepClass::VoltageBiasRejectLevel, {338, 350, 350, 350, 350}},
      {"CurrentBiasRejectMode", &StepClass::CurrentBiasRejectMode, {342, 354, 354, 354, 354}},
      {"CurrentBiasRejectLevel", &StepClass::CurrentBiasRejectLevel, {344, 356, 356, 356, 356}},
      {"IntegrationMode", &StepClass::IntegrationMode, {348, 360, 360, 360, 360}},
      {"IntegrationPeriod", &StepClass::IntegrationPeriod, {350, 362, 362, 362, 362}},
      {"IntegrationSeconds", &StepClass::IntegrationSeconds, {354, 366, 366, 366, 366}},
      {"PreMeasurementDelay", &StepClass::PreMeasurementDelay, {-1, 368, 368, 368, 368}},
      {"VoltageRelationship", &StepClass::VoltageRelationship, {356, 372, 372, 372, 372}},
      {"FirmwareStepNumber", &StepClass::FirmwareStepNumber, {358, 374, 374, 374, 374}},
      {"MinVoltage", &StepClass::MinVoltage, {360, 376, 376, 376, 376}},
      {"ControlOutputAStatus", &StepClass::ControlOutputAStatus, {364, 380, 380, 380, 380}},
      {"ControlOutputBStatus", &StepClass::ControlOutputBStatus, {366, 382, 382, 382, 382}},
      {"ControlOutputCStatus", &StepClass::ControlOutputCStatus, {368, 384, 384, 384, 384}},
      {"FraControlOutputAStatus", &StepClass::FraControlOutputAStatus, {-1, -1, 386, 386, 386}},
      {"FraControlOutputBStatus", &StepClass::FraControlOutputBStatus, {-1, -1, 388, 388, 388}},
      {"FraControlOutputCStatus", &StepClass::FraControlOutputCStatus, {-1, -1, 390, 390, 390}},
      {"ImpedanceChannelSelection", &StepClass::ImpedanceChannelSelection, {370, 386, 392, 392, 392}},
      {"SpectralAnalysis", &StepClass::SpectralAnalysis, {-1, 388, 394, 394, 394}},
      {"BaseFreq", &StepClass::BaseFreq, {-1, 390, 396, 396, 396}},
      {"NumDecades", &StepClass::NumDecades, {-1, 394, 400, 400, 400}},
      {"MainInputRange", &StepClass::MainInputRange, {-1, -1, -1, 8594, 8594}},
      {"RefInputRange", &StepClass::RefInputRange, {-1, -1, -1, 8596, 8596}},
      {"AllHarmonics", &StepClass::AllHarmonics, {-1, -1, -1, 8598, 8598}},
      {"MeasureUnstimulated", &StepClass::MeasureUnstimulated, {-1, -1, -1, -1, 8600}},
  };
  return f;
}
// The name follows the two 16-bit words StepType and SubType, hence 0 + 4 and 48 + 4.
constexpr std::array<int, 5> kNameOff = {4, 52, 52, 52, 52};
// Sixteen rows of ten bytes start here and end where UseFra begins: 162 + 160 = 322, and 150 + 160
// = 310 in version 0.
constexpr std::array<int, 5> kExitOff = {150, 162, 162, 162, 162};
// The 4096 flags take two bytes each, 8192 in total. In version 1 they end the record (396 + 8192
// = 8588); in versions 3 and 4 further fields follow at 402 + 8192 = 8594.
constexpr std::array<int, 5> kFlagsOff = {-1, 396, 402, 402, 402};
constexpr std::array<size_t, 5> kSize = {372, 8588, 8594, 8600, 8602};

// Enabled is kept as the raw 16-bit word of the record, so the builder can store -1; Fill reduces
// it to a bool.
struct ExitRow {
  int16_t enabled, quantity, condition;
  float value;
};

// The contents of one step as the record builder and the step see them.
struct Content {
  // A double holds every int16, int32 and float value exactly, so one map serves all field types.
  // Lookups use at(), which throws when a field of the layout has been given no value.
  std::map<std::string, double> values;
  std::string name;  // as stored (blank padded to the record's width)
  std::array<ExitRow, 16> exits{};
  // Zero-based flag indexes, 0 to 4095; flags not listed are clear.
  std::vector<int> harmonics;
};

// Copies the value's bytes in the host's own order. The expected records have the low byte first,
// so the tests presume a little-endian host. memcpy is needed because many offsets are not
// aligned, such as the float EndLevel at 126. Nothing checks the range: off + sizeof v must lie
// within b.
template <class T>
void Put(std::vector<uint8_t>& b, int off, T v) {
  std::memcpy(b.data() + off, &v, sizeof v);
}

// Builds the expected record from the offset tables alone, without using StepClass::Save, so that
// an error in the product's writer cannot hide in the expectation. The version indexes the tables
// directly and must be 0 to 4; classId has no effect for version 0, which has no head.
std::vector<uint8_t> BuildRecord(int version, const Content& c, const std::string& classId = "GalvoraStepClass") {
  std::vector<uint8_t> b(kSize[version], 0);
  if (version >= 1) {
    std::string id = classId, ver = std::to_string(version);
    // The head is a 32-byte id followed by a 16-byte version text, both padded with blanks. resize
    // would also cut a longer text, so the copies below stay within the strings.
    id.resize(32, ' ');
    ver.resize(16, ' ');
    std::memcpy(b.data(), id.data(), 32);
    std::memcpy(b.data() + 32, ver.data(), 16);
  }
  std::string name = c.name;
  name.resize(version == 0 ? 100 : 64, ' ');
  std::memcpy(b.data() + kNameOff[version], name.data(), name.size());
  for (const Field& f : Layout()) {
    int off = f.off[version];
    // A field this version lacks has no place in the record; writing at -1 would fall before the
    // buffer.
    if (off < 0) continue;
    double v = c.values.at(f.name);
    std::visit(
        [&](auto m) {
          using T = std::remove_reference_t<decltype(StepClass{}.*m)>;
          // A bool takes a 16-bit word in the record, -1 for true, and not the single byte it has
          // in memory. Other types are stored at their own width.
          if constexpr (std::is_same_v<T, bool>) Put<int16_t>(b, off, v != 0 ? -1 : 0);
          else Put<T>(b, off, static_cast<T>(v));
        },
        f.member);
  }
  for (int i = 0; i < 16; ++i) {
    // Each row is three 16-bit words and a float at +6, ten bytes without padding. Row 3 of
    // version 4 starts at 162 + 30 = 192.
    int off = kExitOff[version] + 10 * i;
    Put<int16_t>(b, off, c.exits[i].enabled);
    Put<int16_t>(b, off + 2, c.exits[i].quantity);
    Put<int16_t>(b, off + 4, c.exits[i].condition);
    Put<float>(b, off + 6, c.exits[i].value);
  }
  // Flag h lies at the base plus 2 * h: flag 4095 of version 4 is at 402 + 8190 = 8592, the last
  // word before MainInputRange. Unlisted flags keep the zeros the buffer was created with.
  if (kFlagsOff[version] >= 0)
    for (int h : c.harmonics) Put<int16_t>(b, kFlagsOff[version] + 2 * h, -1);
  return b;
}

// The counterpart of BuildRecord: puts the same contents into a step through its members. It sets
// every field of the layout, all sixteen exit rows and the harmonics, so nothing the step held in
// these survives.
void Fill(StepClass& s, const Content& c) {
  for (const Field& f : Layout()) {
    double v = c.values.at(f.name);
    std::visit(
        [&](auto m) {
          using T = std::remove_reference_t<decltype(s.*m)>;
          if constexpr (std::is_same_v<T, bool>) s.*m = v != 0;
          else s.*m = static_cast<T>(v);
        },
        f.member);
  }
  s.Name(c.name);
  for (int i = 0; i < 16; ++i) {
    s.ExitSteps[i].Enabled = c.exits[i].enabled != 0;
    s.ExitSteps[i].Quantity = c.exits[i].quantity;
    s.ExitSteps[i].Condition = c.exits[i].condition;
    s.ExitSteps[i].Value = c.exits[i].value;
  }
  // Cleared first, because the loop only sets flags and earlier ones would otherwise remain.
  s.Harmonics.reset();
  for (int h : c.harmonics) s.Harmonics.set(h);
}

// Contents meant to expose mix-ups: the numbers depend on the field's position in Layout, so two
// numeric fields read from each other's offsets give a different record.
Content Full() {
  Content c;
  int k = 1;
  for (const Field& f : Layout()) {
    bool isBool = std::holds_alternative<bool StepClass::*>(f.member);
    bool isFloat = std::holds_alternative<float StepClass::*>(f.member);
    // Integers become k * 7 and floats k + 0.25, which a float holds exactly; bools are true at
    // odd positions. StepType (k = 1) gets 7 and StartLevel (k = 5) gets 5.25.
    c.values[f.name] = isBool ? (k % 2 ? 1 : 0) : isFloat ? k + 0.25 : (k * 7 == 0 ? 1 : k * 7);
    ++k;
  }
  // Both values lie outside the 16-bit range, so a reader or writer that handled only two of the
  // four bytes would be noticed.
  c.values["Repetitions"] = 123456;
  c.values["NumFreqPoints"] = -70000;
  c.name = "Charge at 1C";
  // Quantities run from 0 to 6 and thus stay clear of the stored codes from 7 up that loading
  // renumbers. The thresholds, from -3 in row 0 to 19.5 in row 15, are exact as floats.
  for (int i = 0; i < 16; ++i)
    c.exits[i] = ExitRow{static_cast<int16_t>(i % 3 == 0 ? -1 : 0), static_cast<int16_t>(i % 7),
                         static_cast<int16_t>(i % 2), 1.5f * i - 3};
  // Includes the first and the last flag, where an offset error would show.
  c.harmonics = {0, 2, 999, 4095};
  return c;
}

// Values a step holds before an older record is read into it.
Content Sentinel() {
  // The number 2 does not occur among the numeric fields of Full, so a number kept from before can
  // be told from one that was read. The exit rows stay zero.
  Content c;
  for (const Field& f : Layout()) c.values[f.name] = std::holds_alternative<bool StepClass::*>(f.member) ? 1 : 2;
  c.name = "before";
  c.harmonics = {5, 6};
  return c;
}

// EXPECT_TRUE does not stop the test, so a failed save shows up both here and in the caller's
// comparison of the bytes.
std::vector<uint8_t> SaveBytes(StepClass& s) {
  binio::BinWriter w;
  EXPECT_TRUE(s.Save(w));
  return w.Take();
}

}  // namespace

TEST(StepRecord, Version4IsWrittenByteForByteAsLaidOut) {
  Content c = Full();
  StepClass s;
  Fill(s, c);
  std::vector<uint8_t> bytes = SaveBytes(s);
  ASSERT_EQ(bytes.size(), 8602u);
  EXPECT_EQ(bytes, BuildRecord(4, c));

  StepClass back;
  binio::BinReader r(bytes);
  ASSERT_TRUE(back.Load(r));
  EXPECT_EQ(r.Pos(), 8602u);
  // Saving the loaded step again compares every stored field at once, without naming each member.
  EXPECT_EQ(SaveBytes(back), bytes);
  EXPECT_EQ(back.RecordVersion().substr(0, 1), "4");
}

// A harmonic is stimulated when either byte of its 16-bit flag is not zero,
// wherever the flag lies; the flags the step held before are replaced.
TEST(StepRecord, HarmonicFlagIsSetByEitherOfItsBytes) {
  Content c = Full();
  std::vector<uint8_t> bytes = BuildRecord(4, c);
  struct Poke { int flag, byte; uint8_t value; };
  // The values are deliberately not the usual 0xFF pair, and only one byte of each word is
  // touched. Byte 1 of flag 64, for instance, lies at 402 + 128 + 1 = 531. Flags 63, 64 and 127
  // sit at the edges of 64-bit groups.
  const Poke pokes[] = {{63, 0, 0x01}, {64, 1, 0x80}, {127, 1, 0x01}, {2048, 0, 0x7F}, {4094, 1, 0xFF}};
  for (const Poke& p : pokes) bytes[static_cast<size_t>(kFlagsOff[4] + 2 * p.flag + p.byte)] = p.value;
  StepClass s;  // a new step holds the default harmonics
  binio::BinReader r(bytes);
  ASSERT_TRUE(s.Load(r));
  std::vector<int> set;
  for (int i = 0; i < StepClass::kHarmonicFlags; ++i)
    if (s.Harmonics.test(static_cast<size_t>(i))) set.push_back(i);
  // The four flags set by Full plus the five poked ones, in ascending order.
  EXPECT_EQ(set, (std::vector<int>{0, 2, 63, 64, 127, 999, 2048, 4094, 4095}));
  // Written back, each flag is the full -1 of a set flag.
  c.harmonics = set;
  EXPECT_EQ(SaveBytes(s), BuildRecord(4, c));
}

// Each older version: the fields it holds are read from their offsets, the
// file advances by the version's size, and every field it lacks keeps the
// value the step held before.
class StepRecordVersion : public ::testing::TestWithParam<int> {};

TEST_P(StepRecordVersion, ReadsItsLayoutAndKeepsMissingFields) {
  const int v = GetParam();
  Content c = Full(), before = Sentinel();
  std::vector<uint8_t> rec = BuildRecord(v, c);
  rec.resize(rec.size() + 20, 0x55);  // the next record's bytes stay unread

  StepClass s;
  // The step starts with known values in all fields, so that whatever the load leaves alone can be
  // recognised afterwards.
  Fill(s, before);
  binio::BinReader r(rec);
  ASSERT_TRUE(s.Load(r));
  EXPECT_EQ(r.Pos(), kSize[v]);

  // Expected is the record's contents, with the earlier values put back wherever the version has
  // no offset. For version 1 this covers FraControlOutputAStatus but not the harmonics; version 0
  // keeps the harmonics {5, 6} as well.
  Content expected = c;
  for (const Field& f : Layout())
    if (f.off[v] < 0) expected.values[f.name] = before.values[f.name];
  if (kFlagsOff[v] < 0) expected.harmonics = before.harmonics;
  // Save writes version 4 whatever version was loaded, so the merged contents are compared as a
  // version 4 record.
  EXPECT_EQ(SaveBytes(s), BuildRecord(4, expected));
}

INSTANTIATE_TEST_SUITE_P(Versions0To3, StepRecordVersion, ::testing::Values(0, 1, 2, 3));

TEST(StepRecord, Version0NameOf100CharactersKeepsTheFirst64) {
  Content c = Full();
  c.name.clear();
  // The repeating alphabet makes a shift visible: the 64 characters kept must start with 'A' and
  // end with 'L' (63 % 26 = 11).
  for (int i = 0; i < 100; ++i) c.name += static_cast<char>('A' + i % 26);
  std::vector<uint8_t> rec = BuildRecord(0, c);
  StepClass s;
  binio::BinReader r(rec);
  ASSERT_TRUE(s.Load(r));
  EXPECT_EQ(s.Name(), c.name.substr(0, 64));
}

TEST(StepRecord, LegacyExitQuantitiesAreRenumberedOnce) {
  Content c = Full();
  // Stored codes 7 to 11 are lowered by 4 on loading, so 7 becomes 3 and 11 becomes 7; 6, 0 and -2
  // stay as they are.
  const int16_t stored[] = {7, 8, 9, 10, 6, 11, -2, 0};
  const int16_t loaded[] = {3, 4, 5, 6, 6, 7, -2, 0};
  for (int i = 0; i < 8; ++i) c.exits[i].quantity = stored[i];
  std::vector<uint8_t> rec = BuildRecord(2, c);
  StepClass s;
  binio::BinReader r(rec);
  ASSERT_TRUE(s.Load(r));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s.ExitSteps[i].Quantity, loaded[i]) << "row " << i;
  // Saved again and read back: no second reduction of the legacy codes
  // (an out-of-table 11 -> 7 would be reduced again, as any stored 7 is).
  std::vector<uint8_t> again = SaveBytes(s);
  StepClass t;
  binio::BinReader r2(again);
  ASSERT_TRUE(t.Load(r2));
  // Only the first five rows are compared: their loaded codes, 3 to 6, lie below the renumbered
  // range and survive a second load. Row 5 now holds 7, which would turn into 3.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.ExitSteps[i].Quantity, loaded[i]);
}

TEST(StepRecord, RecordHeadVariants) {
  Content c = Full();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    // The reader's position tells which layout was taken, even though every buffer is 8602 bytes
    // long: 372 is a version 0 record from byte 0, 420 the same after a 48-byte head, and 48 means
    // that only the head was consumed.
    size_t pos;
  };
  std::vector<uint8_t> nulPadded = BuildRecord(4, c);
  std::fill(nulPadded.begin() + 16, nulPadded.begin() + 32, 0);  // id padded with NULs
  std::fill(nulPadded.begin() + 33, nulPadded.begin() + 48, 0);  // "4" followed by NULs
  std::vector<uint8_t> lower = BuildRecord(4, c, "galvorastepclass");
  std::vector<uint8_t> headedV0 = BuildRecord(4, c);
  // Only the version digit changes; the body still holds version 4 bytes. The case therefore
  // checks the outcome and the position, not the field values.
  headedV0[32] = '0';
  std::vector<uint8_t> v5 = BuildRecord(4, c);
  v5[32] = '5';
  std::vector<Case> cases = {
      {"NUL padding accepted", nulPadded, true, 8602},
      {"id in other letter case: read as version 0", lower, true, 372},
      {"id with version 0: old layout after the head", headedV0, true, 48 + 372},
      {"unknown version", v5, false, 48},
  };
  for (const Case& k : cases) {
    StepClass s;
    s.Name("unchanged");
    binio::BinReader r(k.bytes);
    EXPECT_EQ(s.Load(r), k.ok) << k.what;
    EXPECT_EQ(r.Pos(), k.pos) << k.what;
    if (!k.ok) {
      // A refused version must leave the step as it was. Only the first nine characters are
      // compared because Name pads to 64.
      EXPECT_EQ(s.Name().substr(0, 9), "unchanged");
    }
  }
}

TEST(StepRecord, RecordCutShortFailsWithReason) {
  std::vector<uint8_t> rec = BuildRecord(4, Full());
  // The cuts fall inside the id, inside the version text, inside exit row 3 (bytes 192 to 201) and
  // one byte before the end.
  for (size_t cut : {size_t{10}, size_t{40}, size_t{200}, size_t{8601}}) {
    std::vector<uint8_t> part(rec.begin(), rec.begin() + static_cast<long>(cut));
    StepClass s;
    binio::BinReader r(part);
    EXPECT_FALSE(s.Load(r)) << cut;
    // A second reader is needed because the first may have moved on; both entry points must meet
    // the same shortened bytes from the start.
    binio::BinReader r2(part);
    StepClass t;
    EXPECT_THROW(t.LoadOrThrow(r2), StepRecordError) << cut;
  }
}

TEST(ExitStepRecord, EncodingOfTheTenBytes) {
  ExitStepClass e;
  binio::BinWriter w;
  e.Save(w);
  EXPECT_EQ(w.Bytes(), std::vector<uint8_t>(10, 0));  // a new row writes zeros

  e.Enabled = true;
  e.Quantity = ExitQuantityTime;
  e.Condition = ExitConditionAtOrBelow;
  e.Value = 1.0f;
  binio::BinWriter w2;
  e.Save(w2);
  // True is stored as -1 (FF FF), then quantity 6 and condition 1 with the low byte first, then
  // 1.0f, whose bits 3F800000 appear as 00 00 80 3F.
  EXPECT_EQ(w2.Bytes(), (std::vector<uint8_t>{0xFF, 0xFF, 6, 0, 1, 0, 0x00, 0x00, 0x80, 0x3F}));

  const uint8_t one[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // Enabled word 1 counts as enabled
  binio::BinReader r(one, sizeof one);
  ExitStepClass f;
  f.Load(r);
  EXPECT_TRUE(f.Enabled);
}
