// The data-file readers given the bytes of a file in memory read them as
// they read the file itself: the same values, the same messages, the same
// refusals.
#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataReaderClass.h"
#include "datafiles/DecodeData.h"
#include "datafiles/FraReaderClass.h"
#include "datafiles/StreamScan.h"
#include "platform/ServiceSet.h"
#include "platform/QuietUi.h"
#include "session/SessionBoosters.h"
#include "support/TempDir.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"

using testsupport::TempDir;

namespace {

// Keeps every message box's text, and answers it as a quiet Ui does.
class RecordingUi : public platform::QuietUi {
 public:
  // Records the text before handing the call on, so the answer the reader gets is exactly
  // QuietUi's and `shown` keeps the boxes in the order they came up.
  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override {
    shown.push_back(prompt);
    return QuietUi::MsgBox(prompt, buttons, icon, title);
  }
  std::vector<std::string> shown;
};

// Puts a recording Ui in the current services for the length of a scope. `outer` is initialised
// before the constructor's body runs, so it holds the Ui in place beforehand; the destructor puts
// that one back, which lets scopes nest as long as they end in reverse order.
struct UiScope {
  RecordingUi ui;
  platform::Ui* outer = platform::CurrentServices().ui;
  UiScope() { platform::CurrentServices().ui = &ui; }
  ~UiScope() { platform::CurrentServices().ui = outer; }
};

std::string Text(const DecodedResultType& d) {
  std::ostringstream s;
  // Seventeen significant digits tell any two different doubles apart, so equal text means equal
  // values. The default of six would hide small differences.
  s.precision(17);
  // Unit, channel and step come first, and a test below looks for lines by that beginning. Each
  // Found flag runs straight into its value: a temperature of 20 that was found prints as "120".
  s << d.Unit << ' ' << d.Channel << ' ' << d.Step << ' ' << d.StepRepeat << ' ' << d.ScheduleRepeat << ' '
    << d.DateTime << ' ' << d.FractionOfSecond << ' ' << d.Rate << ' ' << d.Voltage << ' ' << d.Current << ' '
    << d.Charge << ' ' << d.AuxTemperatureFound << d.AuxTemperature << ' ' << d.AuxVoltage1Found << d.AuxVoltage1;
  return s.str();
}

std::string Text(const ResultClass& o) {
  std::ostringstream s;
  s.precision(17);
  s << o.Unit << ' ' << o.Channel << ' ' << o.PointNumber << ' ' << o.Step << ' ' << o.StepRepeat << ' '
    << o.ScheduleRepeat << ' ' << o.DateTime << ' ' << o.Frequency << ' ' << o.Amplitude << ' ' << o.VoltageReal << ' '
    << o.VoltageImaginary << ' ' << o.CurrentReal << ' ' << o.CurrentImaginary << ' ' << o.Status << ' '
    << o.VoltageRange7350 << ' ' << o.CurrentRange7350;
  return s.str();
}

// Everything the DC reader, the summary reader and the stream scan make of
// one source, as lines of text: opening, counts, every result read one by
// one (with and without the cache) and in batches, and every message.
std::vector<std::string> DcReading(const binio::ByteSource& source) {
  // Set up before anything is read, so that boxes raised by the summary and the scan are kept
  // along with the readers' own.
  UiScope scope;
  std::vector<std::string> out;
  try {
    const SummaryArrayType s = ReadDataFileSummary(source);
    out.push_back("summary " + s.Tag + " " + std::to_string(s.CountResults()));
  } catch (const std::exception& e) {
    // A refusal becomes a line like any other, so two sources agree only if both refuse, and in
    // the same words.
    out.push_back(std::string("summary refused: ") + e.what());
  }
  try {
    const datafiles::StreamScanResult scan = datafiles::ScanDataStream(source, {});
    out.push_back("scan " + std::to_string(scan.summary.CountResults()) + " to " + std::to_string(scan.lastComplete) +
                  (scan.endFound ? " end" : ""));
  } catch (const std::exception& e) {
    out.push_back(std::string("scan refused: ") + e.what());
  }
  for (const bool cache : {true, false}) {
    DataReaderClass r{datafiles::ProgramDataFileOptions()};
    r.Options.Cache = cache;
    const bool opened = r.OpenSource(source);
    out.push_back("open " + std::to_string(opened) + " " + r.Filename + " " + r.Id + " " + r.version + " " +
                  r.ExperimentName() + " " + std::to_string(r.ExperimentStartDate));
    // A refused open is still compared: its "open 0" line is already in, and its messages are
    // added at the end.
    if (!opened) continue;
    out.push_back("count " + std::to_string(r.GetResultCount(-1, -1)) + " " + std::to_string(r.GetResultCount(1, 1)));
    for (const DecodedResultType& d : dftest::ReadAll(r, !cache)) out.push_back(Text(d));
    // Result 3 is asked for once more after the whole pass, which makes the reader go back in its
    // source. A file with fewer results adds no line here.
    ResultClass o;
    if (r.GetResult(o, 3, false)) out.push_back("again " + Text(DecodedResultType::From(o)));
    r.CloseFile();
  }
  DataReaderClass b{datafiles::ProgramDataFileOptions()};
  if (b.OpenSource(source)) {
    DecodedResultType batch[5];
    // Starting `got` at 5 enters the loop; the first batch that is not full ends it. Forty results
    // take eight full batches and a ninth that brings none.
    for (int32_t got = 5; got == 5;) {
      got = b.DecodeNextResults(batch, 5);
      for (int32_t k = 0; k < got; ++k) out.push_back("batch " + Text(batch[k]));
    }
  }
  // Messages go last, in the order shown. The comparison therefore covers their text and order,
  // but not which step raised them.
  for (const std::string& m : scope.ui.shown) out.push_back("message " + m);
  return out;
}

std::vector<std::string> FraReading(const binio::ByteSource& source) {
  UiScope scope;
  std::vector<std::string> out;
  FraReaderClass r(scope.ui);
  const bool opened = r.OpenSource(source);
  out.push_back("open " + std::to_string(opened) + " " + r.Filename + " " + r.version() + " " + r.ExperimentName());
  if (opened) {
    ResultClass o;
    // Start counts matches from 1, and the first one that can't be delivered ends the loop.
    for (r.Start = 1; r.GetResult(o); ++r.Start) out.push_back(Text(o));
    // The filter counts units from 0 while results carry them from 1, hence "unit 2" in the line.
    // Moving Start back to 2 makes the reader rescan: with the five points of the test below,
    // units 0 1 0 1 0, the second match is point 4.
    r.Unit = 1;
    r.Start = 2;
    if (r.GetResult(o)) out.push_back("unit 2, second " + Text(o));
  }
  for (const std::string& m : scope.ui.shown) out.push_back("message " + m);
  return out;
}

std::string Cut(std::string bytes, size_t keep) { return bytes.substr(0, keep); }

// Overwrites the four bytes that begin eight before the end, where a finished .dat keeps the
// offset of its summary. `bytes` must hold at least eight.
std::string WithSummaryOffset(std::string bytes, int32_t offset) {
  std::memcpy(bytes.data() + bytes.size() - 8, &offset, 4);
  return bytes;
}

// The tests below depend on these sizes: changing them moves the 2971 results the scan is held to
// and the more than 600 batch lines.
std::string SmallMixedRun() {
  dftest::MixedRunForm f;
  f.results = 700;
  f.stepFault = 650;
  return dftest::MixedRunBytes(f);
}

}  // namespace

