#include "FuzzSupport.h"
#include "session/SessionOptions.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/ServiceSet.h"
#include "platform/QuietUi.h"
#include "session/SessionDiagnostics.h"
#include "session/SessionRecentFiles.h"
#include "platform/binio.h"
#include "shared/RecentFiles.h"
#include "platform/MsgBoxTypes.h"

namespace fuzzsupport {

namespace {

// Answers every box with the button that declines or stops, so no reader
// goes on to copy, replace or retry anything; nothing is shown.
class SilentUi : public platform::QuietUi {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons buttons, platform::MsgIcon,
                             const std::string&) override {
    switch (buttons) {
      case platform::MsgButtons::OK: return platform::MsgResult::OK;
      case platform::MsgButtons::AbortRetryIgnore: return platform::MsgResult::Abort;
      case platform::MsgButtons::YesNo: return platform::MsgResult::No;
      default: return platform::MsgResult::Cancel;
    }
  }
};

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::abort();
}

// Tells whether any name was made in a folder since it was last asked, for
// the price of one read of a notification queue (no folder is read). A name
// made by creating, linking or moving something into the folder, or a
// folder made in it, is noticed; so is a name made in a folder made in it
// (which is new itself). Where it cannot be sure (no watch could be set,
// the queue overflowed, the folder itself was removed or moved), it answers
// "maybe" from then on, and the folder is read instead.
class NewNameWatch {
 public:
  explicit NewNameWatch(const std::string& folder)
      : queue_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = queue_ >= 0 && ::inotify_add_watch(queue_, folder.c_str(),
                                                   IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF |
                                                       IN_MOVE_SELF | IN_ONLYDIR) >= 0;
  }
  ~NewNameWatch() {
    if (queue_ >= 0) ::close(queue_);
  }
  NewNameWatch(const NewNameWatch&) = delete;
  NewNameWatch& operator=(const NewNameWatch&) = delete;

  // False when nothing has been made there since the last call; true when
  // something was, or may have been.
  bool MaybeNewNames() {
    if (!watching_) return true;
    bool seen = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = ::read(queue_, events, sizeof events);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return seen;
      if (n <= 0) return Unsure();
      seen = true;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) return Unsure();
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  bool Unsure() {
    watching_ = false;
    return true;
  }
  int queue_;
  bool watching_ = false;
};

struct Folder {
  std::string path;
  // Set while the folder is new and empty, so it has seen every name ever
  // made there.
  std::unique_ptr<NewNameWatch> watch;
  Folder() {
    // In memory where the system has a memory file system: the targets
    // that save (the read-back check, the hardware list) then write and
    // sync no disk, through the same atomic save as the program.
    const char* base = std::getenv("GALVORA_FUZZ_TMPDIR");
    if (!base || !*base) base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/galvora-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) Fail("fuzz data folder: mkdtemp");
    path = buf.data();
    watch = std::make_unique<NewNameWatch>(path);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

Folder& ThePrivateFolder() {
  static Folder folder;
  return folder;
}

}  // namespace

const std::string& PrivateFolder() { return ThePrivateFolder().path; }

namespace {

// True when the private folder holds no name at all. The folder stays open
// from the first check on and is read again from its start, so an input
// that left nothing behind (most of them) costs a seek and two reads of
// the folder, with no folder stream made for it.
bool PrivateFolderIsEmpty() {
  static const int folder = ::open(PrivateFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || ::lseek(folder, 0, SEEK_SET) != 0) return false;
  alignas(dirent64) char names[4096];
  for (;;) {
    const ssize_t n = ::getdents64(folder, names, sizeof names);
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(names + at);
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return false;
      at += entry->d_reclen;
    }
  }
}

}  // namespace

void ClearPrivateFolder() {
  // Most inputs make no file: then the folder is not even read.
  if (!ThePrivateFolder().watch->MaybeNewNames()) return;
  if (PrivateFolderIsEmpty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder(), ec))
    std::filesystem::remove_all(entry.path(), ec);
  if (ec) {
    std::fprintf(stderr, "fuzz data folder %s: %s\n", PrivateFolder().c_str(), ec.message().c_str());
    std::abort();
  }
}

binio::ByteSource InputSource(const std::string& name, const uint8_t* data, size_t size) {
  return binio::ByteSource::Memory(PrivateFolder() + "/" + name, data, size);
}

void RequireReadBack(bool readBack, const char* what) {
  if (readBack) return;
  std::fprintf(stderr, "%s read whole, saved, and then not read back\n", what);
  std::abort();
}

InputScope::InputScope() {
  static SilentUi ui;
  outerUi_ = platform::CurrentServices().ui;
  outerSettings_ = platform::CurrentServices().settings;
  platform::CurrentServices().ui = &ui;
  platform::CurrentServices().settings = &settings_;
  DebugWindowLoaded() = false;
  DataFolderPath() = PrivateFolder();
}

InputScope::~InputScope() {
  Project() = ProjectClass();
  RecentFiles() = RecentFileList();
  ClearPrivateFolder();
  platform::CurrentServices().settings = outerSettings_;
  platform::CurrentServices().ui = outerUi_;
}

}  // namespace fuzzsupport
