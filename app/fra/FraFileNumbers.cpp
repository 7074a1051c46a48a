#include "FraFileNumbers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/binio.h"
#include "shared/Session.h"

namespace fra {
namespace {

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct OpenFile {
  std::unique_ptr<std::FILE, Closer> file;
  std::string path;
};

// The session's open analyser files by number, under the lock (engine
// events and the sequencer's timers reach them).
struct FileNumbers {
  std::mutex m;
  std::map<int16_t, OpenFile> t;
};

FileNumbers& Files() { return app::SessionPart<FileNumbers>(app::PartSlot::FraFileNumbers); }
std::mutex& Lock() { return Files().m; }
std::map<int16_t, OpenFile>& Table() { return Files().t; }

}  // namespace

int16_t FreeFile() {
  std::lock_guard lock(Lock());
  for (int n = 1; n <= INT16_MAX; ++n)
    if (!Table().count(static_cast<int16_t>(n))) return static_cast<int16_t>(n);
  return 0;
}

bool OpenBinaryFile(int16_t number, const std::string& path, std::string* why) {
  std::lock_guard lock(Lock());
  if (number < 1 || path.empty() || Table().count(number)) {
    if (why) *why = "no file number is free for " + path;
    return false;
  }
  std::FILE* f = nullptr;
  try {
    const int fd = binio::CreateNewFile(path, O_RDWR);
    f = ::fdopen(fd, "w+b");
    if (!f) {
      const int err = errno;
      ::close(fd);
      throw binio::IoError("cannot open file " + path + ": " + std::strerror(err), err);
    }
  } catch (const binio::IoError& e) {
    if (why) *why = e.what();
    return false;
  }
  Table()[number] = OpenFile{std::unique_ptr<std::FILE, Closer>(f), path};
  return true;
}

bool WriteBinaryFile(int16_t number, const void* bytes, size_t count) {
  std::lock_guard lock(Lock());
  auto it = Table().find(number);
  if (it == Table().end()) return false;
  std::FILE* f = it->second.file.get();
  return std::fwrite(bytes, 1, count, f) == count && std::fflush(f) == 0;
}

bool CloseBinaryFile(int16_t number) {
  std::lock_guard lock(Lock());
  auto it = Table().find(number);
  if (it == Table().end()) return false;
  Table().erase(it);
  return true;
}

bool BinaryFileOpen(int16_t number) {
  std::lock_guard lock(Lock());
  return Table().count(number) != 0;
}

std::string BinaryFilePath(int16_t number) {
  std::lock_guard lock(Lock());
  auto it = Table().find(number);
  return it == Table().end() ? std::string() : it->second.path;
}

int16_t OpenNumberOf(const std::string& path) {
  std::lock_guard lock(Lock());
  for (const auto& [n, f] : Table())
    if (f.path == path) return n;
  return 0;
}

}  // namespace fra
