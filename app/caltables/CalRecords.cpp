/*
 * Describes each calibration record type as a list of named fields over packed bytes, and converts
 * text fields and whole records to and from UTF-8. The field lists are gathered in one layout
 * table, which CalLayoutOf indexes by record kind. The record template finds a named field through
 * its layout and then copies bytes at that field's offset, so the offsets and widths listed here
 * decide how stored bytes are read.
 */
#include "caltables/CalRecords.h"

#include <stdexcept>
#include <utility>

#include "platform/cp1252.h"

namespace {

constexpr CalField Text(std::string_view name, int offset, int width, std::string_view label, bool compared) {
  return {name, offset, CalFieldType::Text, width, label, compared};
}
constexpr CalField Date(int offset, bool compared) { return {"Date", offset, CalFieldType::Date, 8, "Cal date", compared}; }
// The width has to be that of a float, as CalRecord::Single copies sizeof(float) bytes from the
// offset without looking at the field's type.
constexpr CalField Const(std::string_view name, int offset, std::string_view label) {
  return {name, offset, CalFieldType::Single, 4, label, true};
}

// The fields follow one another without gaps: 12 bytes of ID, 8 of date, then sixteen 4-byte
// constants from 20 to 80, ending at 84, the record's size. Moving an offset would misread tables
// already stored in files.
constexpr CalField kUnitFields[] = {
    Text("ID", 0, 12, "ID string", true),
    Date(12, true),
    Const("V_rej_offset_x1", 20, "V rej offset x1"),
    Const("V_rej_sig_gain_x1", 24, "V rej sig gain x1"),
    Const("V_rej_dac_gain_x1_pos", 28, "V rej dac gain x1 pos"),
    Const("V_rej_dac_gain_x1_neg", 32, "V rej dac gain x1 neg"),
    Const("V_rej_offset_x10", 36, "V rej offset x10"),
    Const("V_rej_sig_gain_x10", 40, "V rej sig gain x10"),
    Const("V_rej_dac_gain_x10_pos", 44, "V rej dac gain x10 pos"),
    Const("V_rej_dac_gain_x10_neg", 48, "V rej dac gain x10 neg"),
    Const("I_rej_offset_x1", 52, "I rej offset x1"),
    Const("I_rej_sig_gain_x1", 56, "I rej sig gain x1"),
    Const("I_rej_dac_gain_x1_pos", 60, "I rej dac gain x1 pos"),
    Const("I_rej_dac_gain_x1_neg", 64, "I rej dac gain x1 neg"),
    Const("I_rej_offset_x10", 68, "I rej offset x10"),
    Const("I_rej_sig_gain_x10", 72, "I rej sig gain x10"),
    Const("I_rej_dac_gain_x10_pos", 76, "I rej dac gain x10 pos"),
    Const("I_rej_dac_gain_x10_neg", 80, "I rej dac gain x10 neg"),
};

// Name and label of each main-channel constant, in record order (offset 4n).
constexpr std::pair<std::string_view, std::string_view> kMainNames[] = {
    {"V_offset_10V_f_out", "V offset 10V f out"},       {"V_offset_10V_f_in", "V offset 10V f in"},
    {"V_gain_10V_pos", "V gain 10V pos"},               {"V_gain_10V_neg", "V gain 10V neg"},
    {"V_offset_1V_f_out", "V offset 1V f out"},         {"V_offset_1V_f_in", "V offset 1V f in"},
    {"V_gain_1V_pos", "V gain 1V pos"},                 {"V_gain_1V_neg", "V gain 1V neg"},
    {"V_offset_100mV_f_out", "V offset 100mV f out"},   {"V_offset_100mV_f_in", "V offset 100mV f in"},
    {"V_gain_100mV_pos", "V gain 100mV pos"},           {"V_gain_100mV_neg", "V gain 100mV neg"},
    {"I_offset_5a_f_out", "I offset 5A f out"},         {"I_offset_5a_f_in", "I offset 5A f in"},
    {"I_gain_5a_pos", "I gain 5A pos"},                 {"I_gain_5a_neg", "I gain 5A neg"},
    {"I_offset_500ma_f_out", "I offset 500mA f out"},   {"I_offset_500ma_f_in", "I offset 500mA f in"},
    {"I_gain_500ma_pos", "I gain 500mA pos"},           {"I_gain_500ma_neg", "I gain 500mA neg"},
    {"I_offset_50ma_f_out", "I offset 50mA f out"},     {"I_offset_50ma_f_in", "I offset 50mA f in"},
    {"I_gain_50ma_pos", "I gain 50mA pos"},             {"I_gain_50ma_neg", "I gain 50mA neg"},
    {"I_offset_5ma_f_out", "I offset 5mA f out"},       {"I_offset_5ma_f_in", "I offset 5mA f in"},
    {"I_gain_5ma_pos", "I gain 5mA pos"},               {"I_gain_5ma_neg", "I gain 5mA neg"},
    {"I_offset_500ua_f_out", "I offset 500uA f out"},   {"I_offset_500ua_f_in", "I offset 500uA f in"},
    {"I_gain_500ua_pos", "I gain 500uA pos"},           {"I_gain_500ua_neg", "I gain 500uA neg"},
    {"I_offset_50ua_f_out", "I offset 50uA f out"},     {"I_offset_50ua_f_in", "I offset 50uA f in"},
    {"I_gain_50ua_pos", "I gain 50uA pos"},             {"I_gain_50ua_neg", "I gain 50uA neg"},
    {"Dac_offset_pos_1_0_q1", "DAC offset pos 1 0 q1"}, {"Dac_offset_pos_1_0_q2", "DAC offset pos 1 0 q2"},
    {"Dac_offset_pos_1_0_q3", "DAC offset pos 1 0 q3"}, {"Dac_offset_pos_1_0_q4", "DAC offset pos 1 0 q4"},
    {"Dac_offset_neg_1_0_q4", "DAC offset neg 1 0 q4"}, {"Dac_offset_neg_1_0_q3", "DAC offset neg 1 0 q3"},
    {"Dac_offset_neg_1_0_q2", "DAC offset neg 1 0 q2"}, {"Dac_offset_neg_1_0_q1", "DAC offset neg 1 0 q1"},
    {"Dac_gain_pos_1_0_q1", "DAC gain pos 1 0 q1"},     {"Dac_gain_pos_1_0_q2", "DAC gain pos 1 0 q2"},
    {"Dac_gain_pos_1_0_q3", "DAC gain pos 1 0 q3"},     {"Dac_gain_pos_1_0_q4", "DAC gain pos 1 0 q4"},
    {"Dac_gain_neg_1_0_q4", "DAC gain neg 1 0 q4"},     {"Dac_gain_neg_1_0_q3", "DAC gain neg 1 0 q3"},
    {"Dac_gain_neg_1_0_q2", "DAC gain neg 1 0 q2"},     {"Dac_gain_neg_1_0_q1", "DAC gain neg 1 0 q1"},
    {"Pstat_offset", "Pstat offset"},                   {"Pstat_x0_001", "Pstat x0.001"},
    {"Pstat_x0_01", "Pstat x0.01"},                     {"Pstat_x0_1", "Pstat x0.1"},
    {"Pstat_x1_0", "Pstat x1"},                         {"Gstat_offset", "Gstat offset"},
    {"Gstat_50ua", "Gstat 50uA"},                       {"Gstat_500ua", "Gstat 500uA"},
    {"Gstat_5ma", "Gstat 5mA"},                         {"Gstat_50ma", "Gstat 50mA"},
    {"Gstat_500ma", "Gstat 500mA"},                     {"Gstat_5a", "Gstat 5A"},
    {"Standby_gain", "Standby gain"},                   {"Re_offset", "RE offset"},
    {"V_sig_offset", "V sig offset"},                   {"V_sig_gain", "V sig gain"},
    {"I_sig_offset", "I sig offset"},                   {"I_sig_gain", "I sig gain"},
    {"V_const_x1_re", "V const x1 Real"},               {"V_const_x1_im", "V const x1 Imag"},
    {"V_const_front_re", "V const x10 Real"},           {"V_const_front_im", "V const x10 Imag"},
    {"I_const_5a_x1_re", "I const 5A x1 Real"},         {"I_const_5a_x1_im", "I const 5A x1 Imag"},
    {"I_const_500ma_x1_re", "I const 500mA x1 Real"},   {"I_const_500ma_x1_im", "I const 500mA x1 Imag"},
    {"I_const_50ma_x1_re", "I const 50mA x1 Real"},     {"I_const_50ma_x1_im", "I const 50mA x1 Imag"},
    {"I_const_5ma_x1_re", "I const 5mA x1 Real"},       {"I_const_5ma_x1_im", "I const 5mA x1 Imag"},
    {"I_const_500ua_x1_re", "I const 500uA x1 Real"},   {"I_const_500ua_x1_im", "I const 500uA x1 Imag"},
    {"I_const_50ua_x1_re", "I const 50uA x1 Real"},     {"I_const_50ua_x1_im", "I const 50uA x1 Imag"},
    {"I_const_5a_front_re", "I const 5A x10 Real"},     {"I_const_5a_front_im", "I const 5A x10 Imag"},
    {"I_const_500ma_front_re", "I const 500mA x10 Real"}, {"I_const_500ma_front_im", "I const 500mA x10 Imag"},
    {"I_const_50ma_front_re", "I const 50mA x10 Real"}, {"I_const_50ma_front_im", "I const 50mA x10 Imag"},
    {"I_const_5ma_front_re", "I const 5mA x10 Real"},   {"I_const_5ma_front_im", "I const 5mA x10 Imag"},
    {"I_const_500ua_front_re", "I const 500uA x10 Real"}, {"I_const_500ua_front_im", "I const 500uA x10 Imag"},
    {"I_const_50ua_front_re", "I const 50uA x10 Real"}, {"I_const_50ua_front_im", "I const 50uA x10 Imag"},
};
// Ties the names to the 392-byte record, 98 constants of 4 bytes. Without the check an extra name
// would be left out of kMainFields unnoticed, since the loop there stops at 98.
static_assert(std::size(kMainNames) == 98);

// Every main-channel constant is compared when a table is verified,
// Pstat_offset and Gstat_offset included: a unit holding another value
// there does not hold what was sent.
constexpr auto kMainFields = [] {
  std::array<CalField, 98> f{};
  // The position in kMainNames sets the offset, so V_gain_10V_pos at index 2 lies at byte 8 and
  // the last name, index 97, at byte 388. Inserting or reordering names shifts the constants after
  // them.
  for (size_t i = 0; i < f.size(); ++i) f[i] = Const(kMainNames[i].first, static_cast<int>(4 * i), kMainNames[i].second);
  return f;
}();

// Only the constants of the auxiliary tables are compared.
constexpr CalField kAuxTFields[] = {
    Text("ID", 0, 12, "ID string", false),
    Date(12, false),
    Text("Extra_text", 20, 44, "Extra text", false),
    Const("Temp_Gain", 64, "Temp gain"),
};

// The auxiliary voltage constants bear the main-channel names and labels.
constexpr int kAuxVFromMain[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 65, 66, 67, 70, 71, 72, 73};
constexpr auto kAuxVFields = [] {
  std::array<CalField, 22> f{};
  f[0] = Text("ID", 0, 12, "ID string", false);
  f[1] = Date(12, false);
  f[2] = Text("Extra_text", 20, 44, "Extra text", false);
  for (size_t i = 0; i < std::size(kAuxVFromMain); ++i) {
    const auto& m = kMainNames[kAuxVFromMain[i]];
    // Offsets are packed anew from 64 rather than taken from the main record: entry 15 picks main
    // index 70, V_const_x1_re, which sits at byte 280 there but at 64 + 60 = 124 here. The last
    // one, entry 18, starts at 136 and ends at 140, the record's size.
    f[3 + i] = Const(m.first, static_cast<int>(64 + 4 * i), m.second);
  }
  return f;
}();

// Rows must stay in the order of CalKind, because CalLayoutOf uses the enum value as the index.
// The sizes repeat CalPackedSize, which sets the byte array of CalRecord, so the two have to
// change together.
const CalLayout kLayouts[] = {
    {CalKind::Unit, "CalDataUnitType", 84, kUnitFields},
    {CalKind::MainChannel, "CalDataMainChannelType", 392, kMainFields},
    {CalKind::AuxTChannel, "CalDataAuxTChannelType", 68, kAuxTFields},
    {CalKind::AuxVChannel, "CalDataAuxVChannelType", 140, kAuxVFields},
};

}  // namespace

