/*
 * Checks what ApplyGraphDefaults writes into a fresh graph configuration, first from the session
 * options alone and then with a style file laid over them. The fixture puts known values in the
 * shared Options(), the tests change single options before the call, and the configuration is then
 * read back field by field. Per-trace fields go through a selected index, so SetTraceIndex has to
 * come before each TraceConfig. Style files are real ones, saved to the temporary folder and named
 * in DefaultGraphFile. Most checks run for a live and a historic graph, because the two get
 * different defaults.
 */
#include "platform/CurrentUi.h"
#include "GraphFixture.h"
#include "experiment/SessionProject.h"
#include "graph/GraphDefaults.h"
#include "shared/Options.h"
#include "session/SessionOptions.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"
#include "shared/FileIds.h"
#include "shared/TextHelpers.h"

namespace {

// Options() outlives a single test, so the fixture keeps a copy of it and puts it back afterwards.
// A test may therefore change any option without undoing it.
class GraphDefaultsTest : public testsupport::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    // The copy has to be taken before the assignments below, or TearDown would restore the test
    // values instead of the earlier ones.
    saved_ = Options();
    Options().GraphBackColour = 16777215;
    Options().GraphTextColour = 0;
    Options().GraphCursorColour = 65280;
    Options().GraphGridColour = 16777088;
    // Choice 2 stands for a window of 100 points, which is the array size the live checks below
    // expect.
    Options().MaxRtPoints = 2;
    Options().GraphTimeScale = 0;
    Options().DefaultGraphFile = "";
  }
  void TearDown() override {
    // Restored before the base class tears down, in the reverse order of SetUp.
    Options() = saved_;
    GraphTest::TearDown();
  }
  // A style file whose every field differs from the defaults.
  std::string StyleFile() {
    // Saves the style file in the temporary folder and returns its path. Saving goes through
    // Project(), which may remember the file, so a caller that checks the project has to reset it
    // afterwards.
    GraphConfigClass s;
    s.SetFileId(kIdGraph);
    s.SetVersion("3");
    s.SetPlotType(2);
    s.SetXAxisType(26);
    s.SetXAxisTitle("file title");
    s.SetXAxisMax(99);
    s.SetGraphTitle("file graph");
    s.SetArraySize(7);
    s.SetBackgroundColour(1);
    s.SetLegend(false);
    s.SetTitleSize(20);
    s.SetTitleFont("Courier");
    s.SetTitleBold(true);
    s.SetCursor(false);
    s.SetGrid(false);
    s.SetGridMinor(true);
    s.SetIsotropic(false);
    s.SetInvertYAxis(false);
    for (int16_t k = 0; k < 8; ++k) {
      // TraceConfig returns the trace selected here, so without this step the loop would write one
      // trace eight times.
      s.SetTraceIndex(k);
      auto t = s.TraceConfig();
      t->SetEnabled(true);
      t->SetDataFile("/data/other.dat");
      t->SetUnitNumber(5);
      // Runs 2 to 6 and then starts again: trace 4 gets 6 and trace 5 gets 2. It never gives 1,
      // the default style, so a style that was not taken over shows up.
      t->SetStyle(static_cast<int16_t>(2 + k % 5));
      t->SetThickness(3);
      t->SetSymbol(static_cast<int16_t>(3 + k));
      t->SetColour(100 + k);
    }
    const std::string path = dir / "style.gra";
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(s.Save(platform::ui(), path, Project()));
    return path;
  }

  OptionsType saved_;
};

// Choices 0 to 6 have their own sizes; a larger or negative choice gets 10000 too. Each size is
// checked in the lookup itself and again through the option and a live configuration.
TEST_F(GraphDefaultsTest, WindowSizeByMaxRtPoints) {
  const std::vector<std::pair<int16_t, int32_t>> table{{0, 10},   {1, 50},    {2, 100},   {3, 500},  {4, 1000},
                                                       {5, 5000}, {6, 10000}, {7, 10000}, {100, 10000}, {-1, 10000}};
  for (auto [choice, size] : table) {
    SCOPED_TRACE(choice);
    EXPECT_EQ(RealTimeArraySize(choice), size);
    Options().MaxRtPoints = choice;
    GraphConfigClass g;
    ApplyGraphDefaults(platform::ui(), g, true, GraphOptions(), ViewOptions().TemperatureUnit);
    EXPECT_EQ(g.ArraySize(), size);
  }
}

