#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../experiment/ModelFixture.h"
#include "../graph/GraphFixture.h"
#include "graphsetup/GraphSetupModel.h"
#include "shared/AxisTables.h"
#include "shared/GnrlFunc.h"
#include "support/ScopedFileSizeLimit.h"
#include "TraceFiles.h"

namespace {

using graphsetup::Axis;
using graphsetup::GraphSetupModel;
using graphsetup::Page;
using platform::MsgResult;

class GraphSetupTest : public testsupport::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    gstest::WriteTraceFiles(dir, {"a.dat", "b.dat", "c.dat", "Data/cell.dat"}, {"a.fra", "x.fra"});
  }
  void TearDown() override {
    gstest::RestoreProjectFolder();
    ModelTest::TearDown();
  }
  std::unique_ptr<GraphSetupModel> model_ = std::make_unique<GraphSetupModel>();
  GraphSetupModel& M() { return *model_; }
  void Reset() { model_ = std::make_unique<GraphSetupModel>(); }
  GraphConfigClass& g() { return M().GraphConfig(); }
  void SetTrace(int i, bool enabled, const std::string& dat, const std::string& fra = {}) {
    g().SetTraceIndex(static_cast<int16_t>(i));
    auto t = g().TraceConfig();
    t->SetEnabled(enabled);
    t->SetDataFile(dat);
    t->SetFraFile(fra);
  }
  std::vector<int16_t> Codes(Axis a) {
    std::vector<int16_t> v;
    for (auto& e : M().AxisPage(a).entries) v.push_back(e.code);
    return v;
  }
  std::string SelectedName(Axis a) {
    auto c = M().AxisPage(a).SelectedCode();
    return c ? GetAxisName(*c) : std::string("<none>");
  }
};

// ---- Plot-type switching ---------------------------------------------------------

struct SwitchCase {
  int16_t from, to;
  std::vector<int16_t> x, y, y2;
  std::string xName, yName, y2Name;
  bool xLog, yLog, y2Log;
  bool xScaleOptions, y2Page, complexOptions, timeAllowed, dcFrame;
};

