/*
 * Splits firmware text into lines and tests each one as an S-record, reporting the first fault
 * with its line number. CheckSRecordFile reads the file whole and passes it to CheckSRecordText,
 * which takes the lines from SplitLines and puts each to SRecordLineFault. The lines are views
 * into the content, so that string must outlive them; a fault owns its text and may be kept.
 */
#include "firmware/SRecord.h"

#include <fstream>
#include <sstream>

namespace firmware {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Bytes of address each record type carries; 0 for a type not accepted.
int AddressBytes(char type) {
  // S4 falls to the default and is refused like an unknown type.
  switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
  }
}

}  // namespace

std::vector<TextLine> SplitLines(std::string_view content) {
  std::vector<TextLine> lines;
  size_t start = 0;
  const size_t n = content.size();
  while (start < n) {
    size_t end = start;
    while (end < n && content[end] != '\r' && content[end] != '\n') ++end;
    size_t next = end;
    if (next < n) {
      // CR LF counts as one end mark, or each such line would be followed by an empty one and the
      // reported numbers would drift. In "a\r\nb" the first line is "a" with nextOffset 3.
      if (content[next] == '\r' && next + 1 < n && content[next + 1] == '\n') next += 2;
      else next += 1;
    }
    lines.push_back({content.substr(start, end - start), next});
    start = next;
  }
  return lines;
}

std::optional<std::string> SRecordLineFault(std::string_view line) {
  if (IsBlank(line)) return std::nullopt;
  if (line.size() < 2 || line[0] != 'S') return "the line does not begin with S and a record type";
  const char type = line[1];
  const int addressBytes = AddressBytes(type);
  if (addressBytes == 0) return std::string("S") + type + " is not a record type the unit takes";
  const std::string_view hex = line.substr(2);
  // Every digit is checked before byteAt runs, since a -1 from HexValue would give a wrong byte
  // value.
  for (char c : hex)
    if (HexValue(c) < 0) return "the record holds a character that is not a hex digit";
  if (hex.size() % 2 != 0) return "the record holds an odd number of hex digits";
  // Without this an empty record would make byteAt(0) read past the text and bytes - 1 wrap
  // around.
  if (hex.size() < 2) return "the record has no byte count";
  const size_t bytes = hex.size() / 2;
  auto byteAt = [&](size_t i) { return HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]); };
  const int count = byteAt(0);
  if (static_cast<size_t>(count) != bytes - 1)
    return "the byte count " + std::to_string(count) + " does not match the " + std::to_string(bytes - 1) +
           " bytes that follow it";
  // The count covers address, data and checksum, so an S1 record needs at least 2 + 1 = 3; one
  // without data bytes passes.
  if (count < addressBytes + 1) return "the record is too short for its address and checksum";
  // The sum takes in the count byte but not the checksum itself. For S9030000FC it is 03 + 00 + 00
  // = 03, whose complement has the low byte FC.
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < bytes; ++i) sum += static_cast<unsigned>(byteAt(i));
  if (((~sum) & 0xFFu) != static_cast<unsigned>(byteAt(bytes - 1))) return "the checksum is wrong";
  return std::nullopt;
}

bool IsDataRecord(std::string_view line) {
  return line.size() >= 2 && line[0] == 'S' && (line[1] == '1' || line[1] == '2' || line[1] == '3');
}

std::optional<SRecordFault> CheckSRecordText(std::string_view content) {
  bool anyData = false;
  int number = 0;
  for (const TextLine& l : SplitLines(content)) {
    // Blank lines are counted too, so the number matches what a text editor shows.
    ++number;
    if (auto fault = SRecordLineFault(l.text)) return SRecordFault{number, *fault};
    anyData = anyData || IsDataRecord(l.text);
  }
  // An empty file ends here as well, as does one with only header and end records.
  if (!anyData) return SRecordFault{0, "the file holds no data record"};
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file is no failure: the insertion then marks s, not in, and an empty string is
  // returned.
  if (in.bad()) return std::nullopt;
  return std::move(s).str();
}

std::optional<SRecordFault> CheckSRecordFile(const std::string& path) {
  auto content = ReadWholeFile(path);
  if (!content) return SRecordFault{0, "the file cannot be read"};
  return CheckSRecordText(*content);
}

std::string SRecordFaultMessage(const std::string& path, const SRecordFault& fault) {
  if (fault.line == 0) return path + ": " + fault.text + ".";
  return path + ", line " + std::to_string(fault.line) + ": " + fault.text + ".";
}

}  // namespace firmware
