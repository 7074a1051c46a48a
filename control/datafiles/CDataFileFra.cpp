/*
 * Builds the front part and closing marker of an impedance data file. SetAttribute fills two
 * in-memory tables that link auxiliary inputs to measured unit channels, and WriteHeader
 * serialises them behind the identification fields. Links must therefore be set before the header
 * is written, since it takes the tables as they stand. LocalOleDate supplies the header's start
 * date.
 */
#include "control/datafiles/CDataFileFra.h"

#include <cmath>
#include <limits>

namespace gctl {
using namespace datapath;

double LocalOleDate(int64_t unixSeconds, int32_t milliseconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // A failed conversion yields 0.0, which reads as midnight on 30 December 1899.
  if (!localtime_r(&t, &local)) return 0.0;
  // Days from 1899-12-30 to the local calendar date (proleptic Gregorian).
  auto daysFromCivil = [](int64_t y, int64_t m, int64_t d) {
    // January and February count as months 10 and 11 of the previous year, putting the leap day
    // last.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;  // days since 1970-01-01
  };
  const int64_t days = daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + 25569;
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  // For example, 18:00 local time on 1 January 1970 gives 25569.75.
  return static_cast<double>(days) + seconds / 86400.0 + milliseconds / 86400000.0;
}

CDataFileFra::CDataFileFra(const std::string& fileName, const std::string& fileIdentifier, const std::string& label)
    : CDataFile(kFileTypeFra, fileName + ".fra", fileIdentifier + "_Fra", "5", label) {}

// Closing happens here because virtual calls no longer reach this class's WriteSummary once the
// base destructor runs.
CDataFileFra::~CDataFileFra() { CloseOrDrop(); }

int32_t CDataFileFra::SetAttribute(uint32_t unit, uint32_t channel, int32_t attribute, double value) {
  if (attribute == -1) return kOk;
  if (attribute < 1 || attribute > kAttributeAuxT) {
    Trace(3, "CDataFileFra::SetAttribute() invalid argument\n");
    return kInvalidArg;
  }
  const double r = std::nearbyint(value);
  // NaN passes both range comparisons, so the finite test must reject it before the cast.
  if (!std::isfinite(value) || r < std::numeric_limits<int16_t>::min() || r > std::numeric_limits<int16_t>::max()) {
    Trace(1, "CDataFileFra::SetAttribute() exception caught\n");
    return kFail;
  }
  const auto v = static_cast<int16_t>(r);
  // The maps hold units 0-11 and channels 0-7 only: anything else would
  // land in another unit's cells or past the table.
  if (unit >= kUnits || channel >= kChannels) {
    Trace(1, "CDataFileFra::SetAttribute() - No place for instrument %u channel %u\n", unit, channel);
    return kInvalidArg;
  }
  if (attribute == kAttributeAuxT) {
    auxT_[channel * kUnits + unit] = v;
    return kOk;
  }
  // -1 means no link and leaves earlier entries untouched.
  if (v == -1) return kOk;
  if (v < 0 || v >= static_cast<int16_t>(kAuxVChannels)) {
    Trace(3, "CDataFileFra::SetAttribute() invalid AuxV argument\n");
    return kInvalidArg;
  }
  // Unit 3, channel 2 with value 4 stores 3 in cell 4 * 12 + 3 = 51.
  auxV_[static_cast<uint32_t>(v) * kUnits + unit] = static_cast<int16_t>(channel + 1);
  return kOk;
}

int32_t CDataFileFra::WriteHeader() {
  if (!file_.IsOpen()) {
    Trace(1, "CDataFileFra::WriteHeader - Data File not open\n");
    return kFail;
  }
  if (length_ != 0) {
    Trace(1, "CDataFileFra::WriteHeader - Data File not empty\n");
    return kFail;
  }
  const double start = LocalOleDate(startTime_);
  Trace(2, "################ %f\n", start);
  binio::BinWriter w;
  w.WriteText(identifier_, 32);
  w.WriteText(version_, 16);
  w.WriteDate(start);
  w.WriteText(label_, 32);
  w.WriteText("", 32);
  for (int16_t v : auxT_) w.WriteI16(v);
  for (int16_t v : auxV_) w.WriteI16(v);
  // 120 + 192 + 384 bytes put the first record at 696.
  Append(w.Bytes().data(), w.Size());
  return kOk;
}

int32_t CDataFileFra::WriteSummary() {
  // The count of 4 leaves out the literal's terminating null.
  Append("HTFN", 4);
  return kOk;
}

}  // namespace gctl