TEST_F(GraphSetupTest, ChangingPlotTypeRebuildsListsDefaultsAndEnabledControls) {
  auto range = [](int16_t a, int16_t b) {
    std::vector<int16_t> v;
    for (int16_t c = a; c <= b; ++c) v.push_back(c);
    return v;
  };
  const std::vector<SwitchCase> cases = {
      {1, 0, range(0, 10), range(1, 10), range(1, 10), "Time", "Voltage", "Current", false, false, false, false,
       true, false, true, true},
      {0, 1, range(23, 33), range(24, 33), range(24, 33), "Frequency", "Impedance Magnitude", "Impedance Phase",
       true, true, false, true, true, false, false, false},
      {1, 2, {26, 30}, {27, 31}, {}, "Impedance Real", "Impedance Imaginary", "<none>", false, false, false, true,
       false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    Reset();
    g().SetPlotType(c.from);
    g().SetGraphPlotted(true);
    g().SetY2AxisType(25);
    M().SwitchPlotType(c.to);
    EXPECT_EQ(Codes(Axis::X), c.x);
    EXPECT_EQ(Codes(Axis::Y), c.y);
    EXPECT_EQ(Codes(Axis::Y2), c.y2);
    EXPECT_EQ(SelectedName(Axis::X), c.xName);
    EXPECT_EQ(SelectedName(Axis::Y), c.yName);
    EXPECT_EQ(SelectedName(Axis::Y2), c.y2Name);
    EXPECT_EQ(g().XAxisScaleLog(), c.xLog);
    EXPECT_EQ(g().YAxisScaleLog(), c.yLog);
    EXPECT_EQ(M().AxisPage(Axis::X).scaleOptionsEnabled, c.xScaleOptions);
    EXPECT_EQ(M().AxisPage(Axis::Y2).pageEnabled, c.y2Page);
    EXPECT_EQ(M().ViewPage().isotropicEnabled, c.complexOptions);
    EXPECT_EQ(M().ViewPage().invertYEnabled, c.complexOptions);
    EXPECT_EQ(g().TimeAllowed(), c.timeAllowed);
    EXPECT_EQ(M().TracePage().dcFrameVisible, c.dcFrame);
    EXPECT_FALSE(g().GraphPlotted());
    EXPECT_EQ(g().PlotType(), c.to);
    if (c.to == 2) {
      EXPECT_EQ(g().Y2AxisType(), 25);  // kept for a later switch back
      EXPECT_EQ(M().AxisPage(Axis::Y2).title, "");
    } else {
      EXPECT_EQ(M().AxisPage(Axis::Y2).title, c.y2Name + GetAxisUnits(c.y2.empty() ? 0 : g().Y2AxisType()));
      EXPECT_EQ(g().Y2AxisScaleLog(), c.y2Log);
    }
  }
}

TEST_F(GraphSetupTest, SamePlotTypeKeepsQuantitiesAndStoredScales) {
  g().SetPlotType(1);
  g().SetXAxisType(0);  // not offered on a Bode plot
  g().SetYAxisType(28);
  g().SetY2AxisType(25);
  g().SetGraphPlotted(true);
  g().SetYAxisScaleLog(false);
  g().SetY2AxisScaleLog(true);  // rule 2 quantity: always linear
  M().SwitchPlotType(1);
  EXPECT_EQ(M().AxisPage(Axis::X).selected, -1);
  EXPECT_EQ(g().XAxisType(), 0);
  EXPECT_EQ(SelectedName(Axis::Y), "Admittance Magnitude");
  EXPECT_FALSE(M().AxisPage(Axis::Y).log);
  EXPECT_FALSE(g().Y2AxisScaleLog());
  EXPECT_FALSE(M().AxisPage(Axis::Y2).scaleOptionsEnabled);
  EXPECT_TRUE(g().GraphPlotted());
}

TEST_F(GraphSetupTest, ChoosingPlotTypeKeepsTheShownTracesPageEdits) {
  g().SetPlotType(0);
  M().SetControls();
  M().ShowTrace(2);
  M().SetAttachY2(true);
  M().ChoosePlotType(1);
  g().SetTraceIndex(2);
  EXPECT_TRUE(g().TraceConfig()->AttachToY2Axis());
  EXPECT_EQ(M().TracePage().shown, 0);
}

TEST_F(GraphSetupTest, LogOptionThenLinearOnlyQuantityEndsLinear) {
  g().SetPlotType(1);
  M().SetControls();
  M().SetScaleLog(Axis::Y, true);
  M().SelectAxisEntry(Axis::Y, 1);  // Impedance Phase
  EXPECT_FALSE(M().AxisPage(Axis::Y).log);
  EXPECT_FALSE(M().AxisPage(Axis::Y).scaleOptionsEnabled);
  EXPECT_FALSE(g().YAxisScaleLog());
}

// Axis-table limits are single-precision: the boxes show the digits the
// table was written with, not the float widened to double.
TEST_F(GraphSetupTest, SinglePrecisionLimitsShowTheirOwnDigits) {
  g().SetPlotType(1);
  g().SetXAxisType(23);
  g().SetXAxisScaleAuto(false);
  M().SetControls();
  M().SelectAxisEntry(Axis::X, 0);  // Frequency
  EXPECT_EQ(M().AxisPage(Axis::X).minText, "0.001");
  EXPECT_EQ(M().AxisPage(Axis::X).maxText, "1000000");

  struct {
    double value;
    const char* text;
  } cases[] = {
      {0.001f, "0.001"},           {1e-12f, "1E-12"},      {1e-6f, "1E-06"}, {-180.0f, "-180"},
      {0.001, "0.001"},            {0.1, "0.1"},           {2.5, "2.5"},        {123456792.0, "123456792"},
      {1.23456789012345, "1.23456789012345"}, {0.0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(graphsetup::NumberLimitText(c.value), c.text) << c.value;
}

// A graph file's view flags of 1 show clear, its log and auto flags count
// any non-zero value, and saving writes every one of them back as stored.
TEST_F(GraphSetupTest, StoredFlagValuesShowAsTheFileHoldsThemAndSaveUnchanged) {
  g().SetPlotType(1);
  g().SetXAxisType(23);
  g().SetYAxisType(24);
  const std::string path = dir / "flags.gra";
  ASSERT_TRUE(g().Save(path));
  std::string bytes = dir.Read(path);
  struct Flag {
    size_t offset;
    int16_t stored;
  } flags[] = {{448, 1}, {450, 1}, {452, -1}, {454, -1}, {456, 1}, {458, -1},
               {636, 2}, {638, 1}, {640, 0}, {642, 1}, {644, 7}, {646, 0}};
  // A new configuration saves without its file id: give the file one.
  testsupport::GraBytes head;
  head.Text(0, 32, "Galvora_Graph").Text(32, 16, "3");
  bytes.replace(0, 48, head.Bytes().substr(0, 48));
  for (const Flag& f : flags) std::memcpy(bytes.data() + f.offset, &f.stored, sizeof f.stored);
  const std::string patched = dir.Write("patched.gra", bytes);
  Reset();
  ASSERT_TRUE(g().Load(patched, false));
  // Loaded and saved again, every flag keeps its stored value.
  const std::string out = dir / "again.gra";
  ASSERT_TRUE(g().Save(out));
  const std::string again = dir.Read(out);
  for (const Flag& f : flags) {
    int16_t v16 = 0;
    std::memcpy(&v16, again.data() + f.offset, sizeof v16);
    EXPECT_EQ(v16, f.stored) << f.offset;
  }

  M().SetControls();
  const auto& v = M().ViewPage();
  EXPECT_FALSE(v.legends);
  EXPECT_TRUE(v.markers);
  EXPECT_FALSE(v.grid);
  EXPECT_FALSE(v.isotropic);
  EXPECT_TRUE(v.invertY);
  EXPECT_TRUE(M().AxisPage(Axis::X).log);
  EXPECT_TRUE(g().YAxisScaleLog());
  EXPECT_TRUE(g().YAxisScaleAuto());
  EXPECT_FALSE(g().Y2AxisScaleLog());
  // Boxes that show clear store nothing until the user changes them.
  EXPECT_EQ(g().GridStored(), 1);
  EXPECT_EQ(g().LegendStored(), 1);
}

// ---- Set and get controls -----------------------------------------------------------

TEST_F(GraphSetupTest, TimeLimitsRoundTripAsWholeSeconds) {
  g().SetPlotType(0);
  g().SetXAxisType(0);
  g().SetXAxisMin(2.5);
  g().SetXAxisMax(359999.5);
  M().SetControls();
  EXPECT_EQ(M().AxisPage(Axis::X).minText, "00:00:02");
  EXPECT_EQ(M().AxisPage(Axis::X).maxText, "100:00:00");
  struct {
    std::string text;
    double seconds;
  } cases[] = {{"1:30", 90}, {"1:00:00", 3600}, {"30:00:00", 108000}, {"45", 45}};
  for (const auto& c : cases) {
    M().AxisPage(Axis::X).maxText = c.text;
    M().GetControls();
    EXPECT_EQ(g().XAxisMax(), c.seconds) << c.text;
  }
}

TEST_F(GraphSetupTest, AutoScaledAxesKeepTheirLimitsWhateverTheBoxesHold) {
  g().SetPlotType(0);
  g().SetXAxisScaleAuto(true);
  g().SetYAxisScaleAuto(true);
  g().SetY2AxisScaleAuto(true);
  g().SetYAxisMin(-1);
  g().SetYAxisMax(7);
  M().SetControls();
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) {
    M().AxisPage(a).minText = "123";
    M().AxisPage(a).maxText = "456";
  }
  M().GetControls();
  EXPECT_EQ(g().YAxisMin(), -1);
  EXPECT_EQ(g().YAxisMax(), 7);
  EXPECT_EQ(g().XAxisMax(), 0);
}

TEST_F(GraphSetupTest, LiveGraphTicksAndDisablesAutoScaleAndKeepsY2Attachments) {
  g().SetPlotType(0);
  g().SetRealTime(true);
  SetTrace(0, true, "\\a.dat");
  g().TraceConfig()->SetAttachToY2Axis(true);
  M().SetControls();
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) {
    EXPECT_TRUE(M().AxisPage(a).autoScale);
    EXPECT_FALSE(M().AxisPage(a).autoEnabled);
    EXPECT_FALSE(M().AxisPage(a).limitsEnabled);
  }
  EXPECT_FALSE(M().TracePage().attachY2Enabled);
  EXPECT_FALSE(M().TracePage().sourcesEnabled);
  ASSERT_TRUE(M().Ok());
  EXPECT_TRUE(g().XAxisScaleAuto() && g().YAxisScaleAuto() && g().Y2AxisScaleAuto());
  g().SetTraceIndex(0);
  EXPECT_TRUE(g().TraceConfig()->AttachToY2Axis());
}

TEST_F(GraphSetupTest, StoredTitlesWinBlankTitlesKeepTheQuantityTitle) {
  g().SetPlotType(0);
  g().SetYAxisTitle("Cell voltage");
  g().SetXAxisTitle("    ");
  g().SetGraphTitle("  My graph  ");
  M().SetControls();
  EXPECT_EQ(M().AxisPage(Axis::Y).title, "Cell voltage");
  EXPECT_EQ(M().AxisPage(Axis::X).title, "Time" + GetAxisUnits(0));
  M().ViewPage().graphTitle = "  Typed  ";
  M().GetControls();
  EXPECT_EQ(TrimString(g().XAxisTitle()), "Time" + GetAxisUnits(0));
  EXPECT_EQ(TrimString(g().GraphTitle()), "Typed");
}

TEST_F(GraphSetupTest, IllegalPlotTypeIsReportedAndTheRestIsFilled) {
  g().SetPlotType(7);
  g().SetGrid(true);
  g().SetBackgroundColour(0);
  g().SetTextColour(1);
  ui.ExpectMsg("Set controls : Illegal plot type");
  M().SetControls();
  EXPECT_TRUE(M().ViewPage().grid);
  EXPECT_TRUE(M().ViewPage().gridMinorEnabled);
  EXPECT_EQ(graphsetup::PanelCaptionColour(M().ViewPage().colours[0]), 0xFFFFFF);
  EXPECT_EQ(graphsetup::PanelCaptionColour(M().ViewPage().colours[1]), 0);
}

TEST_F(GraphSetupTest, FontCancelChangesNothingOkRoundsTheSize) {
  g().SetTitleFont("Sans");
  g().SetTitleSize(12);
  ui.ExpectFont(std::nullopt);
  M().PickTitleFont();
  EXPECT_EQ(TrimString(g().TitleFont()), "Sans");
  ui.ExpectFont(platform::FontChoice{"Serif", true, 14.5});
  M().PickTitleFont();
  EXPECT_EQ(TrimString(g().TitleFont()), "Serif");
  EXPECT_TRUE(g().TitleBold());
  EXPECT_EQ(g().TitleSize(), 14);
}

// ---- Entry check -----------------------------------------------------------------------

struct LimitCase {
  std::string name;
  int16_t plotType;
  Axis axis;
  std::string minText, maxText;
  bool passes;
  std::string message;
  bool minMarked, maxMarked;
};

TEST_F(GraphSetupTest, EntryCheckOfAxisLimits) {
  const std::vector<LimitCase> cases = {
      {"time ordered", 0, Axis::X, "00:00:00", "10:00:00", true, "", false, false},
      {"time beyond a day", 0, Axis::X, "00:00:00", "30:00:00", true, "", false, false},
      {"time equal", 0, Axis::X, "01:00:00", "1:00:00", false, "Invalid date entered", false, true},
      {"time reversed", 0, Axis::X, "02:00:00", "1:30", false, "Invalid date entered", false, true},
      {"time rejected max", 0, Axis::X, "0", "ab:cd", false, "Invalid date entered", false, true},
      {"time rejected min", 0, Axis::X, "x", "10", false, "Invalid date entered", true, false},
      {"number reversed passes", 1, Axis::X, "5", "1", true, "", false, false},
      {"number bad min", 1, Axis::X, "abc", "1", false, "does not represent a valid number", true, false},
      {"number empty max", 1, Axis::Y, "1", "", false, "does not represent a valid number", false, true},
      {"y2 empty", 0, Axis::Y2, "", "", false, "does not represent a valid number", true, false},
      {"y2 disabled on complex plane", 2, Axis::Y2, "", "", true, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    g().SetPlotType(c.plotType);
    g().SetXAxisScaleAuto(true);
    g().SetYAxisScaleAuto(true);
    g().SetY2AxisScaleAuto(true);
    SetTrace(0, true, "\\a.dat", "\\a.fra");
    M().SetControls();
    if (c.plotType == 1) M().SelectAxisEntry(Axis::X, 1);  // impedance magnitude, a number axis
    M().SetAutoScale(c.axis, false);
    M().AxisPage(c.axis).minText = c.minText;
    M().AxisPage(c.axis).maxText = c.maxText;
    if (!c.passes) ui.ExpectMsg(c.message);
    EXPECT_EQ(M().ValidEntries(), c.passes);
    EXPECT_EQ(M().AxisPage(c.axis).minMarked, c.minMarked);
    EXPECT_EQ(M().AxisPage(c.axis).maxMarked, c.maxMarked);
    if (!c.passes) {
      EXPECT_NE(M().SelectedPage(), Page::PlotType);
    }
    ui.VerifyAllShown();
  }
}

TEST_F(GraphSetupTest, EntryCheckOfTraces) {
  g().SetPlotType(0);
  g().SetXAxisScaleAuto(true);
  g().SetYAxisScaleAuto(true);
  g().SetY2AxisScaleAuto(true);
  M().SetControls();
  ui.ExpectMsg("Cannot plot a graph because no traces have been enabled.");
  EXPECT_FALSE(M().ValidEntries());
  EXPECT_EQ(M().SelectedPage(), Page::TraceSetup);

  SetTrace(1, true, "");
  SetTrace(4, true, "", "\\x.fra");  // only an impedance file: fails on a normal plot
  ui.ExpectMsg("Trace 2 is enabled, but doesn't have a filename specified");
  EXPECT_FALSE(M().ValidEntries());
  SetTrace(1, true, "\\b.dat");
  ui.ExpectMsg("Trace 5 is enabled, but doesn't have a filename specified");
  EXPECT_FALSE(M().ValidEntries());
  // The shown trace is selected again after the check visited the others.
  EXPECT_EQ(g().TraceIndex(), 0);
}

TEST_F(GraphSetupTest, ComplexPlaneDetachesY2TracesAndOkPasses) {
  g().SetPlotType(2);
  g().SetXAxisScaleAuto(true);
  g().SetYAxisScaleAuto(true);
  SetTrace(1, true, "", "\\a.fra");
  g().TraceConfig()->SetAttachToY2Axis(true);
  SetTrace(4, false, "", "");
  g().TraceConfig()->SetAttachToY2Axis(true);
  M().SetControls();
  ui.ExpectMsg("Trace 2 is attached to the Y2 axis.").ExpectMsg("Trace 5 is attached to the Y2 axis.");
  EXPECT_TRUE(M().Ok());
  for (int i : {1, 4}) {
    g().SetTraceIndex(static_cast<int16_t>(i));
    EXPECT_FALSE(g().TraceConfig()->AttachToY2Axis());
  }
}

TEST_F(GraphSetupTest, TraceOnTheY2AxisMakesTheY2AxisVisible) {
  struct Case {
    const char* name;
    int16_t plotType;
    bool realTime;
    bool y2Shown;  // after showing trace 3, which is attached to Y2
  } cases[] = {
      {"normal", 0, false, true},
      {"Bode", 1, false, true},
      {"complex plane", 2, false, false},
      {"live graph", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    g().SetPlotType(c.plotType);
    g().SetRealTime(c.realTime);
    g().SetY2AxisEnabled(false);
    SetTrace(0, true, "", "");
    SetTrace(2, true, "", "");
    g().TraceConfig()->SetAttachToY2Axis(true);
    M().SetControls();
    EXPECT_FALSE(g().Y2AxisEnabled());
    M().ShowTrace(2);
    EXPECT_EQ(g().Y2AxisEnabled(), c.y2Shown);
  }
  // Ticked by the user: the axis shows, and clearing the box leaves it.
  Reset();
  g().SetPlotType(0);
  SetTrace(0, true, "");
  M().SetControls();
  M().SetAttachY2(true);
  EXPECT_TRUE(g().Y2AxisEnabled());
  M().SetAttachY2(false);
  EXPECT_TRUE(g().Y2AxisEnabled());
}

TEST_F(GraphSetupTest, LegendAfterARefusedOkGoesToTheShownTrace) {
  g().SetPlotType(0);
  M().SetControls();
  SetTrace(6, true, "");
  M().ShowTrace(2);
  ui.ExpectMsg("Trace 7 is enabled");
  EXPECT_FALSE(M().Ok());
  M().SetLegendText("  mine ");
  g().SetTraceIndex(2);
  // Held without its outer blanks from the first keystroke on.
  EXPECT_EQ(g().TraceConfig()->Legend().substr(0, 4), "mine");
  g().SetTraceIndex(6);
  EXPECT_EQ(TrimString(g().TraceConfig()->Legend()), "");
}

TEST_F(GraphSetupTest, TimeScanShowsLatestEndAndLeavesTheShownTrace) {
  g().SetPlotType(0);
  M().SetControls();
  SetTrace(0, true, "\\a.dat");
  g().TraceConfig()->SetPlotEndTime(3600);
  SetTrace(3, false, "\\b.dat");
  g().TraceConfig()->SetPlotEndTime(99999);
  SetTrace(5, true, "\\c.dat");
  g().TraceConfig()->SetPlotEndTime(7200);
  M().ShowTrace(1);
  M().SetAutoScale(Axis::X, true);
  EXPECT_EQ(M().AxisPage(Axis::X).minText, "00:00:00");
  EXPECT_EQ(M().AxisPage(Axis::X).maxText, "02:00:00");
  EXPECT_EQ(g().TraceIndex(), 1);
}

TEST_F(GraphSetupTest, EnabledTraceWithoutFileShowsNoFile) {
  g().SetPlotType(0);
  SetTrace(0, true, "\\a.dat");
  SetTrace(1, true, "");
  M().SetControls();
  EXPECT_EQ(M().TracePage().dcFile, "\\a.dat");
  M().ShowTrace(1);
  EXPECT_EQ(M().TracePage().dcFile, "");
  M().ShowTrace(0);
  g().SetTraceIndex(1);
  EXPECT_EQ(TrimString(g().TraceConfig()->DataFile()), "");
}

// ---- Load and save -----------------------------------------------------------------------

class GraphSetupFileTest : public GraphSetupTest {
 protected:
  void Prepare() {
    g().SetPlotType(0);
    g().SetXAxisScaleAuto(true);
    g().SetYAxisScaleAuto(false);
    g().SetY2AxisScaleAuto(true);
    g().SetYAxisMin(2.5);
    g().SetYAxisMax(4.25);
    g().SetGraphTitle("Cycle life");
    g().SetGrid(true);
    g().SetBackgroundColour(0x102030);
    SetTrace(0, true, "\\Data\\cell.dat");
    g().TraceConfig()->SetUnitNumber(3);
    g().TraceConfig()->SetStepNumber(5);
    M().SetControls();
  }
};

TEST_F(GraphSetupFileTest, SaveJoinsTheProjectAndLoadingShowsTheSameSettings) {
  Prepare();
  const std::string path = dir / "g.gra";
  ui.ExpectSave(path);
  EXPECT_EQ(M().Caption(), "Graph Configuration");
  M().SaveFile();
  EXPECT_EQ(TrimString(g().LastSaveLocation()), path);
  EXPECT_EQ(Project().GraphCount(), 1);
  EXPECT_EQ(M().Caption(), "Historic Graph - '" + TrimPath(path) + "'");
  const std::string first = Bytes(path);

  GraphSetupModel other;
  ui.ExpectOpen({path});
  other.LoadFile();
  EXPECT_EQ(other.AxisPage(Axis::Y).minText, M().AxisPage(Axis::Y).minText);
  EXPECT_EQ(other.AxisPage(Axis::Y).maxText, M().AxisPage(Axis::Y).maxText);
  EXPECT_EQ(other.ViewPage().graphTitle, "Cycle life");
  EXPECT_TRUE(other.ViewPage().grid);
  EXPECT_EQ(other.TracePage().dcFile, "\\Data\\cell.dat");
  EXPECT_TRUE(other.TracePage().enabled);

  ui.ExpectSave(path);
  other.SaveFile();
  const std::string second = Bytes(path);
  ASSERT_EQ(first.size(), second.size());
  // Only the date of the head (offset 48) and the stored location differ.
  std::string a = first, b = second;
  a.replace(48, 8 + 256, std::string(264, '\0'));
  b.replace(48, 8 + 256, std::string(264, '\0'));
  EXPECT_EQ(testsupport::FirstDifference(a, b), -1);
  EXPECT_EQ(Project().GraphCount(), 1);
}

TEST_F(GraphSetupFileTest, ProposedNamesAndCancel) {
  Prepare();
  Project().SetGraphDefaultFileName(dir / "graphs/last.gra");
  ui.ExpectSave("");
  M().SaveFile();
  EXPECT_EQ(Project().GraphCount(), 0);
  EXPECT_EQ(TrimString(g().FileId()), "Galvora_Graph");
  ui.ExpectOpen({});
  M().LoadFile();
  EXPECT_EQ(M().ViewPage().graphTitle, "Cycle life");
}

TEST_F(GraphSetupFileTest, FailedWriteNeitherJoinsProjectNorBecomesLocation) {
  Prepare();
  const std::string path = dir / "full.gra";
  ui.ExpectSave(path).ExpectMsg("An error occurred whilst saving the graph configuration");
  {
    testsupport::ScopedFileSizeLimit limit(100);
    M().SaveFile();
  }
  EXPECT_EQ(Project().GraphCount(), 0);
  EXPECT_EQ(TrimString(g().LastSaveLocation()), "");
  EXPECT_EQ(M().Caption(), "Graph Configuration");
}

TEST_F(GraphSetupFileTest, RefusedOrUnreadableFileLeavesTheWorkingCopy) {
  Prepare();
  const std::string bad = MakeFile("bad.gra", "Galvora_Schedule", std::string(100, 'x'));
  ui.ExpectOpen({bad}).ExpectMsg("is not a valid graph configuration file");
  M().LoadFile();
  EXPECT_EQ(TrimString(g().GraphTitle()), "Cycle life");
  // A folder cannot be read as a file: the read fails part way.
  const std::string folder = dir / "folder.gra";
  std::filesystem::create_directories(folder);
  ui.ExpectOpen({folder}).ExpectMsg("graph configuration");
  M().LoadFile();
  EXPECT_EQ(TrimString(g().GraphTitle()), "Cycle life");
  EXPECT_EQ(M().ViewPage().graphTitle, "Cycle life");
}

}  // namespace

// ---- Data sources of the shown trace ---------------------------------------------

class GraphSourcesTest : public GraphSetupTest {
 protected:
  // Units 1 and 4 (indexes 0 and 3); unit 1 has channels 2 and 3 with
  // steps 1 and 2 over schedule repeats 1 and 2, and input 4 linked to channel 2.
  std::string TwoUnitDat(const std::string& name) {
    SummaryArrayType s = dftest::Summary({{0, 1, 4}, {0, 2, 1}, {3, 0, 1}});
    s.FinishTime[0][1] = dftest::kStart + 3600;
    s.FinishTime[0][2] = dftest::kStart + 60;
    s.FinishTime[3][0] = dftest::kStart + 10;
    s.StepList[0][1].Steps = {{1, 117, 1, 0, 0, 0, 1}, {2, 118, 1, 0, 0, 0, 1}, {2, 119, 2, 0, 0, 0, 2}};
    s.StepList[0][2].Steps.clear();
    s.StepList[3][0].Steps[0].StepNumber = 5;
    s.AuxVMap[0][3] = 2;
    return dir.Write(name, dftest::DatBuilder().Chan(0, 1).Reading(1, 2, true).End().Finish(s));
  }
  std::vector<int32_t> Data(const graphsetup::SourceList& l) {
    std::vector<int32_t> v;
    for (auto& e : l.entries) v.push_back(e.data);
    return v;
  }
  TraceConfigClass& Trace(int i) {
    g().SetTraceIndex(static_cast<int16_t>(i));
    return *g().TraceConfig();
  }
};

TEST_F(GraphSourcesTest, ChoosingADcFileFillsTheCascadeFromTheTracesStoredChoice) {
  const std::string path = TwoUnitDat("two.dat");
  g().SetPlotType(0);
  SetTrace(0, false, "");
  Trace(0).SetUnitNumber(0);
  Trace(0).SetChannelNumber(1);
  Trace(0).SetStepNumber(2);
  Trace(0).SetStepRepeatNumber(2);
  Trace(0).SetAuxiliaryVoltageChannel(-4);
  Trace(0).SetChannelSource(1);
  M().SetControls();
  M().SetDcFile(path);
  auto& s = M().Sources();
  EXPECT_EQ(Data(s.units), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(Data(s.channels), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(s.channels.selected, 0);
  EXPECT_EQ(Data(s.cycles), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Data(s.steps), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Data(s.stepRepeats), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(s.stepRepeats.selected, 1);
  EXPECT_TRUE(s.auxSelected);
  EXPECT_EQ(s.auxSources.entries[static_cast<size_t>(s.auxSources.selected)].text, "Main - 4");
  TraceConfigClass& t = Trace(0);
  EXPECT_EQ(TrimString(t.DataFile()), path);
  EXPECT_EQ(t.PlotEndTime(), 3600);
  EXPECT_EQ(t.StepRepeatNumber(), 2);
  EXPECT_EQ(t.AuxiliaryVoltageChannel(), -4);

  // Channel 3 has no step lists and no linked inputs: both messages, main data.
  ui.ExpectMsg("No cycles were found for this channel").ExpectMsg("No steps were found for this channel");
  M().ChooseChannel(1);
  EXPECT_FALSE(s.auxOptionEnabled);
  EXPECT_EQ(Trace(0).ChannelSource(), 0);

  // Unit 4 stored when the file is chosen again: its only channel and step.
  M().ChooseUnit(1);
  EXPECT_EQ(Trace(0).UnitNumber(), 3);
  EXPECT_EQ(Trace(0).StepNumber(), 5);
}

TEST_F(GraphSourcesTest, RefusedFilesLeaveTheTraceAsItWas) {
  std::string damaged = Bytes(TwoUnitDat("d.dat"));
  damaged.resize(damaged.size() - 3000);
  dir.Write("d.dat", damaged + std::string("\0\0\0\0TWKZ", 8));
  std::string v6 = dftest::FraFile("6", {dftest::FraPoint{}});
  dir.Write("v6.fra", v6);
  struct Case {
    const char* name;
    int16_t plotType;
    std::string file;
    std::string message;
    bool entryKept;
  } cases[] = {
      {"damaged summary", 0, dir / "d.dat", "The selected data file is either damaged or not a valid data file", true},
      {"not a data file", 0, dir / "v6.fra", "This is not a valid Galvora DC data file", false},
      {"missing", 0, dir / "gone.dat", "specified for trace 1 cannot be found!", false},
      {"impedance version 6", 1, dir / "v6.fra", "This is not a valid Galvora impedance data file", false},
      {"impedance missing", 1, dir / "gone.fra", "The impedance data filename specified for trace 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    g().SetPlotType(c.plotType);
    SetTrace(0, true, "\\a.dat", "\\a.fra");
    M().SetControls();
    ui.ExpectMsg(c.message);
    if (c.plotType == 0) M().SetDcFile(c.file);
    else M().SetFraFile(c.file);
    ui.VerifyAllShown();
    const std::string& text = c.plotType == 0 ? M().TracePage().dcFile : M().TracePage().fraFile;
    EXPECT_EQ(text, c.entryKept ? c.file : "");
    EXPECT_EQ(TrimString(Trace(0).DataFile()), c.plotType == 0 ? dir / "a.dat" : "\\a.dat");
    EXPECT_EQ(TrimString(Trace(0).FraFile()), c.plotType == 1 ? dir / "a.fra" : "\\a.fra");
  }
}

TEST_F(GraphSourcesTest, ShowingATraceIndexesItsFileOnlyWhenEnabled) {
  const std::string two = TwoUnitDat("two.dat");
  g().SetPlotType(0);
  SetTrace(0, true, "\\a.dat");
  SetTrace(1, false, two);
  SetTrace(2, true, two);
  M().SetControls();
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{3}));
  // A switched-off trace shows its file without reading it: the lists
  // still belong to the file indexed last.
  M().ShowTrace(1);
  EXPECT_EQ(M().TracePage().dcFile, two);
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{3}));
  M().SetTraceEnabled(true);
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{0, 3}));
  M().ShowTrace(0);
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{3}));
  M().ShowTrace(2);
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(Data(M().Sources().units), (std::vector<int32_t>{0, 3}));
}

