#pragma once
// Files the program makes beside a user's files without ever replacing one:
// a backup, a file set aside, a temporary file of a run. Each is made under
// a name nothing holds (created exclusively, never through a link), the
// next numbered name when the first is taken, and is removed later only
// while the name still holds the very file made (device and inode), so a
// file the user put there meanwhile stays. Shared by the program and the
// engine (header-only, std and POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "platform/binio.h"

namespace binio {

// A file as the file system knows it, whatever name reaches it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity& o) const { return known && o.known && device == o.device && inode == o.inode; }
  // The file the path leads to (through links); unknown when there is none.
  static FileIdentity Of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
  }
  // The file the name itself holds (a link is itself, not its target).
  static FileIdentity OfName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
  }
  static FileIdentity OfOpen(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
  }
};

// A file as its maker left it: which file, its length and its last change.
// A file written over in place since (same file, new contents) no longer
// matches.
struct FileStamp {
  FileIdentity file;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileStamp& o) const {
    return file == o.file && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
  // What the name itself holds now (a link is itself).
  static FileStamp OfName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {{st.st_dev, st.st_ino, true}, st.st_size, st.st_mtim};
  }
};

// True when both paths lead to one file (another spelling, a link, a
// second hard link). Paths that lead nowhere are never the same.
inline bool SameFile(const std::string& a, const std::string& b) { return FileIdentity::Of(a) == FileIdentity::Of(b); }

// The n-th name of a series: `stem + suffix` first, then
// `stem + "." + n + suffix` (cell.old, cell.2.old, cell.3.old ...).
inline std::string NumberedName(const std::string& stem, const std::string& suffix, int n) {
  return n <= 1 ? stem + suffix : stem + "." + std::to_string(n) + suffix;
}

// Names tried before a series gives up.
inline constexpr int kMaxNumberedNames = 9999;

// Calls make(name) on the names of the series in turn while it answers
// EEXIST (the name is taken); returns the name it accepted. Any other
// error, or a series used up, throws IoError naming the first name.
template <class Make>
std::string AtFreeName(const std::string& stem, const std::string& suffix, Make&& make) {
  std::error_code ec;
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string name = NumberedName(stem, suffix, n);
    ec = make(name);
    if (!ec) return name;
    if (ec != std::errc::file_exists) break;
  }
  const std::string first = NumberedName(stem, suffix, 1);
  if (ec == std::errc::file_exists)
    throw IoError("cannot make " + first + ": every name of its series up to " +
                      NumberedName(stem, suffix, kMaxNumberedNames) + " is taken",
                  EEXIST);
  throw IoError("cannot make " + first + ": " + ec.message(), ec.value());
}

// Creates `path` as a new file: never over anything, never through a link.
// Returns its descriptor, or -1 with errno (EEXIST when the name is taken,
// by a link too).
inline int CreateExclusive(const std::string& path, int access = O_WRONLY, mode_t mode = 0666) {
  const int fd = ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0 && errno == ELOOP) errno = EEXIST;
  return fd;
}

// Removes `path` only while its name holds the file `made`; true when it
// was removed or is gone already. (RemoveIfUnchanged also asks that its
// contents be as they were left.)
inline bool RemoveIfSame(const std::string& path, const FileIdentity& made) {
  const FileIdentity now = FileIdentity::OfName(path);
  if (!now.known) return true;
  if (!(now == made)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

inline bool RemoveIfUnchanged(const std::string& path, const FileStamp& made) {
  const FileStamp now = FileStamp::OfName(path);
  if (!now.file.known) return true;
  if (!(now == made)) return false;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Copies `from` into a new file `to` made by CreateExclusive, with the
// source's read and write bits; the copy reaches the disk before it is
// reported made. A copy that fails part-way is removed (it is the
// caller's own). Returns the reason it failed (file_exists: the name is
// taken), or no error.
inline std::error_code CopyToNewFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {errno, std::generic_category()};
  struct stat st {};
  const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0666) | 0600 : 0666;
  const int out = CreateExclusive(to, O_WRONLY, mode);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return {err, std::generic_category()};
  }
  const FileIdentity made = FileIdentity::OfOpen(out);
  int err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n && !err;) {
      const ssize_t w = ::write(out, buf.data() + at, static_cast<size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) err = w < 0 ? errno : EIO;
      else at += w;
    }
    if (err) break;
  }
  if (!err && ::fsync(out) != 0) err = errno;
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) RemoveIfSame(to, made);
  return {err, std::generic_category()};
}

// Gives `from` the name `to` only when nothing holds `to` (a rename that
// refuses a taken name; where the file system has none, the new name is
// linked first, which fails on a taken name, and the old one removed). Returns the reason it failed (file_exists: `to` is taken), or
// no error; the file keeps its old name when it fails.
inline std::error_code RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // A file system that cannot rename without replacing takes the link.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return {errno, std::generic_category()};
#endif
  if (::link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());  // the second name made just now
    return {err, std::generic_category()};
  }
  return {};
}

}  // namespace binio
