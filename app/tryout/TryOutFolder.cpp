#include "tryout/TryOutFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/AtomicSave.h"
#include "platform/FileIdentity.h"
#include "platform/Settings.h"
#include "platform/binio.h"
#include "tryout/TryOut.h"

namespace fs = std::filesystem;

namespace tryout {
namespace {

// The marker's first line; the lines after it list what the try-out made.
constexpr const char* kMarkerText =
    "Galvora try-out folder: made by galvora-try, which replaces it only while it holds nothing but what is "
    "listed here, unchanged.\n";
// The marker of an earlier version, which listed nothing: such a folder is
// never taken for one just as it was made.
constexpr const char* kUnlistedMarkerText =
    "Galvora try-out folder: made by galvora-try, which replaces it whole each time it starts in it.\n";

// A marker is a few kilobytes; anything much longer is not one.
constexpr size_t kMarkerLimit = 1 << 20;

std::string Named(const fs::path& folder) { return folder.string(); }

// What the try-out made at one place below its folder.
struct Made {
  bool folder = false;
  uintmax_t size = 0;
  uint64_t hash = 0;
};
// By the path relative to the try-out's folder, "/" between names.
using MadeList = std::map<std::string, Made>;

// FNV-1a of `n` more bytes, after those that gave `h`.
constexpr uint64_t kHashStart = 14695981039346656037ull;
uint64_t HashMore(uint64_t h, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return h;
}

// The size and FNV-1a hash of a plain file's bytes, read without following
// a link; false when it cannot be read.
bool Measure(const fs::path& file, Made& made) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  uint64_t h = kHashStart;
  uintmax_t size = 0;
  char buf[65536];
  for (ssize_t n; ok && (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      ok = errno == EINTR;
      continue;
    }
    h = HashMore(h, buf, static_cast<size_t>(n));
    size += static_cast<uintmax_t>(n);
  }
  ::close(fd);
  made = {false, size, h};
  return ok;
}

// Whether the plain file at `file` still has the recorded size and bytes.
bool Unchanged(const fs::path& file, const Made& recorded) {
  Made now;
  return !recorded.folder && Measure(file, now) && now.size == recorded.size && now.hash == recorded.hash;
}

// The bytes of a plain file, read without following a link; false when it
// cannot be read or is far longer than any settings file.
bool ReadSmallFile(const fs::path& file, std::string& text) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  ssize_t n = 0;
  while (text.size() <= kMarkerLimit && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  ::close(fd);
  return n == 0;
}

// The keys the program itself writes into its settings at every start and
// end, with the values it writes when the user changed nothing: the recent
// projects (the try-out's project, no other), the project to open next
// time, a clean end, and the tip window left on.
bool ProgramsOwnSetting(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& project) {
  if (section == "Recent Files") return key.rfind("Recent", 0) == 0 && (value == "-Empty-" || value == project);
  if (section == "Misc")
    return (key == "PreviousProjectPath" && value == project) || (key == "CrashCheck" && value == "False");
  return section == "Options" && key == "ShowTipOfDay" && value == "-1";
}

// Whether the try-out's settings file holds what the try-out wrote plus no
// more than what the program writes there on its own (ProgramsOwnSetting):
// a setting the user changed, or any other key, leaves it changed.
bool SettingsAsMade(const fs::path& file, const Made& recorded, const std::string& project) {
  std::string text;
  if (recorded.folder || !ReadSmallFile(file, text)) return false;
  platform::MemorySettings now;
  now.FromIni(text);
  for (const char* section : {"Recent Files", "Misc", "Options"}) {
    for (const std::string& key : now.Keys(section))
      if (ProgramsOwnSetting(section, key, now.Get(section, key), project)) now.DeleteKey(section, key);
    if (now.Keys(section).empty()) now.DeleteSection(section);
  }
  const std::string made = now.ToIni();
  return made.size() == recorded.size && HashMore(kHashStart, made.data(), made.size()) == recorded.hash;
}

// The keys Qt writes, by section, for the program's own dialogs into
// QtProject.conf beside the program's settings: the file dialogs' last
// folder, history, places, view and column widths, and the colour dialog's
// custom colours ("customColors\0", ...).
bool QtDialogsKey(const std::string& section, const std::string& key) {
  if (section == "FileDialog")
    for (const char* k : {"history", "lastVisited", "qtVersion", "shortcuts", "sidebarWidth", "treeViewHeader",
                          "viewMode"})
      if (key == k) return true;
  return section == "Qt" && key.rfind("customColors\\", 0) == 0;
}

// Where Qt keeps that state in the try-out of `target`, relative to it.
std::string QtDialogsFile(const fs::path& target) {
  const fs::path file = fs::path(PathsOf(target.string()).configHome) / "QtProject.conf";
  return file.lexically_relative(target).generic_string();
}

// Whether the file at `path` (`rel` below the try-out of `target`) is
// Qt's state of the program's own dialogs (QtDialogsKey) and nothing else:
// written by the program as its own settings are, it counts as made.
bool QtDialogsState(const std::string& rel, const fs::path& path, const fs::path& target) {
  std::string text;
  if (rel != QtDialogsFile(target) || !ReadSmallFile(path, text)) return false;
  std::istringstream lines(text);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') section = line.substr(1, line.size() - 2);
    else if (const size_t eq = line.find('='); eq == std::string::npos || !QtDialogsKey(section, line.substr(0, eq)))
      return false;
  }
  return true;
}

