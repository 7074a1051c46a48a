#include "control/datafiles/CDataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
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

void CDataFile::Trace(int level, const char* fmt, ...) const {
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
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

}  // namespace

int32_t CDataFile::Sync(const char* where) {
  lastSyncMs_ = SyncNowMs();
  unsynced_ = false;
  ++syncCount_;
  std::FILE* f = file_.Handle();
  if (!f || ::fdatasync(::fileno(f)) != 0) {
    const int err = f ? errno : EBADF;
    errorText_ = "could not save " + path_ + " to the disk: " + std::strerror(err);
    Trace(1, "%s - %s\n", where, errorText_.c_str());
    return kFail;
  }
  return kOk;
}

int32_t CDataFile::SyncIfDue() {
  if (file_.IsOpen() && state_ == WriteState::Holding) WritePending();
  if (!file_.IsOpen() || !unsynced_ || SyncNowMs() - lastSyncMs_ < kSyncIntervalMs) return kOk;
  return Sync("CDataFile::SyncIfDue");
}

void CDataFile::Append(const void* bytes, size_t n) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  block_.insert(block_.end(), b, b + n);
  length_ += static_cast<int64_t>(n);
}

namespace {

// Writes the two parts of a block (either may be empty) at the
// descriptor's position with as few calls as the system allows. Answers
// 0, or errno with `done` bytes written before the refusal.
int WriteAll(int fd, const uint8_t* head, size_t headLength, const uint8_t* tail, size_t tailLength, size_t& done) {
  done = 0;
  const size_t total = headLength + tailLength;
  while (done < total) {
    iovec parts[2];
    int count = 0;
    if (done < headLength)
      parts[count++] = iovec{const_cast<uint8_t*>(head) + done, headLength - done};
    const size_t tailDone = done > headLength ? done - headLength : 0;
    if (tailLength > tailDone)
      parts[count++] = iovec{const_cast<uint8_t*>(tail) + tailDone, tailLength - tailDone};
    const ssize_t w = ::writev(fd, parts, count);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    done += static_cast<size_t>(w);
  }
  return 0;
}

}  // namespace

bool CDataFile::WriteOut(const std::vector<uint8_t>& bytes) { return WriteOut(bytes.data(), bytes.size(), nullptr, 0); }

bool CDataFile::WriteOut(const uint8_t* head, size_t headLength, const uint8_t* tail, size_t tailLength) {
  const size_t size = headLength + tailLength;
  if (size == 0) return true;
  const int fd = ::fileno(file_.Handle());
  // A file cut from outside is seen before the block makes it as long again.
  FoundCutShort(fd);
  size_t done = 0;
  const int err = WriteAll(fd, head, headLength, tail, tailLength, done);
  if (err == 0) {
    written_ += static_cast<int64_t>(size);
    unsynced_ = true;
    return true;
  }
  // What reached the file of a refused block is taken back out, so the file
  // ends after a complete block and the block can be written again whole.
  if (done > 0 && (::ftruncate(fd, written_) != 0 || ::lseek(fd, written_, SEEK_SET) != written_))
    Trace(1, "CDataFile::WriteOut - %s could not be cut back to %lld bytes: %s\n", path_.c_str(),
          static_cast<long long>(written_), std::strerror(errno));
  Refused(err);
  return false;
}

void CDataFile::Refused(int err) {
  writeErrorText_ = "could not write to " + path_ + ": " + std::strerror(err);
  errorText_ = writeErrorText_;
}

void CDataFile::WritePending() {
  while (!pending_.empty() && state_ != WriteState::Writing) {
    if (!WriteOut(pending_.front().bytes)) return;
    if (pending_.front().summary) summaryWritten_ = true;
    pendingBytes_ -= pending_.front().bytes.size();
    pendingReadings_ -= pending_.front().readings;
    pending_.pop_front();
  }
  if (pending_.empty() && state_ == WriteState::Holding) {
    state_ = WriteState::Writing;
    Trace(1, "CDataFile::WritePending - the blocks kept for %s are written\n", path_.c_str());
  }
}

