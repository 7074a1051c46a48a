/*
 * Converts numbers and OLE dates to text and back, with overflow checks for narrowing. Number
 * output goes through one intermediate form, FormatDigits: a value is broken into decimal digits
 * and an exponent, RoundDigits shortens them where a pattern asks for it, and GeneralText or
 * NumberPattern lays them out. Dates are doubles counting days from 30 December 1899; they are
 * split into DateTimeParts, and FormatDate builds its text from those. The decimal character is
 * passed in by the caller, while the conversions inside use '.'.
 */
#include "Format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/OleCalendar.h"

// Decimal digits of |v| rounded to `sig` significant digits: digits[0..sig)
// and the decimal exponent of the first digit. Zero gives all '0' and 0.
struct FormatDigits {
  // Room for the 15 digits asked of a double and the at most 9 that a float's shortest form needs.
  std::array<char, 20> d{};
  int count = 0;
  int exp = 0;
  bool zero = true;
};

namespace {

using Digits = FormatDigits;

// Lets to_chars do the rounding in scientific form and then picks the text apart: 0.012345 to 3
// digits is "1.23e-02", which becomes the digits "123" and exponent -2. The value must be finite,
// because "inf" and "nan" carry no exponent to read, and sig must lie between 1 and the size of
// the digit array.
template <class T>
Digits SignificantDigits(T v, int sig) {
  Digits r;
  r.count = sig;
  v = std::fabs(v);
  if (v == 0) {
    for (int i = 0; i < sig; ++i) r.d[i] = '0';
    return r;
  }
  r.zero = false;
  char buf[48];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, sig - 1);
  const char* p = buf;
  int n = 0;
  while (p < res.ptr && *p != 'e') {
    if (*p != '.') r.d[n++] = *p;
    ++p;
  }
  int e = 0;
  // from_chars rejects a leading '+', so it is stepped over; a '-' is left for it to read.
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, e);
  r.exp = e;
  return r;
}

// Rounds the digits half away from zero so that `keep` of them remain;
// returns false when everything rounds away (keep < 0, or keep == 0 with a
// first digit below 5). A carry out of the first digit raises the exponent.
bool RoundDigits(Digits& g, int keep) {
  if (keep >= g.count) return true;
  if (keep < 0) return false;
  bool up = g.d[keep] >= '5';
  // No digit is kept, but the value may still round up to one unit of the place above: 0.7 without
  // decimals has the digit 7 and exponent -1, and becomes 1 with exponent 0.
  if (keep == 0) {
    if (!up) return false;
    g.d[0] = '1';
    g.count = 1;
    g.exp += 1;
    return true;
  }
  g.count = keep;
  // A carry runs left through the nines. 9.96 kept to two digits turns 99 into 00 and runs off the
  // front, so the digits become 10 and the exponent goes from 0 to 1, which reads as 10.
  if (up) {
    int i = keep - 1;
    while (i >= 0 && g.d[i] == '9') g.d[i--] = '0';
    if (i >= 0) {
      ++g.d[i];
    } else {
      g.d[0] = '1';
      for (int k = 1; k < keep; ++k) g.d[k] = '0';
      g.exp += 1;
    }
  }
  return true;
}

bool AllZero(const Digits& g) {
  for (int i = 0; i < g.count; ++i)
    if (g.d[i] != '0') return false;
  return true;
}

// Pads the exponent with zeros to minDigits, so -5 with two digits gives "E-05". An exponent of 0
// counts as positive and takes the '+' when plus is set.
void AppendExponent(std::string& out, char e, int exp, bool plus, int minDigits) {
  out += e;
  if (exp < 0) out += '-';
  else if (plus) out += '+';
  char buf[12];
  auto res = std::to_chars(buf, buf + sizeof buf, exp < 0 ? -exp : exp);
  for (int n = static_cast<int>(res.ptr - buf); n < minDigits; ++n) out += '0';
  out.append(buf, res.ptr);
}