// Whether an entry the try-out made in the try-out of `target` (found at
// `path`, `rel` below the folder) is still as it was made: a folder still a
// folder, a file unchanged, the settings file changed only by the program
// itself.
bool StillAsMade(const std::string& rel, const fs::path& path, fs::file_type type, const Made& recorded,
                 const fs::path& target) {
  if (type == fs::file_type::directory) return recorded.folder;
  if (Unchanged(path, recorded)) return true;
  const TryOutPaths final = PathsOf(target.string());
  const std::string settings = fs::path(final.settingsFile).lexically_relative(target).generic_string();
  return rel == settings && SettingsAsMade(path, recorded, final.project);
}

using Visit = std::function<bool(const std::string& rel, const fs::path& path, fs::file_type type)>;

// Visits every entry below `root` by its path relative to it, in name
// order, each folder before what is in it; a link is visited as itself,
// never followed. False once `visit` answers false, or with `ec` set when
// a folder cannot be read.
bool Walk(const fs::path& root, const std::string& rel, const Visit& visit, std::error_code& ec) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(rel.empty() ? root : root / rel, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) return false;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string r = rel.empty() ? name : rel + "/" + name;
    const fs::file_type type = fs::symlink_status(root / r, ec).type();
    if (ec || !visit(r, root / r, type)) return false;
    if (type == fs::file_type::directory && !Walk(root, r, visit, ec)) return false;
  }
  return true;
}

// The marker's text, when the folder holds one as a plain file.
bool ReadMarker(const fs::path& folder, std::string& text) {
  const fs::path marker = folder / kMarkerName;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(marker, ec))) return false;
  const int fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  text.clear();
  char buf[4096];
  for (ssize_t n; text.size() <= kMarkerLimit && (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(fd);
  return text.rfind(kMarkerText, 0) == 0 || text.rfind(kUnlistedMarkerText, 0) == 0;
}

// What the folder's marker lists: false when it lists nothing (no marker,
// or one of an earlier version).
bool ReadMadeList(const fs::path& folder, MadeList& list) {
  std::string text;
  if (!ReadMarker(folder, text) || text.rfind(kMarkerText, 0) != 0) return false;
  std::istringstream lines(text.substr(std::strlen(kMarkerText)));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind;
    Made made;
    in >> kind;
    if (kind == "F") in >> made.size >> std::hex >> made.hash;
    else if (kind == "D") made.folder = true;
    else return false;
    std::string rel;
    in.get();  // the one blank before the path
    std::getline(in, rel);
    if (in.fail() || rel.empty()) return false;
    list[rel] = made;
  }
  return true;
}

// The entry as the user is told of it: a data file is a recorded run.
std::string Described(const std::string& rel) {
  const std::string ext = fs::path(rel).extension().string();
  const bool run = ext == ".dat" || ext == ".fra" || ext == ".DAT" || ext == ".FRA";
  return "'" + rel + "'" + (run ? ", a run recorded there" : "");
}

// The names at the top of a folder, the marker last, so that a folder
// emptied or filled part-way never holds the marker without the rest.
std::vector<std::string> EntriesOf(const fs::path& folder, std::error_code& ec) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n != kMarkerName; });
  return names;
}

