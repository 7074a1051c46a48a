/*
 * Finds the settings file, parses its port section into a map and resolves COM numbers against it.
 * Load chains SettingsFilePath, LoadFile and FromIni; an empty path or unreadable file gives an
 * empty map, so DeviceFor falls back to its computed name. Malformed lines are skipped without an
 * error.
 */
#include "PortTable.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "platform/IniText.h"

namespace serialports {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::string SettingsFilePath() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative or empty value is ignored; HOME is tried next, then the account's passwd entry.
  if (x && *x == '/') {
    base = x;
  } else {
    std::string home;
    const char* h = std::getenv("HOME");
    if (h && *h) home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + "/Galvora/galvora.ini";
}

PortTable PortTable::Load() { return LoadFile(SettingsFilePath()); }

PortTable PortTable::LoadFile(const std::string& iniPath) {
  if (iniPath.empty()) return {};
  std::ifstream in(iniPath, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return FromIni(ss.str());
}

PortTable PortTable::FromIni(const std::string& text) {
  PortTable t;
  // A leading UTF-8 byte order mark would otherwise hide a section header on the first line.
  std::istringstream is(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string line;
  bool inPorts = false;
  while (std::getline(is, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      auto end = line.find(']');
      // For [Ports], end is 6 and five characters are taken; without a closing bracket the rest of
      // the line counts.
      inPorts = Lower(line.substr(1, end == std::string::npos ? std::string::npos : end - 1)) == "ports";
      continue;
    }
    auto eq = line.find('=');
    if (!inPorts || eq == std::string::npos) continue;
    std::string key = Lower(Trim(line.substr(0, eq)));
    if (key.size() < 4 || key.compare(0, 3, "com") != 0) continue;
    int n = 0;
    bool digits = true;
    for (size_t i = 3; i < key.size(); ++i) {
      // Checking n before multiplying keeps it at or below 1000009, so the int cannot overflow.
      if (!std::isdigit(static_cast<unsigned char>(key[i])) || n > 100000) {
        digits = false;
        break;
      }
      n = n * 10 + (key[i] - '0');
    }
    std::string device = Trim(platform::IniUnescape(line.substr(eq + 1)));
    // A repeated number takes the last non-empty device.
    if (digits && n >= 1 && !device.empty()) t.entries_[n] = device;
  }
  return t;
}

std::string PortTable::DeviceFor(int comNumber) const {
  auto it = entries_.find(comNumber);
  if (it != entries_.end()) return it->second;
  return "/dev/ttyS" + std::to_string(comNumber - 1);
}

}  // namespace serialports