TEST_F(GraphSourcesTest, ImpedanceCascadeAndLiveGraphs) {
  std::vector<dftest::FraPoint> pts(3);
  pts[0].unit = 3, pts[1].unit = 0, pts[2].unit = 3;
  pts[0].channel = 1, pts[1].channel = 0, pts[2].channel = 17;
  pts[0].scheduleRepeat = 1, pts[1].scheduleRepeat = 1, pts[2].scheduleRepeat = 2;
  const std::string f = dir.Write("u.fra", dftest::FraFile("4", pts));
  g().SetPlotType(1);
  SetTrace(0, false, "", "");
  Trace(0).SetChannelNumber(0);
  M().SetControls();
  M().SetFraFile(f);
  auto& s = M().Sources();
  EXPECT_EQ(Data(s.units), (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(s.channels.entries[0].text, "Main channel 2");
  EXPECT_EQ(s.channels.selected, 1);
  EXPECT_EQ(Data(s.cycles), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Trace(0).UnitNumber(), 3);
  EXPECT_EQ(TrimString(Trace(0).FraFile()), f);

  Reset();
  g().SetRealTime(true);
  g().SetPlotType(1);
  SetTrace(0, true, "", "\\a.fra");
  Trace(0).SetChannelNumber(2);
  Trace(0).SetCycleNumber(0);
  M().SetControls();
  EXPECT_EQ(M().Sources().channels.entries.at(0).text, "Main Channel 3");
  EXPECT_EQ(M().Sources().cycles.entries.at(0).text, "0");
  EXPECT_TRUE(M().LastFraIndex().records.empty());
}

namespace {
// A style dialog that answers with fixed choices.
struct AnsweringStyleDialog : graph::TraceStyleView {
  int32_t colour = 0;
  int thickness = -1, symbol = -1, style = -1;
  bool ok = true;
  void SetColour(int32_t c) override { colour = c; }
  int32_t Colour() const override { return 0x00FF00; }
  void SetThicknessPosition(int p) override { thickness = p; }
  int ThicknessPosition() const override { return 2; }
  void SetSymbolPosition(int p) override { symbol = p; }
  int SymbolPosition() const override { return 4; }
  void SetStylePosition(int p) override { style = p; }
  int StylePosition() const override { return 1; }
  void ShowModal() override {}
  bool OkPressed() const override { return ok; }
};
}  // namespace

TEST_F(GraphSourcesTest, StyleButtonEditsTheShownTraceOnly) {
  g().SetPlotType(0);
  M().SetControls();
  Trace(4).SetColour(0x123456);
  M().ShowTrace(4);
  g().SetTraceIndex(0);  // the configuration's own trace cursor points elsewhere
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    AnsweringStyleDialog d;
    d.ok = ok;
    M().EditShownTraceStyle(d);
    EXPECT_EQ(d.colour, 0x123456);
    EXPECT_EQ(Trace(4).Colour(), ok ? 0x00FF00 : 0x123456);
    EXPECT_EQ(Trace(0).Colour() == 0x00FF00, false);
  }
}

TEST_F(GraphSourcesTest, IndexingShowsProgressStatusAndDiagnostics) {
  const std::string path = TwoUnitDat("two.dat");
  g().SetPlotType(0);
  SetTrace(0, false, "");
  Trace(0).SetChannelNumber(1);
  M().SetControls();
  M().SetDcFile(path);
  auto has = [](const std::vector<std::string>& v, const std::string& s) {
    return std::count(v.begin(), v.end(), s);
  };
  // The summary read, each step list's count, and the cascade's clicks and
  // added values.
  EXPECT_EQ(has(trace, "Getting data file info " + path), 1);
  EXPECT_EQ(has(trace, "ReadSummaryInfo"), 1);
  EXPECT_EQ(has(trace, "Reading step info from file"), 1);
  EXPECT_EQ(has(trace, "3 found"), 1);
  EXPECT_EQ(has(trace, "Unit click"), 1);
  EXPECT_EQ(has(trace, "Channel click"), 1);
  EXPECT_EQ(has(trace, "Cycle number added"), 2);
  EXPECT_EQ(has(trace, "Step number added"), 2);
  EXPECT_EQ(has(trace, "Step repeat number added"), 1);
  const auto& status = ui.statusTexts;
  EXPECT_EQ(has(status, "Getting data file info " + path), 1);
  EXPECT_EQ(has(status, "Reading step information : 4 of 4"), 1);
  EXPECT_EQ(has(status, "Scanning for schedule repeats : 2"), 1);
  EXPECT_EQ(has(status, "Scanning for steps : 2"), 1);
  EXPECT_EQ(has(status, "Scanning for loop repeats : 1"), 1);
  // Bar and status line are cleared when the indexing ends.
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), "");
  ASSERT_FALSE(ui.progress.empty());
  EXPECT_EQ(ui.progress.back(), 0);
  EXPECT_NE(std::find(ui.progress.begin(), ui.progress.end(), 100), ui.progress.end());
}