// Moves `from` to `to`, never over anything there: an entry that came to
// `to` meanwhile stays, and the move fails (EEXIST).
void MoveNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
  ec.clear();
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  if (errno != EINVAL && errno != ENOSYS) {
    ec.assign(errno, std::generic_category());
    return;
  }
  // A file system without the exclusive move: looked at just before.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    ec.assign(EEXIST, std::generic_category());
    return;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) ec.assign(errno, std::generic_category());
}

// Moves the named entries of `from` into `to`; when one cannot go, those
// already moved go back and the reason is returned.
std::string MoveEntries(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
  std::error_code ec;
  for (size_t i = 0; i < names.size(); ++i) {
    MoveNoReplace(from / names[i], to / names[i], ec);
    if (!ec) continue;
    std::error_code ignored;
    while (i-- > 0) MoveNoReplace(to / names[i], from / names[i], ignored);
    return ec.message();
  }
  return {};
}

// Makes a new, empty folder of this process beside `target` ("<target>
// (earlier)", "<target> (earlier 2)", ...), never over anything: its path,
// or an empty path with the reason in *why.
fs::path MakeBeside(const fs::path& target, std::string* why) {
  for (int n = 1; n < 1000; ++n) {
    const std::string suffix = n == 1 ? " (earlier)" : " (earlier " + std::to_string(n) + ")";
    const fs::path kept = target.parent_path() / (target.filename().string() + suffix);
    if (::mkdir(kept.c_str(), 0700) == 0) return kept;
    if (errno == EEXIST) continue;
    *why = std::strerror(errno);
    return {};
  }
  *why = "every name up to \"" + target.filename().string() + " (earlier 999)\" is taken";
  return {};
}

// Moves `folder` to a new name beside `target` (MakeBeside), which the
// move replaces. The new name, or an empty path with the reason in *why.
fs::path KeepBeside(const fs::path& folder, const fs::path& target, std::string* why) {
  const fs::path kept = MakeBeside(target, why);
  if (kept.empty()) return {};
  if (::rename(folder.c_str(), kept.c_str()) == 0) return kept;
  *why = std::strerror(errno);
  ::rmdir(kept.c_str());
  return {};
}

// Removes from `folder` (the earlier try-out of `target`, moved into the
// try-out's own temporary folder) what its marker lists, each file only
// while it is as made (StillAsMade) and each listed folder once empty,
// deepest first, and the marker and the folder last when nothing else is
// left: true when the folder is gone.
bool RemoveMade(const fs::path& folder, const fs::path& target) {
  MadeList list;
  if (!ReadMadeList(folder, list)) return false;
  std::error_code ec;
  // What the program's dialogs wrote, still nothing but that, goes with
  // the settings folder it lies in.
  const std::string dialogs = QtDialogsFile(target);
  if (!list.count(dialogs) && fs::is_regular_file(fs::symlink_status(folder / dialogs, ec)) &&
      QtDialogsState(dialogs, folder / dialogs, target))
    ::unlink((folder / dialogs).c_str());
  // A path sorts after its folder's: backwards, a folder's entries go first.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const fs::path path = folder / it->first;
    if (it->second.folder) ::rmdir(path.c_str());
    else if (StillAsMade(it->first, path, fs::file_type::regular, it->second, target)) ::unlink(path.c_str());
  }
  const std::vector<std::string> left = EntriesOf(folder, ec);
  if (ec || left.size() != 1 || left.front() != kMarkerName) return false;
  ::unlink((folder / kMarkerName).c_str());
  return ::rmdir(folder.c_str()) == 0;
}

// An earlier try-out that is not as it was made: everything in it is kept
// whole in a new folder beside the target, and the target takes the new
// try-out's entries. The target itself stays in its place: it is the
// folder the running try-out holds locked.
std::string KeepEarlier(const fs::path& fresh, const fs::path& target, const std::vector<std::string>& earlier,
                        const std::string& why, std::string* note) {
  std::string failed;
  const fs::path kept = MakeBeside(target, &failed);
  if (kept.empty() || !(failed = MoveEntries(target, kept, earlier)).empty()) {
    if (!kept.empty()) ::rmdir(kept.c_str());
    return "The earlier try-out in " + Named(target) + " is not replaced: " + why + ". It could not be kept under a " +
           "new name (" + failed + "), so nothing in it was changed. Move it out, or give the try-out another " +
           "folder with --folder.";
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) ::chmod(kept.c_str(), st.st_mode & 07777);
  std::error_code ec;
  const std::vector<std::string> made = EntriesOf(fresh, ec);
  const std::string moved = ec ? ec.message() : MoveEntries(fresh, target, made);
  if (!moved.empty()) {
    if (!MoveEntries(kept, target, earlier).empty())
      return "The try-out folder could not be moved into place (" + moved +
             "), and the earlier try-out is kept whole as " + Named(kept);
    ::rmdir(kept.c_str());
    return "The try-out folder could not be moved into place: " + moved;
  }
  if (note) *note = "The earlier try-out in " + Named(target) + " is kept whole as " + Named(kept) + ": " + why + ".";
  return {};
}

