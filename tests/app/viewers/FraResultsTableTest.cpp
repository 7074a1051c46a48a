/*
 * Checks the text FraCellText gives each column of one hand-built result, then pages a
 * FraResultsTable through generated data files. Sweep writes those files with one record per
 * point, and Numbers reduces a page to its record numbers so that pages can be compared whole.
 * Every paging test sets up a ScriptedUi through ScopedUi before it makes a table, and names an
 * expected message before the load that causes it. AutoLoadFile reads the first page; Next and
 * Previous then move from whichever page the table holds.
 */
#include <vector>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "shared/FileOptions.h"
#include "shared/Resources.h"
#include "shared/ViewOptions.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "viewers/FraResultsTable.h"
#include "viewers/ResultsTable.h"
#include "session/SessionOptions.h"

using dftest::FraFile;
using dftest::FraPoint;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;
using viewers::FraCellText;
using viewers::FraResultsTable;
using viewers::FraRowForm;
using viewers::FraTableRow;
using viewers::PageRead;

namespace {

// The table settings of the test's session: its options and decimal character.
viewers::TableTextSettings SessionText() {
  return {FileOptions().CsvTime, ViewOptions().TemperatureUnit, DecimalChar()};
}


// n points; `shown` says which of them (1-based record numbers) were
// stimulated and measured.
std::string Sweep(const TempDir& d, const std::string& name, int n, bool (*shown)(int) = nullptr) {
  // Passing no `shown` function marks every point as measured. The function is a plain pointer, so
  // a lambda given here cannot capture.
  std::vector<FraPoint> pts(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    FraPoint& p = pts[static_cast<size_t>(k - 1)];
    // The point number is 16 bits wide, so it wraps: record 33500 carries point 3500. A row number
    // taken from this field instead of the record's position would therefore fail the long-file
    // test.
    p.point = static_cast<int16_t>(k % 30000);
    p.freq = 1000.0 + k;
    // Status 16 marks a point that gets a row; a point with status 0 is passed over when a page is
    // read.
    p.status = shown == nullptr || shown(k) ? 16 : 0;
  }
  return d.Write(name, FraFile("5", pts));
}

std::vector<int32_t> Numbers(const FraResultsTable& t) {
  std::vector<int32_t> v;
  for (const FraTableRow& r : t.Rows()) v.push_back(r.Number);
  return v;
}

}  // namespace

TEST(FraResultsTableRows, CellTexts) {
  ResultClass r;
  // The result lies 1.5 days after the start time 40000 in the row form, which gives 36:00:00,
  // 129600 seconds or 1:12:00:00 depending on the form's second value.
  r.DateTime = 40000.0 + 1.5;
  r.PointNumber = 7;
  r.Frequency = 1500;
  r.Unit = 1;
  r.Channel = 16;
  r.Step = 3;
  r.StepRepeat = 2;
  r.ScheduleRepeat = 1;
  // Voltage 1+1i over current 0.5+0i gives impedance 2+2i, hence magnitude 2.8284 and phase 45
  // degrees in columns 13 to 16.
  r.VoltageReal = 1;
  r.VoltageImaginary = 1;
  r.CurrentReal = 0.5;
  r.CurrentImaginary = 0;
  r.VoltageRange7350 = 3;
  r.CurrentRange7350 = 6;
  r.VoltageRange3315 = 1;
  r.CurrentRange3315 = 4;
  // With both bits set the overrange text wins; 16 alone reads "Measured OK" in the cases below.
  r.Status = 16 | 2;
  const FraTableRow row{40000, r};
  const FraRowForm form{40000.0, 0, '.'};
  const std::vector<std::string> expected = {
      "40000",   "36:00:00", "7",     "1.500kHz", "1",     "16",    "3",      "2",
      "1",       "1.000V",   "1.000V", "500.000mA", "0.000A", "2.000", "2.000", "2.8284",
      "45.000",  "100mV",    "50uA",  "3mV",      "3V",    "Current overrange", ""};
  // The expected texts stand in column order and are indexed by column, so a new table column
  // needs an entry here too.
  for (int c = 0; c < viewers::kFraTableColumns; ++c) EXPECT_EQ(FraCellText(row, c, form), expected[c]) << c;

  struct Case {
    const char* what;
    int column;
    FraRowForm form;
    void (*change)(ResultClass&);
    const char* text;
  };
  // The four "no current" cases set the divisor of the impedance to zero: each derived column must
  // then read 0.000 rather than an infinity or a NaN.
  const Case cases[] = {
      {"seconds", 1, {40000.0, 1, '.'}, nullptr, "129600.00"},
      {"days", 1, {40000.0, 2, '.'}, nullptr, "1:12:00:00"},
      {"decimal comma", 1, {40000.0, 1, ','}, nullptr, "129600,00"},
      {"auxiliary channel", 5, form, [](ResultClass& x) { x.Channel = 17; }, "Aux 1"},
      {"no current: real", 13, form, [](ResultClass& x) { x.CurrentReal = 0; }, "0.000"},
      {"no current: imaginary", 14, form, [](ResultClass& x) { x.CurrentReal = 0; }, "0.000"},
      {"no current: magnitude", 15, form, [](ResultClass& x) { x.CurrentReal = 0; }, "0.000"},
      {"no current: phase", 16, form, [](ResultClass& x) { x.CurrentReal = 0; }, "0.000"},
      {"measured", 21, form, [](ResultClass& x) { x.Status = 16; }, "Measured OK"},
  };
  for (const Case& c : cases) {
    // Each case changes its own copy, so no change leaks into the next one.
    FraTableRow changed = row;
    if (c.change) c.change(changed.Result);
    EXPECT_EQ(FraCellText(changed, c.column, c.form), c.text) << c.what;
  }
  FraTableRow huge = row;
  huge.Result.VoltageReal = 1e300;
  // Column 9 shows the real voltage. A value this large must raise an error instead of giving a
  // text, and the page read relies on that to report a bad file.
  EXPECT_ANY_THROW(FraCellText(huge, 9, form));
  EXPECT_EQ(viewers::FraTableHeadings()[16], "Impedance Phase");
}