// General form from digits already rounded to the type's precision.
template <class T>
std::string GeneralText(T v, int sig, int expLimit, char dec) {
  // NaN and the infinities must leave here, before SignificantDigits, which needs a finite value.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
  if (v == 0) return "0";
  Digits g = SignificantDigits(v, sig);
  // n is the count of digits left once trailing zeros are dropped; at least one stays.
  int n = g.count;
  while (n > 1 && g.d[n - 1] == '0') --n;
  std::string out;
  out.reserve(24);
  if (v < 0) out += '-';
  // Decided on the rounded exponent. With expLimit 7, 1234567 is written out but 10000000 becomes
  // "1E+07"; at the small end 0.0001 is written out and 0.00001 becomes "1E-05".
  if (g.exp < -4 || g.exp >= expLimit) {
    out += g.d[0];
    if (n > 1) {
      out += dec;
      out.append(g.d.data() + 1, static_cast<size_t>(n - 1));
    }
    AppendExponent(out, 'E', g.exp, true, 2);
    return out;
  }
  if (g.exp < 0) {
    out += '0';
    out += dec;
    // Zeros between the point and the first digit: 0.0012 has exponent -3, so two zeros go before
    // "12".
    out.append(static_cast<size_t>(-g.exp - 1), '0');
    out.append(g.d.data(), static_cast<size_t>(n));
    return out;
  }
  // Places past the stripped digits are filled with zeros again: 1200 has the digits "12" and
  // exponent 3, so two zeros follow.
  for (int i = 0; i <= g.exp; ++i) out += i < n ? g.d[i] : '0';
  if (n > g.exp + 1) {
    out += dec;
    out.append(g.d.data() + g.exp + 1, static_cast<size_t>(n - g.exp - 1));
  }
  return out;
}

}  // namespace

// The exponent limit equals the precision, so a number written out in full never has more integer
// places than it has digits known.
std::string SingleText(float value, char decimalChar) { return GeneralText(value, 7, 7, decimalChar); }
std::string DoubleText(double value, char decimalChar) { return GeneralText(value, 15, 15, decimalChar); }

// ---- Number patterns -----------------------------------------------------------

NumberPattern::NumberPattern(std::string_view pattern) {
  // The pattern is read once, left to right, and the part only moves forward. "0.00##" gives one
  // required integer digit, two required decimals and at most four. A point may come first, so
  // ".00" requires no integer digit.
  enum { Pre, Int, Dec, Exp, Post } part = Pre;
  // "e-", "e+", "E-" or "E+" at i starts the exponent; i moves onto its sign.
  auto startsExponent = [&](size_t& i) {
    // An 'e' without a sign after it is ordinary text and starts no exponent.
    char c = pattern[i];
    if ((c != 'e' && c != 'E') || i + 1 >= pattern.size() || (pattern[i + 1] != '-' && pattern[i + 1] != '+'))
      return false;
    scientific_ = true;
    expChar_ = c;
    // i is left on the sign, and the loop's own step then moves past it.
    expPlus_ = pattern[++i] == '+';
    minExp_ = 0;
    return true;
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    bool digit = c == '0' || c == '#';
    switch (part) {
      case Pre:
      case Int:
        if (digit) {
          part = Int;
          ++intPlaces_;
          if (c == '0') ++minInt_;
        } else if (c == '.') {
          part = Dec;
        } else if (c == ',' && part == Int) {
          // thousands grouping is not used by the program's patterns
        } else if (part == Int && startsExponent(i)) {
          part = Exp;
        } else if (part == Pre) {
          prefix_ += c;
        } else {
          suffix_ += c;
          part = Post;
        }
        break;
      case Dec:
        if (digit) {
          ++maxDec_;
          // A '0' makes all the places before it required too, so "0.#0" always shows two
          // decimals.
          if (c == '0') minDec_ = maxDec_;
        } else if (startsExponent(i)) {
          part = Exp;
        } else {
          suffix_ += c;
          part = Post;
        }
        break;
      case Exp:
        if (digit) {
          if (c == '0') ++minExp_;
        } else {
          suffix_ += c;
          part = Post;
        }
        break;
      case Post:
        // Once the suffix has begun, '0' and '#' are plain text as well.
        suffix_ += c;
        break;
    }
  }
  // An exponent is written with at least one digit, even when the pattern names none.
  if (scientific_ && minExp_ < 1) minExp_ = 1;
}

void NumberPattern::AppendTo(std::string& out, double value, char dec) const {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Inf" : "Inf";
    return;
  }
  // Rounding to 15 digits first hides the binary error of a decimal value. 1.005 is stored
  // slightly below itself, but its 15 digits are 1.00500000000000, so "0.00" gives 1.01 and not
  // 1.00.
  Digits g = SignificantDigits(value, 15);
  AppendDigits(out, g, value < 0, dec);
}

void NumberPattern::AppendSingleTo(std::string& out, float value, char dec) const {
  if (std::isnan(value) || std::isinf(value)) {
    AppendTo(out, value, dec);
    return;
  }
  // The shortest digits that read back as this float.
  Digits g;
  // Widening to double would bring in digits the float never had: 0.1f would read
  // 0.100000001490116. Its shortest form is the single digit 1 with exponent -1.
  if (value != 0) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const char* p = buf;
    while (p < res.ptr && *p != 'e') {
      if (*p != '.') g.d[g.count++] = *p;
      ++p;
    }
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, g.exp);
    g.zero = false;
  } else {
    g.count = 1;
    g.d[0] = '0';
  }
  AppendDigits(out, g, value < 0, dec);
}