// Gives the emptied target the new try-out's entries, the earlier ones
// (just as they were made) going into `aside` first and then removed.
std::string ReplaceAsMade(const fs::path& fresh, const fs::path& target, const fs::path& aside,
                          const std::vector<std::string>& earlier, std::string* note) {
  std::error_code ec;
  fs::create_directory(aside, ec);
  if (ec) return "The try-out folder " + Named(target) + " could not be read: " + ec.message();
  if (std::string why = MoveEntries(target, aside, earlier); !why.empty())
    return "The earlier try-out in " + Named(target) + " could not be moved aside: " + why;
  const std::vector<std::string> made = EntriesOf(fresh, ec);
  std::string why = ec ? ec.message() : MoveEntries(fresh, target, made);
  if (!why.empty()) {
    if (!MoveEntries(aside, target, earlier).empty())
      return "The try-out folder could not be moved into place (" + why + "), and the earlier try-out is left in " +
             Named(aside);
    return "The try-out folder could not be moved into place: " + why;
  }
  if (earlier.empty() || RemoveMade(aside, target)) return {};
  // Something came or changed in it meanwhile: all that is left is kept.
  std::string failed;
  const fs::path kept = KeepBeside(aside, target, &failed);
  if (note)
    *note = "What changed in the earlier try-out in " + Named(target) + " while it was replaced is kept in " +
            Named(kept.empty() ? aside : kept) + ".";
  return {};
}

}  // namespace

std::string MakeStaging(const fs::path& target, const fs::path& staging) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return "The try-out folder " + Named(target) + " could not be made: " + ec.message();
  // Made here or not at all: a folder of that name someone else made is
  // never written into, nor removed.
  if (::mkdir(staging.c_str(), 0700) == 0) return {};
  const int err = errno;
  if (err == EEXIST)
    return "The try-out folder " + Named(target) + " could not be made: its temporary folder " + Named(staging) +
           " is already there; it was not made by this try-out and is left as it is.";
  return "The try-out folder " + Named(target) + " could not be made: " + std::strerror(err);
}

bool WriteMarker(const fs::path& folder) {
  std::string text = kMarkerText;
  std::error_code ec;
  const bool listed = Walk(folder, "", [&](const std::string& rel, const fs::path& path, fs::file_type type) {
    if (rel.find('\n') != std::string::npos) return false;
    Made made;
    if (type == fs::file_type::directory) {
      text += "D " + rel + "\n";
      return true;
    }
    if (type != fs::file_type::regular || !Measure(path, made)) return false;
    char head[64];
    std::snprintf(head, sizeof head, "F %ju %016llx ", made.size, static_cast<unsigned long long>(made.hash));
    text += head + rel + "\n";
    return true;
  }, ec);
  if (!listed) return false;
  try {
    binio::AtomicSave save((folder / kMarkerName).string());
    save.File().Write(text.data(), text.size());
    save.Commit();
    return true;
  } catch (const binio::IoError&) {
    return false;
  }
}

bool HoldsMarker(const fs::path& folder) {
  std::string text;
  return ReadMarker(folder, text);
}

