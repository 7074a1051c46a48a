#pragma once
// What the program last read from or wrote to its project file: the real
// file's full path, its identity (device and inode), size, modification
// time and a digest of its bytes. Another program (a second copy of
// Galvora under another user, or on another PC sharing the folder) may
// save the same project; before this program writes over the file, it
// asks whether the file is still what it last saw.
//
// The file counts as changed when it is gone or its bytes differ from
// those seen: a copy of the same bytes put in its place, or a new
// modification time alone, changes nothing a save would write over.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"

struct ProjectFileSeen {
  enum class Change { None, Changed, Removed };

  std::string path;  // empty: no file seen yet
  platform::FileIdentity identity;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
  uint64_t digest = 0;

  bool Empty() const { return path.empty(); }
  // The file at `path` as it is now (read whole); identity unknown when
  // no file is there.
  static ProjectFileSeen Now(const std::string& path);
  // The file at `path` just written with `bytes`: its identity and time
  // as they are now, its contents the bytes written.
  static ProjectFileSeen Written(const std::string& path, const std::vector<uint8_t>& bytes);

  // Whether `path` leads to the file seen: its real full path, or the same
  // file by identity under another name while the name seen still leads to
  // that file (a new file given a removed file's inode is another file).
  bool Names(const std::string& path) const;
  // How the file seen differs now from what was seen. A file that cannot
  // be read counts as changed.
  Change ChangeNow() const;
};

// A 64-bit digest of a file's bytes (FNV-1a): it tells two versions of a
// project file apart, it is no guard against a forger.
uint64_t ContentDigest(const void* bytes, size_t n);
