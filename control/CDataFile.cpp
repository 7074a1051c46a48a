#include "control/CDataFile.h"

#include <cerrno>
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
  return kOk;
}

int32_t CDataFile::Close() {
  if (!file_.IsOpen()) return kOk;
  int32_t result = kOk;
  if (length_ > 0) result = WriteSummary();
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
  return result;
}

}  // namespace gctl
