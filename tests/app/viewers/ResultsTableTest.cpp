#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "datafiles/SessionDataFiles.h"
#include "shared/Options.h"
#include "shared/FileOptions.h"
#include "shared/Resources.h"
#include "shared/ViewOptions.h"
#include "support/EndingUi.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/ResultsTable.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using dftest::DatBuilder;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;
using viewers::DcCellText;
using viewers::DcRowForm;
using viewers::DcTableRow;
using viewers::PageRead;
using viewers::ResultFilter;
using viewers::ResultsTable;

namespace {

// The program options as a test sets them, put back when it ends.
class ScopedOptions {
 public:
  ScopedOptions() : saved_(Options()) {}
  ~ScopedOptions() { Options() = saved_; }

 private:
  OptionsType saved_;
};

// The table settings of the test's session: its options and decimal character.
viewers::TableTextSettings SessionText() {
  return {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()};
}

datafiles::DataFileOptions ReaderOptions(bool cache) {
  datafiles::DataFileOptions o = datafiles::ProgramDataFileOptions();
  o.Cache = cache;
  return o;
}

// n results of unit 1 spread over `channels` channels in turn (result k on
// channel (k - 1) % channels + 1), each channel on step 1 at 1 reading a
// second. The summary counts each channel's results.
std::string DcRun(const TempDir& d, const std::string& name, int n, int channels = 1) {
  DatBuilder b;
  for (int ch = 0; ch < channels; ++ch) b.Chan(0, ch).H(0x23, 1).H(0x15, 2);
  for (int k = 0; k < n; ++k) {
    if (channels > 1) b.Chan(0, k % channels);
    b.Reading(0x100 + k % 1000, 0x10);
  }
  b.End();
  SummaryArrayType s = dftest::Summary({});
  for (int ch = 0; ch < channels; ++ch) {
    s.UnitPresent[0] = 1;
    s.ResultCount[0][ch] = n / channels + (ch < n % channels ? 1 : 0);
    s.StepList[0][ch].Steps.push_back({1, 117, 1, dftest::kStart, 0, 2, 1});
  }
  return d.Write(name, b.Finish(s));
}

std::vector<int32_t> Numbers(const ResultsTable& t) {
  std::vector<int32_t> v;
  for (const DcTableRow& r : t.Rows()) v.push_back(r.Number);
  return v;
}

std::vector<int32_t> Range(int32_t first, int32_t last, int32_t stride = 1) {
  std::vector<int32_t> v;
  for (int32_t k = first; k <= last; k += stride) v.push_back(k);
  return v;
}

struct PageState {
  int32_t firstRow, lastRow, rows, pageFirst, pageLast, counter;
  bool previous, next;
};

void ExpectPage(const ResultsTable& t, const PageState& e) {
  ASSERT_EQ(static_cast<int32_t>(t.Rows().size()), e.rows);
  if (e.rows > 0) {
    EXPECT_EQ(t.Rows().front().Number, e.firstRow);
    EXPECT_EQ(t.Rows().back().Number, e.lastRow);
  }
  EXPECT_EQ(t.PageFirst(), e.pageFirst);
  EXPECT_EQ(t.PageLast(), e.pageLast);
  EXPECT_EQ(t.RowCounter(), e.counter);
  EXPECT_EQ(t.PreviousEnabled(), e.previous);
  EXPECT_EQ(t.NextEnabled(), e.next);
}

}  // namespace