TEST(DataFileMemorySource, ReadsAsTheFileDoes) {
  LoadBoosterList();
  TempDir d;
  // A .res made from a .dat by the program's own decoding.
  dftest::DatBuilder run;
  run.Chan(0, 0).H(0x15, 3).H(0x23, 1);
  for (int k = 0; k < 40; ++k) run.Reading(100 + k, 50 + k, true);
  run.End();
  // The summary's count for channel 0, 0 has to match the 40 readings written above.
  const std::string dat = run.Finish(dftest::Summary({{0, 0, 40}}));
  const std::string source = d.Write("decoded.dat", dat);
  {
    UiScope quiet;
    ASSERT_EQ(DecodeDataFile(source, datafiles::ProgramDataFileOptions()), 0);
  }
  const std::string res = TempDir::Read(d / "decoded.res");
  ASSERT_FALSE(res.empty());
  std::vector<dftest::FraPoint> points(5);
  for (int k = 0; k < 5; ++k) {
    points[k].point = static_cast<int16_t>(k + 1);
    points[k].unit = static_cast<int16_t>(k % 2);
    points[k].freq = 100.0 * (k + 1);
  }

  struct Case {
    const char* name;
    std::string bytes;
    bool fra;
  };
  const std::string mixed = SmallMixedRun();
  const Case cases[] = {
      {"run.dat", mixed, false},
      {"plain.dat", dat, false},
      {"run.res", res, false},
      {"cut-short.dat", Cut(mixed, mixed.size() / 2), false},
      {"header-only.dat", Cut(mixed, 100), false},
      {"summary-beyond-end.dat", WithSummaryOffset(dat, static_cast<int32_t>(dat.size())), false},
      {"cut-short.res", Cut(res, res.size() - 40), false},
      {"not-data.dat", dftest::FraFile("5", points), false},
      {"empty.dat", std::string(), false},
      {"v5.fra", dftest::FraFile("5", points), true},
      {"v3.fra", dftest::FraFile("3", points), true},
      {"cut-header.fra", Cut(dftest::FraFile("5", points), 300), true},
      {"unknown-version.fra", dftest::FraFile("9", points), true},
      {"not-fra.fra", dat, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = d.Write(c.name, c.bytes);
    const binio::ByteSource file = binio::ByteSource::File(path);
    // The memory source gets the file's path as its name, because the name appears in the "open"
    // line and would otherwise make the two readings differ.
    const binio::ByteSource memory = binio::ByteSource::Memory(path, c.bytes.data(), c.bytes.size());
    const auto read = c.fra ? FraReading : DcReading;
    const std::vector<std::string> fromFile = read(file), fromMemory = read(memory);
    // Two empty readings would be equal too. A DC reading has at least four lines whatever
    // happens, but an FRA one has a single line unless a point or a message follows.
    ASSERT_GT(fromFile.size(), 1u);
    EXPECT_EQ(fromMemory, fromFile);
  }
}

TEST(DataFileMemorySource, TheWordsOfTheCasesAreRead) {
  // The table above compares like with like; here a few of its readings
  // are held to what the files say, so an empty reading cannot pass.
  LoadBoosterList();
  const std::string mixed = SmallMixedRun();
  const binio::ByteSource memory = binio::ByteSource::Memory("run.dat", mixed.data(), mixed.size());
  const std::vector<std::string> lines = DcReading(memory);
  auto has = [&](const std::string& start) {
    // Searching backwards from position 0 can match only there, so this is a test for a prefix.
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("open 1 run.dat Galvora_Data"));
  EXPECT_TRUE(has("batch 1 1 1"));
  EXPECT_TRUE(has("scan 2971 to "));
  EXPECT_GT(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("batch ", 0) == 0; }),
            600);
  const std::string empty;
  const std::vector<std::string> refused = DcReading(binio::ByteSource::Memory("none.dat", empty.data(), 0));
  EXPECT_NE(std::find(refused.begin(), refused.end(), "message This is not a valid Galvora data file"), refused.end());
}

