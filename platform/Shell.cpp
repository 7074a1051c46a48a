#include "Shell.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Timer.h"
#include "platform/FreshName.h"
#include "UserDirs.h"

extern char** environ;

namespace platform {
namespace {

void MakeDirs(const std::string& dir) {
  std::string cur;
  for (size_t i = 0; i < dir.size(); ++i) {
    cur += dir[i];
    if ((dir[i] == '/' && i > 0) || i + 1 == dir.size()) ::mkdir(cur.c_str(), 0700);
  }
}

std::string UrlEncodePath(const std::string& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : p) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') o += static_cast<char>(c);
    else {
      o += '%';
      o += hex[c >> 4];
      o += hex[c & 15];
    }
  }
  return o;
}

std::string BaseName(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto s = p.rfind('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

}  // namespace

std::string DesktopShell::TrashDir() {
  std::string base = XdgFolder("XDG_DATA_HOME", ".local/share");
  return base.empty() ? std::string() : base + "/Trash";
}

namespace {

// Starts a program with its arguments and standard input on /dev/null;
// the child's id, or -1 when it could not be started.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// How long an opened document's handler is watched for a failure, and the
// step of that watch (the program's events run meanwhile).
constexpr int64_t kOpenWatchMs = 1000;
constexpr int64_t kOpenWatchStepMs = 25;

}  // namespace

bool DesktopShell::StartProgram(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = Spawn(program, args);
  if (pid < 0) return false;
  // The program runs on its own; its exit status is collected so that no
  // finished child is left behind.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

bool DesktopShell::OpenDocument(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  pid_t pid = Spawn("xdg-open", {pathOrUrl});
  if (pid < 0) return false;
  // xdg-open ends at once with a failure when no program takes the
  // document; when it hands the document on it ends with success, or stays
  // while the program it started runs. So a failure in its first moment
  // is reported, and one still running then has opened the document.
  auto status = std::make_shared<std::promise<int>>();
  std::future<int> ended = status->get_future();
  std::thread([pid, status] {
    int st = 0;
    if (::waitpid(pid, &st, 0) != pid) st = 0;
    status->set_value(st);
  }).detach();
  for (int64_t waited = 0; waited < kOpenWatchMs; waited += kOpenWatchStepMs) {
    if (ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      const int st = ended.get();
      return WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }
    WaitDelay(kOpenWatchStepMs);
  }
  return true;
}

namespace {

// Moves absPath into the trash folder `trash` (files/ and info/ below it)
// under a name free in both; the info file records absPath. Returns 0, or
// the errno of the failed step with its reason in *why.
int TrashInto(const std::string& trash, const std::string& absPath, std::string* why) {
  MakeDirs(trash + "/files");
  MakeDirs(trash + "/info");

  // Pick a name free in both files/ and info/; the info file is created
  // exclusively first so two moves never claim the same name.
  std::string name = BaseName(absPath);
  std::string base = name;
  int fd = -1;
  std::string infoPath;
  for (int n = 1; n < 10000; ++n) {
    infoPath = trash + "/info/" + name + ".trashinfo";
    fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      struct stat tmp;
      if (::lstat((trash + "/files/" + name).c_str(), &tmp) != 0) break;
      ::close(fd);
      ::unlink(infoPath.c_str());
      fd = -1;
    }
    name = base + "." + std::to_string(n);
  }
  if (fd < 0) {
    *why = "No free name in the trash for " + absPath + ".";
    return EEXIST;
  }

  char date[32];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string info = "[Trash Info]\nPath=" + UrlEncodePath(absPath) + "\nDeletionDate=" + date + "\n";
  bool wrote = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
  ::close(fd);
  if (!wrote) {
    ::unlink(infoPath.c_str());
    *why = "Cannot write to the trash folder " + trash + ".";
    return EIO;
  }
  // A file put into the trash under that name meanwhile is never replaced.
  if (const std::error_code moved = binio::RenameNoReplace(absPath, trash + "/files/" + name)) {
    int e = moved.value();
    ::unlink(infoPath.c_str());
    *why = "Cannot move " + absPath + " to the trash: " + std::strerror(e);
    return e;
  }
  return 0;
}

// The top folder of the file system that holds `path`: the last folder
// upwards that is still on the same device.
std::string MountTop(const std::string& path, dev_t dev) {
  std::string top = path;
  for (;;) {
    auto slash = top.rfind('/');
    if (slash == std::string::npos) return "/";
    std::string parent = slash == 0 ? "/" : top.substr(0, slash);
    struct stat st;
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != dev) return top;
    if (parent == "/") return "/";
    top = parent;
  }
}

}  // namespace

bool DesktopShell::MoveToTrash(const std::string& absPath, std::string* error) {
  std::string why;
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (absPath.empty() || absPath[0] != '/') return fail("The path " + absPath + " is not a full path.");
  struct stat st;
  if (::lstat(absPath.c_str(), &st) != 0) return fail("The file " + absPath + " does not exist.");

  std::string trash = TrashDir();
  if (trash.empty()) return fail("There is no trash folder for " + absPath + ".");
  int e = TrashInto(trash, absPath, &why);
  if (e == 0) return true;
  if (e != EXDEV) return fail(why);

  // A file on another drive goes to that drive's own trash folder,
  // .Trash-<user id> at its top, which must be a real folder of ours.
  std::string top = MountTop(absPath, st.st_dev);
  std::string driveTrash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(::getuid());
  ::mkdir(driveTrash.c_str(), 0700);
  struct stat ts;
  if (::lstat(driveTrash.c_str(), &ts) != 0 || !S_ISDIR(ts.st_mode) || ts.st_uid != ::getuid())
    return fail("The file " + absPath + " is on another drive than the trash; it was not moved.");
  if (TrashInto(driveTrash, absPath, &why) != 0) return fail(why);
  return true;
}

}  // namespace platform