std::string NumberPattern::FormatSingle(float value, char dec) const {
  std::string out;
  out.reserve(24);
  AppendSingleTo(out, value, dec);
  return out;
}

// Shared by the double and float paths; g is rounded in place. The sign is inserted in front of
// the prefix only after rounding, because the value may have become zero: -0.004 with "0.00" gives
// "0.00", without a minus.
void NumberPattern::AppendDigits(std::string& out, FormatDigits& g, bool negative, char dec) const {
  const size_t signPos = out.size();
  out += prefix_;
  if (scientific_) {
    // The mantissa fills all the integer places and the exponent is lowered to match. 12345 with
    // "000.0E+0" keeps four digits, 1235, and gives "123.5E+2".
    int places = intPlaces_ < 1 ? 1 : intPlaces_;
    int exp = 0;
    if (!g.zero) {
      RoundDigits(g, places + maxDec_);
      // Read after the rounding, since a carry may have raised the exponent: 9.96 with "0.0E+00"
      // gives "1.0E+01".
      exp = g.exp - (places - 1);
    }
    // There may be fewer digits than the pattern asks for, as with a float's shortest form; the
    // rest read as '0'.
    auto digitAt = [&](int i) { return i < g.count ? g.d[i] : '0'; };
    for (int i = 0; i < places; ++i) out += digitAt(i);
    int last = maxDec_;
    while (last > minDec_ && digitAt(places + last - 1) == '0') --last;
    if (last > 0) {
      out += dec;
      for (int i = 0; i < last; ++i) out += digitAt(places + i);
    }
    AppendExponent(out, expChar_, exp, expPlus_, minExp_);
    if (negative && !g.zero) out.insert(signPos, 1, '-');
    out += suffix_;
    return;
  }
  // The digits to keep are those before the point plus the decimals: 1234.567 with one decimal has
  // exponent 3, keeps 5 and becomes 1234.6. For 0.004 with two decimals the count is 0 and the
  // first digit is below 5, so it is written as zero.
  bool nonZero = !g.zero && RoundDigits(g, g.exp + 1 + maxDec_) && !AllZero(g);
  auto digitAt = [&](int pos) -> char {  // pos: power of ten of the digit
    if (!nonZero) return '0';
    // The first digit stands at power g.exp, so in 1234.6 the tenths (power -1) are at index 4.
    // Powers outside the stored digits read as '0'.
    int i = g.exp - pos;
    return i >= 0 && i < g.count ? g.d[i] : '0';
  };
  int top = nonZero && g.exp >= 0 ? g.exp : -1;  // highest power written
  // Starts at the higher of the value's top digit and the required places: 7 with "000" gives
  // "007". With no required place and a value below 1 nothing is written before the point, so 0.5
  // with "#.00" gives ".50".
  for (int pos = (top + 1 > minInt_ ? top : minInt_ - 1); pos >= 0; --pos) out += digitAt(pos);
  int last = maxDec_;
  while (last > minDec_ && digitAt(-last) == '0') --last;
  if (last > 0) {
    out += dec;
    for (int k = 1; k <= last; ++k) out += digitAt(-k);
  }
  if (negative && nonZero) out.insert(signPos, 1, '-');
  out += suffix_;
}

std::string NumberPattern::Format(double value, char dec) const {
  std::string out;
  out.reserve(24);
  AppendTo(out, value, dec);
  return out;
}

std::string FormatNumber(double value, std::string_view pattern, char dec) {
  // The pattern is parsed on every call; a loop over many values does better with one
  // NumberPattern kept outside it.
  return NumberPattern(pattern).Format(value, dec);
}

// ---- Integer and 32-bit float conversions ----------------------------------------

void RaiseOverflow() { throw platform::AppError(6, "Overflow"); }

int16_t RoundToInt16(double value) {
  // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
  // gives 4.
  double r = std::nearbyint(value);
  // The range is tested after rounding, so 32767.4 passes and 32767.5 overflows. Written as a
  // negated test, it also catches NaN, for which both comparisons are false.
  if (!(r >= -32768.0 && r <= 32767.0)) RaiseOverflow();
  return static_cast<int16_t>(r);
}

int32_t RoundToInt32(double value) {
  // Same rounding and same negated test as RoundToInt16; both limits are exact in a double.
  double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) RaiseOverflow();
  return static_cast<int32_t>(r);
}