TEST(DataReader, AShortFilesCacheHasRoomForWhatItCanHoldOnly) {
  // A result takes two words at least: 40 results in a stream of some
  // hundreds of bytes never need room for thousands.
  LoadBoosterList();
  dftest::DatBuilder run;
  run.Chan(0, 0).H(0x15, 3).H(0x23, 1);
  for (int k = 0; k < 40; ++k) run.Reading(100 + k, 50 + k, true);
  run.End();
  const std::string dat = run.Finish(dftest::Summary({{0, 0, 40}}));
  UiScope quiet;
  DataReaderClass r{datafiles::ProgramDataFileOptions()};
  r.Options.Cache = true;
  ASSERT_TRUE(r.OpenSource(binio::ByteSource::Memory("short.dat", dat.data(), dat.size())));
  EXPECT_EQ(dftest::ReadAll(r, false).size(), 40u);
  // The stream lies between offset 116 and the summary.
  const size_t streamBytes = static_cast<size_t>(r.SummaryOffset()) - 116;
  EXPECT_GE(r.CacheCapacity(), 41u);
  // Two words are four bytes, so the stream can't hold more than a quarter of its bytes in
  // results; 2 is the leeway allowed. A stream of 400 bytes would permit room for 102 at most.
  EXPECT_LE(r.CacheCapacity(), streamBytes / 4 + 2);
}
