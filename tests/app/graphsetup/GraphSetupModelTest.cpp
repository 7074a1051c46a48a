/*
 * Drives the graph set-up model through the settings pages' own entry points and compares three
 * views of one state: the configuration behind g(), the page structures, and the files on disk. A
 * test usually puts values in the configuration, calls SetControls to fill the pages, edits a
 * page, and then reads the result back through GetControls, Ok or a save. Prompts are scripted, so
 * an expected message or dialog has to be queued before the call that raises it. TraceConfig works
 * on whichever trace index is current, so the tests set that index before they read or write a
 * trace.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "../graph/GraphFixture.h"
#include "experiment/SessionProject.h"
#include "graphsetup/GraphSetupModel.h"
#include "session/CurrentSettings.h"
#include "shared/AxisTables.h"
#include "shared/TextHelpers.h"
#include "support/ScopedFileSizeLimit.h"
#include "TraceFiles.h"
#include "GraphSetupFixture.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/CurrentUi.h"

namespace {

using graphsetup::Axis;
using graphsetup::GraphSetupModel;
using graphsetup::Page;
using platform::MsgResult;
using gstest::GraphSetupTest;

// ---- Plot-type switching ---------------------------------------------------------

struct SwitchCase {
  int16_t from, to;
  std::vector<int16_t> x, y, y2;
  std::string xName, yName, y2Name;
  bool xLog, yLog, y2Log;
  bool xScaleOptions, y2Page, complexOptions, timeAllowed, dcFrame;
};

// Each case starts from a new model in the old plot type, marked as plotted, so that list
// contents, default quantities and the cleared plotted mark can all be put down to the one
// SwitchPlotType call.
TEST_F(GraphSetupTest, ChangingPlotTypeRebuildsListsDefaultsAndEnabledControls) {
  auto range = [](int16_t a, int16_t b) {
    std::vector<int16_t> v;
    for (int16_t c = a; c <= b; ++c) v.push_back(c);
    return v;
  };
  // The Y lists start one code after the X list, which leaves out Time (0) or Frequency (23):
  // range(23, 33) gives eleven X codes and range(24, 33) ten Y codes. The complex plane offers
  // just two codes for X and two for Y, and none for Y2.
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
    // Code 25 is Impedance Phase. It is not among codes 1 to 10, so the switch to type 0 has to
    // replace it with Current, while the switch to type 2 has to leave it stored although the Y2
    // list is empty.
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
    // A real change of type makes the plotted graph out of date; the next test shows that choosing
    // the same type again keeps the mark.
    EXPECT_FALSE(g().GraphPlotted());
    EXPECT_EQ(g().PlotType(), c.to);
    if (c.to == 2) {
      EXPECT_EQ(g().Y2AxisType(), 25);  // kept for a later switch back
      EXPECT_EQ(M().AxisPage(Axis::Y2).title, "");
    } else {
      EXPECT_EQ(M().AxisPage(Axis::Y2).title,
                c.y2Name + GetAxisUnits(platform::ui(), c.y2.empty() ? 0 : g().Y2AxisType(), false, false, GraphTimeScaleOption(),
                                        TemperatureUnitOption()));
      EXPECT_EQ(g().Y2AxisScaleLog(), c.y2Log);
    }
  }
}

// Choosing the current type again must not fall back to the default quantities. A stored quantity
// missing from the list shows as no selection (-1) while its code stays stored, so nothing is lost
// by opening the page. The one value that does change is the log flag of a linear-only quantity.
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

// Changing the type puts the traces page back on trace index 0. The tick made on index 2 must have
// reached that trace's configuration by then, or the refill would drop it.
TEST_F(GraphSetupTest, ChoosingPlotTypeKeepsTheShownTracesPageEdits) {
  g().SetPlotType(0);
  M().SetControls();
  M().ShowTrace(2);
  M().SetAttachY2(true);
  M().ChoosePlotType(1);
  // TraceConfig follows the current index, so the edited trace is selected again before its flag
  // is read.
  g().SetTraceIndex(2);
  EXPECT_TRUE(g().TraceConfig()->AttachToY2Axis());
  EXPECT_EQ(M().TracePage().shown, 0);
}

// The order matters: log is set while a quantity that allows it is selected, and the later choice
// of entry 1 must then clear the flag on the page and in the configuration, not just disable the
// option.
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
  // Choosing an entry loads that quantity's table limits into the boxes, which is how the
  // single-precision values reach the text.
  M().SelectAxisEntry(Axis::X, 0);  // Frequency
  EXPECT_EQ(M().AxisPage(Axis::X).minText, "0.001");
  EXPECT_EQ(M().AxisPage(Axis::X).maxText, "1000000");

  // The f literals are widened to double here: 0.001f becomes about 0.00100000005 and must still
  // read "0.001". 123456792.0 is itself an exact float, so it guards against cutting such values
  // to fewer than nine digits, and 1.23456789012345 is no float and must keep all its digits.
  struct {
    double value;
    const char* text;
  } cases[] = {
      {0.001f, "0.001"},           {1e-12f, "1E-12"},      {1e-6f, "1E-06"}, {-180.0f, "-180"},
      {0.001, "0.001"},            {0.1, "0.1"},           {2.5, "2.5"},        {123456792.0, "123456792"},
      {1.23456789012345, "1.23456789012345"}, {0.0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(graphsetup::NumberLimitText(c.value, UserDecimalChar()), c.text) << c.value;
}

// A graph file's view flags of 1 show clear, its log and auto flags count
// any non-zero value, and saving writes every one of them back as stored.
TEST_F(GraphSetupTest, StoredFlagValuesShowAsTheFileHoldsThemAndSaveUnchanged) {
  g().SetPlotType(1);
  g().SetXAxisType(23);
  g().SetYAxisType(24);
  // The file is written by the model and then patched, so everything outside the patched bytes is
  // a layout the loader accepts.
  const std::string path = dir / "flags.gra";
  ASSERT_TRUE(g().Save(platform::ui(), path, Project()));
  std::string bytes = dir.Read(path);
  // Byte position in the file and the 16-bit value put there. Values such as 2 and 7 would come
  // back changed if a flag passed through a bool between load and save.
  struct Flag {
    size_t offset;
    int16_t stored;
  } flags[] = {{448, 1}, {450, 1}, {452, -1}, {454, -1}, {456, 1}, {458, -1},
               {636, 2}, {638, 1}, {640, 0}, {642, 1}, {644, 7}, {646, 0}};
  // A new configuration saves without its file id: give the file one.
  testsupport::GraBytes head;
  head.Text(0, 32, "Galvora_Graph").Text(32, 16, "3");
  // The replaced piece is the 32-byte id and the 16-byte field after it, 48 bytes for 48, so the
  // flag offsets below do not move.
  bytes.replace(0, 48, head.Bytes().substr(0, 48));
  // Copied byte by byte because the string's buffer has no promised alignment for an int16_t at
  // these offsets.
  for (const Flag& f : flags) std::memcpy(bytes.data() + f.offset, &f.stored, sizeof f.stored);
  const std::string patched = dir.Write("patched.gra", bytes);
  // A fresh model makes sure that the values checked from here on come from the patched file and
  // not from the settings made above.
  Reset();
  ASSERT_TRUE(g().Load(platform::ui(), patched, &Project()));
  // Loaded and saved again, every flag keeps its stored value.
  const std::string out = dir / "again.gra";
  ASSERT_TRUE(g().Save(platform::ui(), out, Project()));
  const std::string again = dir.Read(out);
  for (const Flag& f : flags) {
    int16_t v16 = 0;
    std::memcpy(&v16, again.data() + f.offset, sizeof v16);
    EXPECT_EQ(v16, f.stored) << f.offset;
  }

  // The pages are filled only after the round trip, so the byte check covers load and save alone.
  // The stored values are looked at once more at the end, because filling a page must not write a
  // clear box back as 0.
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
  // Both limits lie on half a second and both go to the even neighbour: 2.5 shows as 2 seconds,
  // and 359999.5 as 360000 seconds, which is 100 hours. Cutting off the fraction would show
  // 99:59:59, and rounding halves up would show 00:00:03.
  g().SetPlotType(0);
  g().SetXAxisType(0);
  g().SetXAxisMin(2.5);
  g().SetXAxisMax(359999.5);
  M().SetControls();
  EXPECT_EQ(M().AxisPage(Axis::X).minText, "00:00:02");
  EXPECT_EQ(M().AxisPage(Axis::X).maxText, "100:00:00");
  // Fields count from the right: "45" is seconds, "1:30" is 1 * 60 + 30 = 90, and "30:00:00" is 30
  // * 3600 = 108000, so hours do not wrap at a day.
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

// With auto scaling on, GetControls must skip the limit boxes. The text is put in the boxes
// directly, and any limit read from them would replace -1 and 7 on Y, or the 0 that X still holds.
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

// A live graph forces auto scaling on: the boxes are ticked and locked, and Ok stores the ticks.
// The Y2 attachment box is locked too, but there the stored value must survive Ok.
TEST_F(GraphSetupTest, LiveGraphTicksAndDisablesAutoScaleAndKeepsY2Attachments) {
  g().SetPlotType(0);
  g().SetRealTime(true);
  // SetTrace leaves its trace current, so the next line attaches this same trace. It needs a data
  // file as well, since Ok refuses an enabled trace without one.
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

// A title of blanks counts as no title: the page shows the quantity's name and units, and
// GetControls then stores that text in place of the blanks. The graph title loses its outer blanks
// on the way back.
TEST_F(GraphSetupTest, StoredTitlesWinBlankTitlesKeepTheQuantityTitle) {
  g().SetPlotType(0);
  g().SetYAxisTitle("Cell voltage");
  g().SetXAxisTitle("    ");
  g().SetGraphTitle("  My graph  ");
  M().SetControls();
  EXPECT_EQ(M().AxisPage(Axis::Y).title, "Cell voltage");
  EXPECT_EQ(M().AxisPage(Axis::X).title, "Time" + GetAxisUnits(platform::ui(), 0, false, false, GraphTimeScaleOption(), TemperatureUnitOption()));
  M().ViewPage().graphTitle = "  Typed  ";
  M().GetControls();
  EXPECT_EQ(TrimString(g().XAxisTitle()),
            "Time" + GetAxisUnits(platform::ui(), 0, false, false, GraphTimeScaleOption(), TemperatureUnitOption()));
  EXPECT_EQ(TrimString(g().GraphTitle()), "Typed");
}

// Type 7 is outside the known 0 to 2. SetControls reports it once and carries on, so settings that
// do not depend on the type, such as grid and colours, still reach the page.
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

// An empty font choice stands for a cancelled dialog and must leave the name alone. On acceptance
// the name, weight and size are all taken, and the half size 14.5 is stored as 14, not 15.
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
  // One pair of limit texts and the outcome of the check. The message may be just a part of the
  // text shown, and at most one of the two boxes ends up marked.
  std::string name;
  int16_t plotType;
  Axis axis;
  std::string minText, maxText;
  bool passes;
  std::string message;
  bool minMarked, maxMarked;
};

TEST_F(GraphSetupTest, EntryCheckOfAxisLimits) {
  // Time limits must rise strictly: "02:00:00" to "1:30" is 7200 to 90 seconds and fails, with the
  // blame on the maximum. Number limits may run backwards, as 5 to 1 passes. Two empty boxes mark
  // just the minimum, because the check stops at the first bad one, and the Y2 boxes are ignored
  // on the complex plane.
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
    // All axes start auto-scaled and the trace gets both kinds of file, so the limits of the axis
    // under test are the only thing that can fail, whatever the plot type.
    g().SetXAxisScaleAuto(true);
    g().SetYAxisScaleAuto(true);
    g().SetY2AxisScaleAuto(true);
    SetTrace(0, true, "\\a.dat", "\\a.fra");
    M().SetControls();
    if (c.plotType == 1) M().SelectAxisEntry(Axis::X, 1);  // impedance magnitude, a number axis
    // Auto scaling goes off before the texts are typed, because limits of an auto-scaled axis are
    // not read, and the case's texts have to be the last thing put in the boxes.
    M().SetAutoScale(c.axis, false);
    M().AxisPage(c.axis).minText = c.minText;
    M().AxisPage(c.axis).maxText = c.maxText;
    if (!c.passes) ui.ExpectMsg(c.message);
    EXPECT_EQ(M().ValidEntries(), c.passes);
    EXPECT_EQ(M().AxisPage(c.axis).minMarked, c.minMarked);
    EXPECT_EQ(M().AxisPage(c.axis).maxMarked, c.maxMarked);
    // A refusal moves the dialog from its first page to one where the fault can be put right.
    if (!c.passes) {
      EXPECT_NE(M().SelectedPage(), Page::PlotType);
    }
    // Checked inside the loop, so that a message that failed to appear is charged to its own case
    // and does not meet the next one.
    ui.VerifyAllShown();
  }
}

// Each check stops at the first faulty trace, so the second fault shows up only once the first is
// mended. Messages count traces from one: index 1 is "Trace 2" and index 4 is "Trace 5".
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

// Here a trace needs its impedance file and may lack a data file. The Y2 messages inform and do
// not refuse: Ok detaches the traces and still succeeds. Index 4 is disabled and is detached all
// the same.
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

// Showing an attached trace turns the Y2 axis on, except on the complex plane and on a live graph.
// SetControls alone must not do it, since the attached trace is not yet the one on the page.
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
    // The SetTrace call for index 2 came last, so this attaches that trace and not index 0.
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

// The entry check walks through the traces and stops at index 6. If it left that index current
// after refusing, the legend typed next would go to the faulty trace instead of index 2, the one
// on the page.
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

// The scan takes the latest end among enabled traces: 7200 beats 3600, and the disabled trace's
// 99999 is ignored, giving 02:00:00. It has to visit other traces to do so and must put index 1
// back afterwards.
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

// Moving from a trace with a file to one without must blank the box. Otherwise the old name would
// stay on show and be stored in the second trace when the page moves on, which the last check
// rules out.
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
  // Y keeps manual limits with fractions so that a reload has real numbers to reproduce.
  // SetControls comes last because it fills the pages from everything set before it.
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

// A second model on the same project loads what the first one saved, then saves it to the same
// path. The files must match byte for byte outside the masked range, and the project must still
// list the graph once, not twice.
TEST_F(GraphSetupFileTest, SaveJoinsTheProjectAndLoadingShowsTheSameSettings) {
  Prepare();
  const std::string path = dir / "g.gra";
  ui.ExpectSave(path);
  EXPECT_EQ(M().Caption(), "Graph Configuration");
  M().SaveFile();
  EXPECT_EQ(TrimString(g().LastSaveLocation()), path);
  EXPECT_EQ(Project().GraphCount(), 1);
  EXPECT_EQ(M().Caption(), "Graph Configuration - 'g.gra'");
  // Read now, because the second save overwrites this file.
  const std::string first = Bytes(path);

  GraphSetupModel other(Context());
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
  // Blanks 8 bytes of date and 256 bytes of location, 264 in all, with as many zeros, so the
  // remaining bytes keep their positions in both strings.
  a.replace(48, 8 + 256, std::string(264, '\0'));
  b.replace(48, 8 + 256, std::string(264, '\0'));
  EXPECT_EQ(testsupport::FirstDifference(a, b), -1);
  EXPECT_EQ(Project().GraphCount(), 1);
}

// An empty path or an empty list of files stands for a cancelled dialog. A cancelled save adds
// nothing to the project, though the file id is in the configuration by then, and a cancelled load
// leaves the page as it was.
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

// The dialog's Load and Save offer the same files: graph files, then any
// file. (The graph window's own Save offers graph files only: the graph
// file dialogs' table.)
TEST_F(GraphSetupFileTest, LoadAndSaveOfferGraphFilesThenAnyFile) {
  Prepare();
  // Dialogs are added to one running list, so the two opened here are found by their distance from
  // the count at the start.
  const size_t before = ui.fileDialogs.size();
  ui.ExpectOpen({});
  M().LoadFile();
  ui.ExpectSave("");
  M().SaveFile();
  ASSERT_EQ(ui.fileDialogs.size(), before + 2);
  const platform::FileDialogOptions& load = ui.fileDialogs[before];
  const platform::FileDialogOptions& save = ui.fileDialogs[before + 1];
  EXPECT_EQ(load.title, "Choose a graph configuration file to open...");
  EXPECT_EQ(save.title, "Choose a file to save the graph configuration to...");
  EXPECT_EQ(load.filter, "Graph Configuration Files (*.gra)|*.gra|All Files (*.*)|*.*");
  EXPECT_EQ(save.filter, load.filter);
  EXPECT_TRUE(save.overwritePrompt);
}

TEST_F(GraphSetupFileTest, FailedWriteNeitherJoinsProjectNorBecomesLocation) {
  Prepare();
  const std::string path = dir / "full.gra";
  ui.ExpectSave(path).ExpectMsg("An error occurred whilst saving the graph configuration");
  {
    // The flags alone lie beyond byte 448 of a graph file, so a limit of 100 bytes makes the write
    // fail part way. The block ends the limit before anything else is written.
    testsupport::ScopedFileSizeLimit limit(100);
    M().SaveFile();
  }
  EXPECT_EQ(Project().GraphCount(), 0);
  EXPECT_EQ(TrimString(g().LastSaveLocation()), "");
  EXPECT_EQ(M().Caption(), "Graph Configuration");
}

// A file with another kind's id is refused, and one that cannot be read fails later. In both cases
// the settings being edited must survive, in the configuration as well as on the page, so a failed
// load may not leave half-read values behind.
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