float ToSingle(double value) {
  float f = static_cast<float>(value);
  // Only a finite value that turned infinite is an overflow; an infinity or NaN passed in comes
  // out as it was.
  if (std::isinf(f) && std::isfinite(value)) RaiseOverflow();
  return f;
}

// ---- Reading numbers -----------------------------------------------------------

std::optional<double> ParseNumber(std::string_view text, char dec) {
  // Rewrites the text into the one form from_chars reads and then requires all of it to be used.
  // With ',' as decimal character " +1,5D+3 " becomes "1.5e+3", which is 1500. The leading '+' is
  // dropped because from_chars does not take one.
  size_t b = 0, e = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  if (b == e) return std::nullopt;
  std::string s;
  s.reserve(e - b);
  size_t i = b;
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') s += '-';
    ++i;
  }
  int digits = 0;
  bool point = false;
  for (; i < e; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      s += c;
      ++digits;
    } else if (c == dec && !point) {
      s += '.';
      point = true;
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough, so ".5" and "5." are numbers, while "-", "."
  // and "" are not.
  if (digits == 0) return std::nullopt;
  if (i < e && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    s += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) s += text[i++];
    int expDigits = 0;
    for (; i < e && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits) s += text[i];
    if (expDigits == 0) return std::nullopt;
  }
  // Whatever is left over makes the whole text invalid, so "12 mm" is not read as 12.
  if (i != e) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    // A tiny value below the range (negative exponent) reads as 0; a huge
    // one is not a number.
    size_t ePos = s.find('e');
    if (res.ec == std::errc::result_out_of_range && ePos != std::string::npos && s[ePos + 1] == '-') return 0.0;
    return std::nullopt;
  }
  return v;
}

// ---- OLE dates ------------------------------------------------------------------

namespace {

using olecal::CivilFromDays;
using olecal::DaysFromCivil;
using olecal::kMaxOleDate;
using olecal::kMinOleDate;
constexpr int64_t kOleEpoch = olecal::kOleEpochDays;  // in days from 1970-01-01

// Indexed by month - 1, and kDays by weekday with Sunday as 0. The short names are the first three
// letters of these.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The system's short date, long date and long time forms.
constexpr std::string_view kShortDateForm = "yyyy-mm-dd";
constexpr std::string_view kLongDateForm = "dddd d mmmm yyyy";
// The "mm" here prints minutes, because FormatDate sees it right after the hour.
constexpr std::string_view kLongTimeForm = "hh:mm:ss";

// Writes the last two digits of v, which must not be negative.
void Two(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

double OleDateFromParts(const DateTimeParts& p) {
  double days = static_cast<double>(DaysFromCivil(p.Year, static_cast<unsigned>(p.Month),
                                                  static_cast<unsigned>(p.Day)) - kOleEpoch);
  double frac = (p.Hour * 3600.0 + p.Minute * 60.0 + p.Second + p.Millisecond / 1000.0) / 86400.0;
  // Before the epoch the time of day is subtracted, since its fraction counts forward whatever the
  // sign of the day: 06:00 on 29 December 1899 is day -1 and quarter of a day, stored as -1.25.
  return days >= 0 ? days + frac : days - frac;
}

DateTimeParts OleDateToParts(double oleDate) {
  // A date from a damaged file is held to the years 100 to 9999, the range
  // of the date type, so it shows as a wrong date and never as a fault.
  if (!std::isfinite(oleDate)) oleDate = 0;
  // Must come before the cast to an integer below, which has no defined result for a value out of
  // range.
  oleDate = std::clamp(oleDate, kMinOleDate, kMaxOleDate);
  // Whole days and the time of day in milliseconds; before the epoch the
  // fraction still counts forward from the start of the day.
  double whole = std::trunc(oleDate);
  // For -1.25 the whole part is -1 and the fraction 0.25, giving 21600000 ms, or 06:00 on 29
  // December 1899.
  int64_t ms = std::llround(std::fabs(oleDate - whole) * 86400000.0);
  int64_t day = static_cast<int64_t>(whole);
  // Rounding to the millisecond can fill up the day: 1.9999999999 gives 86400000 ms, which must
  // become midnight of day 2 and not an hour of 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    day += oleDate < 0 ? -1 : 1;
  }
  DateTimeParts p;
  CivilFromDays(day + kOleEpoch, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Millisecond = static_cast<int>(ms % 1000);
  return p;
}

double OleDateFromTimePoint(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  // Rounds down for times before 1970 too, so that the milliseconds left over stay within 0 to
  // 999: -1 ms is second -1 and 999 ms, where plain division would give second 0 and -1 ms.
  std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  // A time the C library cannot place in local time is taken as UTC.
  if (!localtime_r(&secs, &tm)) return static_cast<double>(-kOleEpoch) + static_cast<double>(ms) / 86400000.0;
  DateTimeParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms - static_cast<int64_t>(secs) * 1000)};
  return OleDateFromParts(p);
}

