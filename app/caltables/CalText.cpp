/*
 * Writes a unit's tables as fixed-column text and reads the unit and main-channel part of such a
 * text back. Each record becomes a title, a dashed line, one line per field in layout order and a
 * blank line. The import relies on that order alone: it counts lines and takes the value column,
 * without looking at titles or labels. It fills a separate result, so the PC copy stays unchanged
 * when a line fails.
 */
#include "caltables/CalText.h"

#include <cfloat>
#include <charconv>
#include <cmath>

#include "caltables/CalibrationState.h"
#include "platform/cp1252.h"
#include "shared/Format.h"

namespace {

// Values start seven columns after the point where the import begins to read, and those blanks are
// trimmed away. A label must stay within 29 characters, or its end would be read as part of the
// value.
constexpr size_t kLabelWidth = 36;
// The import takes a value from character 30 on.
constexpr size_t kValueColumn = 29;

template <class R>
std::string ValueText(const R& rec, const CalField& f) {
  switch (f.type) {
    case CalFieldType::Text: return rec.Text(f.name);
    case CalFieldType::Date: return FormatCalDate(rec.Date());
    case CalFieldType::Single: return FormatCalSingle(rec.Single(f.offset));
  }
  return {};
}

template <class R>
void Section(std::vector<std::string>& out, const std::string& title, size_t dashes, const R& rec) {
  out.push_back(title);
  out.push_back(std::string(dashes, '-'));
  for (const CalField& f : R::Layout().fields) {
    std::string label(f.label);
    label.resize(kLabelWidth, ' ');
    out.push_back(label + ValueText(rec, f));
  }
  out.emplace_back();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool ReadInt(std::string_view& s, size_t digits, int& v) {
  if (s.size() < digits) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + digits, v);
  if (ec != std::errc() || p != s.data() + digits) return false;
  s.remove_prefix(digits);
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// One or two digits.
bool ReadShort(std::string_view& s, int& v) {
  // Stops at two digits, so 123/ reads 12 and the separator expected next fails on the 3.
  size_t n = 0;
  while (n < s.size() && n < 2 && s[n] >= '0' && s[n] <= '9') ++n;
  return n > 0 && ReadInt(s, n, v);
}

}  // namespace

std::string FormatCalSingle(float v) {
  char buf[32];
  // to_chars gives the shortest text that reads back as the same float, with a decimal point in
  // any locale; 1e-05 leaves this function as 1E-05.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, p);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

std::string FormatCalDate(double oleDate) { return FormatDate(oleDate, "yyyy-mm-dd hh:mm:ss"); }

std::optional<float> ParseCalSingle(std::string_view text) {
  std::string s(Trim(text));
  if (s.empty()) return std::nullopt;
  // from_chars does not accept a leading plus.
  if (s.front() == '+') s.erase(0, 1);
  // A comma is not taken as a thousands separator: 0,5 is 0.5 and 1,234 is 1.234, while 1,234.5
  // ends up with two points and is refused.
  for (char& c : s)
    if (c == ',') c = '.';  // a regional decimal comma
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing text such as 1.5 V; the error check is needed for a lone plus,
  // which is empty by now and so already at its end.
  if (p != s.data() + s.size() || ec == std::errc::invalid_argument) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a single's range (a value too small is taken as its nearest single).
    double d = 0;
    // Read again as a double to tell the two cases apart: 1e-50 becomes 0, while 1e39 exceeds
    // FLT_MAX and is refused.
    auto [q, ed] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ed != std::errc() || q != s.data() + s.size() || std::fabs(d) > FLT_MAX) return std::nullopt;
    v = static_cast<float>(d);
  }
  return v;
}

std::optional<double> ParseCalDate(std::string_view text) {
  std::string_view s = Trim(text);
  DateTimeParts p;
  if (s.size() >= 10 && s[4] == '-') {
    if (!ReadInt(s, 4, p.Year) || !Expect(s, '-') || !ReadShort(s, p.Month) || !Expect(s, '-') || !ReadShort(s, p.Day))
      return std::nullopt;
  } else {
    // The separator follows a one- or two-digit day, and both separators must be the same; the day
    // comes first, so 5.3.2010 is 5 March.
    const char sep = s.size() > 2 ? (s[1] == '/' || s[1] == '.' ? s[1] : s[2]) : '\0';
    if ((sep != '/' && sep != '.') || !ReadShort(s, p.Day) || !Expect(s, sep) || !ReadShort(s, p.Month) ||
        !Expect(s, sep) || !ReadInt(s, 4, p.Year))
      return std::nullopt;
  }
  if (!s.empty()) {
    if (!Expect(s, ' ')) return std::nullopt;
    s = Trim(s);
    if (!ReadShort(s, p.Hour) || !Expect(s, ':') || !ReadShort(s, p.Minute)) return std::nullopt;
    if (!s.empty() && (!Expect(s, ':') || !ReadShort(s, p.Second))) return std::nullopt;
    if (!s.empty()) return std::nullopt;
  }
  if (p.Month < 1 || p.Month > 12 || p.Day < 1 || p.Day > 31 || p.Hour > 23 || p.Minute > 59 || p.Second > 59)
    return std::nullopt;
  // February has 29 days here; the leap test separately refuses the 29th in years such as 1900.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (p.Year % 4 == 0 && p.Year % 100 != 0) || p.Year % 400 == 0;
  if (p.Day > kDays[p.Month - 1] || (p.Month == 2 && p.Day == 29 && !leap)) return std::nullopt;
  return OleDateFromParts(p);
}

