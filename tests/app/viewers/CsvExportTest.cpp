// The CSV exports: golden lines of the DC, summary and impedance forms,
// read-back of a whole export with the program's own number parser, and
// what a refused source, a cancel or a failure leave behind.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "platform/CurrentUi.h"
#include "platform/binio.h"
#include "session/SessionDialogState.h"
#include "shared/Format.h"
#include "session/SessionBoosters.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/CsvExport.h"
#include "dialogs/Transfer.h"

using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

constexpr double kStartDate = 45000.0;  // midnight, so the heading shows the date alone

CsvFormat Semicolon(int16_t csvTime = 0) {
  CsvFormat f;
  f.Sep = ';';
  f.Decimal = ',';
  f.CsvTime = csvTime;
  f.CsvUnstim = true;
  return f;
}

// Hooks for tests: a fixed format, nothing opened or filed, the error kept.
struct Hooks {
  explicit Hooks(CsvFormat f = Semicolon()) {
    h.Format = f;
    h.Reader = datafiles::ProgramDataFileOptions();
    h.Finished = [this](const std::string& t) { finished.push_back(t); };
    h.Error = &error;
  }
  CsvExportHooks h{platform::ui()};
  std::vector<std::string> finished;
  std::string error;
};

// The lines of a CSV file, each without its CR LF; an LF without CR fails.
std::vector<std::string> Lines(const std::string& path) {
  const std::string text = TempDir::Read(path);
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << at;
    if (end == std::string::npos) break;
    EXPECT_EQ(text.substr(at, end - at).find('\n'), std::string::npos);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& line, char sep) {
  std::vector<std::string> f(1);
  for (char ch : line) {
    if (ch == sep) f.emplace_back();
    else f.back() += ch;
  }
  return f;
}

DecodedResultType Rec(int unit, int channel, int step, double seconds, float v, float i = 0, float charge = 0) {
  DecodedResultType d;
  d.Unit = static_cast<int16_t>(unit);
  d.Channel = static_cast<int16_t>(channel);
  d.Step = static_cast<int16_t>(step);
  d.StepRepeat = 1;
  d.ScheduleRepeat = 1;
  d.DateTime = kStartDate + std::floor(seconds) / 86400.0;
  d.FractionOfSecond = static_cast<float>(seconds - std::floor(seconds));
  d.Rate = 10;
  d.Voltage = v;
  d.Current = i;
  d.Charge = charge;
  return d;
}

// A decoded DC data file (.res) holding exactly these records.
std::string ResFile(const TempDir& d, const std::string& name, const std::vector<DecodedResultType>& recs,
                    double start = kStartDate) {
  const std::string path = d / name;
  binio::BinFile f(path, binio::BinFile::Mode::Write);
  f.WriteText("Galvora_DecodedData", 32);
  f.WriteText("1", 16);
  f.WriteDate(start);
  f.WriteText("Exp0", 32);
  f.WriteText("", 32);
  for (const DecodedResultType& r : recs) {
    uint8_t b[DecodedResultType::kSize];
    r.Encode(b);
    f.Write(b, sizeof b);
  }
  f.WriteI32(static_cast<int32_t>(recs.size()));
  f.WriteU8(0);
  WriteDataFileSummary(f, dftest::Summary({}));
  return path;
}

// The value of a float's shortest decimal digits.
double Shortest(float v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  return d;
}

const char* const kDcHeadingSemicolon =
    "Result Number; Time; Sample Rate (Hz); Unit Number; Channel Number; Step Number; Step Repeat; "
    "Schedule Repeat; Voltage (V); Current (A); 1st Aux V (V); 2nd Aux V (V); 3rd Aux V (V); 4th Aux V (V); "
    "Aux T (K); Charge (Ah)";

}  // namespace

