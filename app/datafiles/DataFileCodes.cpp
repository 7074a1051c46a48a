#include "datafiles/DataFileCodes.h"

#include <cstring>
#include <ctime>

#include <unistd.h>

#include "platform/Ui.h"
#include "shared/GnrlFunc.h"
#include "shared/Options.h"
#include "shared/Resources.h"

namespace datafiles {

namespace {
// Days from 1 January 1970 to the civil date y-m-d (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

double CTimeToOleDate(int32_t cTime) {
  std::time_t t = cTime;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 25569.0 + cTime / 86400.0;
  int64_t days = DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + 25569;  // 1970-01-01 is day 25569
  return static_cast<double>(days) + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

DataFileOptions ProgramDataFileOptions() {
  DataFileOptions o;
  o.Cache = Options.Cache;
  o.CorruptWarning = Options.CorruptWarning;
  o.UseOldMOC = Options.UseOldMOC;
  o.AverageFilter = Options.AverageFilter;
  o.ResMem = Options.ResMem;
  return o;
}

DataFileHooks& dataFileHooks() {
  static DataFileHooks h;
  return h;
}

bool FileOpenForRun(const std::string& path) {
  auto& h = dataFileHooks();
  return h.IsFileOpenForRun && h.IsFileOpenForRun(path);
}

double FreePhysicalMemory() {
  auto& h = dataFileHooks();
  if (h.FreePhysicalMemory) return h.FreePhysicalMemory();
  return GetFreePhysicalMemory();
}

void EventPacer::Sometimes() {
  if ((++calls_ & 0xFF) == 0) SometimesDoEvents();
}

ChunkReader::~ChunkReader() { Close(); }

bool ChunkReader::Open(const std::string& path) {
  Close();
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) return false;
  std::setvbuf(f_, nullptr, _IONBF, 0);
  fseeko(f_, 0, SEEK_END);
  length_ = ftello(f_);
  fseeko(f_, 0, SEEK_SET);
  buf_.resize(1 << 18);
  bufStart_ = 0;
  len_ = at_ = 0;
  return true;
}

void ChunkReader::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  len_ = at_ = 0;
  bufStart_ = 0;
  length_ = 0;
}

void ChunkReader::Seek(int64_t pos) {
  if (pos < 0) pos = 0;
  if (pos >= bufStart_ && pos <= bufStart_ + static_cast<int64_t>(len_)) {
    at_ = static_cast<size_t>(pos - bufStart_);
    return;
  }
  bufStart_ = pos;
  len_ = at_ = 0;
  jumped_ = true;
}

bool ChunkReader::Fill(int64_t pos) {
  if (!f_) return false;
  if (fseeko(f_, pos, SEEK_SET) != 0) return false;
  // After a jump (random access to one record) a small block is enough;
  // reading on from there takes whole buffers again.
  const size_t want = jumped_ ? 4096 : buf_.size();
  jumped_ = false;
  bufStart_ = pos;
  at_ = 0;
  len_ = std::fread(buf_.data(), 1, want, f_);
  return len_ > 0;
}

bool ChunkReader::Read(void* out, size_t n) {
  uint8_t* o = static_cast<uint8_t*>(out);
  int64_t start = Pos();
  if (start + static_cast<int64_t>(n) > length_) return false;
  while (n > 0) {
    if (at_ >= len_ && !Fill(Pos())) {
      Seek(start);
      return false;
    }
    size_t take = std::min(n, len_ - at_);
    std::memcpy(o, buf_.data() + at_, take);
    at_ += take;
    o += take;
    n -= take;
  }
  return true;
}

bool ChunkReader::WordSlow(uint16_t& w) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  w = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

}  // namespace datafiles
