#include <gtest/gtest.h>

#include "DatBuilder.h"
#include "datafiles/FraReaderClass.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using dftest::FraFile;
using dftest::FraPoint;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

std::vector<FraPoint> Points() {
  std::vector<FraPoint> v;
  for (int k = 0; k < 6; ++k) {
    FraPoint p;
    p.point = static_cast<int16_t>(k + 1);
    p.unit = static_cast<int16_t>(k % 2);
    p.channel = static_cast<int16_t>(k / 2);
    p.freq = 1000.0 / (k + 1);
    p.stepRepeat = 2;
    p.scheduleRepeat = 3;
    v.push_back(p);
  }
  return v;
}

}  // namespace

TEST(FraReader, VersionsThreeFourFiveWithEndMarker) {
  for (const char* version : {"3", "4", "5"}) {
    SCOPED_TRACE(version);
    TempDir d;
    std::string bytes = FraFile(version, Points());
    ASSERT_EQ(bytes.substr(bytes.size() - 4), "HTFN");
    ScriptedUi ui;
    ScopedUi su(&ui);
    FraReaderClass f(ui);
    f.Filename = d.Write("z.fra", bytes);
    ASSERT_TRUE(f.OpenFile());
    EXPECT_EQ(f.version(), version);
    EXPECT_EQ(f.ExperimentName().substr(0, 4), "Exp1");
    EXPECT_DOUBLE_EQ(f.ExperimentStartDate, 40000.25);
    ResultClass r;
    r.Voltage = 9;  // DC properties stay as they were
    f.Unit = 1;
    f.Channel = -1;
    f.Start = 1;
    ASSERT_TRUE(f.GetResult(r));
    EXPECT_EQ(r.Unit, 2);
    EXPECT_EQ(r.PointNumber, 2);
    EXPECT_DOUBLE_EQ(r.Frequency, 500.0);
    EXPECT_DOUBLE_EQ(r.VoltageImaginary, -0.2);
    EXPECT_EQ(r.StepRepeat, 2);
    EXPECT_EQ(r.ScheduleRepeat, 3);
    EXPECT_EQ(r.Voltage, 9);
    if (std::string(version) == "5") {
      EXPECT_FLOAT_EQ(r.Amplitude, 0.01f);
      EXPECT_EQ(r.VoltageRange7350, 2);
      EXPECT_EQ(r.CurrentRange3315, 5);
    } else {
      EXPECT_EQ(r.Amplitude, 0);
      EXPECT_EQ(r.VoltageRange7350, 0);
      EXPECT_EQ(r.CurrentRange3315, 0);
    }
    EXPECT_EQ(r.Status, 16);
    // The third match twice, then the first again.
    f.Start = 3;
    ASSERT_TRUE(f.GetResult(r));
    EXPECT_EQ(r.PointNumber, 6);
    ASSERT_TRUE(f.GetResult(r));
    EXPECT_EQ(r.PointNumber, 6);
    f.Start = 4;
    EXPECT_FALSE(f.GetResult(r));
    f.Start = 1;
    ASSERT_TRUE(f.GetResult(r));
    EXPECT_EQ(r.PointNumber, 2);
    f.Unit = -1;
    f.Channel = 2;
    f.Start = 1;  // at or behind the reader: rescans from the first record
    ASSERT_TRUE(f.GetResult(r));
    EXPECT_EQ(r.PointNumber, 5);
    f.Start = 2;
    ASSERT_TRUE(f.GetResult(r));
    EXPECT_EQ(r.PointNumber, 6);
    EXPECT_EQ(r.Channel, 3);
    f.Start = 0;
    EXPECT_FALSE(f.GetResult(r));
    EXPECT_EQ(f.CloseFile(), 0);
  }
}

