#include "DbgTrace.h"
#include "FileHeads.h"
#include "FileIds.h"
#include "FolderNotices.h"
#include "Folders.h"
#include "LoadedLibraries.h"
#include "NumberCompare.h"
#include "Pacing.h"
#include "PathText.h"
#include "platform/ProgramEnd.h"
#include "ProjectEntries.h"
#include "ProjectPaths.h"
#include "TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>

#include "platform/ErrorReport.h"
#include "platform/ProgramFolders.h"
#include "platform/ServiceSet.h"
#include "platform/UserDirs.h"
#include "shared/DataFolder.h"
#include "shared/FileOptions.h"
#include "shared/PathForms.h"

using platform::AppError;

// ---- File header and identification -------------------------------------

std::string GetFileID(const std::string& sFilename) { return SourceFileID(binio::ByteSource::File(sFilename)); }

std::string SourceFileID(const binio::ByteSource& source) {
  std::string field(32, '\0');
  if (source.InMemory()) {
    std::memcpy(field.data(), source.Data(), std::min<size_t>(source.Size(), field.size()));
  } else {
    const std::string& sFilename = source.Name();
    if (!FileExists(sFilename)) return {};
    // Shared read: the engine may still be writing a data file. A short file
    // supplies what it has and the rest stays NUL; a failed read leaves NULs.
    if (std::FILE* f = std::fopen(sFilename.c_str(), "rb")) {
      size_t got = std::fread(field.data(), 1, 32, f);
      (void)got;
      std::fclose(f);
    }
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
void RewindFile(binio::BinReader& file, int32_t BytesToWindBackBy) {
  if (BytesToWindBackBy < 0) throw binio::FormatError("rewind by a negative count");
  file.Rewind(static_cast<size_t>(BytesToWindBackBy));
}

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
  // Blanks off both ends, then the cut at the first NUL, in one copy.
  return std::string(TrimmedBytes(sInput));
}

std::string RebuildString(const std::string& sIn) {
  size_t n = sIn.find('\0');
  return n == std::string::npos ? sIn : sIn.substr(0, n);
}

bool IsCloseTo(double dFirst, double dSecond, int16_t iDP) {
  double d = std::fabs(dFirst - dSecond);
  if (iDP < 0) iDP = 0;
  return std::pow(0.1, iDP) > d;
}

bool IsDllLoaded(const std::string& Name) {
  try {
    if (Name.empty()) return false;
    // A library mapped into the process shows in its map list by path;
    // compare the file-name part.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      size_t slash = line.find('/');
      if (slash == std::string::npos) continue;
      std::string path = line.substr(slash);
      if (path == Name || TrimToFile(path) == Name) return true;
    }
    // Without the map list, ask the loader (RTLD_NOLOAD never loads).
    if (void* h = ::dlopen(Name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
      ::dlclose(h);
      return true;
    }
    return false;
  } catch (const std::exception& e) {
    DbgBox(std::string("UnLoadDLL() - Error: ") + e.what());
    return false;
  }
}

void SometimesDoEvents() { platform::PacedDoEvents(); }

static char FoldCase(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

int CompareText(const std::string& a, const std::string& b, int compare) {
  if (compare != kCompareText) return a.compare(b);
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
    unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Position of `what` in `in` from `start`, in a compare mode; an empty
// `what` is found at the start of a non-empty rest.
static size_t FindText(const std::string& in, const std::string& what, int compare, size_t start = 0) {
  if (start >= in.size()) return std::string::npos;
  if (compare != kCompareText) return in.find(what, start);
  auto from = in.begin() + static_cast<std::ptrdiff_t>(start);
  auto it = std::search(from, in.end(), what.begin(), what.end(),
                        [](char x, char y) { return FoldCase(x) == FoldCase(y); });
  return it == in.end() && !what.empty() ? std::string::npos : static_cast<size_t>(it - in.begin());
}

std::string ReadUntil(std::string& sIn, const std::string& sDelim, int bCompare) {
  size_t p = FindText(sIn, sDelim, bCompare);
  if (p == std::string::npos) return {};
  std::string part = sIn.substr(0, p);
  sIn = sIn.substr(p + sDelim.size());
  return part;
}

std::vector<std::string> Split(const std::string& sIn, const std::string& sDelim, int32_t nLimit, int bCompare) {
  // ReadUntil on a rest that starts at `pos`, without copying the rest.
  std::vector<std::string> out;
  size_t pos = 0;
  int64_t n = 0;
  for (;;) {
    size_t p = FindText(sIn, sDelim, bCompare, pos);
    if (p == std::string::npos) break;  // no delimiter: the rest is unchanged
    std::string part = sIn.substr(pos, p - pos);
    pos = p + sDelim.size();
    if (part.empty()) break;  // the delimiter is consumed; the rest follows
    out.push_back(std::move(part));
    ++n;
    if (nLimit != -1 && n >= nLimit) break;
  }
  out.push_back(sIn.substr(std::min(pos, sIn.size())));
  return out;
}

std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
  if (parts.empty()) throw AppError(9, "Subscript out of range");
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); ++i) out += parts[i] + sep;
  return out + parts.back();
}

