#pragma once
// How the settings file writes a value on its line: a backslash as \\ and
// line breaks as \n and \r, so that a value never splits its line. Shared
// by the settings store and by the drivers that read its port table.
#include <string>

namespace platform {

inline std::string IniEscape(const std::string& v) {
  std::string o;
  for (char c : v) {
    if (c == '\\') o += "\\\\";
    else if (c == '\n') o += "\\n";
    else if (c == '\r') o += "\\r";
    else o += c;
  }
  return o;
}

inline std::string IniUnescape(const std::string& v) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      o += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      o += v[i];
    }
  }
  return o;
}

}  // namespace platform
