/*
 * Supplies the data-file readers with their options, the checks on whether a run still holds a
 * file, and buffered access to a file's bytes. The run checks match a path against the files of
 * the runs reached through the hooks, by file identity. ChunkReader keeps one window of the data,
 * and its position is the window's start plus the offset used so far. Reads consume the window and
 * refill it once it is used up; a seek outside it only empties it, leaving the input to the next
 * read.
 */
#include "datafiles/DataFileCodes.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <cstdint>
#include <vector>
#include <string>
#include <utility>

#include <cerrno>
#include <unistd.h>

#include "platform/FileIdentity.h"
#include "platform/binio.h"
#include "shared/FileOptions.h"
#include "shared/Format.h"
#include "shared/Pacing.h"
#include "shared/PathText.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "platform/ProgramEnd.h"

namespace datafiles {

double CTimeToOleDate(int32_t cTime) {
  return OleDateFromTimePoint(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(cTime)));
}

DataFileOptions ReaderOptions(const FileOptionsType& file, char decimalChar, const DataFileHooks* hooks,
                              const std::vector<PowerBoosterLimitsType>* boosters,
                              std::function<platform::Ui&()> ui, std::function<platform::Clock&()> clock) {
  DataFileOptions o;
  o.Cache = file.Cache;
  o.CorruptWarning = file.CorruptWarning;
  o.UseOldMOC = file.UseOldMOC;
  o.AverageFilter = file.AverageFilter;
  o.ResMem = file.ResMem;
  o.DecimalChar = decimalChar;
  // Hooks and boosters are kept as pointers, so both must outlive every copy of these options.
  o.Hooks = hooks;
  o.Boosters = boosters;
  o.ui = std::move(ui);
  o.clock = std::move(clock);
  return o;
}

namespace {
// Whether the file a path leads to is one a run records into as its data
// file `dat` (the .dat, or the .fra beside it).
bool RunFile(const std::string& path, const std::string& dat) {
  // A run with no data file name matches nothing.
  if (dat.empty()) return false;
  return platform::SameFile(path, RunDatFile(dat)) || platform::SameFile(path, RunFraFile(dat));
}
}  // namespace

bool FileOpenForRun(const DataFileHooks* hooks, const std::string& path, int ownSlot) {
  if (path.empty()) return false;
  // A run's file carries the mark of a file being written, whichever
  // program's engine writes it or keeps it for the disk.
  return platform::MarkedBeingWritten(path) || FileOpenForRunHere(hooks, path, ownSlot);
}

bool FileOpenForRunHere(const DataFileHooks* hooks, const std::string& path, int ownSlot) {
  if (!hooks || path.empty()) return false;
  // The engine is asked first, as it may still hold a file after its run has left its slot.
  if (hooks->IsFileOpenForRun && hooks->IsFileOpenForRun(path)) return true;
  if (!hooks->runs) return false;
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    // The default ownSlot of -1 equals no slot, so every run is checked.
    const RunningExperiment* run = slot == ownSlot ? nullptr : hooks->runs->Holder(slot);
    if (run && RunFile(path, run->DataFile())) return true;
  }
  return false;
}

std::string RunRecordingInto(const RunControl* runs, const std::string& path) {
  if (path.empty() || !runs) return {};
  for (int slot = 0; slot < kExperimentSlots; ++slot) {
    const RunningExperiment* run = runs->Holder(slot);
    if (run && RunFile(path, run->DataFile())) return TrimToFile(run->ExperimentFile());
  }
  return {};
}

double FreePhysicalMemory(const DataFileHooks* hooks) {
  if (hooks && hooks->FreePhysicalMemory) return hooks->FreePhysicalMemory();
  return GetFreePhysicalMemory();
}

void EventPacer::Now() { SometimesDoEvents(); }

ChunkReader::~ChunkReader() {
  const platform::InDestructor inDestructor;
  Close();
}

bool ChunkReader::Open(const std::string& path) {
  Close();
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) return false;
  // Stdio's own buffering is off because buf_ does that work; otherwise each block would be
  // buffered twice.
  std::setvbuf(f_, nullptr, _IONBF, 0);
  fseeko(f_, 0, SEEK_END);
  length_ = ftello(f_);
  fseeko(f_, 0, SEEK_SET);
  buf_.resize(kBufferBytes);
  view_ = buf_.data();
  bufStart_ = 0;
  len_ = at_ = 0;
  return true;
}