TEST(SingleForm, FloatsAreWrittenFromTheirOwnShortestDigits) {
  struct Case {
    float value;
    const char* pattern;
    const char* text;
  } cases[] = {
      {3.612f, "0.000######", "3.612"},       {-0.5f, "0.000######", "-0.500"},
      {0.1f, "0.0########", "0.1"},           {1.2345678f, "0.000######", "1.2345678"},
      {1e-10f, "0.000######", "0.000"},       {-1e-10f, "0.000######", "0.000"},
      {0.01f, "0.0###########", "0.01"},      {123456.7f, "0.000######", "123456.700"},
      {2.5e-9f, "0.000######", "0.000000003"}, {0.0f, "0.0########", "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberPattern(c.pattern).FormatSingle(c.value), c.text) << c.value;
  EXPECT_EQ(NumberPattern("0.000######").FormatSingle(3.612f, ','), "3,612");
}

// One result of every kind of field, in each time form, with the separator
// ";" and the decimal character ",".
TEST(DcCsv, GoldenLines) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  DecodedResultType a = Rec(1, 3, 2, 100000.25, 3.612f, -0.5f, 36.0f);
  a.AuxVoltage1Found = true;
  a.AuxVoltage1 = 1.25f;
  a.AuxVoltage3Found = true;
  a.AuxVoltage3 = 0.1f;
  a.AuxTemperatureFound = true;
  a.AuxTemperature = -1;
  DecodedResultType b = Rec(2, 9, 4, 1.5, 1.0f);
  b.StepRepeat = 3;
  DecodedResultType c = Rec(12, 8, 1, 2, 4.2f);
  c.AuxTemperatureFound = true;
  c.AuxTemperature = 298.15f;
  c.Rate = 0.5f;
  const std::string src = ResFile(d, "run.res", {a, b, c});

  struct Form {
    int16_t csvTime;
    const char* timeA;
    const char* timeB;
  } forms[] = {{0, "27:46:40,2500", "00:00:01,5000"},
               {1, "100000,2500", "1,5000"},
               {2, "1:03:46:40,2500", "0:00:00:01,5000"}};
  for (const Form& form : forms) {
    Hooks h(Semicolon(form.csvTime));
    const std::string target = d / "run.csv";
    ASSERT_EQ(ConvertDataFileToCSV(src, target, true, h.h), 0) << h.error;
    const std::vector<std::string> lines = Lines(target);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Exported Galvora Data");
    EXPECT_EQ(lines[1], "Data file version : 1");
    EXPECT_EQ(lines[2], "Experiment start time : " + GeneralDateText(kStartDate));
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], kDcHeadingSemicolon);
    EXPECT_EQ(lines[5], std::string("1;") + form.timeA + ";10;1;3;2;1;1;3,612;-0,500;1,25;-;0,1;-;Error;0,01");
    // Channel 9: the first eight fields, each followed by the separator.
    EXPECT_EQ(lines[6], std::string("2;") + form.timeB + ";10;2;9;4;3;1;");
    EXPECT_EQ(Fields(lines[7], ';')[14], "298,15");
    EXPECT_EQ(Fields(lines[7], ';')[2], "0,5");
    EXPECT_EQ(h.finished, std::vector<std::string>{target});
  }
}

TEST(DcCsv, FileWithoutResultsGivesTheHeadingAlone) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  Hooks h;
  const std::string target = d / "empty.csv";
  ASSERT_EQ(ConvertDataFileToCSV(ResFile(d, "empty.res", {}), target, true, h.h), 0);
  EXPECT_EQ(Lines(target).size(), 5u);
}

