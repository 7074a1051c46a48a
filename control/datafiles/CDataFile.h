#pragma once
// Base of the engine's result-file writers: creates the file, writes its
// header in front of the first data, a channel prefix before each data block
// whose channel differs from the last one, and the summary when closed.
// Every block goes to the operating system as soon as it is written, so a
// program that dies leaves every block written so far in the file; what has
// been written is synced to the disk on the owner's tick at most once a
// second, and on close, so that a power cut loses at most the last second
// or two of readings. The writer of the blocks never waits for the disk.
//
// A block the disk refuses (full, over quota, failing) is taken back out
// of the file whole, so the file always ends after a complete block, and
// is kept in memory with every block after it, in order. They are written
// as soon as the disk takes them again: with the next block, or on the
// owner's tick. Kept blocks are bounded (PendingLimit()): a block past the
// bound is dropped, and from then on the file takes no more data and is
// closed without its summary, for the repair to rebuild from what it holds.
// State() tells the owner which of these the file is in. A file closed
// while the disk still refuses its kept blocks keeps them, open, until they
// are written and it can close with its summary, or its owner drops them.
// A summary the disk refuses is kept the same way, after every block: the
// file is Complete() only once the disk has taken it.
//
// A derived file calls Close() in its own destructor, so that a file
// destroyed without being closed still gets its summary.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/datafiles/DataPathTypes.h"
#include "platform/FileIdentity.h"
#include "platform/binio.h"

namespace gctl {

class CDataFile {
 public:
  static constexpr int32_t kFileTypeDat = 1;
  static constexpr int32_t kFileTypeFra = 3;
  static constexpr uint32_t kNone = 255;
  // Bytes of refused blocks kept in memory by default: minutes of the
  // fastest unit at its fastest rate, hours at common rates, and no more
  // than half a gigabyte for sixteen runs on one full disk.
  static constexpr size_t kDefaultPendingLimit = 32u << 20;

  enum class WriteState {
    Writing,     // every block accepted is in the file
    Holding,     // the disk refused a block: blocks are kept in memory
    Overflowed,  // blocks were dropped past the bound, or still kept when the
                 // file was closed: the file takes no more
  };

  CDataFile(int32_t fileType, std::string path, std::string identifier, std::string version,
            std::string label);
  virtual ~CDataFile();
  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;

  // Creates the file new, never through a link (binio::CreateNewFile): a
  // plain file of that name is replaced, a link or anything else at the
  // name is refused. On failure returns kFail and ErrorText() says why, in
  // words fit for the user.
  virtual int32_t Open();
  // Writes the kept blocks and the summary when the file holds data, then
  // closes it. When the disk still refuses the kept blocks, or refuses the
  // summary (which is then kept as they are), the file stays open with them
  // (Waiting()) and takes no more data: kFalse; Close again once the disk
  // may have room, or Drop. kFail (with ErrorText()) when the
  // file had to be left without its summary (State() Overflowed). Closing a
  // closed file does nothing and succeeds.
  virtual int32_t Close();
  // Closes a file without its summary, dropping the blocks still kept for
  // it (State() Overflowed); answers their bytes (PendingReadings() tells
  // their readings beforehand). For a file whose owner cannot wait for the
  // disk any longer.
  uint64_t Drop();
  // Whether the file was closed while the disk refused its kept blocks (or
  // its summary), and is still open with them.
  bool Waiting() const { return closing_ && file_.IsOpen(); }
  // Whether the file is closed with its summary: every block accepted and
  // the summary after them are in it.
  bool Complete() const { return summaryWritten_ && !file_.IsOpen(); }
  // Writes one block of a channel's output (whole units only) holding
  // `readings` whole readings, counted while the block is kept or dropped.
  // The first block writes the header. A file that is not open takes
  // nothing (kOk).
  // kOk when the block is in the file or kept for it; kFail when it was
  // dropped (State() is then Overflowed).
  virtual int32_t WriteData(uint32_t unit, uint32_t channel, const uint8_t* bytes, size_t length,
                            uint32_t readings);
  // Writes the kept blocks the disk takes again, then syncs what has been
  // written since the last sync to the disk when the sync interval has
  // passed since then; the owner calls it on its tick, never while another
  // thread writes to the file. kFail (with ErrorText()) when the disk
  // refuses the sync.
  int32_t SyncIfDue();

  WriteState State() const { return state_; }
  // Bytes of the blocks kept in memory, and of those dropped past the bound.
  size_t PendingBytes() const { return pendingBytes_; }
  uint64_t DroppedBytes() const { return droppedBytes_; }
  // The readings in those blocks, as their writers counted them.
  uint64_t PendingReadings() const { return pendingReadings_; }
  uint64_t DroppedReadings() const { return droppedReadings_; }
  // The reason the disk gave for the last refused write, in words.
  const std::string& WriteErrorText() const { return writeErrorText_; }
  size_t PendingLimit() const { return pendingLimit_; }
  void SetPendingLimit(size_t bytes) { pendingLimit_ = bytes; }
  // Channel attributes kept for the summary; attribute -1 marks the unit
  // present. `value` carries the attribute's number (16-bit or float).
  virtual int32_t SetAttribute(uint32_t unit, uint32_t channel, int32_t attribute, double value) = 0;

