/*
 * Turns the calibration's small text files into lines, logged results and resistor values, and
 * logged results back into text. SplitLines is the common base: ReadLines, MergeResultsLog and
 * ReadResistorText take their lines from it, so LF and CR LF files read alike. ResultsLogText and
 * MergeResultsLog form a pair, since the merge relies on the field order and the five-character
 * "Pass " or "Fail " prefix the writer puts out. No state is kept between calls. A refused serial
 * number or a file that cannot be opened leaves as ScriptError, while a bad resistor text comes
 * back as a message.
 */
#include "calscripts/CalScriptFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace calscripts {

bool SerialNameIsSafe(const std::string& serial) {
  if (serial.empty() || serial == "." || serial == "..") return false;
  // Taken as unsigned, bytes above 0x7f do not turn negative and so are not refused as control
  // characters.
  for (unsigned char c : serial)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
  return true;
}

std::string SerialFile(const std::string& folder, const std::string& serial, const std::string& ext) {
  if (!SerialNameIsSafe(serial)) throw ScriptError("The serial number '" + serial + "' cannot name a file");
  // The extension is appended rather than replaced, so serial "A.1" with ".log" gives "A.1.log".
  return (std::filesystem::path(folder) / (serial + ext)).string();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // Blank lines inside the text are kept, so line positions hold: "a", CR LF, LF, "b", LF gives
  // "a", "" and "b".
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw ScriptError("File not found: " + path);
  std::ostringstream ss;
  ss << f.rdbuf();
  return SplitLines(ss.str());
}

// Strips the exponent's leading zeros from the printf form: 0.00025 prints as "2.5000E-04" and
// becomes "2.5000E-4", and an exponent of "00" becomes "0". Infinity and NaN print without an "E"
// and are returned as they are.
std::string LogValueText(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.4E", static_cast<double>(v));
  std::string s = buf;
  size_t e = s.find('E');
  if (e == std::string::npos || e + 2 > s.size()) return s;
  std::string mant = s.substr(0, e);
  char sign = s[e + 1];
  std::string digits = s.substr(e + 2);
  size_t nz = digits.find_first_not_of('0');
  digits = nz == std::string::npos ? "0" : digits.substr(nz);
  return mant + "E" + sign + digits;
}

std::string ResultsLogText(const ResultTable& table) {
  std::string out = "Test Number, Channel 1, Channel 2, Channel 3, Channel 4, Channel 5, Channel 6, Channel 7, Channel 8\r\n";
  const int last = table.HighestLoggedTest();
  for (int t = 1; t <= last; ++t) {
    out += std::to_string(t);
    // Only channel indexes 0 to 7 have a column; a test without a logged result still gets its
    // row, with empty fields.
    for (int c = 0; c < 8; ++c) {
      const ScriptResultType& r = table.At(c, t - 1);
      if (r.Logged)
        out += std::string(r.Passed ? ", Pass " : ", Fail ") + LogValueText(r.Value);
      else
        out += ", ";
    }
    out += "\r\n";
  }
  return out;
}

namespace {
// The fields of a line: split at commas, blanks before a field skipped.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t comma = line.find(',', pos);
    std::string f = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t b = f.find_first_not_of(' ');
    out.push_back(b == std::string::npos ? std::string() : f.substr(b));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return out;
}

// The number at the start of a text, as a leading-number read takes it; 0 when none.
double LeadingNumber(const std::string& t) {
  const char* p = t.c_str();
  char* end = nullptr;
  double v = std::strtod(p, &end);
  return end == p ? 0 : v;
}
}  // namespace

void MergeResultsLog(const std::string& text, ResultTable& table,
                     const std::function<void(const std::string&)>& trace) {
  std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(' ') == std::string::npos) continue;
    std::vector<std::string> f = Fields(lines[i]);
    double t = LeadingNumber(f[0]);
    // Written as a negated range so that NaN is refused too. The range is tested first, which
    // keeps the cast to int defined; 2.5 passes the range but fails the whole-number test.
    if (!(t >= 1 && t <= 32767) || t != static_cast<int>(t)) {
      if (trace) trace("Results log line skipped, test number out of range: " + lines[i]);
      continue;
    }
    const int test = static_cast<int>(t);
    table.EnsureTest(test);
    for (int c = 0; c < 8 && c + 1 < static_cast<int>(f.size()); ++c) {
      ScriptResultType& r = table.At(c, test - 1);
      const std::string& field = f[static_cast<size_t>(c + 1)];
      // An empty field clears the earlier record, whereas a field missing because the line is
      // short leaves it untouched.
      if (field.empty()) {
        r.Logged = false;
        continue;
      }
      r.Logged = true;
      r.Passed = field.find("Pass") != std::string::npos;
      // The value starts after the five-character prefix: "Pass 1.2345E+0" is read from
      // "1.2345E+0".
      double v = field.size() > 5 ? LeadingNumber(field.substr(5)) : 0;
      r.Value = static_cast<float>(v);
    }
  }
}

std::string ReadResistorText(const std::string& text, ResistorValues& values) {
  values = {};
  std::optional<float>* slots[] = {&values.R01, &values.R1, &values.R10, &values.R100, &values.R1K, &values.R10K};
  std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < 6; ++i) {
    if (lines.size() < i + 2) return "the file ended early";
    const std::string& line = lines[i + 1];
    size_t colon = line.find(':');
    if (colon == std::string::npos) return "a value is not a number (" + line + ")";
    try {
      double v = ParseNumber(line.substr(colon + 1));
      *slots[i] = static_cast<float>(v);
    } catch (const ScriptError&) {
      return "a value is not a number (" + line + ")";
    }
  }
  return {};
}

std::string FindResistorFile(const std::string& appDataFolder, const std::string& programFolder) {
  for (const std::string& folder : {appDataFolder, programFolder}) {
    if (folder.empty()) continue;
    std::filesystem::path p = std::filesystem::path(folder) / "resistor.dat";
    // With the error code, a folder that cannot be examined counts as having no file instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

}  // namespace calscripts