// A whole export of a raw file read back with the program's own parser:
// every number equals what the reader's GetResult gives, result by result.
TEST(DcCsv, ReadBackWithTheProgramsParserMatchesGetResult) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  dftest::DatBuilder b;
  int count = 0;
  for (int round = 0; round < 60; ++round)
    for (int u = 0; u < 3; ++u)
      for (int c = 0; c < 8; ++c) {
        b.Chan(u, c);
        if (round == 0) b.H(0x15, 3 + (u + c) % 5).H(0x10, 1).H(0x11, -2);
        if (round % 9 == 8) b.H(0x23, 2 + round % 30);
        for (int k = 0; k < 7; ++k, ++count)
          b.Reading(7000 + (round * 13 + k * 31) % 9000, -3000 + (round * 7 + k * 17) % 6000, true);
      }
  b.End();
  const std::string src = d.Write("blocks.dat", b.Finish(dftest::Summary({{0, 0, count}})));
  Hooks h(Semicolon(1));
  const std::string target = d / "blocks.csv";
  ASSERT_EQ(ConvertDataFileToCSV(src, target, true, h.h), 0) << h.error;

  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = src;
  ASSERT_TRUE(reader.OpenFile());
  const std::vector<std::string> lines = Lines(target);
  ASSERT_EQ(lines.size(), 5u + static_cast<size_t>(count));
  ResultClass o;
  for (int n = 1; n <= count; ++n) {
    ASSERT_TRUE(reader.GetResult(o, n, true));
    const std::vector<std::string> f = Fields(lines[4 + n], ';');
    ASSERT_EQ(f.size(), 16u);
    auto num = [&](int k) {
      std::optional<double> v = ParseNumber(f[k], ',');
      EXPECT_TRUE(v.has_value()) << f[k];
      return v.value_or(NAN);
    };
    ASSERT_EQ(num(0), n);
    const double seconds = (o.DateTime - reader.ExperimentStartDate) * 86400.0 + o.FractionOfSecond;
    ASSERT_NEAR(num(1), seconds, 0.00005 + 1e-9) << "result " << n;
    ASSERT_EQ(static_cast<float>(num(2)), o.Rate);
    ASSERT_EQ(num(3), o.Unit);
    ASSERT_EQ(num(4), o.Channel);
    ASSERT_EQ(num(5), o.Step);
    ASSERT_EQ(static_cast<float>(num(8)), o.Voltage) << "result " << n;
    ASSERT_EQ(static_cast<float>(num(9)), o.Current) << "result " << n;
    // Ampere-hours keep 12 decimals of the float's shortest digits: the
    // float itself from 1E-03 on, the nearest 1E-12 below.
    const float ah = o.Charge / 3600.0f;
    if (std::fabs(ah) >= 1e-3f) ASSERT_EQ(static_cast<float>(num(15)), ah) << "result " << n;
    else ASSERT_NEAR(num(15), Shortest(ah), 0.5e-12 + 1e-18) << "result " << n;
  }
  EXPECT_FALSE(reader.GetResult(o, count + 1, true));
}

// Four channels of two units taking turns, longer than one decoded chunk:
// time stamps, step, repeat, range, exponent and rate changes, an auxiliary
// voltage on one channel and a temperature (now and then below zero) on
// another. With `farStampAt`, that reading is stamped further on than a
// time column holds.
std::string TurnsFile(const TempDir& d, int results, int farStampAt = -1) {
  dftest::DatBuilder b("12");
  b.Chan(0, 0).H(0x15, 4).H(0x23, 1).Chan(0, 1).H(0x15, 3).Chan(1, 2).H(0x15, 6).Chan(0, 3).H(0x15, 2);
  for (int k = 0; k < results; ++k) {
    const int ch = k % 4;
    b.Chan(ch == 2 ? 1 : 0, ch);
    const bool moc = k % 599 == 5;
    if (moc) b.Stamp(7, 5.0f * k + 0.37f);
    if (k % 701 == 0) b.Stamp(8, 20.0f * k + 0.25f);
    if (k == farStampAt) b.Stamp(8, 1e10f);
    if (k % 211 == 0) b.H(0x23, k % 50 + 1).H(0x10, k % 3).H(0x11, -(k % 4)).H(0x24, 0).H(0x25, k % 7 + 1);
    if (k % 89 == 0) b.H(0x1A, k % 5);
    b.W(1000 + k * 13 % 31000).W(-(k * 7 % 30000));
    if (ch == 1) b.W(0x3000 + k % 50);
    if (ch == 3) b.W(k % 5 == 0 ? -16 : 400 + k % 300);
    b.H(0x30, 0);
    if (moc) b.H(0x15, 5);
  }
  b.End();
  SummaryArrayType s = dftest::Summary({{0, 0, 1}});
  s.AuxVMap[0][4] = 2;
  s.AuxTMap[0][3] = 1;
  return d.Write("turns.dat", b.Finish(s));
}

