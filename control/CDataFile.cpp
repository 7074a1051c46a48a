/*
 * Handles the common life of a result file. Open resets the state, the first WriteData puts the
 * header in front, each block goes through WriteChannelPrefix and Append, and Close adds the
 * summary; a derived writer fills these steps through virtual methods. length_ steers this order,
 * since 0 means that no header is written yet and there is nothing to sum up. I/O exceptions
 * caught around the writes become kFail with a text in errorText_, while unsynced_ and lastSyncMs_
 * keep the syncs apart from the writes.
 */
#include "control/CDataFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace gctl {
using namespace datapath;

CDataFile::CDataFile(int32_t fileType, std::string path, std::string identifier,
                     std::string version, std::string label)
    : identifier_(std::move(identifier)),
      version_(std::move(version)),
      label_(std::move(label)),
      path_(std::move(path)),
      fileType_(fileType) {}

// A derived file closes itself (with its summary) in its own destructor;
// here only the handle is let go.
CDataFile::~CDataFile() = default;

void CDataFile::Trace(int level, const char* fmt, ...) {
  if (!trace_) return;
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  trace_(level, buf);
}

int64_t CDataFile::Now() const { return now_ ? now_() : static_cast<int64_t>(std::time(nullptr)); }

int64_t CDataFile::SyncNowMs() const {
  if (syncNowMs_) return syncNowMs_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Syncs the folder that holds `path`, so that a file just created keeps its
// name after a power cut. Answers errno, 0 when done.
int SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "data/run.dat" gives "data", "/run.dat" gives "/" and a bare "run.dat" gives ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

int32_t CDataFile::Sync(const char* where) {
  // Time and flag are set before the sync is tried, so a refused sync is not repeated on each
  // tick: SyncIfDue waits for another block and a full interval.
  lastSyncMs_ = SyncNowMs();
  unsynced_ = false;
  ++syncCount_;
  std::FILE* f = file_.Handle();
  if (!f || ::fdatasync(::fileno(f)) != 0) {
    // errno is read at once, before building the text or tracing can change it; without a handle
    // there is no errno to read, so EBADF stands in.
    const int err = f ? errno : EBADF;
    errorText_ = "could not save " + path_ + " to the disk: " + std::strerror(err);
    Trace(1, "%s - %s\n", where, errorText_.c_str());
    return kFail;
  }
  return kOk;
}

int32_t CDataFile::SyncIfDue() {
  // With the last sync at 5000 ms, a tick at 5999 does nothing and one at 6000 syncs.
  if (!file_.IsOpen() || !unsynced_ || SyncNowMs() - lastSyncMs_ < kSyncIntervalMs) return kOk;
  return Sync("CDataFile::SyncIfDue");
}

void CDataFile::Append(const void* bytes, size_t n) {
  file_.Write(bytes, n);
  length_ += static_cast<int64_t>(n);
}

void CDataFile::ResyncLength() {
  try {
    length_ = file_.Pos();
  } catch (const binio::IoError&) {
  }
}

int32_t CDataFile::WriteFailed(const char* where, const binio::IoError& e) {
  Trace(1, "%s - %s\n", where, e.what());
  errorText_ = e.what();
  ResyncLength();
  return kFail;
}

int32_t CDataFile::Open() {
  try {
    file_.Open(path_, binio::BinFile::Mode::Write);
  } catch (const binio::IoError& e) {
    errorText_ = e.what();
    Trace(1, "CDataFile::Open() - %s\n", e.what());
    return kFail;
  }
  errorText_.clear();
  length_ = 0;
  lastUnit_ = kNone;
  lastChannel_ = kNone;
  lastSyncMs_ = SyncNowMs();
  unsynced_ = false;
  syncCount_ = 0;
  // A folder that cannot be synced is only traced: the file itself is open and can be written, so
  // Open still succeeds.
  if (int err = SyncFolderOf(path_))
    Trace(2, "CDataFile::Open() - the folder of %s could not be synced: %s\n", path_.c_str(), std::strerror(err));
  return kOk;
}

int32_t CDataFile::Close() {
  if (!file_.IsOpen()) return kOk;
  int32_t result = kOk;
  // A failed summary does not end the method: flush, sync and close still run, and kFail is kept
  // in result.
  if (length_ > 0) result = WriteSummary();
  // The summary and every block before it reach the disk before the file
  // counts as closed.
  try {
    file_.Flush();
    if (Sync("CDataFile::Close") != kOk) result = kFail;
  } catch (const binio::IoError& e) {
    result = WriteFailed("CDataFile::Close", e);
  }
  try {
    file_.Close();
  } catch (const binio::IoError& e) {
    Trace(1, "CDataFile::Close - %s\n", e.what());
    errorText_ = e.what();
    result = kFail;
  }
  return result;
}

int32_t CDataFile::WriteData(uint32_t unit, uint32_t channel, const uint8_t* bytes, size_t length) {
  if (!file_.IsOpen()) {
    Trace(3, "CDataFile::WriteData - Data File not open\n");
    return kOk;
  }
  // Checked before the header goes out, so a refused block leaves a new file empty.
  if (!AcceptsChannel(unit, channel)) {
    Trace(1, "CDataFile::WriteData - No place for instrument %u channel %u\n", unit, channel);
    return kInvalidArg;
  }
  if (length_ == 0) {
    if (startTime_ == 0) startTime_ = Now();
    int32_t r = WriteHeader();
    if (r != kOk) return r;
  }
  int32_t result = WriteChannelPrefix(unit, channel);
  if (result < 0) return result;
  try {
    if (length) Append(bytes, length);
    file_.Flush();
  } catch (const binio::IoError& e) {
    return WriteFailed("CDataFile::WriteData", e);
  }
  unsynced_ = true;
  return result;
}

}  // namespace gctl
