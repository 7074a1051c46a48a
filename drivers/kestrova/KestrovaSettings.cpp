/*
 * Reads the settings file into KestrovaSettings and writes the PID tables back out as a PID file.
 * LoadSettings handles one line at a time: outside the table block a line goes to ApplyKey, inside
 * it a row becomes a band in the table being filled. Both tables are sorted when the block ends,
 * and FindPidBand depends on that order. The version line must come before the rows, because it
 * decides how Ti and Td are read. PidFileText writes the same block layout, so its output can be
 * read back.
 */
#include "KestrovaSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CPP_ALL/CLocale.h"
#include "CPP_ALL/TcSettings.h"

namespace tc {
namespace {

using namespace setfile;

// A band row: fields one character apart (a comma in written files) plus
// any white space, starting one character after the '%'.
PidBand ReadBandRow(const char* line, int version) {
  // Starts from the PidBand defaults, which stay in place for fields the row does not reach.
  PidBand b;
  const size_t len = std::strlen(line);
  size_t pos = 1;
  // Reads the next field: false when the line has ended (the field keeps its
  // default); a field that is no number reads as 0.
  auto next = [&](double& out) {
    if (pos >= len) return false;
    const char* start = line + pos;
    const char* p = start;
    while (*p == ' ' || *p == '\t') ++p;
    // Checked before a number is read, so trailing blanks end the row instead of counting as a
    // field of 0.
    if (*p == '\0' || *p == '\n' || *p == '\r') {
      pos = len;
      return false;
    }
    const char* end = nullptr;
    out = ReadReal(start, &end);
    if (end == start) {
      out = 0.0;
      end = start;
    }
    // Skips the one separator after the number. In "% 300.00, 0" the first field ends at the
    // comma, index 8, so the next starts at 9. A position beyond the end is caught by the length
    // test on the next call.
    pos = static_cast<size_t>(end - line) + 1;
    return true;
  };
  auto nextInteger = [&](int32_t& out) {
    if (pos >= len) return false;
    const char* start = line + pos;
    char* end = nullptr;
    long v = std::strtol(start, &end, 10);
    const char* p = start;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '\n' || *p == '\r') {
      pos = len;
      return false;
    }
    // Keeps the low 32 bits: where long has 64 bits, 4294967295 becomes -1, the same register
    // image.
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    pos = static_cast<size_t>(end - line) + 1;
    return true;
  };
  double v = 0;
  if (next(v)) b.ToK = ToFloat(v);
  int32_t a = 1;
  // Only 1 means auto, but a row that ends before this field keeps the default, which is also
  // auto.
  if (nextInteger(a)) b.Auto = a == 1;
  // Whatever follows in an auto row is ignored, and the PID values stay at their defaults.
  if (b.Auto) return b;
  b.Auto = false;
  if (next(v)) b.Pb = ToFloat(v);
  // Version 1 files give Ti and Td as real numbers, whose float bits are stored: 1.0 becomes
  // 1065353216 (0x3F800000). Other versions give the register image itself as an integer.
  for (int32_t* image : {&b.Ti, &b.Td}) {
    if (version == 1) {
      if (next(v)) {
        float f = ToFloat(v);
        std::memcpy(image, &f, sizeof f);
      }
    } else {
      nextInteger(*image);
    }
  }
  if (next(v)) b.Hcb = ToFloat(v);
  if (next(v)) b.Lcb = ToFloat(v);
  if (next(v)) b.RelC = ToFloat(v);
  return b;
}

// A "%Key = value" line outside the PID table block; false with the
// message when the key is none of the file's.
bool ApplyKey(const char* line, KestrovaSettings& s, std::string& msg) {
  // The position in this list is the case number in the switch below, so %BaudRate at index 3 is
  // case 3. A new key must be added to both.
  static const char* const keys[] = {"%HeaterOnly",   "%OffTemperature",        "%OffManualOutput",
                                     "%BaudRate",     "%TStabPeriod",           "%TStabSD",
                                     "%TStabControlTolerance", "%TStabSampleTolerance", "%TStabControlTarget",
                                     "%TStabSampleTarget",     "%ReplyTimeout"};
  const char* v = nullptr;
  int key = FindKey(line, keys, v, msg);
  if (key < 0) return false;
  switch (key) {
    case 0: s.HeaterOnly = Flag(v); break;
    // This key and the next set the same two fields, so the later one in the file wins.
    case 1: s.OffState = OffMode::SetPoint; s.OffValue = ToFloat(ReadReal(v)); break;
    case 2: s.OffState = OffMode::ManualOutput; s.OffValue = ToFloat(ReadReal(v)); break;
    case 3: s.BaudRate = static_cast<uint16_t>(ReadInteger(v)); break;
    case 4: s.TStabPeriod = ToSeconds(ReadReal(v)); break;
    case 5: s.TStabSD = ToFloat(ReadReal(v)); break;
    case 6: s.TStabControlTolerance = ToFloat(ReadReal(v)); break;
    case 7: s.TStabSampleTolerance = ToFloat(ReadReal(v)); break;
    case 8: s.TStabControlTarget = Flag(v); break;
    case 9: s.TStabSampleTarget = Flag(v); break;
    case 10:
      // Out-of-range waits move to the nearer limit: 5 becomes 10 and 90000 becomes 60000.
      s.ReplyTimeoutMs =
          static_cast<int>(std::clamp<long>(ReadInteger(v), kShortestReplyTimeoutMs, kLongestReplyTimeoutMs));
      break;
  }
  return true;
}

}  // namespace