bool ChunkReader::Open(const binio::ByteSource& source) {
  if (!source.InMemory()) return Open(source.Name());
  Close();
  // Set after Close, which clears memory_. The bytes are borrowed, not copied.
  memory_ = static_cast<const uint8_t*>(source.Data());
  length_ = static_cast<int64_t>(source.Size());
  view_ = memory_;
  bufStart_ = 0;
  len_ = at_ = 0;
  return true;
}

void ChunkReader::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  memory_ = nullptr;
  len_ = at_ = 0;
  bufStart_ = 0;
  length_ = 0;
}

void ChunkReader::Seek(int64_t pos) {
  if (pos < 0) pos = 0;
  // The window's end counts as inside it, so reading on from there still takes a whole buffer.
  // With 4096 bytes held from 1000, a seek to 5096 keeps the window, while 5097 drops it and makes
  // the next fill a small one.
  if (pos >= bufStart_ && pos <= bufStart_ + static_cast<int64_t>(len_)) {
    at_ = static_cast<size_t>(pos - bufStart_);
    return;
  }
  bufStart_ = pos;
  len_ = at_ = 0;
  jumped_ = true;
}

// Serves files only: a source in memory has no f_ and gives 0, where ReadShared copies from it.
size_t ChunkReader::ReadAt(int64_t pos, uint8_t* out, size_t n) {
  // Every fill seeks first: the buffer is left as it stands.
  if (!f_ || pos < 0 || fseeko(f_, pos, SEEK_SET) != 0) return 0;
  return std::fread(out, 1, n, f_);
}

size_t ChunkReader::ReadShared(int64_t pos, uint8_t* out, size_t n) const {
  if (pos < 0) return 0;
  if (IsMemory()) {
    if (pos >= length_) return 0;
    const size_t got = static_cast<size_t>(std::min<int64_t>(length_ - pos, static_cast<int64_t>(n)));
    std::memcpy(out, memory_ + pos, got);
    return got;
  }
  if (!f_) return 0;
  const int fd = fileno(f_);
  size_t got = 0;
  while (got < n) {
    // pread takes its own offset and leaves the file's shared one alone, which lets threads
    // overlap. It may return less than asked, so the loop goes on until n bytes, the end or an
    // error.
    const ssize_t r = pread(fd, out + got, n - got, static_cast<off_t>(pos) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

void ChunkReader::MoveTo(int64_t pos) {
  Seek(pos);
  jumped_ = false;
}

bool ChunkReader::Fill(int64_t pos) {
  if (IsMemory()) return FillFromMemory(pos);
  if (!f_) return false;
  if (fseeko(f_, pos, SEEK_SET) != 0) return false;
  // After a jump (random access to one record) a small block is enough;
  // reading on from there takes whole buffers again.
  const size_t want = jumped_ ? kJumpBytes : buf_.size();
  jumped_ = false;
  bufStart_ = pos;
  at_ = 0;
  len_ = std::fread(buf_.data(), 1, want, f_);
  return len_ > 0;
}

// The same pieces a file gives, taken where the bytes lie.
bool ChunkReader::FillFromMemory(int64_t pos) {
  const size_t want = jumped_ ? kJumpBytes : kBufferBytes;
  jumped_ = false;
  bufStart_ = pos;
  at_ = 0;
  len_ = pos < 0 || pos >= length_ ? 0 : static_cast<size_t>(std::min<int64_t>(length_ - pos, static_cast<int64_t>(want)));
  // An empty window points at the start of the bytes, so no pointer is formed outside them.
  view_ = memory_ + (len_ ? pos : 0);
  return len_ > 0;
}

bool ChunkReader::Read(void* out, size_t n) {
  uint8_t* o = static_cast<uint8_t*>(out);
  int64_t start = Pos();
  // Checked against the length taken at Open, before anything is consumed.
  if (start + static_cast<int64_t>(n) > length_) return false;
  while (n > 0) {
    if (at_ >= len_ && !Fill(Pos())) {
      // A fill can still fail midway, for instance if the file has been shortened, so the position
      // goes back to where the read began.
      Seek(start);
      return false;
    }
    size_t take = std::min(n, len_ - at_);
    std::memcpy(o, view_ + at_, take);
    at_ += take;
    o += take;
    n -= take;
  }
  return true;
}

// Takes over when the window holds fewer than 2 bytes, so a word may straddle two fills. Bytes 05
// 20 give 0x2005.
bool ChunkReader::WordSlow(uint16_t& w) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  w = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

}  // namespace datafiles
