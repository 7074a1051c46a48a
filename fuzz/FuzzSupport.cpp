#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "experiment/Project.h"
#include "platform/ServiceSet.h"
#include "platform/QuietUi.h"
#include "shared/GnrlFunc.h"
#include "shared/RecentFiles.h"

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

struct Folder {
  std::string path;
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
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& PrivateFolder() {
  static Folder folder;
  return folder.path;
}

void ClearPrivateFolder() {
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