TEST_F(GraphSourcesTest, BrowsingAddsAFileOnceAndCancelChangesNothing) {
  const std::string two = TwoUnitDat("two.dat");
  g().SetPlotType(0);
  SetTrace(0, true, "");
  M().SetControls();
  const auto before = M().TracePage().dcFiles;
  for (int round = 0; round < 2; ++round) {
    ui.ExpectOpen({two});
    M().BrowseDcFile();
  }
  EXPECT_EQ(M().TracePage().dcFiles.size(), before.size() + 1);
  EXPECT_EQ(M().TracePage().dcFile, two);
  EXPECT_EQ(TrimString(Trace(0).DataFile()), two);
  EXPECT_EQ(TrimString(Project().DataDefaultFileName()), two);
  ui.ExpectOpen({});
  M().BrowseDcFile();
  EXPECT_EQ(M().TracePage().dcFile, two);
  EXPECT_EQ(M().TracePage().dcFiles.size(), before.size() + 1);
}

TEST_F(GraphSourcesTest, InformationWindowOnTheShownFileWithItsButtonsClosed) {
  using graphsetup::InfoButton;
  g().SetPlotType(0);
  SetTrace(0, true, "", "\\a.fra");
  M().SetControls();
  EXPECT_FALSE(M().TraceInfoRequest());
  M().SetDcFile("\\a.dat");
  auto dc = M().TraceInfoRequest();
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->path, dir / "a.dat");
  EXPECT_EQ(dc->disabled,
            (std::vector<InfoButton>{InfoButton::Table, InfoButton::Graph, InfoButton::Convert, InfoButton::Decomp}));
  M().ChoosePlotType(1);
  auto fra = M().TraceInfoRequest();
  ASSERT_TRUE(fra);
  EXPECT_EQ(fra->path, dir / "a.fra");
  EXPECT_EQ(fra->disabled, (std::vector<InfoButton>{InfoButton::TableFra, InfoButton::Graph, InfoButton::Convert}));
}