std::string NotAsMade(const fs::path& folder) {
  MadeList list;
  if (!ReadMadeList(folder, list)) return "its marker does not list what the try-out made (an earlier version made it)";
  // What the try-out did not make is named before what changed, and the
  // project folder, where the user works and the runs are recorded, is
  // looked at first: the program running in the try-out changes its
  // settings and adds to its data folder itself.
  std::string foreign, changed;
  std::error_code ec;
  const Visit visit = [&](const std::string& rel, const fs::path& path, fs::file_type type) {
    if (rel == kMarkerName) return true;
    const auto it = list.find(rel);
    if (it == list.end()) {
      if (type != fs::file_type::regular || !QtDialogsState(rel, path, folder))
        foreign = "it holds " + Described(rel) + ", which the try-out did not make";
    } else if (changed.empty() && !StillAsMade(rel, path, type, it->second, folder))
      changed = "its '" + rel + "' changed since the try-out made it";
    return foreign.empty();
  };
  const fs::path project = PathsOf(folder.string()).project;
  const std::string projectRel = project.parent_path().filename().string();
  if (fs::is_directory(fs::symlink_status(folder / projectRel, ec))) Walk(folder, projectRel, visit, ec);
  if (foreign.empty()) Walk(folder, "", visit, ec);
  if (!foreign.empty()) return foreign;
  if (!changed.empty()) return changed;
  return ec ? "it could not be read (" + ec.message() + ")" : "";
}

std::string PutInPlace(const fs::path& fresh, const fs::path& target, const fs::path& staging, std::string* note) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(target, ec))) {
    MoveNoReplace(fresh, target, ec);
    return ec ? "The try-out folder could not be moved into place: " + ec.message() : "";
  }
  // Looked at again just before anything moves.
  if (std::string problem = TryOutFolderProblem(target.string()); !problem.empty()) return problem;
  if (std::string problem = RecordedProblem(target.string()); !problem.empty()) return problem;
  const std::vector<std::string> earlier = EntriesOf(target, ec);
  if (ec) return "The try-out folder " + Named(target) + " could not be read: " + ec.message();
  if (!earlier.empty())
    if (std::string why = NotAsMade(target); !why.empty()) return KeepEarlier(fresh, target, earlier, why, note);
  return ReplaceAsMade(fresh, target, staging / "earlier", earlier, note);
}

void RemoveStaging(const fs::path& staging) {
  // The new try-out's folder is this process's own; the earlier try-out's
  // entries stay wherever one could not be removed as made.
  std::error_code ignored;
  fs::remove_all(staging / "new", ignored);
  ::rmdir((staging / "earlier").c_str());
  ::rmdir(staging.c_str());
}

std::string RecordedProblem(const std::string& folder) {
  const std::string path = TryOutFolderPath(folder);
  std::error_code ec;
  if (path.empty() || !fs::is_directory(fs::status(path, ec))) return {};
  // Every plain file a move or a replacement of the folder would take
  // along; a link is moved as a link, and what it leads to stays.
  std::string recorded;
  Walk(path, "", [&](const std::string&, const fs::path& file, fs::file_type type) {
    if (type == fs::file_type::regular && platform::MarkedBeingWritten(file.string())) recorded = file.string();
    return recorded.empty();
  }, ec);
  const std::string head = "The try-out is not started in " + path + ", and nothing in it was moved: ";
  if (!recorded.empty())
    return head + "a run records into " + recorded + " (or the file cannot be opened to ask). That run must end " +
           "first; then start the try-out again.";
  if (ec)
    return head + "what is in it could not be read (" + ec.message() + "), so it cannot be told whether a run " +
           "records into it.";
  return {};
}

std::string TryOutFolderPath(const std::string& folder) {
  std::string path = folder;
  const char* home = std::getenv("HOME");
  if (home && *home && (path == "~" || path.rfind("~/", 0) == 0)) path = home + path.substr(1);
  if (path.empty()) return {};
  fs::path p = fs::absolute(fs::path(path)).lexically_normal();
  if (!p.has_filename()) p = p.parent_path();  // "dir/", "." and ".." end in a separator once resolved
  if (p == p.root_path()) return {};
  return p.string();
}

std::string TryOutFolderProblem(const std::string& folder) {
  const std::string path = TryOutFolderPath(folder);
  if (path.empty()) return "No folder was given for the try-out.";
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (!fs::exists(st)) return {};
  if (!fs::is_directory(st))
    return "The try-out folder " + path + " cannot be used: it is a file, not a folder. Give the try-out another "
           "folder with --folder.";
  const std::vector<std::string> names = EntriesOf(path, ec);
  if (ec) return "The try-out folder " + path + " cannot be used: " + ec.message();
  if (names.empty() || HoldsMarker(path)) return {};
  return "The folder " + path + " is not empty and was not made by the try-out: nothing in it was changed. "
         "Give the try-out a new or empty folder with --folder.";
}

}  // namespace tryout
