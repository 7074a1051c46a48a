#pragma once
// Calibration table records: the unit table, the main-channel tables and
// the auxiliary temperature and voltage tables of a unit, held as their
// packed bytes (the form in which a table travels to the unit, the engine
// and the table files). One field list per record type names every field
// with its offset, kind, export label and whether a verification compares
// it; conversion, comparison, locations, text export and import all work
// from these lists.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

enum class CalKind { Unit, MainChannel, AuxTChannel, AuxVChannel };

enum class CalFieldType { Text, Date, Single };

struct CalField {
  std::string_view name;   // the field's name ("V_gain_10V_pos")
  int offset = 0;          // packed byte offset, also the constant's location
  CalFieldType type = CalFieldType::Single;
  int width = 4;           // packed bytes
  std::string_view label;  // the text export's label ("V gain 10V pos")
  bool compared = true;    // checked when a written table is read back
};

struct CalLayout {
  CalKind kind = CalKind::Unit;
  std::string_view typeName;  // "CalDataUnitType"
  int size = 0;               // packed bytes
  std::span<const CalField> fields;
  // The field of that name, or nullptr.
  const CalField* Find(std::string_view name) const;
  // The field that starts at a packed offset, or nullptr.
  const CalField* AtOffset(int offset) const;
  // The field of that name; std::logic_error naming the type when there is none.
  const CalField& Named(std::string_view name) const;
};

// A text field of packed bytes as UTF-8, all its characters.
std::string CalFieldText(const unsigned char* bytes, const CalField& f);
// Writes a text field: code page 1252, left-aligned, blank-padded, cut at the width.
void SetCalFieldText(unsigned char* bytes, const CalField& f, std::string_view utf8);

constexpr int CalPackedSize(CalKind k) {
  return k == CalKind::Unit ? 84 : k == CalKind::MainChannel ? 392 : k == CalKind::AuxTChannel ? 68 : 140;
}
const CalLayout& CalLayoutOf(CalKind k);

// The identity text that marks a unit's tables as present.
inline constexpr std::string_view kCalIdMark = "7350CAL";

// One calibration table as its packed bytes; all zero (texts of NUL
// characters, dates and constants 0) until filled.
template <CalKind K>
struct CalRecord {
  static constexpr CalKind kKind = K;
  static constexpr int kSize = CalPackedSize(K);
  static const CalLayout& Layout() { return CalLayoutOf(K); }

  std::array<unsigned char, kSize> bytes{};

  float Single(int offset) const {
    float v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
  }
  void SetSingle(int offset, float v) { std::memcpy(bytes.data() + offset, &v, sizeof v); }
  float Single(std::string_view name) const { return Single(Field(name).offset); }
  void SetSingle(std::string_view name, float v) { SetSingle(Field(name).offset, v); }
  // The ID and Date fields (unit and auxiliary tables only).
  double Date() const {
    double v;
    std::memcpy(&v, bytes.data() + Field("Date").offset, sizeof v);
    return v;
  }
  void SetDate(double v) { std::memcpy(bytes.data() + Field("Date").offset, &v, sizeof v); }
  // A text field as UTF-8, all its characters (padding and NULs included).
  std::string Text(std::string_view name) const { return CalFieldText(bytes.data(), Field(name)); }
  // Assigns a text: code page 1252, left-aligned, blank-padded, cut at the width.
  void SetText(std::string_view name, std::string_view utf8) { SetCalFieldText(bytes.data(), Field(name), utf8); }
  std::string ID() const { return Text("ID"); }
  void SetID(std::string_view utf8) { SetText("ID", utf8); }

  const CalField& Field(std::string_view name) const { return Layout().Named(name); }
  bool operator==(const CalRecord&) const = default;
};

using CalDataUnitType = CalRecord<CalKind::Unit>;
using CalDataMainChannelType = CalRecord<CalKind::MainChannel>;
using CalDataAuxTChannelType = CalRecord<CalKind::AuxTChannel>;
using CalDataAuxVChannelType = CalRecord<CalKind::AuxVChannel>;

// The PC copy of every unit's tables, indexed by the unit's place 0-11 in
// the hardware list; all zero at start. The program session keeps them
// (CalibrationState.h).
inline constexpr int kCalUnits = 12;
inline constexpr int kCalMainChannels = 8;
inline constexpr int kCalAuxTChannels = 8;
inline constexpr int kCalAuxVChannels = 16;
using CalDataUnitTables = std::array<CalDataUnitType, kCalUnits>;
using CalDataMainChannelTables = std::array<std::array<CalDataMainChannelType, kCalMainChannels>, kCalUnits>;
using CalDataAuxTChannelTables = std::array<std::array<CalDataAuxTChannelType, kCalAuxTChannels>, kCalUnits>;
using CalDataAuxVChannelTables = std::array<std::array<CalDataAuxVChannelType, kCalAuxVChannels>, kCalUnits>;

// A unit's tables count as present when its unit table's ID begins "7350CAL".
bool CalTablesPresent(const CalDataUnitType& unitTable);

// Packed bytes to a record: the first kSize bytes; a shorter input leaves
// the rest zero.
template <class R>
R CalRecordFromBytes(std::string_view bytes) {
  R r;
  std::memcpy(r.bytes.data(), bytes.data(), bytes.size() < r.bytes.size() ? bytes.size() : r.bytes.size());
  return r;
}
template <class R>
std::string_view CalBytes(const R& r) {
  return {reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()};
}

// Packed string: the packed bytes as text, one code page 1252 character per
// byte, in UTF-8 (as the command path and the engine take texts). It is as
// long in characters as the record is in bytes.
std::string BinaryStringToUnicode(std::string_view bytes);
// The bytes of a packed string (the reverse of BinaryStringToUnicode).
std::string CalPackedBytes(std::string_view packedString);
template <class R>
std::string CalPackedString(const R& r) {
  return BinaryStringToUnicode(CalBytes(r));
}

// The conversions under the names the calibration scripts use.
inline CalDataUnitType ConvertByteArrayToCalUnitType(std::string_view b) { return CalRecordFromBytes<CalDataUnitType>(b); }
inline CalDataMainChannelType ConvertByteArrayToCalMainChannelType(std::string_view b) {
  return CalRecordFromBytes<CalDataMainChannelType>(b);
}
inline CalDataAuxTChannelType ConvertByteArrayToCalAuxTChannelType(std::string_view b) {
  return CalRecordFromBytes<CalDataAuxTChannelType>(b);
}
inline CalDataAuxVChannelType ConvertByteArrayToCalAuxVChannelType(std::string_view b) {
  return CalRecordFromBytes<CalDataAuxVChannelType>(b);
}
inline std::string ConvertCalUnitTypeToBinaryString(const CalDataUnitType& r) { return CalPackedString(r); }
inline std::string ConvertCalMainChannelTypeToBinaryString(const CalDataMainChannelType& r) { return CalPackedString(r); }
inline std::string ConvertCalAuxTChannelTypeToBinaryString(const CalDataAuxTChannelType& r) { return CalPackedString(r); }
inline std::string ConvertCalAuxVChannelTypeToBinaryString(const CalDataAuxVChannelType& r) { return CalPackedString(r); }
