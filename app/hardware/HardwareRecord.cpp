#include "HardwareRecord.h"

#include "platform/ErrorReport.h"
#include "shared/TextHelpers.h"

namespace hardware {

namespace {
// The last record error of this thread: the record's caller reads it right
// after the Load or Save that answered False, as it would read errno.
thread_local std::string lastRecordError;
}  // namespace

const std::string& RecordError() { return lastRecordError; }
void SetRecordError(std::string text) { lastRecordError = std::move(text); }
void ClearRecordError() { lastRecordError.clear(); }

void SubscriptOutOfRange() { throw platform::AppError(9, "Subscript out of range"); }

std::string DottedAddress(int32_t address) {
  uint32_t a = static_cast<uint32_t>(address);
  return std::to_string(a & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." + std::to_string((a >> 16) & 0xFF) +
         "." + std::to_string((a >> 24) & 0xFF);
}

std::string ItemRecord::TrimmedNameWithComment() const {
  std::string name = TrimString(texts_.name.Get());
  std::string comment = TrimString(texts_.comment.Get());
  return comment.empty() ? name : name + " (" + comment + ")";
}

std::string ItemRecord::TrimmedUniqueId() const { return TrimString(texts_.uniqueId.Get()); }

std::string InstrumentRecord::FullName(int16_t commsMode) const {
  std::string s = TrimmedNameWithComment();
  if (commsMode == 1)
    s += " on GPIB address " + std::to_string(GpibAddress_) + ", Card " + std::to_string(CardNumber_);
  else
    s += " on IP Address " + DottedAddress(IpAddress_);
  return s + " (ID: " + TrimmedUniqueId() + ")";
}

}  // namespace hardware

#include <ctime>

#include "platform/Clock.h"

namespace hardware {

double NowDate(const platform::Clock& clock) {
  using namespace std::chrono;
  auto now = clock.WallNow();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  double ms = static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // Seconds since 1970 in local time, then days since 30 December 1899.
  double localSeconds = static_cast<double>(t) + static_cast<double>(local.tm_gmtoff) + ms / 1000.0;
  return 25569.0 + localSeconds / 86400.0;
}

}  // namespace hardware
