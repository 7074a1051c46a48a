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

#include "RuntimeFolder.h"

namespace platform {

LockFile::~LockFile() { Release(); }

LockFile::Result LockFile::Acquire(const std::string& path, std::string* error) {
  return Take(path, false, error);
}

LockFile::Result LockFile::AcquireWaiting(const std::string& path, std::string* error) {
  return Take(path, true, error);
}

LockFile::Result LockFile::Take(const std::string& path, bool wait, std::string* error) {
  if (fd_ >= 0) return Result::Held;
  // A holder removes the file before it drops the lock: a lock taken on a
  // file that is no longer the one at `path` is worthless, and the next
  // try makes a new file.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (error) *error = "The lock file " + path + " could not be made: " + std::strerror(errno);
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
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      path_ = path;
      return Result::Held;
    }
    ::close(fd);
  }
  if (error) *error = "The lock file " + path + " keeps being replaced.";
  return Result::Failed;
}

void LockFile::Release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

std::string PrivateRuntimeFolder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run && run[0] == '/' && PrivateFolderProblem(run).empty()) return run;
  return {};
}

std::string PathTag(const std::string& path) {
  // FNV-1a: the same folder gives the same name in every build and run.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace platform
