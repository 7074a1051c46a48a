#pragma once
// What a file is, whatever name it is reached by: its device and inode.
// Two names of one file (a linked folder, "./", "//", "..", a second hard
// link) give one identity; a file removed and made again under the same
// name gives another. Shared by the program and the engine (std and POSIX
// only), so that both decide "the same file" by the file itself.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool known = false;  // false: no file was there (or it could not be asked)

  // The identity of the file a name leads to (links followed); unknown
  // when no file is there.
  static FileIdentity OfPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return Of(st);
  }
  // The identity of an open file.
  static FileIdentity OfDescriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return Of(st);
  }
  static FileIdentity Of(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), true};
  }

  // Both known and the same file. An unknown identity is no file's: it is
  // never the same as another, not even as another unknown one.
  bool SameAs(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

// Whether this program holds the file open for writing (a run's data file
// the engine writes, or one that waits for the disk): such a file is never
// replaced by another of the program's roads. Asked of the program's own
// open files (/proc/self/fd); false where they cannot be listed.
inline bool HeldOpenForWritingHere(const FileIdentity& file) {
  if (!file.known) return false;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  const int own = ::dirfd(fds);
  bool held = false;
  while (const dirent* e = ::readdir(fds)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const int fd = std::atoi(e->d_name);
    if (fd == own) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !FileIdentity::Of(st).SameAs(file)) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
      held = true;
      break;
    }
  }
  ::closedir(fds);
  return held;
}

// The path made absolute with ".", "..", repeated separators and every
// link of the part that exists resolved: two spellings of one place give
// one text, also for a file not made yet. The path as given when even that
// fails.
inline std::string CanonicalPath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : canonical.string();
}

// Whether two names lead to one file: by device and inode when both
// files exist, else (a file not made yet, or gone) by their canonical
// paths.
inline bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const FileIdentity ia = FileIdentity::OfPath(a), ib = FileIdentity::OfPath(b);
  if (ia.known && ib.known) return ia.SameAs(ib);
  if (ia.known != ib.known) return false;
  return CanonicalPath(a) == CanonicalPath(b);
}

}  // namespace platform
