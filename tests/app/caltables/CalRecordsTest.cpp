// Calibration records against an independent table of field offsets, the
// packed byte examples and the packed string's round trip of every byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CalTestWorld.h"

using caltest::Hex;

namespace {

// Each row is looked up by name through CalLayoutOf and Find and compared with literals kept here,
// so a layout change fails until the row is changed too. The rows are a sample; the loop over
// shapes below covers the remaining fields by size and position.
TEST(CalRecords, FieldListsMatchTheIndependentOffsetTable) {
  struct Row {
    CalKind kind;
    std::string_view name;
    // Counted in bytes from the start of the record. Temp_Gain at 64 plus its 4 bytes gives the 68
    // byte aux T record.
    int offset;
    CalFieldType type;
    std::string_view label;
    // The flag depends on the record kind, not on the name: ID and Date are compared in a Unit
    // record but not in an AuxTChannel record.
    bool compared;
  };
  using enum CalFieldType;
  // Labels can't be derived from names by swapping underscores for blanks: "front" appears as
  // "x10", "re" as "Real", and Pstat_x1_0 as "Pstat x1".
  const Row rows[] = {
      {CalKind::Unit, "ID", 0, Text, "ID string", true},
      {CalKind::Unit, "Date", 12, Date, "Cal date", true},
      {CalKind::Unit, "V_rej_offset_x1", 20, Single, "V rej offset x1", true},
      {CalKind::Unit, "V_rej_dac_gain_x10_neg", 48, Single, "V rej dac gain x10 neg", true},
      {CalKind::Unit, "I_rej_dac_gain_x1_neg", 64, Single, "I rej dac gain x1 neg", true},
      {CalKind::Unit, "I_rej_dac_gain_x10_neg", 80, Single, "I rej dac gain x10 neg", true},
      {CalKind::MainChannel, "V_offset_10V_f_out", 0, Single, "V offset 10V f out", true},
      {CalKind::MainChannel, "V_gain_10V_pos", 8, Single, "V gain 10V pos", true},
      {CalKind::MainChannel, "I_offset_5a_f_out", 48, Single, "I offset 5A f out", true},
      {CalKind::MainChannel, "I_offset_500ma_f_out", 64, Single, "I offset 500mA f out", true},
      {CalKind::MainChannel, "I_gain_50ua_neg", 140, Single, "I gain 50uA neg", true},
      {CalKind::MainChannel, "Dac_offset_pos_1_0_q1", 144, Single, "DAC offset pos 1 0 q1", true},
      {CalKind::MainChannel, "Dac_offset_neg_1_0_q4", 160, Single, "DAC offset neg 1 0 q4", true},
      {CalKind::MainChannel, "Dac_gain_neg_1_0_q1", 204, Single, "DAC gain neg 1 0 q1", true},
      {CalKind::MainChannel, "Pstat_offset", 208, Single, "Pstat offset", true},
      {CalKind::MainChannel, "Pstat_x1_0", 224, Single, "Pstat x1", true},
      {CalKind::MainChannel, "Gstat_offset", 228, Single, "Gstat offset", true},
      {CalKind::MainChannel, "Gstat_5a", 252, Single, "Gstat 5A", true},
      {CalKind::MainChannel, "Standby_gain", 256, Single, "Standby gain", true},
      {CalKind::MainChannel, "Re_offset", 260, Single, "RE offset", true},
      {CalKind::MainChannel, "I_sig_gain", 276, Single, "I sig gain", true},
      {CalKind::MainChannel, "V_const_front_re", 288, Single, "V const x10 Real", true},
      {CalKind::MainChannel, "I_const_5a_x1_re", 296, Single, "I const 5A x1 Real", true},
      {CalKind::MainChannel, "I_const_50ua_x1_im", 340, Single, "I const 50uA x1 Imag", true},
      {CalKind::MainChannel, "I_const_5a_front_re", 344, Single, "I const 5A x10 Real", true},
      {CalKind::MainChannel, "I_const_50ua_front_im", 388, Single, "I const 50uA x10 Imag", true},
      {CalKind::AuxTChannel, "ID", 0, Text, "ID string", false},
      {CalKind::AuxTChannel, "Date", 12, Date, "Cal date", false},
      {CalKind::AuxTChannel, "Extra_text", 20, Text, "Extra text", false},
      {CalKind::AuxTChannel, "Temp_Gain", 64, Single, "Temp gain", true},
      {CalKind::AuxVChannel, "Extra_text", 20, Text, "Extra text", false},
      {CalKind::AuxVChannel, "V_offset_10V_f_out", 64, Single, "V offset 10V f out", true},
      {CalKind::AuxVChannel, "V_gain_100mV_neg", 108, Single, "V gain 100mV neg", true},
      {CalKind::AuxVChannel, "Re_offset", 112, Single, "RE offset", true},
      {CalKind::AuxVChannel, "V_sig_offset", 116, Single, "V sig offset", true},
      {CalKind::AuxVChannel, "V_sig_gain", 120, Single, "V sig gain", true},
      {CalKind::AuxVChannel, "V_const_x1_re", 124, Single, "V const x1 Real", true},
      {CalKind::AuxVChannel, "V_const_front_im", 136, Single, "V const x10 Imag", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name));
    const CalField* f = CalLayoutOf(r.kind).Find(r.name);
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->offset, r.offset);
    EXPECT_EQ(f->type, r.type);
    EXPECT_EQ(f->label, r.label);
    EXPECT_EQ(f->compared, r.compared);
  }
  // Sizes, field counts, and fields that tile each record without a gap.
  const struct {
    CalKind kind;
    int size;
    size_t fields;
  } shapes[] = {{CalKind::Unit, 84, 18}, {CalKind::MainChannel, 392, 98}, {CalKind::AuxTChannel, 68, 4}, {CalKind::AuxVChannel, 140, 22}};
  // The field widths must add up to the record size. Unit: 12 for ID, 8 for Date and 16 singles of
  // 4 make 84 bytes in 18 fields. AuxVChannel: 12 + 8 + 44 and 19 singles make 140 bytes in 22
  // fields.
  for (const auto& s : shapes) {
    const CalLayout& l = CalLayoutOf(s.kind);
    EXPECT_EQ(l.size, s.size);
    EXPECT_EQ(l.fields.size(), s.fields);
    int at = 0;
    for (const CalField& f : l.fields) {
      // The running sum comes from the widths, so a gap or an overlap shows at the field whose
      // offset is off, and the fields after it are still judged on their own.
      EXPECT_EQ(f.offset, at) << f.name;
      EXPECT_LE(f.label.size(), 22u) << f.name;
      at += f.width;
    }
    EXPECT_EQ(at, s.size);
  }
}

