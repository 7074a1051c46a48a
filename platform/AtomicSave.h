#pragma once
// Saving a file whole or not at all: a document save (AtomicSave) and a
// copy made the same way (CopyFileAtomically), with what they ask of the
// file a name leads to (ResolveLinks; binio::IsReadOnlyFile).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIdentity.h"
#include "binio.h"

namespace binio {

// The file a name leads to: the name itself when it is no link; for a
// link, its target (a relative target taken in the link's folder), and so
// on to the end of a chain of links. The folders on the way stay as
// written: the system follows them wherever the path is used. A link may
// lead to a name not taken yet: that is the name then. Throws IoError when
// the chain never ends.
inline std::string ResolveLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
    if (n < 0) {
      const int err = errno;
      throw IoError("cannot follow the link " + path + ": " + std::strerror(err), err);
    }
    to.resize(static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    if (!to.empty() && to[0] != '/' && slash != std::string::npos) to = at.substr(0, slash + 1) + to;
    at = std::move(to);
  }
  throw IoError("cannot follow the link " + path + ": " + std::strerror(ELOOP), ELOOP);
}

// A document save: writes go to a temporary file beside the file the
// target names, and Commit() renames it over that file once everything is
// written. A save that fails (or is abandoned) removes the temporary file
// and leaves the old file whole.
//
// A target that is a link stays a link: the file it leads to is the one
// saved, its temporary file made beside it (ResolveLinks). A file the user
// may not write (IsReadOnlyFile) is refused before anything is made: a
// save never replaces a file its owner protected.
//
// The temporary file gets a fresh, unguessable name in that file's folder
// and is created exclusively, never following a link: in a folder others
// can write to, nothing planted there beforehand is opened or changed. It
// gets the read/write/execute bits of the file it replaces, or those of any
// new file under the umask when there is none. Commit() makes the contents
// durable before the rename and the rename durable after it. Messages name
// the target as the caller gave it.
class AtomicSave {
 public:
  // What a link at the name stands for. Follow (documents, settings and
  // exports, saved by a name the user chose or opened): the user's file
  // kept elsewhere, which is saved. Replace (a log, a backup or a snapshot
  // whose name the program makes itself): nothing of the save's; a link
  // placed there is never written through, the new file takes its place.
  enum class AtLink { Follow, Replace };

  explicit AtomicSave(std::string target, AtLink atLink = AtLink::Follow) : target_(std::move(target)) {
    RequireFileName(target_);
    file_ = atLink == AtLink::Follow ? ResolveLinks(target_) : target_;
    const std::string name = RequireFileName(file_);
    const size_t slash = file_.rfind('/');
    folder_ = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file_.substr(0, slash);
    // Whatever goes wrong while writing is told of the file being saved,
    // not of its hidden temporary name.
    out_.AdoptForWrite(CreateTemp(name), target_);
  }
  ~AtomicSave() {
    if (!committed_) {
      out_.CloseNoThrow();  // the save is abandoned: its bytes are not wanted
      ::unlink(temp_.c_str());
    }
  }
  AtomicSave(const AtomicSave&) = delete;
  AtomicSave& operator=(const AtomicSave&) = delete;