// A raw file's lines are built from its decoded columns, run by run of
// each chunk; a decoded copy's from its records one at a time. The same
// results give the same lines either way, in every time form.
TEST(DcCsv, RawFileLinesAreThoseOfItsResultRecords) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string src = TurnsFile(d, 70000);
  DataReaderClass reader{datafiles::ProgramDataFileOptions()};
  reader.Filename = src;
  ASSERT_TRUE(reader.OpenFile());
  std::vector<DecodedResultType> recs;
  ResultColumns columns;
  while (reader.DecodeNextColumns(columns, 4096) > 0)
    columns.ForEachRecord([&](const DecodedResultType& r, const ResultRun&) { recs.push_back(r); });
  const double start = reader.ExperimentStartDate;
  reader.CloseFile();
  ASSERT_GT(recs.size(), 65536u);
  size_t auxWant = 0, errorsWant = 0;
  for (const DecodedResultType& r : recs) {
    auxWant += r.AuxVoltage1Found;
    errorsWant += r.AuxTemperatureFound && r.AuxTemperature < 0;
  }
  const std::string copy = ResFile(d, "turns.res", recs, start);
  for (int16_t csvTime : {0, 1, 2}) {
    Hooks raw(Semicolon(csvTime)), decoded(Semicolon(csvTime));
    ASSERT_EQ(ConvertDataFileToCSV(src, d / "raw.csv", true, raw.h), 0) << raw.error;
    ASSERT_EQ(ConvertDataFileToCSV(copy, d / "decoded.csv", true, decoded.h), 0) << decoded.error;
    const std::vector<std::string> a = Lines(d / "raw.csv"), b = Lines(d / "decoded.csv");
    ASSERT_EQ(a.size(), 5 + recs.size());
    ASSERT_EQ(b.size(), a.size());
    // The version lines differ: a decoded copy has its own.
    for (size_t i = 3; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "time form " << csvTime << ", line " << i;
    size_t aux = 0, errors = 0;
    for (size_t i = 5; i < a.size(); ++i) {
      const std::vector<std::string> f = Fields(a[i], ';');
      aux += f[10] != "-";
      errors += f[14] == "Error";
    }
    EXPECT_EQ(aux, auxWant);
    EXPECT_EQ(errors, errorsWant);
    EXPECT_GT(aux, 10000u);
    EXPECT_GT(errors, 1000u);
  }
}

// A line that cannot be made (a time beyond the time column's range), early
// or late in a long chunk, fails the export with the program's message; an
// earlier file stays whole.
TEST(DcCsv, TimeOutOfRangeFailsTheExportAndKeepsTheEarlierFile) {
  LoadBoosterList();
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  for (int at : {100, 30000, 60000}) {
    const std::string src = TurnsFile(d, 65000, at);
    const std::string target = d / "turns.csv";
    d.Write("turns.csv", "earlier");
    Hooks h(Semicolon(0));
    EXPECT_EQ(ConvertDataFileToCSV(src, target, true, h.h), 2) << "stamp at " << at;
    EXPECT_NE(h.error.find("Overflow"), std::string::npos) << h.error;
    EXPECT_EQ(TempDir::Read(target), "earlier");
    EXPECT_TRUE(h.finished.empty());
    Hooks seconds(Semicolon(1));
    EXPECT_EQ(ConvertDataFileToCSV(src, target, true, seconds.h), 0) << seconds.error;
  }
}

// A refused source, a cancel and a target that cannot be written: the
// result says so and an earlier target is left whole, with no temporary
// file beside it.
TEST(DcCsv, FailureAndCancelLeaveAnEarlierFileWhole) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string src = ResFile(d, "run.res", {Rec(1, 1, 1, 1, 1.0f), Rec(1, 1, 1, 2, 2.0f)});
  const std::string target = d.Write("out.csv", "earlier export\r\n");
  const std::string bogus = d.Write("bogus.dat", std::string(300, 'x'));

  ui.ExpectMsg("");
  Hooks refused;
  EXPECT_EQ(ConvertDataFileToCSV(bogus, target, true, refused.h), 2);
  EXPECT_NE(refused.error.find("could not be opened"), std::string::npos) << refused.error;
  ui.VerifyAllShown();

  Hooks cancelled;
  cancelled.h.Cancelled = [] { return true; };
  EXPECT_EQ(ConvertDataFileToCSV(src, target, true, cancelled.h), 1);
  EXPECT_EQ(FilterDataFileToCSV(src, target, ExportFiltersType{}, true, cancelled.h), 0)
      << "no pair with ticks reads nothing";

  ExportFiltersType filters;
  filters[0][0].Steps.resize(1);
  filters[0][0].Steps[0].Voltage = true;
  EXPECT_EQ(FilterDataFileToCSV(src, target, filters, true, cancelled.h), 1);
  EXPECT_TRUE(cancelled.finished.size() == 1);  // only the run without ticks finished
  std::filesystem::remove(target);
  d.Write("out.csv", "earlier export\r\n");

  // The flag the transfer window sets, as the export dialog hands it in.
  TransferCancelled() = true;
  Hooks flagged;
  flagged.h.Cancelled = [] { return TransferCancelled(); };
  EXPECT_EQ(ConvertDataFileToCSV(src, target, true, flagged.h), 1);
  TransferCancelled() = false;

  Hooks unwritable;
  EXPECT_EQ(ConvertDataFileToCSV(src, d / "no-such-folder/out.csv", true, unwritable.h), 2);
  EXPECT_FALSE(unwritable.error.empty());

  EXPECT_EQ(TempDir::Read(target), "earlier export\r\n");
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(d.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3u) << "run.res, bogus.dat and out.csv: no temporary file is left";
}