TEST(CalRecords, PackedBytesOfTextsDatesAndConstants) {
  CalDataUnitType unit;
  EXPECT_EQ(Hex(CalBytes(unit).substr(0, 12)), "00 00 00 00 00 00 00 00 00 00 00 00");  // never assigned
  unit.SetID("7350CAL");
  // Seven characters plus five blanks fill the 12 byte field. An assigned text is padded with
  // blanks, while an unassigned one holds zero bytes.
  EXPECT_EQ(CalBytes(unit).substr(0, 12), "7350CAL     ");
  unit.SetID("7350CALLAB01XYZ");  // cut at 12
  EXPECT_EQ(CalBytes(unit).substr(0, 12), "7350CALLAB01");
  // The 15 character ID would have run into bytes 12 to 14, so zeros here show that the cut
  // protects the neighbouring field.
  EXPECT_EQ(Hex(CalBytes(unit).substr(12, 8)), "00 00 00 00 00 00 00 00");  // Date 0
  unit.SetSingle("V_rej_offset_x1", 1.0f);
  // 1.0f is 0x3F800000 and is stored with its low byte first.
  EXPECT_EQ(Hex(CalBytes(unit).substr(20, 4)), "00 00 80 3F");

  CalDataAuxTChannelType auxT;
  EXPECT_EQ(CalBytes(auxT).substr(20, 44), std::string(44, '\0'));
  auxT.SetText("Extra_text", "é");  // one code page character, then blanks
  EXPECT_EQ(Hex(CalBytes(auxT).substr(20, 2)), "E9 20");
  // The text comes back as UTF-8, where "é" takes two bytes, so 44 stored bytes become a string of
  // 45.
  EXPECT_EQ(auxT.Text("Extra_text"), "é" + std::string(43, ' '));
}

