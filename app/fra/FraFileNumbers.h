#pragma once
// A table of open binary files by 16-bit file number, as the run's
// impedance data file is kept: the run stores the number, the sequencer
// appends records through it and the tidy-up closes it. Numbers are given
// out from 1 up; 0 and negative numbers are never open. The program keeps
// one table for all its runs; engine events and the sequencers' timers
// reach it, so each call holds its lock.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/FileIdentity.h"

namespace fra {

class FraFiles {
 public:
  // The lowest number with no file open on it (1 up); 0 when all are taken.
  int16_t FreeFile();
  // Creates the path new for binary read and write under the number: a plain
  // file of that name is replaced, a link (even one pointing nowhere) or
  // anything else at the name is refused, never written through. False
  // (nothing open, *why saying why) when it cannot be created, the number is
  // taken or not above 0.
  bool OpenBinaryFile(int16_t number, const std::string& path, std::string* why = nullptr);
  // Writes the bytes at the file's current position (first at its start).
  // False when nothing is open on the number or the write fails.
  bool WriteBinaryFile(int16_t number, const void* bytes, size_t count);
  // Closes the file; false when nothing was open on the number.
  bool CloseBinaryFile(int16_t number);
  bool BinaryFileOpen(int16_t number);
  // The path a number has open (empty when none).
  std::string BinaryFilePath(int16_t number);
  // The number that has the file a path leads to open, 0 when none has:
  // decided by the file itself (device and inode), whatever spelling (a
  // linked folder, "./", "//") names it.
  int16_t OpenNumberOf(const std::string& path);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  struct OpenFile {
    std::unique_ptr<std::FILE, Closer> file;
    std::string path;
    platform::FileIdentity identity;  // what the file is, read when it was created
  };
  std::mutex m_;
  std::map<int16_t, OpenFile> t_;
};

}  // namespace fra
