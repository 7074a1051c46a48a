/*
 * Converts between raw values, numbers and the texts shown or exported for them. The routines are
 * independent except where one builds on another: the byte extractors go through the low word, and
 * the CSV time column uses the elapsed-time formatter. Several work in 64 bits or in double and
 * check the range before narrowing. Two time routines also change the argument passed to them, so
 * a caller that still needs the original must keep a copy.
 */
#include "Conversions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Format.h"
#include "TextHelpers.h"
#include "platform/ErrorReport.h"

// Bit 15 becomes the sign: 0x0001FFFF gives -1.
int16_t GetLoWord(int32_t dwValue) { return static_cast<int16_t>(static_cast<uint32_t>(dwValue) & 0xFFFFu); }

uint8_t GetHiByte(int32_t dwValue) {
  return static_cast<uint8_t>((static_cast<uint16_t>(GetLoWord(dwValue)) >> 8) & 0xFFu);
}

uint8_t GetLoByte(int32_t dwValue) { return static_cast<uint8_t>(static_cast<uint16_t>(GetLoWord(dwValue)) & 0xFFu); }

// Two's complement by hand: 0x80 gives -128, 0xFE gives 254 - 256 = -2.
int16_t ConvertByteToInt(uint8_t bValue) {
  return static_cast<int16_t>((bValue & 0x80) ? bValue - 256 : bValue);
}

// The shifts put byte1 on top whatever the byte order of the machine, and memcpy carries the bits
// over without converting the number: 3F 80 00 00 gives 1.0.
float ConvertReverseIEEE754StringtoIEEE754Float(uint8_t byte1, uint8_t byte2, uint8_t byte3, uint8_t byte4) {
  uint32_t bits = (uint32_t{byte1} << 24) | (uint32_t{byte2} << 16) | (uint32_t{byte3} << 8) | byte4;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string OctetLeave(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  const std::string t = TrimString(text);
  if (t.empty()) return "0";
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would make a good octet "0".
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  if (errno != 0 || end != t.c_str() + t.size() || v < 0 || v > 255) return "0";
  return text;
}

int32_t ExtractVal(const std::string& str) {
  if (str.size() > 32766) RaiseOverflow();
  int64_t v = 0;
  for (char c : str) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + (c - '0');
    // Checked after each digit: v is at most 2147483647 before the next one, so v * 10 + 9 cannot
    // overflow 64 bits.
    if (v > 2147483647) RaiseOverflow();
  }
  return static_cast<int32_t>(v);
}

// An infinity equals its own truncation, so it has to be ruled out first.
bool IsWholeNumber(float nNumber) { return std::isfinite(nNumber) && std::trunc(nNumber) == nNumber; }

std::string GenerateEngineeringNumberString(float nValue, char dec) {
  static const NumberPattern kZero("0.000");
  static const NumberPattern kShown("0.000#");
  struct Band {
    double below;
    double factor;
    const char* suffix;
  };
  // Limits of the small and very large decades are their 32-bit images, so
  // a value equal to such an image belongs to the band above it.
  static const Band kBands[] = {
      {static_cast<float>(1e-12), 1e15, "f"}, {static_cast<float>(1e-9), 1e12, "p"},
      {static_cast<float>(1e-6), 1e9, "n"},   {static_cast<float>(0.001), 1e6, "u"},
      {1, 1000, "m"},                          {1000, 1, ""},
      {1e6, 0.001, "k"},                       {1e9, 1e-6, "M"},
      {static_cast<float>(1e12), 1e-9, "G"},  {static_cast<float>(1e15), 1e-12, "T"},
  };
  float v = std::fabs(nValue);
  // Zero lies below the first limit and would otherwise be shown with the suffix "f".
  if (v == 0) return kZero.Format(nValue, dec);
  // The first limit above the magnitude wins, so the table must stay in ascending order. 0.0015 is
  // not below 0.001 but is below 1, so it is multiplied by 1000 and gets "m".
  for (const Band& b : kBands) {
    if (v < b.below) {
      double shown = static_cast<double>(nValue) * b.factor;
      if (b.factor == 1000) shown = static_cast<float>(shown);  // the milli band is kept in 32 bits
      std::string s = kShown.Format(shown, dec);
      s += b.suffix;
      return s;
    }
  }
  return {};
}

int16_t CompareStrings(const std::string& str1, const std::string& str2, int16_t iLength) {
  if (iLength < 1) return 0;
  for (int32_t i = 1; i <= iLength; ++i) {
    bool in1 = static_cast<size_t>(i) <= str1.size();
    bool in2 = static_cast<size_t>(i) <= str2.size();
    // A text that ends first differs at the first position it lacks: "AB" and "ABC" give 3. Once
    // both have ended, the remaining positions count as equal.
    if (in1 != in2) return static_cast<int16_t>(i);
    if (in1 && str1[i - 1] != str2[i - 1]) return static_cast<int16_t>(i);
  }
  // The 16-bit position counter steps past 32767 after the last position.
  if (iLength == 32767) return -1;
  return 0;
}

std::string ConvertSecondsToTimeString(int32_t& lTime) {
  static const NumberPattern k00("00");
  int64_t t = lTime;
  // Hours are rounded down so that the remainder stays from 0 to 3599: for -1 h is -1, t becomes
  // 3599 and the text is "-01:59:59".
  int64_t h = t >= 0 ? t / 3600 : -((-t + 3599) / 3600);
  t -= h * 3600;
  lTime = static_cast<int32_t>(t);
  int64_t m = t / 60;
  int64_t s = t - m * 60;
  std::string out;
  k00.AppendTo(out, static_cast<double>(h));
  out += ':';
  k00.AppendTo(out, static_cast<double>(m));
  out += ':';
  k00.AppendTo(out, static_cast<double>(s));
  return out;
}

