#pragma once
// What a file is, whatever name it is reached by: its device and inode.
// Two names of one file (a linked folder, "./", "//", "..", a second hard
// link) give one identity; a file removed and made again under the same
// name gives another. Shared by the program and the engine (std and POSIX
// only), so that both decide "the same file" by the file itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// A file a run writes or waits on carries a mark every process on the
// machine sees: a write lock on the whole file, held through the open file
// description that writes it (an open-file-description lock), so that it
// lasts exactly as long as the file stays open there, whichever thread
// closes what else. On a shared folder the file system's own lock manager
// keeps it for every machine. Answers whether the mark was taken: a file
// system that keeps no locks takes none, and the file is written all the
// same.
inline bool MarkBeingWritten(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether the file a path leads to carries that mark, whoever holds it: a
// run of this program's engine or of any other program. Asked of the file
// itself, through a descriptor of its own (never creating anything, and
// only for a plain file: no device is opened), opened for reading, or for
// writing when the file grants no reading (nothing is written through it).
// False for no file. A file that cannot be opened either way (another
// user's, or one its owner left without permissions) cannot be asked: it
// counts as possibly being written, so that nothing replaces it on a
// guess.
inline bool MarkedBeingWritten(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  constexpr int kProbe = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDONLY | kProbe);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) fd = ::open(path.c_str(), O_WRONLY | kProbe);
  // Gone meanwhile: no file, no mark.
  if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
  // A read lock conflicts with a write lock only: the probe finds a writer's
  // mark, never a reader's.
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  const bool marked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_GETLK, &probe) == 0 &&
                      probe.l_type == F_WRLCK;
  ::close(fd);
  return marked;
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
