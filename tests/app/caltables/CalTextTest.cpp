// The calibration text file: its 1285-line layout, value forms that read
// back bit-exact under any locale, and the import's column and line rules
// with all-or-nothing storing.
#include <clocale>
#include <cmath>
#include <cstring>
#include <variant>

#include "CalTestWorld.h"
#include "caltables/CalText.h"
#include "shared/Format.h"
#include "platform/Clock.h"

using namespace caltest;

namespace {

// Walks from one CR LF to the next and keeps the text between them. A lone CR or LF stays inside
// its line, and text after the last pair is not returned but fails the check on at. Empty input
// gives no lines.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t p; (p = bytes.find("\r\n", at)) != std::string::npos; at = p + 2) lines.push_back(bytes.substr(at, p - at));
  EXPECT_EQ(at, bytes.size()) << "every line ends with CR LF";
  return lines;
}

// Gives each main channel its own Re_offset, 0.1 for channel 1 up to 0.8 for channel 8, so that
// channels swapped on export or import would show. The fixed place and date make the ID and date
// lines predictable. Aux channels keep plain defaults.
void FillUnit() {
  CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock(), "NVLDS");
  CalDataUnit()[kUnit].SetDate(OleDateFromParts({2024, 2, 29, 13, 5, 9, 0}));
  for (int k = 0; k < 8; ++k) {
    CalDataMainChannel()[kUnit][k] = MakeDefaultCalDataMainChannel();
    CalDataMainChannel()[kUnit][k].SetSingle("Re_offset", 0.1f * static_cast<float>(k + 1));
    CalDataAuxTChannel()[kUnit][k] = MakeDefaultCalDataAuxTChannel(platform::clock());
  }
  for (auto& r : CalDataAuxVChannel()[kUnit]) r = MakeDefaultCalDataAuxVChannel(platform::clock());
}

using CalText = CalWorld;

TEST_F(CalText, ExportLayoutIs1285LinesWithValuesAtCharacter37) {
  FillUnit();
  const std::vector<std::string> lines = SplitCrLf(CalExportFileBytes(Calibration(), kUnit));
  // Has to stop the test on a mismatch, since the checks below index lines up to number 1285
  // without testing the size.
  ASSERT_EQ(lines.size(), 1285u);
  const struct {
    int line;
    const char* text;
  } fixed[] = {
      {1, "Unit cal constants"},
      {2, "------------------"},
      {3, "ID string                           7350CALNVLDS"},
      {4, "Cal date                            2024-02-29 13:05:09"},
      {6, "V rej sig gain x1                   -4.9"},
      {20, "I rej dac gain x10 neg              -2.99"},
      {21, ""},
      {22, "Channel 1 cal constants"},
      {23, "-----------------------"},
      {26, "V gain 10V pos                      14.33"},
      {89, "RE offset                           0.1"},
      {98, "I const 5A x1 Real                  20"},
      {99, "I const 5A x1 Imag                  8.6E-06"},
      {121, "I const 50uA x10 Imag               3.9E-10"},
      {122, ""},
      {123, "Channel 2 cal constants"},
      {829, ""},
      {830, "AuxT Channel 1 cal constants"},
      {831, "-----------------------"},
      {835, "Temp gain                           50"},
      {886, "AuxV Channel 1 cal constants"},
      {1261, "AuxV Channel 16 cal constants"},
      {1262, "-----------------------"},
      {1285, ""},
  };
  for (const auto& f : fixed) EXPECT_EQ(lines[static_cast<size_t>(f.line - 1)], f.text) << "line " << f.line;
  // ID 12 characters, Extra text 44, every value from character 37.
  EXPECT_EQ(lines[832 - 1].size(), 36u + 12);
  // The default record holds 44 NULs here, so the full length shows that an empty text is still
  // written at its fixed width.
  EXPECT_EQ(lines[834 - 1].size(), 36u + 44);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // Titles, dashes and blank lines are shorter than 37 characters, which leaves the value lines.
    if (l.size() > 36 && l.find("cal constants") == std::string::npos) {
      EXPECT_EQ(l.substr(22, 14), std::string(14, ' ')) << "line " << i + 1;
      EXPECT_NE(l[36], ' ') << "line " << i + 1;
    }
  }
  // A never-filled copy is written in full too.
  ClearCalData();
  EXPECT_EQ(SplitCrLf(CalExportFileBytes(Calibration(), kUnit)).size(), 1285u);
}