TEST_F(GraphDefaultsTest, LiveAndHistoricDefaultsWithoutAStyleFile) {
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "historic");
    // Traced searches the whole list, so each pass starts empty and can match only its own lines.
    trace.clear();
    GraphConfigClass g;
    g.SetTraceIndex(4);
    g.TraceConfig()->SetUnitNumber(3);  // a trace's source is not a default
    // Neither kind of default touches this limit: it is still 12 below although the axis is set to
    // automatic scaling.
    g.SetXAxisMax(12);
    EXPECT_EQ(ApplyGraphDefaults(platform::ui(), g, live, GraphOptions(), ViewOptions().TemperatureUnit), !live);  // the chart's first label
    EXPECT_EQ(Traced("Setting defaults historic"), !live);
    EXPECT_TRUE(g.FirstTime());
    EXPECT_FALSE(g.GraphPlotted());
    EXPECT_EQ(g.RealTime(), live);
    EXPECT_EQ(g.PlotType(), 0);
    EXPECT_TRUE(g.TimeAllowed());
    // Three types packed in one number: X 0, Y 1 and Y2 2 give 0 * 100 + 1 * 10 + 2 = 12.
    EXPECT_EQ(g.XAxisType() * 100 + g.YAxisType() * 10 + g.Y2AxisType(), 12);
    EXPECT_TRUE(g.XAxisScaleAuto() && g.YAxisScaleAuto() && g.Y2AxisScaleAuto());
    EXPECT_FALSE(g.Y2AxisEnabled());
    EXPECT_TRUE(g.Legend());
    EXPECT_EQ(g.BackgroundColour(), 16777215);
    EXPECT_EQ(g.CursorColour(), 65280);
    EXPECT_EQ(g.GridColour(), 16777088);
    EXPECT_EQ(TrimString(g.GraphTitle()), "");
    EXPECT_EQ(g.TitleSize(), 10);
    EXPECT_EQ(TrimString(g.TitleFont()), "Arial");
    EXPECT_FALSE(g.TitleBold());
    EXPECT_EQ(g.Cursor(), !live);
    EXPECT_TRUE(g.Grid());
    EXPECT_FALSE(g.GridMinor());
    EXPECT_TRUE(g.Isotropic());
    EXPECT_TRUE(g.InvertYAxis());
    EXPECT_EQ(g.XAxisMax(), 12.0);
    if (live) {
      EXPECT_EQ(TrimString(g.XAxisTitle()), "Time (hh:mm:ss)");
      EXPECT_EQ(TrimString(g.YAxisTitle()), "Voltage (V)");
      EXPECT_EQ(TrimString(g.Y2AxisTitle()), "Current (A)");
      EXPECT_EQ(g.ArraySize(), 100);
    } else {
      // Historic defaults write no X title. The field is compared untrimmed, as fifty zero
      // characters.
      EXPECT_EQ(g.XAxisTitle(), std::string(50, '\0'));
      EXPECT_EQ(g.ArraySize(), 0);
    }
    const std::array<int32_t, 8> colours{255, 65280, 16711680, 65535, 16711935, 16776960, 12632256, 8421504};
    for (int16_t k = 0; k < 8; ++k) {
      g.SetTraceIndex(k);
      auto t = g.TraceConfig();
      EXPECT_EQ(t->Colour(), colours[static_cast<size_t>(k)]);
      // A historic graph starts with its first trace on, a live one with none.
      EXPECT_EQ(t->Enabled(), !live && k == 0);
      EXPECT_EQ(t->DataFileDateTimeStamp(), 25569.0);
      // Style 1, thickness 2 and symbol 1 give 100 + 20 + 1 = 121.
      EXPECT_EQ(t->Style() * 100 + t->Thickness() * 10 + t->Symbol(), 121);
      EXPECT_TRUE(t->DateTimeMode());
      EXPECT_EQ(TrimString(t->DataFile()), "");
      EXPECT_EQ(t->UnitNumber(), k == 4 ? 3 : 0);
    }
  }
}

TEST_F(GraphDefaultsTest, LiveTimeTitleFollowsTheTimeScale) {
  for (auto [scale, title] : std::vector<std::pair<int16_t, std::string>>{{2, "Time (Hours)"}, {3, "Time (Seconds)"}}) {
    // Set before GraphOptions() is called for this pass, so the new scale reaches the defaults.
    // Scale 0 is covered by the live test above.
    Options().GraphTimeScale = scale;
    GraphConfigClass g;
    ApplyGraphDefaults(platform::ui(), g, true, GraphOptions(), ViewOptions().TemperatureUnit);
    EXPECT_EQ(TrimString(g.XAxisTitle()), title);
  }
}

