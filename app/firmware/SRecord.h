#pragma once
// Firmware files as the boot monitor takes them: lines of S-record text.
// A line ends at LF, CR LF or CR, so files written on any system split the
// same way. The checker reads a whole file before anything is sent to a
// unit, so a damaged file is refused before the unit's code is erased.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace firmware {

// One line of a file: its text without the end mark, and the offset just
// past its end mark (where the next line starts).
struct TextLine {
  std::string_view text{};
  size_t nextOffset = 0;
};

// The lines of `content`; a last line without an end mark counts, an end
// mark at the very end opens no further line.
std::vector<TextLine> SplitLines(std::string_view content);

// What is wrong with one S-record line, or nothing when it is well formed
// (a blank line is fine). Checks the record type (S0-S3, S5-S9), the hex
// digits, the byte count against the bytes that follow, the address length
// of the type and the checksum.
std::optional<std::string> SRecordLineFault(std::string_view line);

// True for a data record (S1, S2, S3).
bool IsDataRecord(std::string_view line);

struct SRecordFault {
  int line = 0;  // 1-based; 0 for a fault of the file as a whole
  std::string text{};
};

// The first fault of a file's content: a bad line, or no data record at all.
std::optional<SRecordFault> CheckSRecordText(std::string_view content);

// The first fault of the file at `path`, reading it whole; a file that
// cannot be read is a fault too.
std::optional<SRecordFault> CheckSRecordFile(const std::string& path);

// The user's message for a fault of the file at `path`.
std::string SRecordFaultMessage(const std::string& path, const SRecordFault& fault);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace firmware