namespace {

// A part of a time text: a number from 0 to the 32-bit limit, rounded.
bool TimePart(const std::string& text, char dec, int32_t& out) {
  auto v = ParseNumber(text, dec);
  if (!v || *v < 0 || std::nearbyint(*v) > 2147483647.0) return false;
  out = static_cast<int32_t>(std::nearbyint(*v));
  return true;
}

}  // namespace

// Reads from the right: "1:02:03" gives 3 seconds, then 2 minutes, then 1 hour, 3723 in all, and
// leaves sTime as "1". Minutes and seconds may exceed 59, so "1:75" gives 135. A total beyond 32
// bits gives 0, not -1.
int32_t ConvertTimeStringToSeconds(std::string& sTime, char dec) {
  int32_t seconds = 0, minutes = 0;
  size_t c = sTime.rfind(':');
  if (c == std::string::npos) return TimePart(sTime, dec, seconds) ? seconds : -1;
  if (!TimePart(sTime.substr(c + 1), dec, seconds)) return -1;
  sTime.resize(c);
  c = sTime.rfind(':');
  if (c == std::string::npos) {
    if (!TimePart(sTime, dec, minutes)) return -1;
    int64_t sum = int64_t{minutes} * 60 + seconds;
    return sum > 2147483647 ? 0 : static_cast<int32_t>(sum);
  }
  if (!TimePart(sTime.substr(c + 1), dec, minutes)) return -1;
  sTime.resize(c);
  // The hours are taken without checks: what is not a number counts as 0.
  int64_t hours = 0;
  // The limit on the hours also keeps hours * 3600 well inside 64 bits.
  if (auto h = ParseNumber(sTime, dec); h && std::fabs(std::nearbyint(*h)) <= 2147483647.0)
    hours = static_cast<int64_t>(std::nearbyint(*h));
  int64_t sum = hours * 3600 + int64_t{minutes} * 60 + seconds;
  if (sum > 2147483647 || sum < -2147483647 - 1) return 0;
  return static_cast<int32_t>(sum);
}

std::string GetCsvTimeString(double dateTime, float fractionOfSecond, double experimentStart, int16_t csvTime,
                             char dec) {
  static const NumberPattern kFraction(".0000");
  static const NumberPattern kSeconds("0.0000");
  double e = dateTime - experimentStart;
  if (csvTime == 1) return kSeconds.Format(e * 86400.0 + fractionOfSecond, dec);
  std::string out;
  int32_t w;
  if (csvTime == 0) {
    w = RoundToInt32(e * 86400.0);
  } else {
    // Days are rounded down so that the time of day is not negative: e = -0.25 gives day -1 and
    // 0.75 of a day, shown as "-1:18:00:00" before the fraction.
    double d = std::floor(e);
    if (!(std::fabs(d) < 9.2e18)) RaiseOverflow();  // more days than a whole number holds
    w = RoundToInt32((e - d) * 86400.0);
    out = std::to_string(static_cast<int64_t>(d));
    out += ':';
  }
  out += ConvertSecondsToTimeString(w);
  kFraction.AppendTo(out, fractionOfSecond, dec);
  return out;
}

void CreateLogLinList(bool Log, float nStart, float nEnd, int32_t lPoints, std::vector<float>& List) {
  const bool ascending = nEnd > nStart;
  List.clear();
  if (Log) {
    // Written as negated tests so that a NaN end is refused too. List is already empty when this
    // throws.
    if (!(nStart > 0) || !(nEnd > 0) || lPoints <= 0)
      throw platform::AppError(5, "Invalid procedure call or argument");
    for (int32_t i = 0;; ++i) {
      if (i >= 32767) RaiseOverflow();
      // Each value is worked out from nStart, not from the one before, so rounding does not build
      // up. From 1 to 100 with 2 points per decade the factors are 1, 3.162, 10, 31.62 and 100.
      float f = static_cast<float>(std::pow(10.0, static_cast<double>(i) / lPoints));
      float v = ascending ? ToSingle(static_cast<double>(nStart) * f) : ToSingle(static_cast<double>(nStart) / f);
      bool complete = ascending ? v >= nEnd : v <= nEnd;
      // The first value at or past nEnd is replaced by nEnd and closes the list; equal ends
      // therefore give one value.
      List.push_back(complete ? nEnd : v);
      if (complete) return;
    }
  }
  if (lPoints <= 0) return;
  if (lPoints > 32767) RaiseOverflow();
  // One point would make the divisor of the step zero.
  if (lPoints == 1) {
    List.push_back(nStart);
    return;
  }
  float step = ToSingle((static_cast<double>(nEnd) - nStart) / (lPoints - 1));
  float v = nStart;
  List.resize(static_cast<size_t>(lPoints));
  for (int32_t j = 0; j < lPoints; ++j) {
    List[static_cast<size_t>(j)] = v;
    v = ToSingle(static_cast<double>(v) + step);
    // Repeated 32-bit additions can drift past the end, so the value is held at nEnd.
    if (ascending ? v > nEnd : v < nEnd) v = nEnd;
  }
}

// Both limits belong to the smaller unit: 1024 stays "1024 bytes" and 1048576 is "1024.0 kB".
std::string ConvertFileSizeToKiloMegs(int32_t lSize, char dec) {
  static const NumberPattern kOne("0.0");
  if (lSize > 1048576) return kOne.Format(lSize / 1048576.0, dec) + " MB";
  if (lSize > 1024) return kOne.Format(lSize / 1024.0, dec) + " kB";
  return std::to_string(lSize) + " bytes";
}