std::vector<std::string> CalExportLines(const CalibrationState& cal, int u) {
  const size_t s = static_cast<size_t>(u);
  std::vector<std::string> out;
  // Each section adds three lines to its fields: 21 for the unit, 8 times 101, 8 times 7 and 16
  // times 25, 1285 in all.
  out.reserve(kCalTextLines);
  // This at() comes first and throws for a slot outside the array; the loops below index with []
  // and rely on it.
  Section(out, "Unit cal constants", 18, cal.CalDataUnit.at(s));
  for (int k = 0; k < kCalMainChannels; ++k)
    Section(out, "Channel " + std::to_string(k + 1) + " cal constants", 23, cal.CalDataMainChannel[s][static_cast<size_t>(k)]);
  for (int k = 0; k < kCalAuxTChannels; ++k)
    Section(out, "AuxT Channel " + std::to_string(k + 1) + " cal constants", 23, cal.CalDataAuxTChannel[s][static_cast<size_t>(k)]);
  for (int k = 0; k < kCalAuxVChannels; ++k)
    Section(out, "AuxV Channel " + std::to_string(k + 1) + " cal constants", 23, cal.CalDataAuxVChannel[s][static_cast<size_t>(k)]);
  return out;
}

std::string CalExportFileBytes(const CalibrationState& cal, int u) {
  std::string out;
  for (const std::string& line : CalExportLines(cal, u)) out += cp1252::FromUtf8(line) + "\r\n";
  return out;
}

namespace {

// Hands out views into the bytes it was given, so those must outlive the lines.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : rest_(bytes) {}
  // The next line without its end; nullopt past the last line.
  std::optional<std::string_view> Next() {
    if (rest_.empty()) return std::nullopt;
    size_t end = rest_.find_first_of("\r\n");
    std::string_view line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
      rest_ = {};
    } else {
      // A CR LF pair counts as one end; taken as two it would add an empty line and shift every
      // later field.
      const bool crlf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
      rest_.remove_prefix(end + (crlf ? 2 : 1));
    }
    ++number_;
    return line;
  }
  int Number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

std::string_view ValueField(std::string_view line) {
  // A line too short to reach the column yields an empty value, which fails for a number or date
  // but leaves a text blank.
  return line.size() <= kValueColumn ? std::string_view() : Trim(line.substr(kValueColumn));
}

// Reads the fields of one record from its value lines, in record order.
template <class R>
std::optional<CalImportError> ReadRecord(LineReader& in, R& rec) {
  for (const CalField& f : R::Layout().fields) {
    std::optional<std::string_view> line = in.Next();
    // Number() does not advance past the end, so one is added to name the line that is absent.
    const int n = in.Number() + (line ? 0 : 1);
    if (!line)
      return CalImportError{n, "the file ends before line " + std::to_string(n) + "; the unit and main channel constants fill " +
                                   std::to_string(kCalImportLines) + " lines"};
    const std::string_view value = ValueField(*line);
    const std::string shown = cp1252::ToUtf8(value);
    switch (f.type) {
      case CalFieldType::Text: {
        std::string text(value.substr(0, static_cast<size_t>(f.width)));
        rec.SetText(f.name, cp1252::ToUtf8(text));
        break;
      }
      case CalFieldType::Date: {
        auto d = ParseCalDate(value);
        if (!d) return CalImportError{n, "line " + std::to_string(n) + " should hold the calibration date, not \"" + shown + "\""};
        rec.SetDate(*d);
        break;
      }
      case CalFieldType::Single: {
        auto v = ParseCalSingle(value);
        if (!v)
          return CalImportError{n, "line " + std::to_string(n) + " should hold the number " + std::string(f.label) +
                                       ", not \"" + shown + "\""};
        rec.SetSingle(f.offset, *v);
        break;
      }
    }
  }
  return std::nullopt;
}

std::optional<CalImportError> Skip(LineReader& in, int lines) {
  for (int i = 0; i < lines; ++i)
    if (!in.Next())
      return CalImportError{in.Number() + 1, "the file ends before line " + std::to_string(in.Number() + 1) +
                                                 "; the unit and main channel constants fill " +
                                                 std::to_string(kCalImportLines) + " lines"};
  return std::nullopt;
}

}  // namespace

std::variant<CalImport, CalImportError> ParseCalImport(std::string_view fileBytes) {
  LineReader in(fileBytes);
  CalImport out;
  if (auto e = Skip(in, 2)) return *e;
  if (auto e = ReadRecord(in, out.unit)) return *e;
  if (auto e = Skip(in, 1)) return *e;
  for (auto& main : out.main) {
    if (auto e = Skip(in, 2)) return *e;
    if (auto e = ReadRecord(in, main)) return *e;
    if (auto e = Skip(in, 1)) return *e;
  }
  return out;
}
