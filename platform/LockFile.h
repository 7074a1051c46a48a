#pragma once
// An advisory lock on a file, held while the object lives. The lock file
// is made with an exclusive create and carries a line of its own
// (kLockFileText and the holder's process id); it is removed when the lock
// goes, so nothing stays behind after the program ends. A process that
// crashed leaves its file, but no lock on it (the system drops the lock
// with the process): the next holder knows the file by its line, takes it
// and removes it in turn. A file of that name that the program did not
// make (a user's notes) is locked as it is, never written, and never
// removed.
#include <string>

#include "platform/ProgramEnd.h"

namespace platform {

class LockFile {
 public:
  enum class Result { Held, Busy, Failed };

  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Takes the lock on `path` (made when missing). Busy when another
  // process holds it; Failed, with the reason in *error, when the file
  // cannot be made or locked. A lock already held by this object stays.
  Result Acquire(const std::string& path, std::string* error = nullptr);
  // The same, but waits while another process holds the lock (never Busy):
  // for short work that every holder finishes soon.
  Result AcquireWaiting(const std::string& path, std::string* error = nullptr);
  // Removes the file when it is the program's lock file, still the one at
  // its path, and drops the lock.
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  Result Take(const std::string& path, bool wait, std::string* error);
  int fd_ = -1;
  bool own_ = false;  // the file is a lock file of the program's: it goes with the lock
  std::string path_;
};

// An advisory lock on a folder itself (flock on a descriptor of the
// folder), held while the object lives: every process that locks the same
// folder sees it, by whatever name it reaches the folder (a linked parent,
// a trailing separator) and whatever its environment. Nothing is made or
// left beside the folder.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock() {
    const platform::InDestructor inDestructor;
    Release();
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on the folder at `folder`, which must be there. Busy
  // when another holds it; Failed, with the reason in *error, when it is
  // not a folder or cannot be opened. A lock already held stays.
  LockFile::Result Acquire(const std::string& folder, std::string* error = nullptr);
  void Release();
  bool Held() const { return fd_ >= 0; }
  // The descriptor the lock is held through (-1 when none): the lock is
  // the open folder's, so a process handed a copy of it holds the lock
  // too, for as long as it keeps it open.
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// The line every lock file of the program begins with.
inline constexpr const char* kLockFileText = "Galvora lock file, held by process ";

}  // namespace platform