TEST(CalRecords, PackedStringKeepsEveryByteValueAndCountsCharacters) {
  CalDataMainChannelType main;
  // 392 bytes run through 0 to 255 once and then 0 to 135 again, so each byte value occurs at
  // least once.
  for (int i = 0; i < 392; ++i) main.bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i % 256);
  const std::string packed = CalPackedString(main);
  // One character per byte: 0x80 is the euro sign, 0x81 stays U+0081.
  size_t chars = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx. Skipping them counts one per character,
  // whatever its encoded length.
  for (unsigned char c : packed) chars += (c & 0xC0) != 0x80;
  EXPECT_EQ(chars, 392u);
  EXPECT_NE(packed.find("\xE2\x82\xAC"), std::string::npos);
  EXPECT_NE(packed.find("\xC2\x81"), std::string::npos);
  // CalPackedBytes undoes CalPackedString, and the record is then rebuilt from the plain bytes.
  EXPECT_EQ(CalRecordFromBytes<CalDataMainChannelType>(CalPackedBytes(packed)), main);

  // Every record type round trips, a not-a-number constant included.
  CalDataAuxVChannelType auxV;
  // A NaN is unequal to itself, so the comparison below can hold only if records are compared by
  // their bytes and not by their float values.
  auxV.SetSingle("V_sig_gain", std::nanf(""));
  // The last byte of the record, with a value that Windows-1252 leaves undefined, like 0x81 above.
  auxV.bytes[139] = 0x9D;
  EXPECT_EQ(CalRecordFromBytes<CalDataAuxVChannelType>(CalPackedBytes(CalPackedString(auxV))), auxV);
}

TEST(CalRecords, ShortAndLongInputs) {
  CalDataUnitType full;
  full.SetID("7350CAL");
  full.SetDate(45000.25);
  full.SetSingle("I_rej_sig_gain_x10", -50.0f);
  std::string bytes(CalBytes(full));
  // A Unit record takes the first 84 bytes.
  EXPECT_EQ(CalRecordFromBytes<CalDataUnitType>(bytes + "Z"), full);  // the 85th byte is ignored

  const CalDataUnitType ten = CalRecordFromBytes<CalDataUnitType>("ABCDEFGHIJ");
  // Ten bytes leave the last two of the ID at zero, not blank. They are appended as characters
  // because a literal with embedded zeros would end at the first one.
  EXPECT_EQ(ten.ID(), std::string("ABCDEFGHIJ") + '\0' + '\0');
  EXPECT_EQ(ten.Date(), 0.0);
  for (const CalField& f : CalDataUnitType::Layout().fields)
    if (f.type == CalFieldType::Single) {
      EXPECT_EQ(ten.Single(f.offset), 0.0f) << f.name;
    }
}

// The mark is "7350CAL" at the start of the ID, in capitals. "7350CA" fails on its seventh
// character, which is a padding blank, while "7350CALXY" passes because what follows the mark
// doesn't count.
TEST(CalRecords, TablesArePresentOnlyWithTheMark) {
  CalDataUnitType u;
  EXPECT_FALSE(CalTablesPresent(u));
  u.SetID("ABC");
  EXPECT_FALSE(CalTablesPresent(u));
  u.SetID("7350CA");
  EXPECT_FALSE(CalTablesPresent(u));
  u.SetID("7350CALXY");
  EXPECT_TRUE(CalTablesPresent(u));
  u.SetID("7350cal");
  EXPECT_FALSE(CalTablesPresent(u));
}

}  // namespace