TEST_F(CalText, ValuesReadBackBitExactUnderAnyLocale) {
  // Covers both zeros, the smallest normal float, the smallest subnormal (1e-45f), the largest
  // finite float and a value that needs nine digits.
  const float values[] = {0.0f, -0.0f, 1.0f, 14.33f, 3.9e-10f, 1.17549435e-38f, 1e-45f, 3.4028235e38f, -123456.789f,
                          0.1f, 7.8e-11f, 1111.0f};
  // If the locale is not installed, setlocale returns null and changes nothing, so the loop then
  // simply runs under the current one.
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where installed, a decimal comma must change nothing
  for (float v : values) {
    const std::string text = FormatCalSingle(v);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    const auto back = ParseCalSingle(text);
    ASSERT_TRUE(back) << text;
    // Compares bytes because == would accept 0.0f where -0.0f was written.
    EXPECT_EQ(std::memcmp(&*back, &v, 4), 0) << text;
  }
  // The locale belongs to the whole process, so it is put back for the checks below and for later
  // tests.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(FormatCalSingle(3.9e-10f), "3.9E-10");
  // A comma counts as the decimal point and outer blanks are dropped, but the whole remaining text
  // must be one number. 1e39 lies above the largest float, about 3.4e38, and is refused rather
  // than turned into infinity.
  const struct {
    const char* text;
    std::optional<float> value;
  } parsed[] = {{"1,5", 1.5f}, {" +2.5 ", 2.5f}, {"1E3", 1000.0f}, {"1e-3", 0.001f}, {"", std::nullopt},
                {"abc", std::nullopt}, {"1.5x", std::nullopt}, {"1e39", std::nullopt}, {"-1e39", std::nullopt},
                {"1.2.3", std::nullopt}};
  for (const auto& p : parsed) EXPECT_EQ(ParseCalSingle(p.text), p.value) << p.text;

  const double date = OleDateFromParts({2031, 12, 31, 23, 59, 58, 0});
  EXPECT_EQ(FormatCalDate(date), "2031-12-31 23:59:58");
  EXPECT_EQ(ParseCalDate("2031-12-31 23:59:58"), date);
  // The day comes first with slashes and dots; 31 cannot be a month, so the order is unambiguous
  // here.
  EXPECT_EQ(ParseCalDate("31/12/2031 23:59:58"), date);
  EXPECT_EQ(ParseCalDate("31.12.2031 23:59:58"), date);
  // 1899-12-30 is day zero of OLE dates, so a count of 0.0 is a valid result.
  EXPECT_EQ(ParseCalDate("1899-12-30 00:00:00"), 0.0);
  EXPECT_EQ(ParseCalDate("2024-02-29"), OleDateFromParts({2024, 2, 29, 0, 0, 0, 0}));
  // 2023 is no leap year, so 29 February fails although the same day in 2024 is accepted above.
  for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01", "yesterday", "2024-01-01 25:00:00", ""})
    EXPECT_FALSE(ParseCalDate(bad)) << bad;
}

TEST_F(CalText, ExportThenImportRestoresUnitAndMainTables) {
  FillUnit();
  // Moves the last constant of channel 8 to the neighbouring float, which text with too few digits
  // would round back to 3.9E-10.
  CalDataMainChannel()[kUnit][7].SetSingle("I_const_50ua_front_im", std::nextafter(3.9e-10f, 1.0f));
  const CalDataUnitType unit = CalDataUnit()[kUnit];
  const auto main = CalDataMainChannel()[kUnit];
  auto parsed = ParseCalImport(CalExportFileBytes(Calibration(), kUnit));
  ASSERT_TRUE(std::holds_alternative<CalImport>(parsed)) << std::get<CalImportError>(parsed).message;
  const CalImport& in = std::get<CalImport>(parsed);
  // Equality includes Date. It holds because FillUnit sets whole seconds, the finest step in the
  // file's date text.
  EXPECT_EQ(in.unit, unit);
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(in.main[k], main[k]) << k;
}

// Refills the unit on each call, so every test that uses it starts from the same file.
std::string Exported() {
  FillUnit();
  return CalExportFileBytes(Calibration(), kUnit);
}

// Splits the file, swaps one line and puts CR LF back after each. The line counts from 1 and must
// exist, as the index is used unchecked.
std::string ReplaceLine(const std::string& bytes, int line, const std::string& text) {
  std::vector<std::string> lines = SplitCrLf(bytes);
  lines[static_cast<size_t>(line - 1)] = text;
  std::string out;
  for (auto& l : lines) out += l + "\r\n";
  return out;
}