void SortStrings(std::vector<std::string>& Strings, int16_t compare) {
  if (Strings.empty()) return;
  QuickSort(Strings, 0, static_cast<int32_t>(Strings.size()) - 1, compare);
}

void QuickSort(std::vector<std::string>& Field, int32_t LB, int32_t UB, int16_t compare) {
  if (LB >= UB) return;
  if (LB < 0 || UB >= static_cast<int32_t>(Field.size()))
    throw AppError(9, "Subscript out of range");
  int32_t i = LB, j = UB;
  // Middle index, a half rounded to the even neighbour.
  int64_t sum = static_cast<int64_t>(LB) + UB;
  int64_t mid = sum / 2;
  if (sum % 2 != 0 && mid % 2 != 0) mid += sum > 0 ? 1 : -1;
  const std::string pivot = Field[static_cast<size_t>(mid)];
  do {
    while (CompareText(Field[i], pivot, compare) < 0) ++i;
    while (CompareText(Field[j], pivot, compare) > 0) --j;
    if (i <= j) {
      std::swap(Field[i], Field[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (LB < j) QuickSort(Field, LB, j, compare);
  if (i < UB) QuickSort(Field, i, UB, compare);
}

// ---- Diagnostics trace ---------------------------------------------------

void DbgBox(const std::string& sText, int32_t, const std::string&) { platform::TraceToCurrentSet(sText); }

bool TraceTaken() { return platform::CurrentSetTraces(); }

// ---- Folders and paths ---------------------------------------------------

bool FileExists(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AbsoluteFilePath(const std::string& path) {
  const std::string p = TrimString(path);
  if (p.empty() || IsWindowsAbsolutePath(p)) return p;
  // A project-relative entry ("\Data\x.dat") is no name of the working folder.
  if (p[0] == '\\') return p;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(p, ec);
  if (ec) return p;
  return full.lexically_normal().string();
}

bool IsWindowsAbsolutePath(const std::string& s) {
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return true;
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' &&
         (s.size() == 2 || s[2] == '\\' || s[2] == '/');
}

bool CreateFolder(const std::string& dir) {
  if (dir.empty() || IsWindowsAbsolutePath(dir)) return false;
  if (DirExists(dir)) return true;
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  // A name without a parent (a relative one) is never created: it would
  // land in whatever the working folder happens to be.
  auto slash = d.rfind('/');
  if (slash == std::string::npos) return false;
  std::string parent = slash == 0 ? "/" : d.substr(0, slash);
  if (!CreateFolder(parent)) return false;
  return ::mkdir(d.c_str(), 0755) == 0 || DirExists(d);
}

bool IsFolderWritable(const std::string& dir) {
  if (!DirExists(dir)) return false;
  std::string tmpl = JoinPath(dir, ".galvora-XXXXXX");
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(tmpl.c_str());
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (IsProjectRelative(folder)) {
    // A stored project-relative folder keeps the stored form throughout.
    std::string joined = folder.back() == '/' || folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
    joined += '\\' + name;
    std::replace(joined.begin(), joined.end(), '/', '\\');
    return joined;
  }
  char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

bool IsProjectRelative(std::string_view path) { return !path.empty() && path[0] == '\\' && (path.size() < 2 || path[1] != '\\'); }

std::string GetProgramFolder() { return platform::ProgramFilesFolder(); }
std::string GetProgramLibraryFolder() { return platform::ProgramLibraryFolder(); }

using platform::HomeFolder;
using platform::XdgFolder;

// XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/Documents" form), else
// ~/Documents.
static std::string DocumentsFolder() {
  std::string home = HomeFolder();
  if (home.empty()) return {};
  std::ifstream in(XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    // A documents folder set to the home folder itself means "none".
    if (!v.empty() && v[0] == '/' && v != home) return v;
  }
  return home + "/Documents";
}

std::string GetPathSpecialfolder(int32_t CSIDL) {
  std::string f;
  switch (CSIDL) {
    case CSIDL_PERSONAL: f = DocumentsFolder(); break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: f = XdgFolder("XDG_DATA_HOME", ".local/share"); break;
    case CSIDL_PROFILE: f = HomeFolder(); break;
    default: return {};
  }
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

std::string GetPathAppData() {
  try {
    std::string base = GetPathSpecialfolder(CSIDL_APPDATA);
    if (base.empty()) return GetProgramFolder();
    // A folder that cannot be made stays the answer: the program's own
    // folder belongs to the system and the user could write nothing there.
    std::string f = JoinPath(base, "Galvora");
    CreateFolder(f);
    return f;
  } catch (const platform::ProgramEnding&) {
    throw;
  } catch (...) {
    return GetProgramFolder();
  }
}

std::string GetPathLogFile() { return JoinPath(GetPathAppData(), "galvora.log"); }

std::string CreationProblem(const std::string& folder, const std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target(folder);
  fs::path missing;
  for (fs::path above = target.parent_path(); !above.empty() && above != above.parent_path();
       above = above.parent_path()) {
    if (fs::exists(above, ec)) {
      if (!missing.empty() && !fs::is_directory(above, ec)) return reason;
      break;
    }
    missing = above;
  }
  if (missing.empty()) return reason;
  return "the folder " + missing.string() + " does not exist: is its drive mounted?";
}

std::string FolderProblem(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return CreationProblem(folder, ec.message());
  std::string tmpl = JoinPath(folder, ".galvora-XXXXXX");
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(tmpl.c_str());
  return {};
}

std::function<std::string()> SetProjectFolderProvider(std::function<std::string()> provider) {
  return platform::SetCurrentProjectFolder(std::move(provider));
}
std::string ProjectFolder() { return platform::CurrentProjectFolder(); }

static size_t LastSep(const std::string& s) { return s.find_last_of("/\\"); }

std::string TrimOffExt(const std::string& s) {
  if (s.empty() || s[0] == '\0') return {};
  // The first dot of the file-name part: a dot in a folder name is part of
  // the folder.
  size_t start = LastSep(s);
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = s.find('.', start);
  return dot == std::string::npos ? s : s.substr(0, dot);
}

std::string TrimOffLastExt(const std::string& s) {
  size_t start = LastSep(s);
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = s.rfind('.');
  return dot == std::string::npos || dot < start ? s : s.substr(0, dot);
}

std::string TrimOffOwnExt(const std::string& s, std::initializer_list<std::string_view> exts) {
  size_t start = LastSep(s);
  start = start == std::string::npos ? 0 : start + 1;
  // Dots that end the file-name part name no extension.
  size_t end = s.size();
  while (end > start && s[end - 1] == '.') --end;
  const std::string_view name(s.data(), end);
  for (std::string_view ext : exts) {
    if (end - start <= ext.size()) continue;
    const std::string_view tail = name.substr(end - ext.size());
    if (std::equal(tail.begin(), tail.end(), ext.begin(), ext.end(), [](char a, char b) { return FoldCase(a) == FoldCase(b); }))
      return std::string(name.substr(0, end - ext.size()));
  }
  return std::string(name);
}

std::string TrimOffOwnExt(const std::string& s, const std::string& ext) { return TrimOffOwnExt(s, {std::string_view(ext)}); }

std::string ExperimentFileBase(const std::string& s) { return TrimOffOwnExt(s, {".exp", ".tmp"}); }

std::string DataFileBase(const std::string& s, const std::string& fileId) {
  if (fileId == kIdData) return TrimOffOwnExt(s, ".dat");
  if (fileId == kIdDecodedData) return TrimOffOwnExt(s, ".res");
  if (fileId == kIdFra) return TrimOffOwnExt(s, ".fra");
  return TrimOffLastExt(s);
}

std::string RunFileBase(const std::string& s) { return TrimOffOwnExt(s, ".dat"); }
std::string RunDatFile(const std::string& s) { return RunFileBase(s) + ".dat"; }
std::string RunFraFile(const std::string& s) { return RunFileBase(s) + ".fra"; }

std::string TrimToFile(const std::string& s) {
  if (s.empty() || s[0] == '\0') return {};
  size_t p = LastSep(s);
  return p == std::string::npos ? s : s.substr(p + 1);
}

std::string TrimToDir(const std::string& s) {
  if (s.empty() || s[0] == '\0') return {};
  size_t p = LastSep(s);
  if (p == std::string::npos) throw AppError(5, "Invalid procedure call or argument");
  return s.substr(0, p);
}

// Characters of a UTF-8 text (continuation bytes not counted).
static size_t CharCount(const std::string& s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string TrimPath(const std::string& s) {
  if (CharCount(s) <= 72) return s;
  std::string out;
  size_t first = s.find_first_of("/\\");
  if (first != std::string::npos) {
    out = s.substr(0, first + 1);
    std::string rest = s.substr(first + 1);
    size_t second = rest.find_first_of("/\\");
    if (second != std::string::npos) out += rest.substr(0, second + 1);
  }
  // The marker uses the path's own separator.
  char sep = s.find('\\') == std::string::npos && s.find('/') != std::string::npos ? '/' : '\\';
  return out + " ... " + sep + TrimToFile(s);
}

namespace {

// A trimmed project-relative path under `folder`; unchanged without one.
std::string AbsoluteUnder(std::string p, std::string folder) {
  if (folder.empty()) return p;
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + p;
}

}  // namespace

std::string CreateAbsolutePath(const std::string& sRelPath) {
  std::string p = TrimString(sRelPath);
  // The project folder is asked for only when the path is relative to it.
  return IsProjectRelative(p) ? AbsoluteUnder(std::move(p), ProjectFolder()) : p;
}

std::string CreateAbsolutePath(const std::string& sRelPath, const std::string& folder) {
  std::string p = TrimString(sRelPath);
  return IsProjectRelative(p) ? AbsoluteUnder(std::move(p), folder) : p;
}

namespace {

// A folder with one separator after it; empty for no folder.
std::string FolderPrefix(std::string folder) {
  if (folder.empty()) return folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/";
}

// The project folder with one separator after it; empty while there is no
// project folder.
std::string ProjectFolderPrefix() { return FolderPrefix(ProjectFolder()); }

// The relative form of a trimmed path under `prefix` (a folder and its
// separator), letter case counting: a sibling folder whose name begins
// with the project folder's name stays absolute. A native name may hold a
// backslash, which the relative form would read as a separator: such a
// path stays absolute so that it names the same file.
std::string RelativeUnder(std::string_view p, std::string_view prefix) {
  if (p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0 &&
      p.find('\\', prefix.size()) == std::string_view::npos) {
    // From the folder's separator on, which becomes the leading "\".
    std::string rel(p.substr(prefix.size() - 1));
    std::replace(rel.begin(), rel.end(), '/', '\\');
    return rel;
  }
  return std::string(p);
}

}  // namespace

namespace {

// A trimmed path in its relative form under the folder `prefix()` gives
// (asked for only when the path is not relative already).
template <class Prefix>
std::string RelativeForm(std::string p, Prefix&& prefix) {
  if (IsProjectRelative(p)) {
    // Already relative: in the one stored form, whichever separators it
    // was given with.
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  }
  const std::string folder = prefix();
  if (folder.empty()) return p;
  return RelativeUnder(p, folder);
}

}  // namespace

std::string CreateRelativePath(const std::string& sAbsPath) {
  return RelativeForm(TrimString(sAbsPath), [] { return ProjectFolderPrefix(); });
}

std::string CreateRelativePath(const std::string& sAbsPath, const std::string& folder) {
  return RelativeForm(TrimString(sAbsPath), [&] { return FolderPrefix(folder); });
}

std::string_view RelativeStoredPath(std::string_view storedPath, std::string& scratch) {
  // Blanks, NUL, "/" and "\" are single bytes of the same value in both
  // encodings, and each code page byte is one whole character of the text:
  // trimming and cutting the bytes is trimming and cutting the text.
  const std::string_view p = TrimmedBytes(storedPath);
  if (IsProjectRelative(p) && p.find('/') != std::string_view::npos) {
    scratch = p;
    std::replace(scratch.begin(), scratch.end(), '/', '\\');
    return scratch;
  }
  const std::string prefix = ProjectFolderPrefix();
  if (prefix.empty()) return p;
  // The text begins with the folder exactly when the bytes begin with the
  // folder's bytes, provided the folder converts back to the same text; a
  // folder that does not (a character the code page lacks) begins no
  // stored path.
  const std::string storedPrefix = cp1252::FromUtf8(prefix);
  if (cp1252::ToUtf8(storedPrefix) != prefix) return p;
  scratch = RelativeUnder(p, storedPrefix);
  return scratch;
}

std::string CreateRelativeStoredPath(std::string_view storedPath) {
  std::string scratch;
  return std::string(RelativeStoredPath(storedPath, scratch));
}

std::string RemoveInvalidFilenameChars(const std::string& sInput) {
  std::string out;
  out.reserve(sInput.size());
  for (char c : sInput)
    if (std::strchr("\\/:*?\"<>|", c) == nullptr || c == '\0') out += c;
  return out;
}

std::string ReplaceDecimalChar(const std::string& sNumber, const std::string& sDecCharToFind,
                               const std::string& sDecCharToUse) {
  std::string out = sNumber;
  if (out.empty() || sDecCharToUse.empty()) return out;
  size_t p = out.find(sDecCharToFind);
  if (p != std::string::npos) out[p] = sDecCharToUse[0];
  return out;
}

float GetLargerOfTwo(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