int32_t CDataFile::Store(const uint8_t* data, size_t length, uint32_t readings) {
  const size_t size = block_.size() + length;
  if (state_ == WriteState::Overflowed) {
    droppedBytes_ += size;
    droppedReadings_ += readings;
    return kFail;
  }
  WritePending();
  // The block made (header, prefix) and the channel's bytes go to the file
  // together, straight from where they are.
  if (state_ == WriteState::Writing && WriteOut(block_.data(), block_.size(), data, length)) return kOk;
  if (pendingBytes_ + size > pendingLimit_) {
    state_ = WriteState::Overflowed;
    droppedBytes_ += size;
    droppedReadings_ += readings;
    Trace(1, "CDataFile::Store - %s: %zu bytes kept in memory, the bound is reached: data dropped - %s\n",
          path_.c_str(), pendingBytes_, writeErrorText_.c_str());
    return kFail;
  }
  if (state_ == WriteState::Writing)
    Trace(1, "CDataFile::Store - %s: blocks are kept in memory until the disk takes them\n",
          writeErrorText_.c_str());
  state_ = WriteState::Holding;
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  bytes.insert(bytes.end(), block_.begin(), block_.end());
  if (length) bytes.insert(bytes.end(), data, data + length);
  pendingBytes_ += size;
  pendingReadings_ += readings;
  pending_.push_back(Kept{std::move(bytes), readings});
  return kOk;
}

int32_t CDataFile::Open() {
  try {
    file_.AdoptForWrite(binio::CreateNewFile(path_), path_);
    identity_ = platform::FileIdentity::OfDescriptor(::fileno(file_.Handle()));
  } catch (const binio::IoError& e) {
    errorText_ = e.what();
    Trace(1, "CDataFile::Open() - %s\n", e.what());
    return kFail;
  }
  errorText_.clear();
  writeErrorText_.clear();
  length_ = 0;
  written_ = 0;
  cutShort_ = false;
  block_.clear();
  pending_.clear();
  pendingBytes_ = 0;
  pendingReadings_ = 0;
  droppedBytes_ = 0;
  droppedReadings_ = 0;
  state_ = WriteState::Writing;
  closing_ = false;
  summaryKept_ = false;
  summaryWritten_ = false;
  lastUnit_ = kNone;
  lastChannel_ = kNone;
  lastSyncMs_ = SyncNowMs();
  unsynced_ = false;
  syncCount_ = 0;
  if (int err = SyncFolderOf(path_))
    Trace(2, "CDataFile::Open() - the folder of %s could not be synced: %s\n", path_.c_str(), std::strerror(err));
  return kOk;
}

CDataFile::NameState CDataFile::CheckName() const {
  if (!identity_.known) return NameState::Named;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0)
    // A folder that cannot be read says nothing of the file.
    return errno == ENOENT || errno == ENOTDIR ? NameState::Removed : NameState::Named;
  if (!platform::FileIdentity::Of(st).SameAs(identity_)) return NameState::Replaced;
  if (cutShort_ || (file_.IsOpen() && FoundCutShort(::fileno(file_.Handle())))) return NameState::Shortened;
  return NameState::Named;
}

bool CDataFile::FoundCutShort(int fd) const {
  struct stat st {};
  if (!cutShort_ && ::fstat(fd, &st) == 0 && st.st_size < written_) {
    cutShort_ = true;
    Trace(1, "CDataFile - %s is %lld bytes long, %lld were written into it: it was cut from outside\n", path_.c_str(),
          static_cast<long long>(st.st_size), static_cast<long long>(written_));
  }
  return cutShort_;
}

CDataFile::NameState CDataFile::NameLossToTell() {
  if (nameLossTold_) return NameState::Named;
  const NameState name = CheckName();
  nameLossTold_ = name != NameState::Named;
  return name;
}