std::chrono::system_clock::time_point OleDateToTimePoint(double oleDate) {
  // The parts are taken as local time, as OleDateFromTimePoint writes them.
  DateTimeParts p = OleDateToParts(oleDate);
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  // -1 leaves it to mktime to work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  std::time_t secs = std::mktime(&tm);
  // A tm holds whole seconds only, so the milliseconds are added separately.
  return std::chrono::system_clock::from_time_t(secs) + std::chrono::milliseconds(p.Millisecond);
}

double OleNow(const platform::Clock& clock) { return OleDateFromTimePoint(clock.WallNow()); }

std::string FormatDate(double oleDate, std::string_view pat) {
  DateTimeParts p = OleDateToParts(oleDate);
  int64_t civil = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day));
  // The added 7 keeps the remainder from going negative before 1970: day -1 gives (-1 + 7 + 4) % 7
  // = 3, a Wednesday.
  int weekday = static_cast<int>((civil % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  std::string out;
  bool afterHour = false;
  auto run = [&](size_t i, char c) {
    size_t n = 0;
    while (i + n < pat.size() && (pat[i + n] | 0x20) == c) ++n;
    return n;
  };
  for (size_t i = 0; i < pat.size();) {
    // Setting bit 0x20 folds upper case to lower, so "YYYY" and "yyyy" are the same field. There
    // is no escape: y, m, d, h, n and s in a pattern are always fields, and other characters are
    // copied.
    char c = static_cast<char>(pat[i] | 0x20);
    size_t n = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') ? run(i, c) : 0;
    if (n == 0) {
      out += pat[i++];
      continue;
    }
    if (c == 'm' && n <= 2) {
      // Minutes right after an hour or right before seconds.
      size_t j = i + n;
      while (j < pat.size() && (pat[j] == ':' || pat[j] == ' ')) ++j;
      // In "hh:mm" the hour before decides and in "mm:ss" the seconds after; in "yyyy-mm-dd"
      // neither holds, so it stays the month. Three or more m's are always the month.
      if (afterHour || (j < pat.size() && (pat[j] | 0x20) == 's')) c = 'n';
    }
    switch (c) {
      case 'y':
        if (n >= 3) out += std::to_string(p.Year);
        else Two(out, p.Year % 100);
        break;
      case 'm':
        if (n >= 4) out += kMonths[p.Month - 1];
        else if (n == 3) out.append(kMonths[p.Month - 1], 3);
        else if (n == 2) Two(out, p.Month);
        else out += std::to_string(p.Month);
        break;
      case 'd':
        if (n >= 4) out += kDays[weekday];
        else if (n == 3) out.append(kDays[weekday], 3);
        else if (n == 2) Two(out, p.Day);
        else out += std::to_string(p.Day);
        break;
      case 'h':
        if (n >= 2) Two(out, p.Hour);
        else out += std::to_string(p.Hour);
        break;
      case 'n':
        if (n >= 2) Two(out, p.Minute);
        else out += std::to_string(p.Minute);
        break;
      case 's':
        if (n >= 2) Two(out, p.Second);
        else out += std::to_string(p.Second);
        break;
    }
    // Set only after a field, as literals skip this line, so the ':' in "hh:mm" does not clear it.
    afterHour = c == 'h';
    i += n;
  }
  return out;
}

std::string ShortDateText(double d) { return FormatDate(d, kShortDateForm); }
std::string LongDateText(double d) { return FormatDate(d, kLongDateForm); }
std::string LongTimeText(double d) { return FormatDate(d, kLongTimeForm); }

std::string GeneralDateText(double d) {
  DateTimeParts p = OleDateToParts(d);
  // Milliseconds are not looked at, since the long time form does not show them.
  bool midnight = p.Hour == 0 && p.Minute == 0 && p.Second == 0;
  // Truncation makes every value between -1 and 1 day zero, so 0.5 gives "12:00:00" alone, while
  // 1.5 gives "1899-12-31 12:00:00" and 2 gives "1900-01-01".
  bool dayZero = std::trunc(d) == 0;
  // The zero date (30 December 1899) is left out, and with it the time
  // when that is midnight: a date never set reads as nothing.
  if (dayZero && midnight) return {};
  if (dayZero) return LongTimeText(d);
  if (midnight) return ShortDateText(d);
  return ShortDateText(d) + " " + LongTimeText(d);
}