  int32_t FileType() const { return fileType_; }
  const std::string& Path() const { return path_; }
  // What the file is (device and inode), read from the file itself when it
  // was created; unknown before. Another name leads to this file when it
  // gives the same identity.
  const platform::FileIdentity& Identity() const { return identity_; }
  // Whether the file's name still leads to the file being written, whole:
  // a file removed from outside, or replaced by another file under its
  // name, takes what is written on into a file no one can open any more; a
  // file cut shorter than what was written into it (Shortened) has lost
  // readings, and what is written on lands after a gap. A cut is kept once
  // seen, also when later writes have made the file as long again.
  enum class NameState { Named, Removed, Replaced, Shortened };
  NameState CheckName() const;
  // The name checked, its loss told once: how the name was lost the first
  // time it is found lost, Named before and ever after.
  NameState NameLossToTell();
  const std::string& ErrorText() const { return errorText_; }
  bool IsOpen() const { return file_.IsOpen(); }
  // Bytes accepted: those in the file and those kept for it.
  int64_t Length() const { return length_; }
  int64_t StartTime() const { return startTime_; }

  void SetTrace(datapath::TraceFn trace) { trace_ = std::move(trace); }
  // Current C time (seconds since 1970); the system clock unless replaced.
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }
  // Monotonic milliseconds that pace the syncs; the steady clock unless
  // replaced (the engine gives its own clock).
  void SetSyncClock(std::function<int64_t()> nowMs) { syncNowMs_ = std::move(nowMs); }
  static constexpr int64_t kSyncIntervalMs = 1000;
  // Syncs of the file to the disk since it was opened.
  uint64_t SyncCount() const { return syncCount_; }

 protected:
  virtual int32_t WriteHeader() { return datapath::kOk; }
  virtual int32_t WriteChannelPrefix(uint32_t unit, uint32_t channel) { return datapath::kOk; }
  virtual int32_t WriteSummary() { return datapath::kOk; }
  // Whether the file has a place for this instrument id and channel.
  virtual bool AcceptsChannel(uint32_t unit, uint32_t channel) const { return true; }

  // Adds bytes to the block being made (header, prefix, data or summary);
  // the base class writes the block whole.
  void Append(const void* bytes, size_t n);
  void Trace(int level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
  int64_t Now() const;
  int64_t SyncNowMs() const;
  // Syncs the file's data to the disk; a failure is traced and kept as the
  // error text (kFail).
  int32_t Sync(const char* where);
  // For a derived file's destructor: closes the file, dropping the blocks
  // the disk still refuses.
  void CloseOrDrop();

  binio::BinFile file_;
  // The bytes of the block being made.
  std::vector<uint8_t> block_;
  std::string identifier_;
  std::string version_;
  std::string label_;
  int64_t startTime_ = 0;  // C time; 0 = not set
  std::string path_;
  platform::FileIdentity identity_;
  bool nameLossTold_ = false;
  uint32_t lastUnit_ = kNone;
  uint32_t lastChannel_ = kNone;
  int32_t fileType_;
  int64_t length_ = 0;
  std::string errorText_;
  datapath::TraceFn trace_;
  std::function<int64_t()> now_;
  std::function<int64_t()> syncNowMs_;
  int64_t lastSyncMs_ = 0;
  bool unsynced_ = false;  // written since the last sync
  uint64_t syncCount_ = 0;

 private:
  // The block made last followed by `length` bytes of data holding
  // `readings` readings, written now when nothing is kept before it and
  // the disk takes it, else kept (or dropped past the bound).
  int32_t Store(const uint8_t* data, size_t length, uint32_t readings);
  // Writes kept blocks in order while the disk takes them.
  void WritePending();
  // Writes one whole block at the file's end; on a refusal takes back what
  // part of it reached the file and answers false.
  bool WriteOut(const std::vector<uint8_t>& bytes);
  bool WriteOut(const uint8_t* head, size_t headLength, const uint8_t* tail, size_t tailLength);
  void Refused(int err);
  // Writes the summary (or, past a refusal, none), syncs and closes; kFalse
  // when the disk refuses the summary, which is then kept (KeepSummary).
  int32_t Finish();
  void KeepSummary();
  size_t KeptSummaryBytes() const;

  int64_t written_ = 0;  // bytes in the file
  // The file was found shorter than written_: cut from outside.
  mutable bool cutShort_ = false;
  // Whether the open file is shorter than what was written into it; the
  // cut is kept (cutShort_).
  bool FoundCutShort(int fd) const;
  // A block kept for the disk, with the readings it holds.
  struct Kept {
    std::vector<uint8_t> bytes;
    uint32_t readings = 0;
    bool summary = false;  // the summary and trailer, kept last
  };
  std::deque<Kept> pending_;
  size_t pendingBytes_ = 0;
  uint64_t pendingReadings_ = 0;
  size_t pendingLimit_ = kDefaultPendingLimit;
  uint64_t droppedBytes_ = 0;
  uint64_t droppedReadings_ = 0;
  WriteState state_ = WriteState::Writing;
  bool closing_ = false;  // closed while blocks were still kept: takes no more
  bool summaryKept_ = false;     // the summary is made and kept, or written
  bool summaryWritten_ = false;  // the summary is in the file
  std::string writeErrorText_;
};

}  // namespace gctl