// Cell texts of one result in every form the options give them.
TEST(ResultsTableRows, CellTexts) {
  ResultClass r;
  r.Unit = 2;
  r.Channel = 3;
  r.Step = 4;
  r.StepRepeat = 5;
  r.ScheduleRepeat = 6;
  r.DateTime = 40000.0 + 100000.0 / 86400.0;
  r.FractionOfSecond = 0.25f;
  r.Rate = 0.5f;
  r.Voltage = 3.7f;
  r.Current = -0.0123f;
  r.Charge = 7200;
  r.AuxVoltage2 = 0.0015f;
  r.AuxVoltage2Found = true;
  r.AuxTemperature = 298.15f;
  r.AuxTemperatureFound = true;
  r.VoltageRange7350 = 2;
  r.CurrentRange7350 = 9;
  const DcTableRow row{1234, r};
  const DcRowForm form{40000.0, 0, 0, '.'};
  const std::vector<std::string> expected = {"1234",  "27:46:40.2500", "0.5",     "2",      "3",     "4",
                                             "5",     "6",             "3.700V",  "-12.300mA", "-", "1.500mV",
                                             "-",     "-",             "25'C",    "2.000Ah", "1V",    "Unknown range"};
  for (int c = 0; c < viewers::kDcTableColumns; ++c) EXPECT_EQ(DcCellText(row, c, form), expected[c]) << c;

  struct Case {
    const char* what;
    int column;
    DcRowForm form;
    void (*change)(ResultClass&);
    const char* text;
  };
  const Case cases[] = {
      {"seconds", 1, {40000.0, 1, 0, '.'}, nullptr, "100000.2500"},
      {"days", 1, {40000.0, 2, 0, '.'}, nullptr, "1:03:46:40.2500"},
      {"seconds with decimal comma", 1, {40000.0, 1, 0, ','}, nullptr, "100000,2500"},
      {"decimal comma", 8, {40000.0, 0, 0, ','}, nullptr, "3,700V"},
      {"kelvin", 14, {40000.0, 0, 2, '.'}, nullptr, "298.15K"},
      {"thermocouple failed", 14, form, [](ResultClass& x) { x.AuxTemperature = -1; }, "Error"},
      {"no thermocouple", 14, form, [](ResultClass& x) { x.AuxTemperatureFound = false; }, "-"},
      {"measured on change", 2, form, [](ResultClass& x) { x.Rate = 0; }, "MOC"},
      {"zero voltage", 8, form, [](ResultClass& x) { x.Voltage = 0; }, "0.000V"},
      {"channel 9: no voltage", 8, form, [](ResultClass& x) { x.Channel = 9; }, ""},
      {"channel 9: no temperature", 14, form, [](ResultClass& x) { x.Channel = 9; }, ""},
      {"channel 9: charge stays", 15, form, [](ResultClass& x) { x.Channel = 9; }, "2.000Ah"},
      {"channel 9: ranges stay", 16, form, [](ResultClass& x) { x.Channel = 9; }, "1V"},
      {"float from its shortest form", 8, form, [](ResultClass& x) { x.Voltage = 3.612f; }, "3.612V"},
  };
  for (const Case& c : cases) {
    DcTableRow changed = row;
    if (c.change) c.change(changed.Result);
    EXPECT_EQ(DcCellText(changed, c.column, c.form), c.text) << c.what;
  }

  const auto headings = viewers::DcTableHeadings(1);
  EXPECT_EQ(headings[0], "Result No.");
  EXPECT_EQ(headings[14], "AuxT ('F)");
  EXPECT_EQ(headings[17], "Current Range");
}

// Paging without a filter, block size 1000: pages follow one another and
// Previous Block returns to the page before.
TEST(ResultsTablePaging, WholeFiles) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "cached" : "not cached");
    {
      ResultsTable t(ui, SessionText(), ReaderOptions(cache));
      ASSERT_EQ(t.AutoLoadFile(DcRun(d, "r2500.dat", 2500), {}), PageRead::Done);
      ExpectPage(t, {1, 1000, 1000, 1, 1000, 1000, false, true});
      EXPECT_EQ(t.StartMaximum(), 2);
      EXPECT_EQ(t.Next(1000), PageRead::Done);
      ExpectPage(t, {1001, 2000, 1000, 1001, 2000, 1000, true, true});
      EXPECT_EQ(t.Next(1000), PageRead::Done);
      ExpectPage(t, {2001, 2500, 500, 2001, 2501, 501, true, false});
      EXPECT_EQ(t.Previous(1000), PageRead::Done);
      ExpectPage(t, {1001, 2000, 1000, 1001, 2000, 1000, true, true});
      EXPECT_EQ(t.Previous(1000), PageRead::Done);
      ExpectPage(t, {1, 1000, 1000, 1, 1000, 1000, false, true});
    }
    for (int n : {1000, 999}) {
      SCOPED_TRACE(n);
      ResultsTable t(ui, SessionText(), ReaderOptions(cache));
      t.AutoLoadFile(DcRun(d, "r" + std::to_string(n) + ".dat", n), {});
      ExpectPage(t, {1, n, n, 1, 1000, 1000, false, true});
      EXPECT_EQ(t.Next(1000), PageRead::Done);
      ExpectPage(t, {0, 0, 0, 1001, 1001, 1, true, false});
      EXPECT_EQ(t.Previous(1000), PageRead::Done);
      ExpectPage(t, {1, n, n, 1, 1000, 1000, false, true});
    }
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Go To Block, then Previous Block back to the first result; a changed
// block size is used by the next read.
TEST(ResultsTablePaging, GoToBlockAndBack) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  ResultsTable t(ui, SessionText(), ReaderOptions(false));
  t.AutoLoadFile(DcRun(d, "r2500.dat", 2500), {}, 1000);
  EXPECT_EQ(t.GoTo(2, 1000), PageRead::Done);
  ExpectPage(t, {2000, 2500, 501, 2000, 2501, 502, true, false});
  EXPECT_EQ(t.Previous(1000), PageRead::Done);
  ExpectPage(t, {1000, 1999, 1000, 1000, 1999, 1000, true, true});
  // 1000 - 1000 lies below 1: from the first result, up to the page left.
  EXPECT_EQ(t.Previous(1000), PageRead::Done);
  ExpectPage(t, {1, 999, 999, 1, 999, 1000, false, true});
  EXPECT_EQ(t.GoTo(0, 300), PageRead::Done);
  ExpectPage(t, {1, 300, 300, 1, 300, 300, false, true});
  EXPECT_EQ(t.Next(10000), PageRead::Done);
  ExpectPage(t, {301, 2500, 2200, 301, 2501, 2201, true, false});
}

