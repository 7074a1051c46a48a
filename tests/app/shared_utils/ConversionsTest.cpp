/*
 * Checks the conversions between raw words, numbers, texts, times and temperatures, mostly as
 * tables of input and expected output. Floating-point results are compared exactly, so a change in
 * the order or width of the arithmetic shows up as a failure. The functions take the decimal
 * character and the unit as arguments; a few tests also feed them from the program-wide options,
 * which they change and then set back from a saved copy. Values that do not fit raise AppError,
 * while many unusable inputs give a fixed value such as 0, -1 or an empty text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ErrorReport.h"
#include "session/CurrentSettings.h"
#include "shared/Conversions.h"
#include "shared/FileOptions.h"
#include "shared/Format.h"
#include "shared/Mathsfun.h"
#include "shared/Resources.h"
#include "shared/Temperature.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"

namespace {

// Words come back signed and bytes unsigned: the low word 0xFFFF is -1, but the high byte of -1 is
// 255. GetHiByte takes the upper half of the low word, so 0x12345678 gives 0x56 and not 0x12.
TEST(WordsAndBytes, SplitAndRebuild) {
  EXPECT_EQ(GetLoWord(0x12345678), 0x5678);
  EXPECT_EQ(GetHiByte(0x12345678), 0x56);
  EXPECT_EQ(GetLoByte(0x12345678), 0x78);
  EXPECT_EQ(GetLoWord(0x0000FFFF), -1);
  EXPECT_EQ(GetHiByte(-1), 0xFF);
  EXPECT_EQ(ConvertByteToInt(127), 127);
  // From 128 upwards 256 is subtracted, so 128 becomes -128 and 255 becomes -1.
  EXPECT_EQ(ConvertByteToInt(128), -128);
  EXPECT_EQ(ConvertByteToInt(255), -1);
  EXPECT_EQ(ConvertReverseIEEE754StringtoIEEE754Float(0x3F, 0x80, 0, 0), 1.0f);
  // The bytes are given most significant first. 0xC1200000 has the sign bit set, exponent 130 -
  // 127 = 3 and mantissa 1.25, which makes -(1.25 * 8) = -10.
  EXPECT_EQ(ConvertReverseIEEE754StringtoIEEE754Float(0xC1, 0x20, 0, 0), -10.0f);
}

TEST(Numbers, ExtractValAndWholeNumbers) {
  EXPECT_EQ(ExtractVal(""), 0);
  // Digits are gathered from the whole text and joined, whatever stands between them: a1b2 is 12,
  // not 1.
  EXPECT_EQ(ExtractVal("a1b2"), 12);
  EXPECT_EQ(ExtractVal("fra12"), 12);
  EXPECT_EQ(ExtractVal("U1C3"), 13);
  EXPECT_EQ(ExtractVal("x2147483647"), 2147483647);
  // One more than the largest 32-bit integer, which the line above still accepts.
  EXPECT_THROW(ExtractVal("2147483648"), platform::AppError);
  // The length alone is refused here: the text has no digit and would otherwise give 0.
  EXPECT_THROW(ExtractVal(std::string(32767, 'a')), platform::AppError);
  EXPECT_TRUE(IsWholeNumber(3));
  EXPECT_TRUE(IsWholeNumber(-2));
  EXPECT_FALSE(IsWholeNumber(2.5f));
  EXPECT_FALSE(IsWholeNumber(std::nanf("")));
}

// The value is scaled to lie between 1 and 1000 and gets the letter of its band. Three decimals
// are always written and a fourth only when it is not zero: 1234.5 gives 1.2345k, 1000 gives
// 1.000k. From 1e15 on, in either sign, the text is empty.
TEST(EngineeringForm, Bands) {
  struct Case { float v; const char* text; };
  const Case cases[] = {
      {0, "0.000"},         {0.0015f, "1.500m"},   {1234.5f, "1.2345k"},  {999, "999.000"},
      {1000, "1.000k"},     {-2.5e-7f, "-250.000n"}, {1e-12f, "1.000p"},  {5e-13f, "500.000f"},
      {1e15f, ""},          {-1e15f, ""},          {1e12f, "1.000T"},     {2.5e9f, "2.500G"},
      {3.3e6f, "3.300M"},   {4.7e-5f, "47.000u"},  {0.999f, "999.000m"}, {1, "1.000"},
      // The 32-bit image of a decade belongs to the band above it.
      {0.001f, "1.000m"},   {1e-6f, "1.000u"},     {1e-9f, "1.000n"},     {-1e6f, "-1.000M"},
      {999999.9f, "999.9999k"},
  };
  for (const auto& c : cases) EXPECT_EQ(GenerateEngineeringNumberString(c.v, '.'), c.text) << c.v;
  EXPECT_EQ(GenerateEngineeringNumberString(0.0015f, ','), "1,500m");
}

// The result is the 1-based position of the first difference within the given count, or 0 when
// there is none. A string that ends early differs at the place after its end (abc and ab give 3),
// and upper and lower case differ.
TEST(CompareStrings, FirstDifference) {
  EXPECT_EQ(CompareStrings("abc", "abd", 3), 3);
  EXPECT_EQ(CompareStrings("abc", "abc", 5), 0);
  EXPECT_EQ(CompareStrings("abc", "ab", 3), 3);
  EXPECT_EQ(CompareStrings("abc", "xyz", 0), 0);
  EXPECT_EQ(CompareStrings("abc", "ABC", 3), 1);
  // This count gives -1 even though the strings are equal, so a caller must not take every nonzero
  // result for a position.
  EXPECT_EQ(CompareStrings("abc", "abc", 32767), -1);
}

// The function also changes its argument, leaving the seconds beyond the full hours: 3725 becomes
// 3725 - 3600 = 125. Hours round down, so -30 is hour -1 plus 3570 seconds, written -01:59:30.
TEST(TimeTexts, SecondsToText) {
  struct Case { int32_t in; const char* text; int32_t left; };
  const Case cases[] = {{3725, "01:02:05", 125}, {360000, "100:00:00", 0}, {-30, "-01:59:30", 3570}, {0, "00:00:00", 0}};
  for (const auto& c : cases) {
    int32_t t = c.in;
    EXPECT_EQ(ConvertSecondsToTimeString(t), c.text);
    EXPECT_EQ(t, c.left);
  }
}

// Fields are weighed from the right as seconds, minutes and hours, without a range check: 1:90 is
// 60 + 90 = 150. A sign belongs to the hours alone, so -1:00:10 is -3600 + 10 = -3590. Unreadable
// hours count as 0, as in x:10:20, while unreadable minutes or seconds give -1. Halves go to the
// even second: 2.5 gives 2, 3.5 gives 4.
TEST(TimeTexts, TextToSeconds) {
  struct Case { const char* text; int32_t seconds; };
  const Case cases[] = {
      {"1:02:05", 3725}, {"90", 90},  {"2:30", 150}, {"10:", -1},  {":30", -1},   {"1:-5", -1},
      {"x:10:20", 620},  {"", -1},    {"1:90", 150}, {"abc", -1},  {"-5", -1},    {"2.5", 2},
      {"3.5", 4},        {"-1:00:10", -3590},        {"1:2:3:4", 184},
      {"99999999999", -1}, {"1000000:0:0", 0},
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(ConvertTimeStringToSeconds(s, '.'), c.seconds) << c.text;
  }
  std::string s = "1:02:05";
  ConvertTimeStringToSeconds(s, '.');
  // The text is passed by reference and used up from the right, so only the hour field is left.
  // Callers who need the text must keep a copy.
  EXPECT_EQ(s, "1");
}

// The span is 1 day, 2 hours, 3 minutes and 4 seconds. Form 0 folds the day into the hours (26),
// form 1 counts seconds (86400 + 7200 + 180 + 4 = 93784) and form 2 shows the day apart. The
// fraction of a second arrives separately and fills the four decimals.
TEST(TimeTexts, CsvTimeForms) {
  double start = 45000.0;
  double later = start + (1 * 86400 + 2 * 3600 + 3 * 60 + 4) / 86400.0;
  EXPECT_EQ(GetCsvTimeString(later, 0.25f, start, 0, '.'), "26:03:04.2500");
  EXPECT_EQ(GetCsvTimeString(later, 0.25f, start, 1, '.'), "93784.2500");
  EXPECT_EQ(GetCsvTimeString(later, 0.25f, start, 2, '.'), "1:02:03:04.2500");
  double five = start + 5 / 86400.0;
  EXPECT_EQ(GetCsvTimeString(five, 0, start, 0, '.'), "00:00:05.0000");
  EXPECT_EQ(GetCsvTimeString(five, 0, start, 1, '.'), "5.0000");
  EXPECT_EQ(GetCsvTimeString(five, 0, start, 2, '.'), "0:00:00:05.0000");
  // A form number outside 0 to 2 is written in the day form.
  EXPECT_EQ(GetCsvTimeString(five, 0, start, 7, ','), "0:00:00:05,0000");
  // A time no clock can show (a damaged result) is an overflow in the day form too.
  for (int16_t form : {0, 2})
    for (double t : {1e300, -1e300}) EXPECT_THROW(GetCsvTimeString(t, 0, start, form, '.'), platform::AppError) << form;
  // A result record follows the CSV time option and the user's decimal character.
  struct Result { double DateTime; float FractionOfSecond; } r{later, 0.25f};
  const int16_t savedCsv = FileOptions().CsvTime;
  DecimalChar() = ".";
  FileOptions().CsvTime = 1;
  // This overload accepts a type local to the test: a record needs just the members DateTime and
  // FractionOfSecond.
  EXPECT_EQ(GetCsvTimeString(r, start, CsvTimeOption(), UserDecimalChar()), "93784.2500");
  FileOptions().CsvTime = 2;
  EXPECT_EQ(GetCsvTimeString(r, start, CsvTimeOption(), UserDecimalChar()), "1:02:03:04.2500");
  FileOptions().CsvTime = savedCsv;
}

// In a logarithmic list the count means points per decade, in a linear one the points in all. The
// last value is the given end even when it is off the grid: 1 to 500 ends 100, 500. Either
// direction works, and equal ends give one value.
TEST(LogLinLists, Values) {
  std::vector<float> l;
  auto check = [&](bool log, float a, float b, int32_t n, std::vector<float> want) {
    CreateLogLinList(log, a, b, n, l);
    EXPECT_EQ(l, want) << log << " " << a << " " << b << " " << n;
  };
  check(true, 1, 1000, 1, {1, 10, 100, 1000});
  check(true, 1, 500, 1, {1, 10, 100, 500});
  check(true, 1000, 1, 1, {1000, 100, 10, 1});
  check(true, 5, 5, 3, {5});
  check(false, 0, 1, 5, {0, 0.25f, 0.5f, 0.75f, 1});
  check(false, 1, 0, 3, {1, 0.5f, 0});
  // With a single linear point there is no step to compute, and the start is returned.
  check(false, 7, 9, 1, {7});
  CreateLogLinList(true, 1, 1e6f, 10, l);
  // Six decades of 10 points each plus the end value make 61.
  EXPECT_EQ(l.size(), 61u);
  EXPECT_EQ(l.back(), 1e6f);
  EXPECT_EQ(l[10], static_cast<float>(static_cast<float>(std::pow(10.0, 1.0))));
  EXPECT_THROW(CreateLogLinList(true, 0, 10, 5, l), platform::AppError);
  EXPECT_THROW(CreateLogLinList(false, 0, 1, 40000, l), platform::AppError);
  // 60 decades of 1000 points would be about 60000 values. Like the 40000 above, that is more than
  // a signed 16-bit count can hold.
  EXPECT_THROW(CreateLogLinList(true, 1e-30f, 1e30f, 1000, l), platform::AppError);
}

// A size moves to the next unit only when it exceeds the limit, so exactly 1024 stays in bytes and
// 1048576 is still 1024.0 kB. Negative sizes stay in bytes.
TEST(FileSizes, Texts) {
  EXPECT_EQ(ConvertFileSizeToKiloMegs(1024, '.'), "1024 bytes");
  EXPECT_EQ(ConvertFileSizeToKiloMegs(1025, '.'), "1.0 kB");
  EXPECT_EQ(ConvertFileSizeToKiloMegs(1048576, '.'), "1024.0 kB");
  EXPECT_EQ(ConvertFileSizeToKiloMegs(1048577, '.'), "1.0 MB");
  EXPECT_EQ(ConvertFileSizeToKiloMegs(-5, '.'), "-5 bytes");
  EXPECT_EQ(ConvertFileSizeToKiloMegs(1536, ','), "1,5 kB");
}

TEST(Temperatures, ConversionsToTheLastBit) {
  EXPECT_EQ(ConvertTemperatureCtoK(25), 298.1499938964844f);
  EXPECT_EQ(ConvertTemperatureKtoC(ConvertTemperatureCtoK(25)), 25.0f);
  EXPECT_EQ(ConvertTemperatureKtoC(ConvertTemperatureCtoK(0)), 0.0f);
  EXPECT_EQ(ConvertTemperatureFtoK(77), 298.1499938964844f);
  // Fahrenheit does not survive the round trip in 32-bit arithmetic, whereas 25 and 0 Celsius
  // above do. The exact remainder is pinned here, and it appears in the file name text below as
  // 76F99999.
  EXPECT_EQ(ConvertTemperatureKtoF(ConvertTemperatureFtoK(77)), 76.99999237060547f);
  EXPECT_EQ(ConvertTemperatureKtoF(ConvertTemperatureCtoK(0)), 31.999988555908203f);
  EXPECT_EQ(CreateTemperatureFileString(298.15f, 1, '.'), "76F99999");
  // The unit letter takes the place of the decimal character, so 25.5 becomes 25C5 with either
  // character, and a whole number ends with the letter.
  EXPECT_EQ(CreateTemperatureFileString(298.65f, 0, '.'), "25C5");
  EXPECT_EQ(CreateTemperatureFileString(298.65f, 2, '.'), "298K65");
  EXPECT_EQ(CreateTemperatureFileString(298.15f, 0, '.'), "25C");
  EXPECT_EQ(CreateTemperatureFileString(262.65f, 0, '.'), "-10C5");
  EXPECT_EQ(CreateTemperatureFileString(298.65f, 0, ','), "25C5");
  EXPECT_EQ(CreateTemperatureFileString(298.65f, 3, '.'), "0");
  EXPECT_EQ(DecodeRampRate(0.05f, 0), 3.0f);
  EXPECT_EQ(DecodeRampRate(0.05f, 2), 3.0f);
  // The rate is multiplied by 60, and for unit 1 by a further 9/5: 0.05 * 60 * 1.8 = 5.4. There is
  // no offset, as a rate is a difference.
  EXPECT_EQ(DecodeRampRate(0.05f, 1), 5.4f);
  EXPECT_EQ(EncodeRampRate(3, 0), 0.05f);
  // Units other than 0, 1 and 2 give 0, or an empty unit text, instead of an error.
  EXPECT_EQ(KelvinToPreferedTemperatureUnits(300, 3), 0.0f);
  EXPECT_EQ(PreferedTemperatureUnitsToKelvin(300, 2), 300.0f);
  EXPECT_EQ(DecodeRampRate(0.05f, 3), 0.0f);
  EXPECT_EQ(GetTemperatureUnits(0), "'C");
  EXPECT_EQ(GetTemperatureUnits(1), "'F");
  EXPECT_EQ(GetTemperatureUnits(2), "K");
  EXPECT_EQ(GetTemperatureUnits(3), "");
}

// The same conversions with their unit and decimal character read from the options at the time of
// the call, so changing an option takes effect at once.
TEST(Temperatures, FollowTheOption) {
  const int16_t saved = ViewOptions().TemperatureUnit;
  ViewOptions().TemperatureUnit = 1;
  EXPECT_EQ(KelvinToPreferedTemperatureUnits(ConvertTemperatureFtoK(77), TemperatureUnitOption()), 76.99999237060547f);
  EXPECT_EQ(DecodeRampRate(0.05f, TemperatureUnitOption()), 5.4f);
  ViewOptions().TemperatureUnit = 0;
  EXPECT_EQ(KelvinToPreferedTemperatureUnits(ConvertTemperatureCtoK(25), TemperatureUnitOption()), 25.0f);
  DecimalChar() = ",";
  EXPECT_EQ(GenerateEngineeringNumberString(0.0015f, UserDecimalChar()), "1,500m");
  ViewOptions().TemperatureUnit = saved;
}

TEST(ReadingWords, FloatsAuxTemperaturesAndPlaces) {
  // The first word is a fraction of 32768 and the second a power of two: 16384 / 32768 * 2^1 = 1.
  // A result beyond the 32-bit float range throws.
  EXPECT_EQ(CalcFloat(16384, 1), 1.0f);
  EXPECT_EQ(CalcFloat(-32768, 0), -1.0f);
  EXPECT_EQ(CalcFloat(16384, -1), 0.25f);
  EXPECT_THROW(CalcFloat(16384, 200), platform::AppError);
  EXPECT_THROW(CalcFloat(1, 32767), platform::AppError);
  // The word counts sixteenths: 4688 / 16 = 293. The -1 below comes back as -1 and is not divided.
  EXPECT_EQ(CalcAuxTemp(4688), 293.0f);
  EXPECT_EQ(CalcAuxTemp(0), 0.0f);
  EXPECT_EQ(CalcAuxTemp(-1), -1.0f);
  EXPECT_EQ(DecipherCalPlaceCode(""), "");
  EXPECT_EQ(DecipherCalPlaceCode("ABCDE"), "ABCDE");
}

TEST(Complex, ResultsToTheLastBit) {
  auto eq = [](ComplexType c, float r, float i) {
    EXPECT_EQ(c.Real, r);
    EXPECT_EQ(c.Imaginary, i);
  };
  eq(ComplexSub(MakeComplex(5, 3), MakeComplex(2, 1)), 3, 2);
  eq(ComplexMul(MakeComplex(1, 2), MakeComplex(3, 4)), -5, 10);
  eq(ComplexDiv(MakeComplex(1, 1), MakeComplex(1, 1)), 1, 0);
  eq(ComplexDiv(MakeComplex(1, 0), MakeComplex(0, 1)), 0, -1);
  // Division by zero gives 0 + 0i and no error, so a caller cannot tell it from a true zero
  // result.
  eq(ComplexDiv(MakeComplex(1, 0), MakeComplex(0, 0)), 0, 0);
  eq(ComplexDiv(MakeComplex(1, 0), MakeComplex(1e-30f, 0)), 0, 0);  // squared magnitude is 0 in 32 bits
  EXPECT_EQ(ComplexMag(MakeComplex(3, 4)), 5.0f);
  EXPECT_EQ(CalcPhaseDegrees(MakeComplex(1, 1)), 45.0000114440918f);
  // The angle comes from the ratio of the parts alone, without regard to the quadrant: -1 + 1i
  // gives -45 and not 135. With a real part of 0 the result is 0 and not 90.
  EXPECT_EQ(CalcPhaseDegrees(MakeComplex(-1, 1)), -45.0000114440918f);
  EXPECT_EQ(CalcPhaseDegrees(MakeComplex(1, -1)), -45.0000114440918f);
  EXPECT_EQ(CalcPhaseDegrees(MakeComplex(0, 5)), 0.0f);
  EXPECT_EQ(CalcPhaseDegrees(MakeComplex(1, 0)), 0.0f);
  EXPECT_EQ(CalcPhaseDegrees(MakeComplex(3, 4)), 53.13011169433594f);
  // The product 1e60 does not fit a 32-bit float; it is reported instead of returned as infinity.
  EXPECT_THROW(ComplexMul(MakeComplex(1e30f, 0), MakeComplex(1e30f, 0)), platform::AppError);
}

}  // namespace