// The last-measurement summary over a channel whose steps 1-3 run in a
// loop after step 1, with a step the filter does not know and a pair with
// ticks but no results.
TEST(SummaryCsv, GoldenLines) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  std::vector<DecodedResultType> recs;
  double t = 0;
  auto add = [&](int unit, int channel, int step, int stepRepeat, float v) {
    DecodedResultType r = Rec(unit, channel, step, t += 1, v, 0.25f, 7.2f);
    r.StepRepeat = static_cast<int16_t>(stepRepeat);
    recs.push_back(r);
  };
  add(1, 3, 1, 1, 3.0f);
  add(1, 3, 1, 1, 3.1f);
  add(1, 1, 1, 1, 9.9f);  // another channel, interleaved
  add(1, 3, 2, 1, 3.2f);
  add(1, 3, 3, 1, 3.3f);
  add(1, 3, 2, 2, 3.4f);
  add(1, 3, 3, 2, 3.5f);
  add(1, 3, 7, 2, 3.6f);  // a step beyond the filter's three: adds nothing
  add(1, 3, 2, 3, 3.7f);
  const std::string src = ResFile(d, "loop.res", recs);

  ExportFiltersType filters;
  auto& steps = filters[0][2].Steps;
  steps.resize(4);
  steps[0].Voltage = true;
  steps[1].Voltage = true;
  steps[1].Time = true;
  steps[3].Charge = true;  // step 4 never runs: its field stays empty
  filters[1][0].Steps.resize(1);
  filters[1][0].Steps[0].Current = true;  // unit 2 channel 1 recorded nothing

  Hooks h;
  const std::string target = d / "loop_sum.csv";
  ASSERT_EQ(FilterDataFileToCSV(src, target, filters, true, h.h), 0) << h.error;
  const std::vector<std::string> want = {
      "Exported Galvora Data",
      "Data file version : 1",
      "Experiment start time : " + GeneralDateText(kStartDate),
      "",
      "Unit Number;Channel Number;Step Repeat;Schedule Repeat;Voltage [1] (V);Time [2];Voltage [2] (V);"
      "Charge [4] (Ah)",
      "1;3;1;1;3,100;00:00:04,0000;3,200;",
      "1;3;2;1;3,100;00:00:06,0000;3,400;",
      "1;3;3;1;3,100;00:00:09,0000;3,700;",
      "",
      "",
      "Unit Number;Channel Number;Step Repeat;Schedule Repeat;Current [1] (A)",
      "The file does not contain any results that match the selected criteria for Unit 2 Channel 1",
      "",
  };
  EXPECT_EQ(Lines(target), want);
}

TEST(SummaryCsv, ProcessFilterResultEndsLinesOnRepeatsOnly) {
  std::vector<ExportFilterType> filter(2);
  filter[0].Current = true;
  filter[1].Charge = true;
  std::vector<std::string> params(2);
  const CsvFormat f = Semicolon();
  DecodedResultType a = Rec(1, 1, 1, 5, 0, 1.5f);
  DecodedResultType b = Rec(1, 1, 2, 6, 0, 0, 3600.0f);
  EXPECT_EQ(ProcessFilterResult(a, &b, filter, params, kStartDate, f), "") << "a change of step alone goes on";
  DecodedResultType next = b;
  next.ScheduleRepeat = 2;
  EXPECT_EQ(ProcessFilterResult(b, &next, filter, params, kStartDate, f), "1;1;1;1;1,500;1,0");
  DecodedResultType stray = Rec(1, 1, 0, 7, 0);  // step 0: outside every filter
  EXPECT_EQ(ProcessFilterResult(stray, nullptr, filter, params, kStartDate, f), "1;1;1;1;1,500;1,0");
}

