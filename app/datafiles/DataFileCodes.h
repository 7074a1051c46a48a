#pragma once
// Conversions, options and program hooks shared by the data-file readers,
// the decoding to .res, the snapshot and the repair.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/DatFile.h"
#include "platform/binio.h"

struct FileOptionsType;
struct PowerBoosterLimitsType;
class RunControl;

namespace platform {
class Ui;
class Clock;
}  // namespace platform

namespace datafiles {

// File-format constants of the DC data file (.dat).
using formats::kDatHeaderBytes;
inline constexpr int64_t kResHeaderBytes = 120;
inline constexpr uint16_t kEscape = 0x8000;
// The end of a complete experiment's stream: 8000 2005 8000 2005 8000 2006.
inline constexpr uint8_t kEndWords[12] = {0x00, 0x80, 0x05, 0x20, 0x00, 0x80, 0x05, 0x20, 0x00, 0x80, 0x06, 0x20};

// 0 to 8, in one comparison: a negative code is a large unsigned one.
inline bool IsRateCode(int code) { return static_cast<unsigned>(code) <= 8; }
// A C time (seconds since 1 January 1970) as a date (days since
// 30 December 1899) holding the same local calendar date and time.
double CTimeToOleDate(int32_t cTime);

struct DataFileHooks;

// The options the readers follow; the program's reader is handed them from
// the user's file options (ReaderOptions).
struct DataFileOptions {
  bool Cache = true;           // keep decoded results in memory
  bool CorruptWarning = true;  // the corrupt-data message box may be shown
  bool UseOldMOC = false;      // old byte order of pause/resume/MOC stamps
  bool AverageFilter = false;  // integrate charge with the mean current
  bool ResMem = false;         // load a .res file whole into memory
  char DecimalChar = '.';      // the user's decimal character, in the figures of messages
  // What the reader asks of the program around it; none: no run holds a
  // file and the free memory is the system's.
  const DataFileHooks* Hooks = nullptr;
  // The power-booster models the readings are scaled by; none: no model is
  // known (every booster scales by 1).
  const std::vector<PowerBoosterLimitsType>* Boosters = nullptr;
  // The prompt port the reader's boxes and status texts go to, and the
  // clock its status line is paced by. Each is asked for when used: the
  // options are kept by windows that outlive the Ui or clock installed
  // when they were made. Both are set by ReaderOptions.
  std::function<platform::Ui&()> ui;
  std::function<platform::Clock&()> clock;
};
// The options of the user's file options and decimal character, with the
// program's hooks and booster models, prompt port and clock.
DataFileOptions ReaderOptions(const FileOptionsType& file, char decimalChar, const DataFileHooks* hooks,
                              const std::vector<PowerBoosterLimitsType>* boosters,
                              std::function<platform::Ui&()> ui, std::function<platform::Clock&()> clock);

// What the data-file code asks of the rest of the program.
struct DataFileHooks {
  // True when the engine writes the file a path leads to: a running
  // experiment records into it, or it waits for the disk after its run
  // (decided by the file itself, whatever spelling reaches it). The
  // program asks its engine; none: the engine holds no file.
  std::function<bool(const std::string& path)> IsFileOpenForRun;
  // The user chose to free a file a run holds: the program's shut-down of
  // data collection, which the program installs (every transfer stopped,
  // every run ended with its data file complete, every unit and analyser
  // created again in the engine on its next command). A reader never
  // touches run state.
  std::function<void()> ShutDownDataCollection;
  // Free physical memory in bytes (tests; the system's figure otherwise).
  std::function<double()> FreePhysicalMemory;
  // The program's run owner (none: no run).
  const RunControl* runs = nullptr;
};
// Whether a run holds the file a path leads to: an engine writes it (a
// running experiment's data file, or one that waits for the disk after its
// run, in this program or any other: the file carries the mark
// platform::MarkedBeingWritten asks), or it is the .dat or .fra file of one
// of the program's runs,
// starting or running, other than the one in `ownSlot` (a starting run
// asking of the files it is about to record into). "The same file" is
// decided by the file itself (device and inode, or the canonical path of
// a file not made yet), never by the path's text: a linked folder, "./"
// or "//" name the file they lead to. Every command that would replace,
// rename, remove or rewrite a data file asks this first.
bool FileOpenForRun(const DataFileHooks* hooks, const std::string& path, int ownSlot = -1);
// The same asked of this program's runs and engine only: for a road that
// would free the file by ending this program's data collection.
bool FileOpenForRunHere(const DataFileHooks* hooks, const std::string& path, int ownSlot = -1);
// The experiment file name of the program's run recording into the file;
// empty when none does.
std::string RunRecordingInto(const RunControl* runs, const std::string& path);
double FreePhysicalMemory(const DataFileHooks* hooks);

// The shared SometimesDoEvents (the user interface runs at most every
// 0.05 s) for long per-word loops: it is asked only every few hundred calls.
class EventPacer {
 public:
  inline void Sometimes() {
    if ((++calls_ & 0xFF) == 0) Now();
  }
 private:
  void Now();
  unsigned calls_ = 0;
};

// Reads a file through a large buffer: word-by-word decoding at the speed
// of block reads. Positions are 0-based byte offsets.
class ChunkReader {
 public:
  ChunkReader() = default;
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // Opens for shared reading; false with errno set when it cannot.
  bool Open(const std::string& path);
  // Opens a source: the file at its path as above, or bytes in memory,
  // which are then read in place (no buffer, no copy) in the same pieces a
  // file is read in. Bytes in memory must outlive the reader's use of them.
  bool Open(const binio::ByteSource& source);
  void Close();
  bool IsOpen() const { return f_ != nullptr || memory_ != nullptr; }
  int64_t Length() const { return length_; }
  int64_t Pos() const { return bufStart_ + static_cast<int64_t>(at_); }
  void Seek(int64_t pos);
  // Reads n bytes; false (position unchanged) when the file ends first.
  bool Read(void* out, size_t n);
  // The bytes buffered from the current position on (the buffer is filled
  // first when it is used up); none at the end of the file. A caller
  // decoding straight from the buffer moves on with Skip.
  inline size_t Peek(const uint8_t*& p) {
    if (at_ >= len_ && !Fill(Pos())) {
      p = nullptr;
      return 0;
    }
    p = view_ + at_;
    return len_ - at_;
  }
  inline void Skip(size_t n) { at_ += n; }
  // The bytes buffered from the current position on, without filling the
  // buffer when they are used up.
  inline size_t Held(const uint8_t*& p) const {
    p = view_ + at_;
    return len_ - at_;
  }
  // Up to n bytes from pos on into out, past the buffer; returns how many
  // were read. The position is not moved: MoveTo moves it after.
  size_t ReadAt(int64_t pos, uint8_t* out, size_t n);
  // ReadAt that neither uses nor moves the buffer or the position, so that
  // several threads may read their own parts of the file at once.
  size_t ReadShared(int64_t pos, uint8_t* out, size_t n) const;
  // Moves to pos to read on from there (whole buffers, unlike Seek).
  void MoveTo(int64_t pos);
  // One little-endian 16-bit word; false when fewer than 2 bytes remain.
  [[gnu::always_inline]] inline bool Word(uint16_t& w) {
    if (len_ - at_ >= 2) {
      w = static_cast<uint16_t>(view_[at_] | (view_[at_ + 1] << 8));
      at_ += 2;
      return true;
    }
    return WordSlow(w);
  }

 private:
  // Bytes read at a time; after a jump, a small block.
  static constexpr size_t kBufferBytes = size_t{1} << 18;
  static constexpr size_t kJumpBytes = 4096;
  bool WordSlow(uint16_t& w);
  bool Fill(int64_t pos);
  bool FillFromMemory(int64_t pos);
  bool IsMemory() const { return memory_ != nullptr; }
  std::FILE* f_ = nullptr;
  const uint8_t* memory_ = nullptr;  // the bytes of a source in memory
  int64_t length_ = 0;
  std::vector<uint8_t> buf_;
  const uint8_t* view_ = nullptr;  // the bytes buffered: in buf_, or in memory_
  int64_t bufStart_ = 0;
  size_t len_ = 0;
  size_t at_ = 0;
  bool jumped_ = false;
};

}  // namespace datafiles