// Pages of 1000 measured points on files of 1000 and 999 of them.
TEST(FraResultsTablePaging, FullAndShortFirstPages) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  // Both sizes end with a counter of 1000, because the read attempt that finds the end of the file
  // counts as well: 999 rows plus one attempt. The table therefore still offers Next, and the
  // following page is empty.
  for (int n : {1000, 999}) {
    SCOPED_TRACE(n);
    FraResultsTable t{ui, SessionText()};
    ASSERT_EQ(t.AutoLoadFile(Sweep(d, "z.fra", n)), PageRead::Done);
    EXPECT_EQ(t.Rows().size(), static_cast<size_t>(n));
    EXPECT_EQ(t.RowCounter(), 1000);
    EXPECT_TRUE(t.NextEnabled());
    EXPECT_FALSE(t.PreviousEnabled());
    ASSERT_EQ(t.Next(), PageRead::Done);
    EXPECT_TRUE(t.Rows().empty());
    EXPECT_TRUE(t.PreviousEnabled());
    // The empty page stops at its first attempt, well short of a full block, so Next goes off.
    EXPECT_FALSE(t.NextEnabled());
    ASSERT_EQ(t.Previous(), PageRead::Done);
    EXPECT_EQ(t.Rows().size(), static_cast<size_t>(n));
    EXPECT_FALSE(t.PreviousEnabled());
    EXPECT_TRUE(t.NextEnabled());
  }
  EXPECT_TRUE(ui.shown.empty());
}

// Points that were not stimulated take no row and keep their numbers;
// Next Block goes on after the last point read and Previous Block shows
// the page before again, so every measured point is on one page.
TEST(FraResultsTablePaging, SkippedPointsNeitherRepeatNorVanish) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  FraResultsTable t{ui, SessionText()};
  // Every fifth point is skipped, leaving 2080 rows. Record 1249 is the 1000th measured one (1249
  // less 249 skipped), 1250 is passed over and page two starts at 1251; the third page holds the
  // last 80.
  t.AutoLoadFile(Sweep(d, "z.fra", 2600, [](int k) { return k % 5 != 0; }));
  std::vector<std::vector<int32_t>> pages{Numbers(t)};
  while (t.NextEnabled()) {
    ASSERT_EQ(t.Next(), PageRead::Done);
    pages.push_back(Numbers(t));
  }
  std::vector<int32_t> all;
  for (const auto& p : pages) all.insert(all.end(), p.begin(), p.end());
  std::vector<int32_t> measured;
  for (int k = 1; k <= 2600; ++k)
    if (k % 5 != 0) measured.push_back(k);
  EXPECT_EQ(all, measured);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].back(), 1249);
  EXPECT_EQ(pages[1].front(), 1251);
  // The loop above ends on the third page, so going back must show index 1 first and then index 0.
  for (int p = 1; p >= 0; --p) {
    ASSERT_EQ(t.Previous(), PageRead::Done);
    EXPECT_EQ(Numbers(t), pages[p]);
  }
}

// Result numbers count in 32 bits: pages go on past record 32767.
TEST(FraResultsTablePaging, PastRecord32767) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  FraResultsTable t{ui, SessionText()};
  t.AutoLoadFile(Sweep(d, "long.fra", 33500));
  while (t.NextEnabled()) ASSERT_EQ(t.Next(), PageRead::Done);
  // Thirty-three full pages come first, so the last one starts at record 33001 and holds 500 rows,
  // the last at index 499.
  EXPECT_EQ(t.Rows().front().Number, 33001);
  EXPECT_EQ(t.Rows().back().Number, 33500);
  EXPECT_EQ(t.CellText(499, 0), "33500");
  EXPECT_TRUE(ui.shown.empty());
}

// A file the reader refuses gives its message only and a page without
// rows; a value beyond a 32-bit float is the table's own error.
TEST(FraResultsTablePaging, RefusedFileAndBadValue) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  const std::string bad = d.Write("bad.fra", std::string(800, 'x'));
  ui.ExpectMsg("is not valid");
  FraResultsTable t{ui, SessionText()};
  // A refused file still counts as a completed read: Done, with the single failed attempt in the
  // counter.
  EXPECT_EQ(t.AutoLoadFile(bad), PageRead::Done);
  EXPECT_TRUE(t.Rows().empty());
  EXPECT_EQ(t.RowCounter(), 1);
  EXPECT_FALSE(t.NextEnabled());

  std::vector<FraPoint> pts(3);
  // Only the third point is bad, so the two rows built before it stay in the table while the read
  // reports Failed.
  pts[2].vre = 1e300;
  ui.ExpectMsg(viewers::kTableReadError);
  FraResultsTable h{ui, SessionText()};
  EXPECT_EQ(h.AutoLoadFile(d.Write("huge.fra", FraFile("5", pts))), PageRead::Failed);
  EXPECT_EQ(h.Rows().size(), 2u);
  // A failed read leaves the counter at zero, unlike the refused file above, but the table keeps
  // the file name.
  EXPECT_EQ(h.RowCounter(), 0);
  EXPECT_FALSE(h.NextEnabled());
  EXPECT_EQ(h.TableFilename(), d / "huge.fra");
  // The busy state must be balanced even when a read ends in an error.
  EXPECT_EQ(ui.busyDepth, 0);
}