// A channel table of a file whose channels' results are interleaved: Next
// Block continues after the last row shown, Previous Block shows the page
// before exactly, and every result of the channel is on exactly one page.
TEST(ResultsTablePaging, InterleavedChannels) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string path = DcRun(d, "mixed.dat", 3000, 3);
  ResultsTable t(ui, SessionText(), ReaderOptions(true));
  ResultFilter second;
  second.Unit = 1;
  second.Channel = 2;
  t.AutoLoadFile(path, second, 400);
  EXPECT_EQ(t.StartMaximum(), 1);  // 1000 results of channel 2
  std::vector<std::vector<int32_t>> pages{Numbers(t)};
  while (t.NextEnabled()) {
    ASSERT_EQ(t.Next(400), PageRead::Done);
    pages.push_back(Numbers(t));
  }
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], Range(2, 1199, 3));
  EXPECT_EQ(pages[1], Range(1202, 2399, 3));
  EXPECT_EQ(pages[2], Range(2402, 2999, 3));
  for (int p = 1; p >= 0; --p) {
    ASSERT_EQ(t.Previous(400), PageRead::Done);
    EXPECT_EQ(Numbers(t), pages[p]);
  }
  // Go To Block leaves no kept page: the page before is found by reading.
  ASSERT_EQ(t.GoTo(2, 400), PageRead::Done);
  EXPECT_EQ(Numbers(t), Range(2000, 2999, 3));
  ASSERT_EQ(t.Previous(400), PageRead::Done);
  EXPECT_EQ(Numbers(t), Range(800, 1997, 3));
  ASSERT_EQ(t.Previous(400), PageRead::Done);
  EXPECT_EQ(Numbers(t), Range(2, 797, 3));
  EXPECT_FALSE(t.PreviousEnabled());
  EXPECT_TRUE(ui.shown.empty());
}

// A one-step table shows that step's results and stops reading at the
// first result of a higher step; a channel table reads on.
TEST(ResultsTablePaging, OneStepTableEndsAtTheNextStep) {
  TempDir d;
  DatBuilder b;
  b.Chan(0, 0).H(0x23, 1).H(0x15, 2);
  for (int step = 1; step <= 3; ++step) {
    b.Chan(0, 0).H(0x23, step);
    for (int k = 0; k < 4; ++k) b.Chan(0, 0).Reading(0x100, 0x10).Chan(0, 1).H(0x15, 2).Reading(0x100, 0x10);
  }
  b.End();
  const std::string path = d.Write("steps.dat", b.Finish(dftest::Summary({{0, 0, 12}, {0, 1, 12}})));
  ScriptedUi ui;
  ScopedUi su(&ui);
  ResultsTable step(ui, SessionText(), ReaderOptions(true));
  step.AutoLoadFile(path, {1, 1, 2, 1, 1});
  EXPECT_EQ(Numbers(step), (std::vector<int32_t>{9, 11, 13, 15}));
  EXPECT_EQ(step.PageLast(), 17);  // the first result of step 3 ended the read
  EXPECT_EQ(step.RowCounter(), 5);
  EXPECT_FALSE(step.NextEnabled());
  ResultsTable channel(ui, SessionText(), ReaderOptions(true));
  channel.AutoLoadFile(path, {1, 1, -1, -1, -1});
  EXPECT_EQ(Numbers(channel), Range(1, 23, 2));
  EXPECT_EQ(channel.PageLast(), 25);
}

