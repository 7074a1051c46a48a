#include "GnrlFunc.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ErrorReport.h"

// ---- File header and identification -------------------------------------

std::string GetFileID(const std::string& sFilename) {
  if (!FileExists(sFilename)) return {};
  std::string field(32, '\0');
  // Shared read: the engine may still be writing a data file.
  if (std::FILE* f = std::fopen(sFilename.c_str(), "rb")) {
    size_t got = std::fread(field.data(), 1, 32, f);
    (void)got;  // a short file supplies what it has; the rest stays NUL
    std::fclose(f);
  }
  field = cp1252::ToUtf8(field);
  if (field.find(kIdGraph) != std::string::npos) return kIdGraph;
  return TrimString(field);
}

std::string GetFileVersion(const std::string& sFilename) {
  binio::BinFile f(sFilename, binio::BinFile::Mode::Read);
  f.ReadText(32);
  return TrimString(f.ReadText(16));
}

void RewindFile(binio::BinFile& file, int32_t BytesToWindBackBy) { file.Rewind(BytesToWindBackBy); }

// ---- Text helpers --------------------------------------------------------

std::string TrimStringInOut(std::string& s) {
  if (s.empty()) return {};
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) {
    s.clear();
    return {};
  }
  size_t e = s.find_last_not_of(' ');
  s = s.substr(b, e - b + 1);
  return RebuildString(s);
}

std::string TrimString(const std::string& sInput) {
  std::string s = sInput;
  return TrimStringInOut(s);
}

std::string RebuildString(const std::string& sIn) {
  size_t n = sIn.find('\0');
  return n == std::string::npos ? sIn : sIn.substr(0, n);
}

// ---- Diagnostics trace ---------------------------------------------------

bool DebugWindowLoaded = false;
namespace {
std::mutex g_dbgMu;
std::function<void(const std::string&)> g_dbgSink;
}  // namespace

void SetDbgBoxSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lk(g_dbgMu);
  g_dbgSink = std::move(sink);
}

void DbgBox(const std::string& sText, int32_t, const std::string&) {
  if (!DebugWindowLoaded) return;
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lk(g_dbgMu);
    sink = g_dbgSink;
  }
  if (sink) sink(sText);
}

// ---- Folders and paths ---------------------------------------------------

std::string DataFolderPath;

bool FileExists(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& dir) {
  if (dir.empty()) return false;
  if (DirExists(dir)) return true;
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  auto slash = d.rfind('/');
  if (slash == std::string::npos) return ::mkdir(d.c_str(), 0755) == 0 || DirExists(d);
  std::string parent = slash == 0 ? "/" : d.substr(0, slash);
  if (!CreateFolder(parent)) return false;
  return ::mkdir(d.c_str(), 0755) == 0 || DirExists(d);
}

bool IsFolderWritable(const std::string& dir) {
  std::string tmpl = dir + "/.galvora-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(tmpl.c_str());
  return true;
}

std::string GetProgramFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

static std::string XdgDataHome() {
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && *x) return x;
  const char* h = std::getenv("HOME");
  return std::string(h ? h : "/tmp") + "/.local/share";
}

std::string GetPathAppData() {
  std::string f = XdgDataHome() + "/Galvora";
  if (!CreateFolder(f)) return GetProgramFolder();
  return f;
}

std::string GetPathLogFile() { return GetPathAppData() + "/galvora.log"; }

std::string GetPathMyData() {
  if (!DataFolderPath.empty()) return DataFolderPath;
  const char* h = std::getenv("HOME");
  std::string f = std::string(h ? h : "/tmp") + "/Documents/My Data/Galvora";
  if (!(CreateFolder(f) && IsFolderWritable(f))) f = GetProgramFolder();
  DbgBox("Data folder is : " + f);
  DataFolderPath = f;
  return f;
}

namespace {
std::function<std::string()> g_projectFolder;
}
void SetProjectFolderProvider(std::function<std::string()> provider) { g_projectFolder = std::move(provider); }
std::string ProjectFolder() { return g_projectFolder ? g_projectFolder() : std::string(); }

static size_t LastSep(const std::string& s) { return s.find_last_of("/\\"); }

std::string TrimOffExt(const std::string& s) {
  if (s.empty() || s[0] == '\0') return {};
  size_t start = LastSep(s);
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = s.find('.', start);
  return dot == std::string::npos ? s : s.substr(0, dot);
}

std::string TrimToFile(const std::string& s) {
  if (s.empty() || s[0] == '\0') return {};
  size_t p = LastSep(s);
  return p == std::string::npos ? s : s.substr(p + 1);
}

std::string TrimToDir(const std::string& s) {
  if (s.empty() || s[0] == '\0') return {};
  size_t p = LastSep(s);
  if (p == std::string::npos) throw platform::AppError(5, "Invalid procedure call or argument");
  return s.substr(0, p);
}

std::string TrimPath(const std::string& s) {
  if (s.size() <= 72) return s;
  std::string out;
  size_t first = s.find_first_of("/\\");
  if (first != std::string::npos) {
    out = s.substr(0, first + 1);
    std::string rest = s.substr(first + 1);
    size_t second = rest.find_first_of("/\\");
    if (second != std::string::npos) out += rest.substr(0, second + 1);
  }
  char sep = s.find('/') != std::string::npos && s.find('\\') == std::string::npos ? '/' : '\\';
  return out + " ... " + sep + TrimToFile(s);
}

std::string CreateAbsolutePath(const std::string& sRelPath) {
  std::string p = TrimString(sRelPath);
  if (p.size() >= 1 && p[0] == '\\' && (p.size() < 2 || p[1] != '\\')) {
    std::string folder = ProjectFolder();
    if (folder.empty()) return p;
    std::string native = p;
    for (char& c : native)
      if (c == '\\') c = '/';
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + native;
  }
  return p;
}

std::string CreateRelativePath(const std::string& sAbsPath) {
  std::string p = TrimString(sAbsPath);
  std::string folder = ProjectFolder();
  if (folder.empty()) return p;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string prefix = folder + "/";
  if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0) {
    std::string rel = p.substr(folder.size());
    for (char& c : rel)
      if (c == '/') c = '\\';
    return rel;
  }
  return p;
}