TEST(FraReader, RunStillWritingAndDamagedFiles) {
  TempDir d;
  ScriptedUi ui;
  ScopedUi su(&ui);
  ResultClass r;
  // Without the end marker, and with the last point cut short: every
  // complete point is read, the cut one is not.
  std::string bytes = FraFile("5", Points(), false);
  FraReaderClass f(ui);
  f.Filename = d.Write("run.fra", bytes.substr(0, bytes.size() - 30));
  ASSERT_TRUE(f.OpenFile());
  int n = 0;
  for (f.Start = 1; f.GetResult(r); ++f.Start) ++n;
  EXPECT_EQ(n, 5);

  FraReaderClass empty(ui);
  empty.Filename = d.Write("empty.fra", FraFile("4", {}));
  ASSERT_TRUE(empty.OpenFile());
  empty.Start = 1;
  EXPECT_FALSE(empty.GetResult(r));

  // Repeat numbers beyond 16 bits are not delivered.
  auto pts = Points();
  pts[0].stepRepeat = 70000;
  FraReaderClass big(ui);
  big.Filename = d.Write("big.fra", FraFile("5", pts));
  ASSERT_TRUE(big.OpenFile());
  big.Start = 1;
  EXPECT_FALSE(big.GetResult(r));

  ui.ExpectMsg("This FRA data file is not supported");
  FraReaderClass v6(ui);
  v6.Filename = d.Write("v6.fra", FraFile("6", Points()));
  EXPECT_TRUE(v6.OpenFile());
  v6.Start = 1;
  EXPECT_FALSE(v6.GetResult(r));

  struct Case { const char* name; std::string bytes; const char* message; };
  const Case cases[] = {
      {"header-cut", bytes.substr(0, 60), "is not valid"},
      {"not-fra", "Galvora_Data" + std::string(200, ' '), "is not valid"},
      {"missing", "", "is not valid"},
  };
  for (const Case& c : cases) {
    ui.ExpectMsg(c.message);
    FraReaderClass g(ui);
    g.Filename = std::string(c.name) == "missing" ? d / "nothing.fra" : d.Write(c.name, c.bytes);
    EXPECT_FALSE(g.OpenFile()) << c.name;
  }
  ui.ExpectMsg("Error opening FRA data file : No data filename specified");
  FraReaderClass none(ui);
  EXPECT_FALSE(none.OpenFile());
}

// A file cut short is told apart from a run still writing its points. Cut
// before its first record, it is refused with a message instead of
// opening as a file without results; cut anywhere among the records, it
// opens silently and gives every whole point before the cut, as a run
// still writing does.
TEST(FraReader, AFileCutShortIsReportedNotShownEmpty) {
  struct Case {
    const char* version;
    size_t cut;          // bytes kept
    const char* message;  // "" when it opens without one
    int points;          // whole points read when it opens
  };
  // Version 3 records start at 120 and take 84 bytes; versions 4 and 5
  // keep the two maps before them, to 696, and take 84 and 80 bytes.
  const Case cases[] = {
      {"5", 0, "is not valid", 0},
      {"5", 60, "is not valid", 0},
      {"5", 119, "is not valid", 0},
      {"5", 120, "is incomplete and cannot be opened", 0},
      {"5", 312, "is incomplete and cannot be opened", 0},
      {"5", 695, "is incomplete and cannot be opened", 0},
      {"4", 500, "is incomplete and cannot be opened", 0},
      {"5", 696, "", 0},
      {"5", 696 + 79, "", 0},
      {"5", 696 + 2 * 80 + 30, "", 2},
      {"4", 696 + 3 * 84, "", 3},
      {"3", 119, "is not valid", 0},
      {"3", 120, "", 0},
      {"3", 120 + 84 + 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " cut at " << c.cut);
    TempDir d;
    ScriptedUi ui;
    ScopedUi su(&ui);
    const std::string whole = FraFile(c.version, Points());
    ASSERT_LT(c.cut, whole.size());
    const std::string path = d.Write("cut.fra", whole.substr(0, c.cut));
    FraReaderClass f(ui);
    f.Filename = path;
    if (*c.message) {
      ui.ExpectMsg(c.message);
      EXPECT_FALSE(f.OpenFile());
      EXPECT_FALSE(f.IsOpen());
      ASSERT_FALSE(ui.shown.empty());
      EXPECT_NE(ui.shown.back().text.find("'" + path + "'"), std::string::npos) << ui.shown.back().text;
      continue;
    }
    ASSERT_TRUE(f.OpenFile());
    ResultClass r;
    int n = 0;
    for (f.Start = 1; f.GetResult(r); ++f.Start) ++n;
    EXPECT_EQ(n, c.points);
    EXPECT_TRUE(ui.shown.empty());
  }
}