// Swaps only when the left ToK is strictly smaller, so equal bands keep their order and the loop
// ends. For 100, 300, 200 the steps are 300, 100, 200, then 300, 200, 100, then one walk without a
// swap.
void SortPidTable(PidTable& t) {
  // Walks from the head; the first adjacent pair out of order is swapped and
  // the walk starts again, until a whole walk swaps nothing.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i].ToK < t[i + 1].ToK) {
        std::swap(t[i], t[i + 1]);
        swapped = true;
        break;
      }
    }
  }
}

// Expects a table sorted highest ToK first and walks down while x still fits. With 400, 300, 100,
// an x of 250 gives the 300 band, 500 gives 400 and 50 gives 100. The pointer leads into the table
// and is good only until rows are added or moved.
PidBand* FindPidBand(PidTable& table, float x) {
  if (table.empty()) return nullptr;
  PidBand* found = &table.front();
  for (auto& b : table) {
    // Written as a negation so that a NaN also stops the walk, giving the first band.
    if (!(x <= b.ToK)) break;
    found = &b;
  }
  return found;
}

const PidBand* FindPidBand(const PidTable& table, float x) {
  // The cast is harmless because the other overload only reads the table.
  return FindPidBand(const_cast<PidTable&>(table), x);
}

bool LoadSettings(const std::string& path, KestrovaSettings& s, std::string& message) {
  // Kept so that PidFilePath can resolve a relative PID file name later.
  s.SettingsFolder = FolderOf(path);
  bool inBlock = false;
  PidTable* filling = &s.ControlTable;
  return ReadPieces(path, message, [&](const char* line, std::string& msg) {
    if (inBlock) {
      if (Contains(line, "%PID_TABLE_END")) {
        SortPidTable(s.ControlTable);
        SortPidTable(s.SampleTable);
        inBlock = false;
      } else if (Contains(line, "%PID_FILE")) {
        const char* open = std::strchr(line, '"');
        const char* close = open ? std::strchr(open + 1, '"') : nullptr;
        if (!open || !close) {
          msg = std::string("Syntax error in init file: ") + line;
          return false;
        }
        // The difference less one is the number of characters between the quotes; 128 is still
        // accepted.
        if (close - open - 1 > 128) {
          msg = std::string("File Name Too Long : ") + line;
          return false;
        }
        s.PidFileName.assign(open + 1, close);
      } else if (Contains(line, "%VERSION")) {
        const char* v;
        // Affects only the rows that follow, as each row is converted when it is read.
        if (ValueOf(line, v)) s.TableVersion = static_cast<int>(ReadInteger(v));
      } else if (Contains(line, "%SAMPLE_TABLE")) {
        filling = &s.SampleTable;
      } else if (line[0] == '%') {
        // Rows go in at the front, so of two rows with the same ToK the later one stands first
        // after sorting, and FindPidBand picks the earlier one.
        filling->insert(filling->begin(), ReadBandRow(line, s.TableVersion));
      }
      return true;
    }
    if (line[0] != '%') return true;
    if (Contains(line, "%PID_TABLE_START")) {
      inBlock = true;
      // Rows belong to the control table until a %SAMPLE_TABLE line switches over.
      filling = &s.ControlTable;
      return true;
    }
    return ApplyKey(line, s, msg);
    return true;
  });
}

std::string PidFileText(const KestrovaSettings& s) {
  // Fields are separated by commas, so a locale with a decimal comma would make the rows
  // unreadable.
  CLocaleScope c;
  std::string out;
  const char* header =
      "!  to K, Auto,          Pb,         Ti,         Td,           Hcb,           Lcb,          RelC \n";
  auto rows = [&](const PidTable& t) {
    char buf[256];
    for (const PidBand& b : t) {
      // The field order must match ReadBandRow. Auto bands are written in full too, though the
      // reader stops after their flag.
      std::snprintf(buf, sizeof buf, "%% %.2f, %i, %e, %10li, %10li, %e, %e, %e;\n", static_cast<double>(b.ToK),
                    b.Auto ? 1 : 0, static_cast<double>(b.Pb), static_cast<long>(b.Ti), static_cast<long>(b.Td),
                    static_cast<double>(b.Hcb), static_cast<double>(b.Lcb), static_cast<double>(b.RelC));
      out += buf;
    }
  };
  out += "%PID_TABLE_START                        ! Flags start of PID Table\n";
  out += "!\n";
  // Fixed at 2, whatever version was read, because Ti and Td are written as integer register
  // images.
  out += "%VERSION = 2\t\t\t\t! Must preceede the Tables\n";
  out += "!\n";
  out += header;
  rows(s.ControlTable);
  if (!s.HeaterOnly) {
    out += "!\n";
    out += "%SAMPLE_TABLE\t\t\t\t! Only relevant to 2700 series\n";
    out += "!\n";
    out += header;
    rows(s.SampleTable);
  }
  out += "!\n";
  out += "%PID_FILE \"" + s.PidFileName + "\"\n";
  out += "!\n";
  out += "%PID_TABLE_END                          ! Flags end of PID table\n";
  return out;
}

// An absolute or empty name is returned as it is. Otherwise folder "/a" and name "p" give "/a/p",
// and an empty folder gives "./p".
std::string PidFilePath(const KestrovaSettings& s) {
  if (s.PidFileName.empty() || s.PidFileName[0] == '/') return s.PidFileName;
  std::string folder = s.SettingsFolder.empty() ? "." : s.SettingsFolder;
  return folder.back() == '/' ? folder + s.PidFileName : folder + "/" + s.PidFileName;
}

bool WritePidFile(const KestrovaSettings& s, std::string* error) {
  // Having no name counts as success, so the end of a tune reports no error for it.
  if (s.PidFileName.empty()) return true;
  return WriteFileAtomically(PidFilePath(s), PidFileText(s), error);
}

}  // namespace tc