namespace {

dftest::FraPoint Point(int16_t number, double seconds, int32_t status = 16) {
  dftest::FraPoint p;
  p.date = 40000.25 + seconds / 86400.0;
  p.point = number;
  p.status = status;
  p.unit = 0;
  p.channel = 2;
  return p;
}

}  // namespace

TEST(FraCsv, GoldenLines) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  dftest::FraPoint measured = Point(1, 93723, 0x13);
  dftest::FraPoint unstimulated = Point(2, 93724, 0);
  dftest::FraPoint aux = Point(3, 93725);
  aux.channel = 16;
  aux.ire = 0;
  aux.iim = 0;
  const std::string src = d.Write("sweep.fra", dftest::FraFile("5", {measured, unstimulated, aux}));

  struct Form {
    int16_t csvTime;
    bool unstim;
    const char* time;
  } forms[] = {{0, true, "26:02:03"}, {1, false, "93723,0000"}, {2, true, "1:02:02:03"}};
  for (const Form& form : forms) {
    CsvFormat fmt = Semicolon(form.csvTime);
    fmt.CsvUnstim = form.unstim;
    Hooks h(fmt);
    const std::string target = d / "sweep_fra.csv";
    ASSERT_EQ(ConvertFraFileToCSV(src, target, true, h.h), 0) << h.error;
    const std::vector<std::string> lines = Lines(target);
    ASSERT_EQ(lines.size(), form.unstim ? 8u : 7u);
    EXPECT_EQ(lines[0], "Exported Galvora Impedance Data");
    EXPECT_EQ(lines[1], "Impedance data file version : 5");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4],
              "Result Number; Time; Point Number; Frequency; Unit Number; Channel Number; Step Number; Step Repeat; "
              "Schedule Repeat; Voltage Real; Voltage Imaginary; Current Real; Current Imaginary; Impedance Real; "
              "Impedance Imaginary; Impedance Magnitude;7350 Voltage Range;7350 Current Range;3315 Voltage Range;"
              "3315 Current Range;Status");
    // Z = (0.1 - 0.2j) / (0.3 + 0.4j) = -0.2 - 0.4j; |Z| = 0.4472136.
    EXPECT_EQ(lines[5], std::string("1;") + form.time +
                            ";1;1000;1;3;1;1;1;0,100;-0,200;0,300;0,400;-0,200;-0,400;0,4472136;1V;50mA;3V;Unknown range;"
                            "Voltage overrange");
    const std::vector<std::string> last = Fields(lines.back(), ';');
    // Records left out still use up their number; a stimulated record
    // carries its point number.
    EXPECT_EQ(last[0], "3");
    EXPECT_EQ(last[2], "3");
    EXPECT_EQ(last[5], "Aux 1");
    EXPECT_EQ(last[13] + last[14] + last[15], "0,0000,0000,000");
    EXPECT_EQ(last[20], "Measured OK");
    if (form.unstim) {
      EXPECT_EQ(Fields(lines[6], ';')[2], "2");
    }
  }
}

TEST(FraCsv, OldVersionsAreAllStimulatedAndUnknownVersionsAreRefused) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  CsvFormat fmt = Semicolon();
  fmt.CsvUnstim = false;
  Hooks h(fmt);
  const std::string v3 = d.Write("old.fra", dftest::FraFile("3", {Point(1, 1), Point(2, 2)}));
  ASSERT_EQ(ConvertFraFileToCSV(v3, d / "old.csv", true, h.h), 0) << h.error;
  const std::vector<std::string> lines = Lines(d / "old.csv");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(Fields(lines[6], ';')[16], "Auto");

  const std::string target = d.Write("new.csv", "kept\r\n");
  ui.ExpectMsg("not supported");
  Hooks refused(fmt);
  EXPECT_EQ(ConvertFraFileToCSV(d.Write("new.fra", dftest::FraFile("7", {Point(1, 1)})), target, true, refused.h),
            2);
  EXPECT_NE(refused.error.find("version '7'"), std::string::npos) << refused.error;
  EXPECT_EQ(TempDir::Read(target), "kept\r\n");
  EXPECT_TRUE(refused.finished.empty());
}
