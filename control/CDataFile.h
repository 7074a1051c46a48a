#pragma once
// Base of the engine's result-file writers: opens the file, writes its
// header in front of the first data, a channel prefix before each data block
// whose channel differs from the last one, and the summary when closed.
// Every block is flushed to the operating system as soon as it is written,
// so a program that dies leaves every block written so far in the file;
// what has been written is synced to the disk on the owner's tick at most
// once a second, and on close, so that a power cut loses at most the last
// second or two of readings. The writer of the blocks never waits for the
// disk.
// A derived file calls Close() in its own destructor, so that a file
// destroyed without being closed still gets its summary.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "control/DataPathTypes.h"
#include "platform/binio.h"

namespace gctl {

class CDataFile {
 public:
  static constexpr int32_t kFileTypeDat = 1;
  static constexpr int32_t kFileTypeFra = 3;
  static constexpr uint32_t kNone = 255;

  CDataFile(int32_t fileType, std::string path, std::string identifier, std::string version,
            std::string label);
  virtual ~CDataFile();
  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;

  // Creates or truncates the file. On failure returns kFail and ErrorText()
  // says why, in words fit for the user.
  virtual int32_t Open();
  // Writes the summary when the file holds data, then closes it. Closing a
  // closed file does nothing and succeeds.
  virtual int32_t Close();
  // Writes one block of a channel's output (whole units only). The first
  // block writes the header. A file that is not open takes nothing (kOk).
  virtual int32_t WriteData(uint32_t unit, uint32_t channel, const uint8_t* bytes, size_t length);
  // Syncs what has been written since the last sync to the disk when the
  // sync interval has passed since then; the owner calls it on its tick,
  // never while another thread writes to the file. kFail (with
  // ErrorText()) when the disk refuses.
  int32_t SyncIfDue();
  // Channel attributes kept for the summary; attribute -1 marks the unit
  // present. `value` carries the attribute's number (16-bit or float).
  virtual int32_t SetAttribute(uint32_t unit, uint32_t channel, int32_t attribute, double value) = 0;

  int32_t FileType() const { return fileType_; }
  const std::string& Path() const { return path_; }
  const std::string& ErrorText() const { return errorText_; }
  bool IsOpen() const { return file_.IsOpen(); }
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

  // Appends bytes at the end of the file; throws binio::IoError.
  void Append(const void* bytes, size_t n);
  void Trace(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  int64_t Now() const;
  // Brings the length back in step with the file after a failed write.
  void ResyncLength();
  // A write that failed in `where`: traced, its text kept for the caller,
  // the length brought back in step with the file. Answers kFail.
  int32_t WriteFailed(const char* where, const binio::IoError& e);
  int64_t SyncNowMs() const;
  // Syncs the file's data to the disk; a failure is traced and kept as the
  // error text (kFail).
  int32_t Sync(const char* where);

  binio::BinFile file_;
  std::string identifier_;
  std::string version_;
  std::string label_;
  int64_t startTime_ = 0;  // C time; 0 = not set
  std::string path_;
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
};

}  // namespace gctl
