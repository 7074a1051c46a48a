#include "Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "ErrorReport.h"
#include "IniText.h"
#include "LockFile.h"
#include "UserDirs.h"
#include "AtomicSave.h"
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
  try {
    FromIni(ReadNow());
  } catch (const std::exception&) {
    // Read again at each save, which refuses while it stays unreadable:
    // the defaults serve meanwhile.
  }
}

std::string IniSettings::ReadNow() const {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) return {};  // no settings yet: the defaults serve
  std::ifstream in(path_, std::ios::binary);
  std::stringstream ss;
  if (in) ss << in.rdbuf();
  // A settings file that is there but cannot be read is never saved over:
  // the user's settings in it would be lost.
  if (!in || in.bad() || !S_ISREG(st.st_mode))
    throw std::runtime_error("the file could not be read, so it is left as it is");
  return ss.str();
}

void IniSettings::Record(Change change) {
  std::lock_guard<std::recursive_mutex> lk(saveMu_);
  unsaved_.push_back(std::move(change));
}

void IniSettings::Set(const std::string& section, const std::string& key, const std::string& value) {
  Record({Change::Kind::Set, section, key, value});
  MemorySettings::Set(section, key, value);
}

void IniSettings::DeleteKey(const std::string& section, const std::string& key) {
  Record({Change::Kind::DeleteKey, section, key, {}});
  MemorySettings::DeleteKey(section, key);
}

void IniSettings::DeleteSection(const std::string& section) {
  Record({Change::Kind::DeleteSection, section, {}, {}});
  MemorySettings::DeleteSection(section);
}

namespace {

// One line of a settings file as the reader takes it: a section heading,
// a key line (with its key, trimmed) or anything else (blank, comment,
// a line without "=").
struct IniLine {
  std::string text;  // as in the file, without its line break
  bool heading = false;
  std::string name;  // section name of a heading, key of a key line
  bool keyLine = false;
};

IniLine ParseLine(std::string text) {
  IniLine l;
  l.text = std::move(text);
  std::string t = l.text;
  if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t = t.substr(3);
  if (!t.empty() && t.back() == '\r') t.pop_back();
  if (t.empty() || t[0] == ';' || t[0] == '#') return l;
  if (t[0] == '[') {
    const size_t end = t.find(']');
    l.heading = true;
    l.name = t.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    return l;
  }
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return l;
  const std::string key = t.substr(0, eq);
  const size_t kb = key.find_first_not_of(" \t"), ke = key.find_last_not_of(" \t");
  l.name = kb == std::string::npos ? std::string() : key.substr(kb, ke - kb + 1);
  l.keyLine = true;
  return l;
}

// The settings text made into lines; `crlf` tells whether its lines end
// with a carriage return too, so that added lines match.
std::vector<IniLine> SplitLines(const std::string& text, bool& crlf) {
  std::vector<IniLine> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(ParseLine(text.substr(from, nl - from)));
    from = nl + 1;
  }
  crlf = !lines.empty() && !lines.front().text.empty() && lines.front().text.back() == '\r';
  return lines;
}

std::string JoinLines(const std::vector<IniLine>& lines) {
  std::string out;
  for (const IniLine& l : lines) out += l.text + "\n";
  return out;
}

// The line a key gets: its name as the file already writes it, "=", and
// the value escaped.
std::string KeyLineText(const std::string& keyAsWritten, const std::string& value, bool crlf) {
  return keyAsWritten + "=" + IniEscape(value) + (crlf ? "\r" : "");
}

void SetIn(std::vector<IniLine>& lines, const IniSettings::Change& c, bool crlf) {
  bool inSection = false, found = false;
  size_t lastOfSection = lines.size();  // after the last line of the last such section
  for (size_t i = 0; i < lines.size(); ++i) {
    IniLine& l = lines[i];
    if (l.heading) inSection = EqualsNoCase(l.name, c.section);
    if (!inSection) continue;
    const bool blank = l.text.empty() || l.text == "\r";
    if (!blank) lastOfSection = i;
    if (l.keyLine && EqualsNoCase(l.name, c.key)) {
      const std::string written = l.text.substr(0, l.text.find('='));
      l.text = KeyLineText(written, c.value, crlf && !l.text.empty() && l.text.back() == '\r');
      found = true;
    }
  }
  if (found) return;
  const IniLine added = ParseLine(KeyLineText(c.key, c.value, crlf));
  if (lastOfSection < lines.size()) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), added);
    return;
  }
  const std::string end = crlf ? "\r" : "";
  if (!lines.empty() && !(lines.back().text.empty() || lines.back().text == "\r")) lines.push_back(ParseLine(end));
  lines.push_back(ParseLine("[" + c.section + "]" + end));
  lines.push_back(added);
  lines.push_back(ParseLine(end));
}

}  // namespace

std::string IniSettings::Apply(const std::string& text, const Change& c) {
  bool crlf = false;
  std::vector<IniLine> lines = SplitLines(text, crlf);
  if (c.kind == Change::Kind::Set) {
    SetIn(lines, c, crlf);
    return JoinLines(lines);
  }
  bool inSection = false;
  std::erase_if(lines, [&](const IniLine& l) {
    if (l.heading) inSection = EqualsNoCase(l.name, c.section);
    if (!inSection) return false;
    if (c.kind == Change::Kind::DeleteSection) return true;
    return l.keyLine && EqualsNoCase(l.name, c.key);
  });
  return JoinLines(lines);
}

static void MakeDirs(const std::string& dir) {
  std::string cur;
  for (size_t i = 0; i < dir.size(); ++i) {
    cur += dir[i];
    if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) ::mkdir(cur.c_str(), 0755);
  }
}

void IniSettings::Changed() {
  std::lock_guard<std::recursive_mutex> lk(saveMu_);
  auto slash = path_.rfind('/');
  if (slash != std::string::npos) MakeDirs(path_.substr(0, slash));
  try {
    if (path_.empty()) throw std::runtime_error("there is no home folder to keep them in");
    // Every program of the user takes this lock around reading and
    // replacing the file, so no change of one is lost to another's save.
    LockFile lock;
    std::string why;
    if (lock.AcquireWaiting(path_ + ".lock", &why) != LockFile::Result::Held) throw std::runtime_error(why);
    std::string text = ReadNow();
    for (const Change& c : unsaved_) text = Apply(text, c);
    binio::AtomicSave save(path_);
    save.File().Write(text.data(), text.size());
    save.Commit();
    unsaved_.clear();
    // What the file now holds, other programs' keys included.
    FromIni(text);
    lastError_.clear();
  } catch (const std::exception& e) {
    // The settings stay in memory for this run, and their changes are
    // made to the file at the next save that works. The user is told
    // once, not again for every setting until a save works again.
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
