#include "LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ProgramEnd.h"


namespace platform {

LockFile::~LockFile() {
  const platform::InDestructor inDestructor;
  Release();
}

LockFile::Result LockFile::Acquire(const std::string& path, std::string* error) {
  return Take(path, false, error);
}

LockFile::Result LockFile::AcquireWaiting(const std::string& path, std::string* error) {
  return Take(path, true, error);
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the lock file at `path`: made anew by an exclusive create, with the
// program's line in it (*made true), or the file already there as it is:
// read only, never through a link, nothing written to it. -1 with errno
// when neither can be done.
int OpenLockFile(const std::string& path, bool* made) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      *made = true;
      // Written before the lock is taken: a process opening the file in
      // between knows it as the program's.
      const std::string line = kLockFileText + std::to_string(::getpid()) + "\n";
      if (::write(fd, line.data(), line.size()) < 0) {
        // An empty lock file still locks; the next holder leaves it.
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) {
      *made = false;
      return fd;
    }
    // Gone between the two opens (its holder removed it): made anew.
    if (errno != ENOENT) return -1;
  }
  errno = EAGAIN;
  return -1;
}

// Whether the open file begins with the line of the program's lock files.
bool IsProgramLockFile(int fd) {
  const size_t n = std::strlen(kLockFileText);
  std::string text(n, '\0');
  return ::pread(fd, text.data(), n, 0) == static_cast<ssize_t>(n) && text == kLockFileText;
}

}  // namespace

LockFile::Result LockFile::Take(const std::string& path, bool wait, std::string* error) {
  if (fd_ >= 0) return Result::Held;
  // A holder removes the file before it drops the lock: a lock taken on a
  // file that is no longer the one at `path` is worthless, and the next
  // try makes a new file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool made = false;
    const int fd = OpenLockFile(path, &made);
    if (fd < 0) {
      if (error) *error = "The lock file " + path + " could not be made: " + std::strerror(errno);
      return Result::Failed;
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      if (error) *error = "The lock file " + path + " is not a file; it is left as it is.";
      return Result::Failed;
    }
    int locked;
    do locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int why = errno;
      ::close(fd);
      if (why == EWOULDBLOCK) return Result::Busy;
      if (error) *error = "The lock file " + path + " could not be locked: " + std::strerror(why);
      return Result::Failed;
    }
    if (::lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
      fd_ = fd;
      path_ = path;
      // Made here, or left by a holder that ended without removing it.
      own_ = made || IsProgramLockFile(fd);
      return Result::Held;
    }
    ::close(fd);
  }
  if (error) *error = "The lock file " + path + " keeps being replaced.";
  return Result::Failed;
}

void LockFile::Release() {
  if (fd_ < 0) return;
  // Only the program's own lock file goes, and only while it is still the
  // file at its path.
  struct stat held, named;
  if (own_ && ::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(held, named))
    ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  own_ = false;
  path_.clear();
}

LockFile::Result FolderLock::Acquire(const std::string& folder, std::string* error) {
  if (fd_ >= 0) return LockFile::Result::Held;
  // A folder put in the place of the one locked (renamed away meanwhile)
  // is not the one at `folder`: locked again, by its new descriptor.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = "The folder " + folder + " could not be locked: " + std::strerror(errno);
      return LockFile::Result::Failed;
    }
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const int why = errno;
      ::close(fd);
      if (why == EWOULDBLOCK) return LockFile::Result::Busy;
      if (error) *error = "The folder " + folder + " could not be locked: " + std::strerror(why);
      return LockFile::Result::Failed;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(folder.c_str(), &named) == 0 && SameFile(held, named)) {
      fd_ = fd;
      return LockFile::Result::Held;
    }
    ::close(fd);
  }
  if (error) *error = "The folder " + folder + " keeps being replaced.";
  return LockFile::Result::Failed;
}

void FolderLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
