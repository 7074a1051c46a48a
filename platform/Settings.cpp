#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "ErrorReport.h"
#include "IniText.h"
#include "UserDirs.h"
#include "binio.h"

namespace platform {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

MemorySettings::Section* MemorySettings::Find(const std::string& section) {
  for (auto& s : sections_)
    if (EqualsNoCase(s.name, section)) return &s;
  return nullptr;
}
const MemorySettings::Section* MemorySettings::Find(const std::string& section) const {
  for (auto& s : sections_)
    if (EqualsNoCase(s.name, section)) return &s;
  return nullptr;
}

std::string MemorySettings::Get(const std::string& section, const std::string& key,
                                const std::string& def) const {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  if (const Section* s = Find(section))
    for (auto& e : s->entries)
      if (EqualsNoCase(e.key, key)) return e.value;
  return def;
}

bool MemorySettings::Has(const std::string& section, const std::string& key) const {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  if (const Section* s = Find(section))
    for (auto& e : s->entries)
      if (EqualsNoCase(e.key, key)) return true;
  return false;
}

void MemorySettings::Set(const std::string& section, const std::string& key, const std::string& value) {
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    Section* s = Find(section);
    if (!s) {
      sections_.push_back({section, {}});
      s = &sections_.back();
    }
    bool found = false;
    for (auto& e : s->entries)
      if (EqualsNoCase(e.key, key)) {
        e.value = value;
        found = true;
      }
    if (!found) s->entries.push_back({key, value});
  }
  Touched();
}

void MemorySettings::DeleteKey(const std::string& section, const std::string& key) {
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    Section* s = Find(section);
    if (!s) return;
    std::erase_if(s->entries, [&](const Entry& e) { return EqualsNoCase(e.key, key); });
  }
  Touched();
}

void MemorySettings::DeleteSection(const std::string& section) {
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    std::erase_if(sections_, [&](const Section& s) { return EqualsNoCase(s.name, section); });
  }
  Touched();
}

void MemorySettings::Touched() {
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    if (updateDepth_ > 0) {
      pending_ = true;
      return;
    }
  }
  Changed();
}

void MemorySettings::BeginUpdate() {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  ++updateDepth_;
}

void MemorySettings::EndUpdate() {
  bool save = false;
  {
    std::lock_guard<std::recursive_mutex> lk(mu_);
    if (updateDepth_ > 0 && --updateDepth_ == 0 && pending_) {
      pending_ = false;
      save = true;
    }
  }
  if (save) Changed();
}

std::vector<std::string> MemorySettings::Keys(const std::string& section) const {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  std::vector<std::string> out;
  if (const Section* s = Find(section))
    for (auto& e : s->entries) out.push_back(e.key);
  return out;
}

std::string MemorySettings::ToIni() const {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  std::ostringstream os;
  for (auto& s : sections_) {
    os << "[" << s.name << "]\n";
    for (auto& e : s.entries) os << e.key << "=" << IniEscape(e.value) << "\n";
    os << "\n";
  }
  return os.str();
}

void MemorySettings::FromIni(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lk(mu_);
  sections_.clear();
  // A file saved by a text editor may start with a byte-order mark.
  std::istringstream is(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string line;
  Section* cur = nullptr;
  while (std::getline(is, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      auto end = line.find(']');
      std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
      cur = Find(name);
      if (!cur) {
        sections_.push_back({name, {}});
        cur = &sections_.back();
      }
      continue;
    }
    auto eq = line.find('=');
    if (!cur || eq == std::string::npos) continue;
    // Blanks around a hand-typed key name are not part of it; the value is
    // kept exactly (a separator setting may be a blank or a tab).
    std::string key = line.substr(0, eq), value = IniUnescape(line.substr(eq + 1));
    size_t kb = key.find_first_not_of(" \t"), ke = key.find_last_not_of(" \t");
    key = kb == std::string::npos ? std::string() : key.substr(kb, ke - kb + 1);
    bool found = false;
    for (auto& e : cur->entries)
      if (EqualsNoCase(e.key, key)) e.value = value, found = true;
    if (!found) cur->entries.push_back({key, value});
  }
}

IniSettings::IniSettings(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return;  // no settings yet: the defaults serve
  std::ifstream in(path_, std::ios::binary);
  std::stringstream ss;
  if (in) ss << in.rdbuf();
  if (!in || in.bad() || !S_ISREG(st.st_mode)) {
    // A settings file that is there but cannot be read is never saved over:
    // the user's settings in it would be lost.
    unreadable_ = true;
    return;
  }
  FromIni(ss.str());
}

static void MakeDirs(const std::string& dir) {
  std::string cur;
  for (size_t i = 0; i < dir.size(); ++i) {
    cur += dir[i];
    if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) ::mkdir(cur.c_str(), 0755);
  }
}

void IniSettings::Changed() {
  auto slash = path_.rfind('/');
  if (slash != std::string::npos) MakeDirs(path_.substr(0, slash));
  try {
    if (path_.empty()) throw std::runtime_error("there is no home folder to keep them in");
    if (unreadable_) throw std::runtime_error("the file could not be read when the program started, so it is left as it is");
    binio::AtomicSave save(path_);
    std::string text = ToIni();
    save.File().Write(text.data(), text.size());
    save.Commit();
    lastError_.clear();
  } catch (const std::exception& e) {
    // The settings stay in memory for this run. The user is told once, not
    // again for every setting until a save works again.
    bool first = lastError_.empty();
    lastError_ = e.what();
    if (first)
      errorReport().Report({"Settings", "Save", 75, "The settings could not be saved to " + path_ + ": " + lastError_});
  }
}

std::string IniSettings::DefaultPath() {
  // Without any home folder there is no per-user place: an empty path keeps
  // the settings in memory for the run (the failed save is reported once).
  std::string base = XdgFolder("XDG_CONFIG_HOME", ".config");
  return base.empty() ? std::string() : base + "/Galvora/galvora.ini";
}

}  // namespace platform