TEST_F(CalText, ImportColumnRules) {
  const std::string file = Exported();
  const struct {
    int line;
    const char* text;
    const char* field;
    float value;
  } moved[] = {
      {26, "V gain 10V pos               15.5", "V_gain_10V_pos", 15.5f},      // from character 30
      {26, "renamed label                    -7   ", "V_gain_10V_pos", -7.0f},  // labels are not read
      {27, "V gain 10V neg                      1,25", "V_gain_10V_neg", 1.25f},  // regional comma
  };
  for (const auto& m : moved) {
    auto parsed = ParseCalImport(ReplaceLine(file, m.line, m.text));
    ASSERT_TRUE(std::holds_alternative<CalImport>(parsed)) << m.text;
    EXPECT_EQ(std::get<CalImport>(parsed).main[0].Single(m.field), m.value) << m.text;
  }
  // The ID is read from character 30, cut to twelve characters and filled up with blanks. A line
  // with nothing there gives twelve blanks and is no error, unlike an empty number line, which
  // fails below.
  const struct {
    const char* text;
    const char* id;
  } ids[] = {{"ID string", "            "}, {"                             LONGER-THAN-TWELVE", "LONGER-THAN-"},
             {"x                            AB", "AB          "}};
  for (const auto& i : ids) {
    auto parsed = ParseCalImport(ReplaceLine(file, 3, i.text));
    ASSERT_TRUE(std::holds_alternative<CalImport>(parsed)) << i.text;
    EXPECT_EQ(std::get<CalImport>(parsed).unit.ID(), i.id);
  }
  // A value beginning before character 30 loses its first characters.
  auto cut = ParseCalImport(ReplaceLine(file, 26, "V gain 10V pos             1234"));
  // The value starts at character 28, so 1 and 2 stand at characters 28 and 29 and are skipped; 3
  // and 4 remain and read as 34.
  ASSERT_TRUE(std::holds_alternative<CalImport>(cut));
  EXPECT_EQ(std::get<CalImport>(cut).main[0].Single("V_gain_10V_pos"), 34.0f);
}

TEST_F(CalText, ABadOrMissingLineIsNamedAndNothingIsTaken) {
  const std::string file = Exported();
  std::string lfOnly = file;
  // Searching again from the start terminates because each pass removes one CR LF pair.
  for (size_t p; (p = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.replace(p, 2, "\n");
  std::string crOnly = file;
  for (size_t p; (p = crOnly.find("\r\n")) != std::string::npos;) crOnly.replace(p, 2, "\r");
  for (const std::string& ok : {lfOnly, crOnly, file.substr(0, file.find("AuxT Channel 1"))}) {
    EXPECT_TRUE(std::holds_alternative<CalImport>(ParseCalImport(ok)));
  }
  std::vector<std::string> lines = SplitCrLf(file);
  std::string shifted;  // a line inserted before line 829 moves a title onto a value line
  for (size_t i = 0; i < lines.size(); ++i) shifted += (i == 40 ? std::string("extra\r\n") : "") + lines[i] + "\r\n";
  const struct {
    std::string file;
    int line;
    const char* says;
  } bad[] = {
      {ReplaceLine(file, 4, "Cal date                            not a date"), 4, "calibration date"},
      {ReplaceLine(file, 300, "I const 5A x1 Real                  "), 300, "I const 5A x1 Real"},
      {ReplaceLine(file, 828, "I const 50uA x10 Imag               1e40"), 828, "I const 50uA x10 Imag"},
      {shifted, 41, "I offset 500mA f in"},
      {file.substr(0, 5000), 0, "the file ends before line"},
      {"", 1, "the file ends before line 1"},
  };
  // The variant holds either a complete CalImport or an error, so a bad file yields no partly
  // filled tables.
  for (const auto& b : bad) {
    auto parsed = ParseCalImport(b.file);
    ASSERT_TRUE(std::holds_alternative<CalImportError>(parsed)) << b.says;
    const CalImportError& e = std::get<CalImportError>(parsed);
    // Zero marks the file cut after 5000 bytes, where the exact line is left open and just the
    // message is checked.
    if (b.line) {
      EXPECT_EQ(e.line, b.line) << e.message;
    }
    EXPECT_NE(e.message.find(b.says), std::string::npos) << e.message << " / " << b.says;
  }
}

}  // namespace
