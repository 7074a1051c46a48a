/*
 * Keeps open binary files in a map from file number to stream, path and file identity. A caller
 * asks for a free number, opens a file on it, writes through it and closes it; each map access is
 * made under the mutex.
 */
#include "FraFileNumbers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/binio.h"

namespace fra {

int16_t FraFiles::FreeFile() {
  std::lock_guard lock(m_);
  // The number is not reserved. If two callers get the same one, the later open is refused.
  for (int n = 1; n <= INT16_MAX; ++n)
    if (!t_.count(static_cast<int16_t>(n))) return static_cast<int16_t>(n);
  return 0;
}

bool FraFiles::OpenBinaryFile(int16_t number, const std::string& path, std::string* why) {
  std::lock_guard lock(m_);
  if (number < 1 || path.empty() || t_.count(number)) {
    if (why) *why = "no file number is free for " + path;
    return false;
  }
  std::FILE* f = nullptr;
  try {
    const int fd = binio::CreateNewFile(path, O_RDWR);
    f = ::fdopen(fd, "w+b");
    if (!f) {
      // Saved at once, because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      throw binio::IoError("cannot open file " + path + ": " + std::strerror(err), err);
    }
  } catch (const binio::IoError& e) {
    if (why) *why = e.what();
    return false;
  }
  const platform::FileIdentity identity = platform::FileIdentity::OfDescriptor(::fileno(f));
  t_[number] = OpenFile{std::unique_ptr<std::FILE, Closer>(f), path, identity};
  return true;
}

bool FraFiles::WriteBinaryFile(int16_t number, const void* bytes, size_t count) {
  std::lock_guard lock(m_);
  auto it = t_.find(number);
  if (it == t_.end()) return false;
  std::FILE* f = it->second.file.get();
  // Flushing hands each record to the system before success is reported.
  return std::fwrite(bytes, 1, count, f) == count && std::fflush(f) == 0;
}

bool FraFiles::CloseBinaryFile(int16_t number) {
  std::lock_guard lock(m_);
  auto it = t_.find(number);
  if (it == t_.end()) return false;
  // Erasing the entry closes the stream through its Closer.
  t_.erase(it);
  return true;
}

bool FraFiles::BinaryFileOpen(int16_t number) {
  std::lock_guard lock(m_);
  return t_.count(number) != 0;
}

std::string FraFiles::BinaryFilePath(int16_t number) {
  std::lock_guard lock(m_);
  auto it = t_.find(number);
  return it == t_.end() ? std::string() : it->second.path;
}

int16_t FraFiles::OpenNumberOf(const std::string& path) {
  // The path is looked up before locking, so a slow disk does not hold up other callers.
  const platform::FileIdentity file = platform::FileIdentity::OfPath(path);
  std::lock_guard lock(m_);
  for (const auto& [n, f] : t_)
    if (file.SameAs(f.identity)) return n;
  return 0;
}

}  // namespace fra