// An error while a page is read: the message, the rows read before it, the
// page state kept, Previous and Next disabled.
TEST(ResultsTablePaging, ErrorKeepsThePageState) {
  TempDir d;
  DatBuilder b;
  b.Chan(0, 0).H(0x23, 1).H(0x15, 2);
  for (int k = 0; k < 1500; ++k) b.Reading(0x100, 0x10);
  b.Stamp(8, 3.0e9f).Reading(0x100, 0x10);  // beyond 32 bits of seconds
  b.End();
  const std::string path = d.Write("late.dat", b.Finish(dftest::Summary({{0, 0, 1501}})));
  ScopedOptions keep;
  Options().CsvTime = 0;
  ScriptedUi ui;
  ScopedUi su(&ui);
  ResultsTable t(ui, SessionText(), ReaderOptions(true));
  ASSERT_EQ(t.AutoLoadFile(path, {}), PageRead::Done);
  ui.ExpectMsg(viewers::kTableReadError);
  EXPECT_EQ(t.Next(1000), PageRead::Failed);
  EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::Exclamation);
  EXPECT_EQ(t.Rows().size(), 500u);
  EXPECT_EQ(t.PageFirst(), 1);
  EXPECT_EQ(t.PageLast(), 1000);
  EXPECT_FALSE(t.PreviousEnabled());
  EXPECT_FALSE(t.NextEnabled());
  // The seconds form has no such limit.
  Options().CsvTime = 1;
  EXPECT_EQ(t.GoTo(1, 1000), PageRead::Done);
  EXPECT_EQ(t.Rows().size(), 502u);
  EXPECT_EQ(ui.statusTexts.back(), "");
  EXPECT_EQ(ui.busyDepth, 0);
}

// A file the reader refuses: its own message only, a page without rows,
// and the next read tries to open it again.
TEST(ResultsTablePaging, RefusedFile) {
  TempDir d;
  const std::string path = d.Write("bad.dat", std::string(200, 'x'));
  ScriptedUi ui;
  ScopedUi su(&ui);
  ui.ExpectMsg("This is not a valid Galvora data file");
  ResultsTable t(ui, SessionText(), ReaderOptions(true));
  EXPECT_EQ(t.AutoLoadFile(path, {}), PageRead::Done);
  EXPECT_TRUE(t.Rows().empty());
  EXPECT_EQ(t.RowCounter(), 1);
  EXPECT_EQ(t.StartMaximum(), 0);
  EXPECT_FALSE(t.NextEnabled());
  EXPECT_EQ(t.TableFilename(), path);
  EXPECT_EQ(viewers::TableCaption(path), "Results Data - '" + path + "'");
  ui.ExpectMsg("This is not a valid Galvora data file");
  EXPECT_EQ(t.GoTo(0, 1000), PageRead::Done);
}

// Stop() during a read ends it without a message; the table reads again
// afterwards.
TEST(ResultsTablePaging, StopEndsARead) {
  TempDir d;
  const std::string path = DcRun(d, "r2500.dat", 2500);
  struct StoppingUi : ScriptedUi {
    ResultsTable* table = nullptr;
    void DoEvents() override {
      ScriptedUi::DoEvents();
      if (table && table->Reading()) table->Stop();
    }
  } ui;
  ScopedUi su(&ui);
  ResultsTable t(ui, SessionText(), ReaderOptions(true));
  ui.table = &t;
  EXPECT_EQ(t.AutoLoadFile(path, {}), PageRead::Stopped);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(t.Reading());
  ui.table = nullptr;
  EXPECT_EQ(t.GoTo(1, 1000), PageRead::Done);
  EXPECT_EQ(t.Rows().size(), 1000u);
}

// The program's end may begin in any yield of a page read (the user closes
// the program while View Data reads, answering Yes): the read gives up
// there or at its end, and never throws out of the read's own tidy-up,
// which would end the process on the spot.
TEST(ResultsTablePaging, AnEndBegunInAnyYieldOfAPageReadEndsTheReadWithoutAnAbort) {
  TempDir d;
  const std::string dat = DcRun(d, "r2500.dat", 2500);
  int yields = 0;
  {
    ScriptedUi ui;
    ScopedUi su(&ui);
    ResultsTable t(ui, SessionText(), ReaderOptions(false));
    ASSERT_EQ(t.AutoLoadFile(dat, {}), PageRead::Done);
    yields = ui.doEventsCalls;
  }
  ASSERT_GE(yields, 2);
  for (int endAt = 1; endAt <= yields; ++endAt) {
    SCOPED_TRACE(endAt);
    testsupport::FreshServiceSet set;
    testsupport::EndingUi ui(endAt);
    ScopedUi su(&ui);
    ResultsTable t(ui, SessionText(), ReaderOptions(false));
    try {
      t.AutoLoadFile(dat, {});
    } catch (const platform::ProgramEnding&) {
    }
    EXPECT_TRUE(platform::ProgramIsEnding());
    // The command gives up at its next wait.
    EXPECT_THROW(ui.DoEvents(), platform::ProgramEnding);
  }
}
