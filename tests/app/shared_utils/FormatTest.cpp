/*
 * Pins down how numbers and dates become text and are read back. Numbers go through a general form
 * of limited digits or through a pattern of 0 and # places; parsing returns an empty optional for
 * text that is not entirely a number. Rounding to integers and rounding in patterns treat halves
 * differently, which the tables below keep apart. A closing test with random values ties writer
 * and parser together and compares fixed decimals with the C library.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <limits>

#include "platform/ErrorReport.h"
#include "shared/Format.h"

namespace {

// A float is written with up to 7 significant digits and a double with up to 15. Once the whole
// part needs more digits than that, or the value falls below 0.0001, the exponent form takes over:
// 1000000 stays plain, 10000000 is 1E+07. Negative zero loses its sign.
TEST(GeneralForm, SingleAndDoubleTexts) {
  struct Case { float v; const char* text; };
  const Case singles[] = {
      {0, "0"},           {-0.0f, "0"},          {0.001f, "0.001"},       {1000, "1000"},
      {1000000, "1000000"}, {10000000, "1E+07"},  {-273.15f, "-273.15"},   {1e-6f, "1E-06"},
      {1e20f, "1E+20"},   {0.0001f, "0.0001"},   {0.00001f, "1E-05"},     {1.5e-6f, "1.5E-06"},
      {0.1f, "0.1"},      {298.15f, "298.15"},   {1234567, "1234567"},    {9999999.5f, "1E+07"},
      {361.1111f, "361.1111"}, {-3, "-3"},        {1.17549435e-38f, "1.175494E-38"},
      {3.4e38f, "3.4E+38"},
  };
  for (const auto& c : singles) EXPECT_EQ(SingleText(c.v), c.text) << c.text;
  EXPECT_EQ(SingleText(-273.15f, ','), "-273,15");
  EXPECT_EQ(SingleText(1.5e-6f, ','), "1,5E-06");

  struct DCase { double v; const char* text; };
  const DCase doubles[] = {
      {0.1, "0.1"},  {1e15, "1E+15"}, {123456789012345.0, "123456789012345"}, {1.0 / 3, "0.333333333333333"},
      {1e-5, "1E-05"}, {2e20, "2E+20"}, {-0.0001, "-0.0001"}, {1e100, "1E+100"}, {0.1f, "0.100000001490116"},
  };
  // The float 0.1 in this table shows its binary error, 0.100000001490116, because it is widened
  // to double and written with 15 digits.
  for (const auto& c : doubles) EXPECT_EQ(DoubleText(c.v), c.text) << c.text;
}

// A 0 is a place that is always written and a # one that appears only when needed, so 0 under a
// lone # is an empty text. Rounding works on the 15-digit decimal value: 1.005 gives 1.01 although
// its binary value lies slightly below. An exponent marked e- shows a minus only, one marked E+
// shows either sign. If rounding carries, the exponent follows: 999999 is 9.99999e5 and becomes
// 1.0e6.
TEST(NumberPatterns, TableOfCases) {
  struct Case { double v; const char* pattern; const char* text; };
  const Case cases[] = {
      {0, "0.000", "0.000"},
      {1.5, "0.000#", "1.500"},
      {1.2345, "0.000#", "1.2345"},
      {1.23456, "0.000#", "1.2346"},
      {-250, "0.000#", "-250.000"},
      {0.25, ".0000", ".2500"},
      {0, ".0000", ".0000"},
      {12.25, ".0000", "12.2500"},
      {93784.25, "0.0000", "93784.2500"},
      {5, "00", "05"},
      {-1, "00", "-01"},
      {123, "00", "123"},
      {1.05, "0.0", "1.1"},      // halves away from zero on the 15-digit value
      {1.005, "0.00", "1.01"},
      {-0.0001, "0.000", "0.000"},  // no "-0.000"
      {1024, "0.0", "1024.0"},
      {0.99996, "0.000#", "1.000"},
      {9.99995, "0.000#", "10.000"},
      {1.1, "0.000######", "1.100"},
      {static_cast<float>(0.1), "0.000######", "0.100000001"},
      {0.5, "0", "1"},
      {2.5, "0", "3"},
      {0, "#", ""},
      {5.125, "##0.00", "5.13"},
      {1234.5, "##0.00", "1234.50"},
      {12345, "0.0###e-#0", "1.2345e4"},
      {0.00012, "0.0###e-#0", "1.2e-4"},
      {0, "0.0###e-#0", "0.0e0"},
      {-0.5, "0.0###e-#0", "-5.0e-1"},
      {999999, "0.0###e-#0", "1.0e6"},
      {99999, "0.0###e-#0", "9.9999e4"},
      {0.012345, "0.0000E+0#", "1.2345E-2"},
      {100, "0.0000E+0#", "1.0000E+2"},
      {1e-12, "0e-#0", "1e-12"},
      {3.7, "0.0 kB", "3.7 kB"},
      {1e20, "0.000", "100000000000000000000.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.v, c.pattern), c.text) << c.v << " " << c.pattern;
  EXPECT_EQ(FormatNumber(0.25, "0.0000", ','), "0,2500");
  NumberPattern p("0.000#");
  std::string out = "x=";
  // A pattern object is built once and can then append to text that already exists, leaving what
  // is there in place.
  p.AppendTo(out, 2.5);
  EXPECT_EQ(out, "x=2.500");
}

// Halves go to the even neighbour here, unlike in the number patterns: 2.5 gives 2, where the
// pattern 0 writes 3.
TEST(Rounding, BankersRoundingAndOverflow) {
  struct Case { double v; int32_t r; };
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-0.5, 0}, {2.4999, 2}, {32767.4, 32767}, {-32768, -32768}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt16(c.v), c.r) << c.v;
    EXPECT_EQ(RoundToInt32(c.v), c.r) << c.v;
  }
  EXPECT_EQ(RoundToInt32(2147483647.4), 2147483647);
  // The range is checked after rounding: 32767.4 above still fits, while 32767.5 rounds to 32768
  // and does not. NaN is reported as the same overflow.
  for (double bad : {32767.5, -32768.6, 1e10, std::nan("")}) {
    try {
      RoundToInt16(bad);
      ADD_FAILURE() << bad;
    } catch (const platform::AppError& e) {
      EXPECT_EQ(e.Number(), 6);
      EXPECT_STREQ(e.what(), "Overflow");
    }
  }
  EXPECT_THROW(RoundToInt32(2147483647.5), platform::AppError);
  EXPECT_THROW(ToSingle(1e39), platform::AppError);
  EXPECT_FLOAT_EQ(ToSingle(0.1), 0.1f);
  // An infinity that is already in the input passes through; only a finite value too large for a
  // float, such as 1e39, is an error.
  EXPECT_TRUE(std::isinf(ToSingle(std::numeric_limits<double>::infinity())));
}

// The whole text must be one number, with blanks allowed around it. D serves as an exponent letter
// like E. A value too small for a double becomes 0, but one too large is rejected.
TEST(ParseNumber, AcceptsOnlyWholeNumbers) {
  EXPECT_EQ(ParseNumber(" 12 "), 12.0);
  EXPECT_EQ(ParseNumber("-1.5e3"), -1500.0);
  EXPECT_EQ(ParseNumber("+.5"), 0.5);
  EXPECT_EQ(ParseNumber("2,5", ','), 2.5);
  EXPECT_EQ(ParseNumber("1D2"), 100.0);
  EXPECT_EQ(ParseNumber("1e-999"), 0.0);
  for (const char* bad : {"", " ", "5;", "1:", "abc", "1e", "1.2.3", "-", ".", "1e999"})
    EXPECT_FALSE(ParseNumber(bad).has_value()) << bad;
  // Only the given decimal character counts; the point is not accepted beside the comma.
  EXPECT_FALSE(ParseNumber("2.5", ',').has_value());
}

// A date is a count of days from 1899-12-30 with the time of day as its fraction, so 14:07:09 on
// day 45356 adds 50829 / 86400.
TEST(OleDates, PartsFormsAndPatterns) {
  DateTimeParts p{2024, 3, 5, 14, 7, 9, 0};
  double d = OleDateFromParts(p);
  EXPECT_DOUBLE_EQ(std::trunc(d), 45356);  // 2024-03-05
  auto back = OleDateToParts(d);
  EXPECT_EQ(back.Year, 2024);
  EXPECT_EQ(back.Month, 3);
  EXPECT_EQ(back.Day, 5);
  EXPECT_EQ(back.Hour, 14);
  EXPECT_EQ(back.Minute, 7);
  EXPECT_EQ(back.Second, 9);
  EXPECT_EQ(FormatDate(d, "yyyy_mm_dd_hh_nn_ss"), "2024_03_05_14_07_09");
  // In a pattern mm means the month, except after hh, where it means minutes; nn means minutes in
  // the pattern above.
  EXPECT_EQ(FormatDate(d, "yyyy/mm/dd hh:mm:ss"), "2024/03/05 14:07:09");
  EXPECT_EQ(FormatDate(d, "hh:mm"), "14:07");
  EXPECT_EQ(FormatDate(d, "dddd dd mmm yyyy"), "Tuesday 05 Mar 2024");
  EXPECT_EQ(GeneralDateText(d), "2024-03-05 14:07:09");
  EXPECT_EQ(GeneralDateText(std::trunc(d)), "2024-03-05");
  // Day 0 counts as no date, so only the time is written. A value without a fraction likewise
  // leaves out the time.
  EXPECT_EQ(GeneralDateText(0.5), "12:00:00");
  EXPECT_EQ(GeneralDateText(0), "");  // a date never set
  EXPECT_EQ(LongDateText(d), "Tuesday 5 March 2024");
  // Before the epoch the fraction still counts forward from midnight.
  auto early = OleDateToParts(-1.25);
  // The whole part -1 is the day before 1899-12-30, and the fraction 0.25 is added as 6 hours into
  // that day. Taken as plain arithmetic, -1.25 would be 18:00 on the 28th.
  EXPECT_EQ(early.Day, 29);
  EXPECT_EQ(early.Hour, 6);
  EXPECT_DOUBLE_EQ(OleDateFromParts(early), -1.25);
  EXPECT_DOUBLE_EQ(OleDateFromParts({1899, 12, 30, 0, 0, 0, 0}), 0);
  // Dates from damaged files stay within the years 100 to 9999.
  EXPECT_EQ(OleDateToParts(1e300).Year, 9999);
  EXPECT_EQ(OleDateToParts(-1e300).Year, 100);
  // NaN is treated as day 0 and raises no error.
  EXPECT_EQ(FormatDate(std::nan(""), "yyyy-mm-dd"), "1899-12-30");
  // A time point round trip keeps the millisecond.
  auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123LL));
  EXPECT_EQ(OleDateToTimePoint(OleDateFromTimePoint(now)), now);
}

}  // namespace

namespace {

// Over many decades the texts read back as the value they were made from.
TEST(GeneralForm, ReadsBackOverManyDecades) {
  // The fixed seed repeats the same 20000 values in every run, so a failure can be reproduced.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> exp10(-30, 30);
  for (int n = 0; n < 20000; ++n) {
    double d = mant(rng) * std::pow(10.0, exp10(rng)) * (n % 2 ? -1 : 1);
    float f = static_cast<float>(d);
    char buf[40];
    // SingleText keeps 7 digits, which do not always identify a float. The text is therefore
    // compared with f after its own trip through 7 digits, not with f itself.
    auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, 7);
    float want = 0;
    std::from_chars(buf, r.ptr, want);
    auto back = ParseNumber(SingleText(f));
    ASSERT_TRUE(back.has_value()) << SingleText(f);
    ASSERT_EQ(static_cast<float>(*back), want) << SingleText(f);
    auto backD = ParseNumber(DoubleText(d));
    ASSERT_TRUE(backD.has_value());
    // Cutting to 15 digits changes a value by at most 5e-15 of its size, which is inside this
    // tolerance.
    ASSERT_NEAR(*backD, d, std::fabs(d) * 1e-14) << DoubleText(d);
    // Fixed decimals agree with the C library away from exact halves.
    double small = d / std::pow(10.0, exp10(rng) / 3 + 10);
    // (Near a half the 15-digit step may decide otherwise, as it should.)
    char wide[64];
    std::snprintf(wide, sizeof wide, "%.9f", small);
    // The last three of nine decimals show how far the value is from a half in the sixth:
    // 0.123456499 gives 499 and is skipped, 0.123456300 gives 300 and is compared. Below 1e7 the
    // digits written stay within the 15 that FormatNumber works with.
    int tail = std::atoi(std::string(wide).substr(std::string(wide).size() - 3).c_str());
    if (std::fabs(small) < 1e7 && (tail < 490 || tail > 510)) {
      std::snprintf(buf, sizeof buf, "%.6f", small);
      std::string c = buf;
      // The C library keeps the minus of a small negative value that rounds to zero; FormatNumber
      // drops it.
      if (c == "-0.000000") c = "0.000000";
      ASSERT_EQ(FormatNumber(small, "0.000000"), c) << wide;
    }
  }
}

}  // namespace
