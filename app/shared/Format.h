#pragma once
// The program's one set of number and date text forms. Everything that
// writes a number into an instrument command, a file or a text shown to
// the user goes through these procedures, so every place writes a value
// the same way.
//
// - General form (SingleText, DoubleText): at most 7 (32-bit) or 15
//   (64-bit) significant digits, trailing zeros dropped, no thousands
//   separator, a leading "-" for negative values, and the exponent form
//   (1E-06, 1.5E+20) when the decimal exponent is below -4 or at least 7
//   (15 for 64-bit values).
// - Number patterns (FormatNumber, NumberPattern): "0" a digit always
//   written, "#" a digit written only when it is not 0, "." the decimal
//   separator, "e-"/"E+" an exponent (sign shown only when negative /
//   always) whose "0"s give its least number of digits. The value is first
//   taken to 15 significant digits and then rounded half away from zero,
//   so 1.005 with "0.00" gives 1.01 as a user reads it.
// - Rounding to integers (RoundToInt16, RoundToInt32): to the nearest whole
//   number, a half to the even one; a result outside the type is the
//   "Overflow" error (number 6).
// - Dates are OLE dates: days since 30 December 1899 as a 64-bit float, the
//   fraction being the time of day (also for dates before 1899-12-30).
//
// The decimal separator is a parameter everywhere; "." is the default.
// Texts for the user pass the user's decimal character.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Clock;
}

// ---- General form ---------------------------------------------------------

std::string SingleText(float value, char decimalChar = '.');
std::string DoubleText(double value, char decimalChar = '.');

// ---- Number patterns ------------------------------------------------------

struct FormatDigits;

// A pattern parsed once, for loops that format many values.
class NumberPattern {
 public:
  explicit NumberPattern(std::string_view pattern);
  std::string Format(double value, char decimalChar = '.') const;
  // Appends the text to `out` (no allocation when `out` has room).
  void AppendTo(std::string& out, double value, char decimalChar = '.') const;
  // A 32-bit float from its own shortest decimal form, the digits a user
  // reads for it: 3.612f gives "3.612" in "0.000######", never the
  // 3.611999989 of its exact binary value.
  std::string FormatSingle(float value, char decimalChar = '.') const;
  void AppendSingleTo(std::string& out, float value, char decimalChar = '.') const;

 private:
  void AppendDigits(std::string& out, FormatDigits& g, bool negative, char decimalChar) const;
  std::string prefix_, suffix_;
  int minInt_ = 0;        // digits always written before the separator
  int minDec_ = 0;        // decimals always written
  int maxDec_ = 0;        // decimals at most
  bool scientific_ = false;
  char expChar_ = 'E';
  bool expPlus_ = false;  // "+" shown for a positive exponent
  int minExp_ = 1;        // least exponent digits
  int intPlaces_ = 0;     // digit places before the separator
};

std::string FormatNumber(double value, std::string_view pattern, char decimalChar = '.');

// ---- Conversions to integer and 32-bit float ------------------------------

// Nearest whole number, a half to the even one; AppError 6 "Overflow" when
// the result does not fit (and for a value that is not a number).
int16_t RoundToInt16(double value);
int32_t RoundToInt32(double value);
// Nearest 32-bit float; AppError 6 "Overflow" beyond its range.
float ToSingle(double value);
// The "Overflow" error (number 6) as the program reports it.
[[noreturn]] void RaiseOverflow();

// ---- Reading numbers -------------------------------------------------------

// A text that is a number in the given form: blanks around it, an optional
// sign, digits with at most one decimal separator, an optional exponent
// (E or D, optional sign, digits). Anything else is not a number.
std::optional<double> ParseNumber(std::string_view text, char decimalChar = '.');

// ---- OLE dates --------------------------------------------------------------

struct DateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

double OleDateFromParts(const DateTimeParts& p);
// Calendar fields of a date, rounded to the nearest millisecond.
DateTimeParts OleDateToParts(double oleDate);
// Local time of the wall clock as an OLE date, and back.
double OleDateFromTimePoint(std::chrono::system_clock::time_point t);
std::chrono::system_clock::time_point OleDateToTimePoint(double oleDate);
// The current local date and time of `clock`.
double OleNow(const platform::Clock& clock);

// Date pattern tokens: yyyy yy mmmm mmm mm m dddd ddd dd d hh h nn n ss s;
// "mm"/"m" right after an hour or right before seconds mean minutes. Any
// other character is written as it is. Month and day names are English.
std::string FormatDate(double oleDate, std::string_view pattern);
// The system's forms: short date, long date, long time, and the general
// date (short date and long time; no time at midnight, no date on day 0).
std::string ShortDateText(double oleDate);
std::string LongDateText(double oleDate);
std::string LongTimeText(double oleDate);
std::string GeneralDateText(double oleDate);
// The patterns behind those forms: "yyyy-mm-dd", "dddd d mmmm yyyy",
// "hh:mm:ss".