  BinFile& File() { return out_; }
  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return temp_; }

  // Everything written reaches the disk and the temporary file is closed:
  // Commit() then only puts it in place. For a caller that goes on with
  // the file under its temporary name (TempPath) before it commits.
  void FinishWriting() {
    if (!out_.IsOpen()) return;
    out_.Flush();
    if (::fsync(::fileno(out_.Handle())) != 0) {
      const int err = errno;
      throw IoError("cannot write " + target_ + ": " + std::strerror(err), err);
    }
    out_.Close();
  }

  void Commit() {
    FinishWriting();
    // Asked again at the rename: a run may have begun on the file while
    // the save was written. A link the save replaces is no run's file.
    struct stat now {};
    if (::lstat(file_.c_str(), &now) == 0 && S_ISREG(now.st_mode)) RefuseFileBeingWritten();
    if (std::rename(temp_.c_str(), file_.c_str()) != 0) {
      const int err = errno;
      throw IoError("cannot replace " + target_ + ": " + std::strerror(err), err);
    }
    committed_ = true;
    SyncFolder();
  }

 private:
  // The file-name part of a path; a path that names no file is refused
  // before anything is made.
  static std::string RequireFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
      throw IoError("cannot open file " + path + ": not a file name", EISDIR);
    return name;
  }

  // A file a run writes or waits on (a run's data file, marked by the
  // engine of this program or of any other) is never replaced: the run
  // would go on writing into a file no name leads to. The save's own
  // temporary file carries no mark, so it never counts here.
  void RefuseFileBeingWritten() const {
    if (platform::MarkedBeingWritten(file_))
      throw IoError("cannot write " + target_ + ": it is being written (a run's data file), and a file being written "
                    "is never replaced",
                    EBUSY);
  }

  // Creates the temporary file, retrying with another name while the one
  // drawn is taken; returns its descriptor. A file the user protected is
  // refused here, before anything is made.
  int CreateTemp(const std::string& name) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Room for the hidden prefix, the random part and the suffix within the
    // longest file name a folder takes.
    std::string stem(1, '.');
    stem.append(name, 0, 200).append(1, '.');
    struct stat old {};
    const bool replacing = ::lstat(file_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing && IsReadOnlyFile(file_, old))
      throw IoError("cannot write " + target_ + ": the file is read-only", EACCES);
    if (replacing) RefuseFileBeingWritten();
    std::random_device seed;
    std::mt19937_64 draw((static_cast<uint64_t>(seed()) << 32) ^ seed());
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      std::string random(12, 'x');
      for (char& c : random) c = kLetters[draw() % (sizeof kLetters - 1)];
      temp_ = folder_ + "/" + stem + random + ".tmp~";
      const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        err = errno;
        continue;
      }
      if (replacing && ::fchmod(fd, old.st_mode & 0777) != 0) {
        err = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        break;
      }
      return fd;
    }
    // The temporary name means nothing to the user: the message names the
    // file being saved, its folder and the reason.
    throw IoError("cannot save " + name + " in the folder " + folder_ + ": " + std::strerror(err), err);
  }

  // The new name in the folder reaches the disk; a file system that cannot
  // sync a folder (EINVAL) keeps it as it does any other change.
  void SyncFolder() {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int err = fd < 0 ? errno : ::fsync(fd) == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (err && err != EINVAL)
      throw IoError("cannot write " + target_ + ": the folder did not keep the new file: " + std::strerror(err), err);
  }

  std::string target_;  // as the caller named it
  std::string file_;    // the file that name leads to, replaced at Commit()
  std::string folder_;  // that file's folder
  std::string temp_;
  BinFile out_;
  bool committed_ = false;
};

// Copies a file over `to` through an AtomicSave: a copy that fails part-way
// leaves an earlier file of that name whole and a read-only file there is
// refused. A link at `to` is replaced unless `atLink` says to follow it
// (the copies are mostly of names the program makes: backups, snapshots).
// The copy gets the permissions any save of `to` would. Returns the reason
// it failed, or no error.
inline std::error_code CopyFileAtomically(const std::string& from, const std::string& to,
                                          AtomicSave::AtLink atLink = AtomicSave::AtLink::Replace) {
  try {
    BinFile source(from, BinFile::Mode::Read);
    AtomicSave save(to, atLink);
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
      const size_t n = source.ReadSome(buf.data(), buf.size());
      if (n == 0) {
        if (std::ferror(source.Handle())) throw IoError("read error in " + from, errno);
        break;
      }
      save.File().Write(buf.data(), n);
    }
    save.Commit();
  } catch (const IoError& e) {
    return e.Code();
  }
  return {};
}

}  // namespace binio