int32_t CDataFile::Close() {
  if (!file_.IsOpen()) return kOk;
  WritePending();
  if (state_ == WriteState::Holding) {
    // The disk still refuses the kept blocks: the file stays open with them
    // and takes no more data, until they are written (Close again) or the
    // user lets them go (Drop).
    if (!closing_)
      Trace(1, "CDataFile::Close - %s waits for the disk: %llu readings (%zu bytes) kept in memory (%s)\n",
            path_.c_str(), static_cast<unsigned long long>(pendingReadings_), pendingBytes_,
            writeErrorText_.c_str());
    closing_ = true;
    return kFalse;
  }
  return Finish();
}

uint64_t CDataFile::Drop() {
  if (!file_.IsOpen()) return 0;
  const uint64_t dropped = pendingBytes_ - KeptSummaryBytes();
  if (state_ == WriteState::Holding) state_ = WriteState::Overflowed;
  Finish();
  return dropped;
}

size_t CDataFile::KeptSummaryBytes() const {
  return !pending_.empty() && pending_.back().summary ? pending_.back().bytes.size() : 0;
}

void CDataFile::KeepSummary() {
  // The summary waits as the blocks before it do: the file stays open with
  // it, takes no more data, and is complete once the disk takes it.
  Trace(1, "CDataFile::Close - %s waits for the disk: its summary is kept in memory (%s)\n", path_.c_str(),
        writeErrorText_.c_str());
  state_ = WriteState::Holding;
  closing_ = true;
  summaryKept_ = true;
  pendingBytes_ += block_.size();
  pending_.push_back(Kept{std::move(block_), 0, true});
  block_.clear();
}

int32_t CDataFile::Finish() {
  int32_t result = kOk;
  if (state_ != WriteState::Writing) {
    // Without its summary the file reads as incomplete, and the repair
    // rebuilds the summary from the blocks that are in it. Blocks still
    // kept are dropped with the rest; a summary kept for the disk is no
    // data of the run.
    droppedBytes_ += pendingBytes_ - KeptSummaryBytes();
    droppedReadings_ += pendingReadings_;
    errorText_ = path_ + " was closed without its summary: " +
                 (droppedBytes_ > 0 ? std::to_string(droppedBytes_) + " bytes of data could not be written"
                                    : std::string("every reading is in it, the summary could not be written")) +
                 " (" + writeErrorText_ + ")";
    Trace(1, "CDataFile::Close - %s\n", errorText_.c_str());
    pending_.clear();
    pendingBytes_ = 0;
    pendingReadings_ = 0;
    result = kFail;
  } else if (length_ > 0 && !summaryKept_) {
    block_.clear();
    result = WriteSummary();
    if (result == kOk) {
      if (!WriteOut(block_)) {
        KeepSummary();
        return kFalse;
      }
      summaryWritten_ = true;
    }
    block_.clear();
  }
  closing_ = false;
  // The summary and every block before it reach the disk before the file
  // counts as closed.
  if (Sync("CDataFile::Close") != kOk) result = kFail;
  try {
    file_.Close();
  } catch (const binio::IoError& e) {
    Trace(1, "CDataFile::Close - %s\n", e.what());
    errorText_ = e.what();
    result = kFail;
  }
  return result;
}

void CDataFile::CloseOrDrop() {
  if (Close() == kFalse) Drop();
}

int32_t CDataFile::WriteData(uint32_t unit, uint32_t channel, const uint8_t* bytes, size_t length,
                             uint32_t readings) {
  if (!file_.IsOpen() || closing_) {
    Trace(3, "CDataFile::WriteData - Data File not open\n");
    return kOk;
  }
  if (!AcceptsChannel(unit, channel)) {
    Trace(1, "CDataFile::WriteData - No place for instrument %u channel %u\n", unit, channel);
    return kInvalidArg;
  }
  block_.clear();
  if (length_ == 0) {
    if (startTime_ == 0) startTime_ = Now();
    int32_t r = WriteHeader();
    if (r != kOk) return r;
  }
  int32_t result = WriteChannelPrefix(unit, channel);
  if (result < 0) return result;
  length_ += static_cast<int64_t>(length);
  const int32_t stored = Store(bytes, length, readings);
  return stored == kOk ? result : stored;
}

}  // namespace gctl