const CalLayout& CalLayoutOf(CalKind k) { return kLayouts[static_cast<int>(k)]; }

const CalField* CalLayout::Find(std::string_view name) const {
  for (const CalField& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

// Matches only the first byte of a field: in the unit table 12 finds Date, while 14, inside the
// date, finds nothing.
const CalField* CalLayout::AtOffset(int offset) const {
  for (const CalField& f : fields)
    if (f.offset == offset) return &f;
  return nullptr;
}

// Access by name in CalRecord comes through here, so a misspelt name, or Date asked of a
// main-channel record, throws instead of touching bytes at a wrong offset.
const CalField& CalLayout::Named(std::string_view name) const {
  if (const CalField* f = Find(name)) return *f;
  throw std::logic_error(std::string(typeName) + " has no field " + std::string(name));
}

std::string CalFieldText(const unsigned char* bytes, const CalField& f) {
  // The view is given its length, so NUL bytes inside the field do not end the text early.
  return cp1252::ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes) + f.offset, f.width));
}

void SetCalFieldText(unsigned char* bytes, const CalField& f, std::string_view utf8) {
  // Conversion comes before the sizing so that the width counts packed bytes; a character that
  // takes several bytes in UTF-8 could otherwise be cut in the middle.
  std::string b = cp1252::FromUtf8(utf8);
  // Cuts or pads to exactly the field's width, which keeps the copy below inside the field and
  // overwrites all of an older, longer text: 7350CAL in the 12-byte ID gets five blanks.
  b.resize(static_cast<size_t>(f.width), ' ');
  std::memcpy(bytes + f.offset, b.data(), b.size());
}

// Compares raw bytes from the start of the record, which works because ID lies at offset 0. A
// record still all zero gives false.
bool CalTablesPresent(const CalDataUnitType& unitTable) {
  return std::memcmp(unitTable.bytes.data(), kCalIdMark.data(), kCalIdMark.size()) == 0;
}

// A byte above 0x7F becomes several bytes of UTF-8, so the result's size() can exceed the record
// size; go back through CalPackedBytes before cutting it into records.
std::string BinaryStringToUnicode(std::string_view bytes) { return cp1252::ToUtf8(bytes); }
std::string CalPackedBytes(std::string_view packedString) { return cp1252::FromUtf8(packedString); }
