#include "support/CGalvoraSupport.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/Com.h"
#include "platform/OleCalendar.h"
#include "platform/cp1252.h"

namespace gsupport {
namespace {

// Calendar fields from an OLE date, to whole seconds. The integer part
// counts days (towards zero), the fraction is the time of that day, also
// for dates before the epoch. False outside the OLE date range.
bool OleDateToFields(double date, struct tm& t) {
  if (!(date >= olecal::kMinOleDate && date <= olecal::kMaxOleDate)) return false;
  double whole = std::trunc(date);
  double fraction = std::fabs(date - whole);
  auto days = static_cast<int64_t>(whole);
  auto seconds = static_cast<int64_t>(std::llround(fraction * 86400.0));
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date < 0 ? -1 : 1;
  }
  int y, m, d;
  olecal::CivilFromDays(days + olecal::kOleEpochDays, y, m, d);
  t = {};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = static_cast<int>(seconds / 3600);
  t.tm_min = static_cast<int>(seconds / 60 % 60);
  t.tm_sec = static_cast<int>(seconds % 60);
  return true;
}

// An OLE date from calendar fields; false when the fields are no date of
// the OLE range.
bool FieldsToOleDate(int y, int m, int d, int h, int mi, int s, double& out) {
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > olecal::DaysInMonth(y, m) || h < 0 || h > 23 ||
      mi < 0 || mi > 59 || s < 0 || s > 59)
    return false;
  double days = static_cast<double>(
      olecal::DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) - olecal::kOleEpochDays);
  double fraction = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  out = days >= 0 ? days + fraction : days - fraction;
  return true;
}

// Bytes of a text's UTF-16 form, in memory order, up to its first NUL.
void TextBytes(const std::u16string& text, unsigned char* bytes, size_t n) {
  std::memset(bytes, 0, n);
  size_t k = 0;
  for (char16_t c : text) {
    if (c == 0 || k >= n) break;
    bytes[k++] = static_cast<unsigned char>(c & 0xFF);
    if (k < n) bytes[k++] = static_cast<unsigned char>(c >> 8);
  }
}

// Raw bytes widened to text through the program's code page (1252): one
// character per byte, NUL bytes included.
HRESULT BytesToText(const unsigned char* bytes, size_t n, std::u16string* out) {
  if (!out) return E_INVALIDARG;
  try {
    std::u16string s;
    s.reserve(n);
    for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(cp1252::ToUnicode(bytes[i]));
    *out = std::move(s);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// A number whose memory bytes a text carries (see TextBytes).
template <class T>
HRESULT ValueFromText(const std::u16string& text, T* value) {
  if (!value) return E_INVALIDARG;
  unsigned char b[sizeof(T)];
  TextBytes(text, b, sizeof b);
  std::memcpy(value, b, sizeof b);
  return S_OK;
}

// A number's memory bytes as text (see BytesToText).
template <class T>
HRESULT ValueToText(T value, std::u16string* text) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof b);
  return BytesToText(b, sizeof b, text);
}

}  // namespace

HRESULT CGalvoraSupport::ConvertVBDateToVCDate(double dVBDate, int32_t* lVCDate) {
  if (!lVCDate) return E_INVALIDARG;
  struct tm t {};
  if (!OleDateToFields(dVBDate, t)) return E_FAIL;
  // Fields out of range (a date before 1900 among them) are refused.
  if (t.tm_year < 0 || t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 ||
      t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 || t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59)
    return E_FAIL;
  t.tm_isdst = -1;  // the C library decides daylight saving
  errno = 0;
  std::time_t c = std::mktime(&t);
  if (c == static_cast<std::time_t>(-1) && errno != 0) return E_INVALIDARG;
  *lVCDate = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(c) & 0xFFFFFFFF));
  return S_OK;
}

HRESULT CGalvoraSupport::ConvertVCDateToVBDate(int32_t lVCDate, double* dVBDate) {
  if (!dVBDate) return E_INVALIDARG;
  std::time_t c = static_cast<std::time_t>(static_cast<int64_t>(lVCDate));
  struct tm t {};
  if (!localtime_r(&c, &t)) {
    *dVBDate = 0.0;
    return S_OK;
  }
  double v = 0.0;
  if (!FieldsToOleDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, v))
    v = 0.0;
  *dVBDate = v;
  return S_OK;
}

HRESULT CGalvoraSupport::ConvertStringToSingle(const std::u16string& sValue, float* fValue) {
  return ValueFromText(sValue, fValue);
}

HRESULT CGalvoraSupport::ConvertSingleToString(float fValue, std::u16string* sValue) {
  return ValueToText(fValue, sValue);
}

HRESULT CGalvoraSupport::ConvertStringToDouble(const std::u16string& sValue, double* dValue) {
  return ValueFromText(sValue, dValue);
}

HRESULT CGalvoraSupport::ConvertDoubleToString(double dValue, std::u16string* sValue) {
  return ValueToText(dValue, sValue);
}

namespace {

// The object as the program creates it by its ProgID.
class SupportObject : public platform::ComObject {
 public:
  void* QueryInterface(std::string_view name) override {
    return name == kInterfaceName ? static_cast<IGalvoraSupport*>(&support_) : nullptr;
  }

 private:
  CGalvoraSupport support_;
};

}  // namespace
}  // namespace gsupport

extern "C" __attribute__((visibility("default"))) platform::ComObject* GalvoraCreateObject(
    const char* progId) {
  if (!progId) return nullptr;
  std::string_view id(progId);
  if (id != gsupport::kProgId && id != gsupport::kProgIdVersioned) return nullptr;
  return new (std::nothrow) gsupport::SupportObject();
}