TEST_F(GraphSourcesTest, EnabledBoxOpensAndClosesTheTracesControls) {
  g().SetPlotType(0);
  SetTrace(0, false, "\\a.dat");
  M().SetControls();
  const auto& t = M().TracePage();
  const auto& s = M().Sources();
  EXPECT_FALSE(t.traceControlsEnabled);
  EXPECT_FALSE(t.fileControlsEnabled);
  EXPECT_FALSE(s.listsEnabled);
  M().SetTraceEnabled(true);
  EXPECT_TRUE(t.traceControlsEnabled);
  EXPECT_TRUE(t.fileControlsEnabled);
  EXPECT_TRUE(s.listsEnabled);  // the file shown was indexed
  EXPECT_TRUE(s.infoEnabled);
  M().SetTraceEnabled(false);
  EXPECT_FALSE(t.traceControlsEnabled || t.fileControlsEnabled || s.listsEnabled || s.infoEnabled);

  // A live graph: a switched-off trace shows nothing and leaves "Enabled ?"
  // closed for the traces shown after it.
  Reset();
  g().SetRealTime(true);
  g().SetPlotType(0);
  SetTrace(0, true, "\\a.dat");
  SetTrace(1, false, "\\b.dat");
  M().SetControls();
  EXPECT_EQ(M().TracePage().dcFiles, (std::vector<std::string>{"\\a.dat"}));
  EXPECT_TRUE(M().TracePage().enabledCheckEnabled);
  EXPECT_FALSE(M().TracePage().fileControlsEnabled);
  M().ShowTrace(1);
  EXPECT_TRUE(M().TracePage().dcFiles.empty());
  EXPECT_FALSE(M().TracePage().enabledCheckEnabled);
  EXPECT_TRUE(M().Sources().units.entries.empty());
  M().ShowTrace(0);
  EXPECT_FALSE(M().TracePage().enabledCheckEnabled);
  EXPECT_FALSE(M().TracePage().traceControlsEnabled);
}