TEST_F(GraphDefaultsTest, StyleFileGivesOnlyItsStyle) {
  Options().DefaultGraphFile = "  " + StyleFile() + "  ";  // blanks around the path are trimmed
  Project() = ProjectClass();                             // forget the style file's own save
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "historic");
    GraphConfigClass g;
    ApplyGraphDefaults(platform::ui(), g, live, GraphOptions(), ViewOptions().TemperatureUnit);
    // Reading a style file must not make it the project's own default graph file. The project was
    // replaced after the save so that a name found here could come only from ApplyGraphDefaults.
    EXPECT_EQ(TrimString(Project().GraphDefaultFileName()), "");
    // Style taken.
    EXPECT_FALSE(g.Legend());
    EXPECT_EQ(g.TitleSize(), 20);
    EXPECT_EQ(TrimString(g.TitleFont()), "Courier");
    EXPECT_TRUE(g.TitleBold());
    EXPECT_FALSE(g.Grid());
    EXPECT_TRUE(g.GridMinor());
    EXPECT_FALSE(g.Isotropic());
    EXPECT_FALSE(g.InvertYAxis());
    EXPECT_FALSE(g.Cursor());  // from the file when historic; always off when live
    // Nothing else.
    EXPECT_EQ(g.PlotType(), 0);
    EXPECT_EQ(g.XAxisType(), 0);
    EXPECT_EQ(g.XAxisMax(), 0.0);
    EXPECT_EQ(TrimString(g.GraphTitle()), "");
    EXPECT_EQ(g.BackgroundColour(), 16777215);
    // The live window still comes from MaxRtPoints, not from the 7 stored in the file.
    EXPECT_EQ(g.ArraySize(), live ? 100 : 0);
    for (int16_t k = 0; k < 8; ++k) {
      g.SetTraceIndex(k);
      auto t = g.TraceConfig();
      EXPECT_EQ(t->Style(), 2 + k % 5);
      EXPECT_EQ(t->Thickness(), 3);
      EXPECT_EQ(t->Symbol(), 3 + k);
      EXPECT_EQ(t->Colour(), 100 + k);
      // The file has its eight traces enabled, with a data file and unit 5 each. None of that may
      // come across, since it says what is plotted and not how it looks.
      EXPECT_EQ(t->Enabled(), !live && k == 0);
      EXPECT_EQ(TrimString(t->DataFile()), "");
      EXPECT_EQ(t->UnitNumber(), 0);
    }
  }
}

// Counterpart to the file above, whose cursor is off: with the cursor on in the file, the historic
// graph shows it and the live graph still does not.
TEST_F(GraphDefaultsTest, HistoricCursorComesFromTheStyleFile) {
  GraphConfigClass s;
  s.SetFileId(kIdGraph);
  s.SetCursor(true);
  const std::string path = dir / "cursor.gra";
  ASSERT_TRUE(s.Save(platform::ui(), path, Project()));
  Options().DefaultGraphFile = path;
  GraphConfigClass live, historic;
  ApplyGraphDefaults(platform::ui(), live, true, GraphOptions(), ViewOptions().TemperatureUnit);
  ApplyGraphDefaults(platform::ui(), historic, false, GraphOptions(), ViewOptions().TemperatureUnit);
  EXPECT_FALSE(live.Cursor());
  EXPECT_TRUE(historic.Cursor());
}

TEST_F(GraphDefaultsTest, AStyleFileThatIsNotAGraphLeavesTheDefaults) {
  Options().DefaultGraphFile = dir.Write("not.gra", std::string(100, 'x'));
  GraphConfigClass g;
  // Scripted before the call, because the message comes up while the defaults are being applied.
  ui.ExpectMsg("' is not a valid graph configuration file");
  ApplyGraphDefaults(platform::ui(), g, false, GraphOptions(), ViewOptions().TemperatureUnit);
  EXPECT_EQ(TrimString(g.TitleFont()), "Arial");
  EXPECT_TRUE(g.Cursor());
  // A missing file is passed over without a word.
  Options().DefaultGraphFile = dir / "missing.gra";
  ApplyGraphDefaults(platform::ui(), g, false, GraphOptions(), ViewOptions().TemperatureUnit);
}

}  // namespace
