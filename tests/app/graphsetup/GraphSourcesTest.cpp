// The data sources of the graph set-up's shown trace: the cascade of units,
// channels, cycles, steps and step loops filled from a trace's DC or
// impedance file, refused files, indexing, browsing, the information
// window and the trace's style and enabled box.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../graph/GraphFixture.h"
#include "GraphSetupFixture.h"
#include "experiment/SessionProject.h"
#include "shared/TextHelpers.h"

using gstest::GraphSetupTest;


// ---- Data sources of the shown trace ---------------------------------------------

class GraphSourcesTest : public GraphSetupTest {
 protected:
  // Units 1 and 4 (indexes 0 and 3); unit 1 has channels 2 and 3 with
  // steps 1 and 2 over schedule repeats 1 and 2, and input 4 linked to channel 2.
  std::string TwoUnitDat(const std::string& name) {
    // Each row begins with zero-based unit and channel indexes, so {0, 1} is unit 1, channel 2 and
    // {3, 0} is unit 4, channel 1.
    SummaryArrayType s = dftest::Summary({{0, 1, 4}, {0, 2, 1}, {3, 0, 1}});
    s.FinishTime[0][1] = dftest::kStart + 3600;
    s.FinishTime[0][2] = dftest::kStart + 60;
    s.FinishTime[3][0] = dftest::kStart + 10;
    // Step 2 occurs in two of the three rows, so the cascade has to drop duplicates: the step list
    // expected from these rows is 1, 2 and not 1, 2, 2.
    s.StepList[0][1].Steps = {{1, 117, 1, 0, 0, 0, 1}, {2, 118, 1, 0, 0, 0, 1}, {2, 119, 2, 0, 0, 0, 2}};
    // An empty list makes channel 3 the one that raises the "No cycles" and "No steps" messages.
    s.StepList[0][2].Steps.clear();
    s.StepList[3][0].Steps[0].StepNumber = 5;
    // The array index counts inputs from zero, while the value is a channel number counted from
    // one: index 3 is input 4 and the value 2 is the channel at index 1.
    s.AuxVMap[0][3] = 2;
    return dir.Write(name, dftest::DatBuilder().Chan(0, 1).Reading(1, 2, true).End().Finish(s));
  }
  // Keeps the order of the entries, so a comparison with the result checks the order of a list as
  // well as its values.
  std::vector<int32_t> Data(const graphsetup::SourceList& l) {
    std::vector<int32_t> v;
    for (auto& e : l.entries) v.push_back(e.data);
    return v;
  }
  // Moves the configuration's trace cursor to the zero-based index and leaves it there, so a later
  // direct g().TraceConfig() means this trace.
  TraceConfigClass& Trace(int i) {
    g().SetTraceIndex(static_cast<int16_t>(i));
    return *g().TraceConfig();
  }
};

// The stored choice is set before the file is chosen, so the selections checked below can be told
// from plain first entries: step loop 2 is found at position 1 of the list 1, 2.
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
  // Held by reference, so the checks after ChooseChannel read the lists as that call left them.
  auto& s = M().Sources();
  EXPECT_EQ(Data(s.units), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(Data(s.channels), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(s.channels.selected, 0);
  EXPECT_EQ(Data(s.cycles), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Data(s.steps), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Data(s.stepRepeats), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(s.stepRepeats.selected, 1);
  EXPECT_TRUE(s.auxSelected);
  // The stored value -4 stands for input 4, which TwoUnitDat links to channel 2, and it is
  // expected to survive the filling of the lists.
  EXPECT_EQ(s.auxSources.entries[static_cast<size_t>(s.auxSources.selected)].text, "Main - 4");
  TraceConfigClass& t = Trace(0);
  EXPECT_EQ(TrimString(t.DataFile()), path);
  // The channel's finish time is kStart + 3600 and the expected end is 3600, so the value counts
  // seconds from the start of the file.
  EXPECT_EQ(t.PlotEndTime(), 3600);
  EXPECT_EQ(t.StepRepeatNumber(), 2);
  EXPECT_EQ(t.AuxiliaryVoltageChannel(), -4);

  // Channel 3 has no step lists and no linked inputs: both messages, main data.
  ui.ExpectMsg("No cycles were found for this channel").ExpectMsg("No steps were found for this channel");
  // The argument is a position in the list, not a channel number: position 1 of the channels {1,
  // 2} holds index 2, which is channel 3.
  M().ChooseChannel(1);
  EXPECT_FALSE(s.auxOptionEnabled);
  EXPECT_EQ(Trace(0).ChannelSource(), 0);

  // Unit 4 stored when the file is chosen again: its only channel and step.
  M().ChooseUnit(1);
  // Position 1 of the units {0, 3} gives unit index 3; step 5 exists only there, so it shows that
  // the steps were refilled for the new unit.
  EXPECT_EQ(Trace(0).UnitNumber(), 3);
  EXPECT_EQ(Trace(0).StepNumber(), 5);
}

TEST_F(GraphSourcesTest, RefusedFilesLeaveTheTraceAsItWas) {
  std::string damaged = Bytes(TwoUnitDat("d.dat"));
  // Cuts off the end of the file and then puts eight closing bytes back, so the file has an ending
  // but lacks data before it. The length 8 is needed because a string built from the bare literal
  // would stop at its first zero byte.
  damaged.resize(damaged.size() - 3000);
  dir.Write("d.dat", damaged + std::string("\0\0\0\0TWKZ", 8));
  std::string v6 = dftest::FraFile("6", {dftest::FraPoint{}});
  dir.Write("v6.fra", v6);
  struct Case {
    const char* name;
    int16_t plotType;
    std::string file;
    std::string message;
    // Tells whether the file box still shows the refused name. Only the damaged file keeps it; the
    // other cases expect an empty box, though the trace itself holds on to its former file in all
    // of them.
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
    // A fresh start for each case, so that a message or file name left by one case can't satisfy
    // the next.
    Reset();
    g().SetPlotType(c.plotType);
    SetTrace(0, true, "\\a.dat", "\\a.fra");
    M().SetControls();
    ui.ExpectMsg(c.message);
    if (c.plotType == 0) M().SetDcFile(c.file);
    else M().SetFraFile(c.file);
    // Checked inside the loop so that a message that never came is reported under its own case
    // name.
    ui.VerifyAllShown();
    const std::string& text = c.plotType == 0 ? M().TracePage().dcFile : M().TracePage().fraFile;
    EXPECT_EQ(text, c.entryKept ? c.file : "");
    // The file of the plot type in use is expected as a full path in the test's folder, while the
    // other kind keeps the short form it was set with. Both still name the original files.
    EXPECT_EQ(TrimString(Trace(0).DataFile()), c.plotType == 0 ? dir / "a.dat" : "\\a.dat");
    EXPECT_EQ(TrimString(Trace(0).FraFile()), c.plotType == 1 ? dir / "a.fra" : "\\a.fra");
  }
}

// The two files have different units, which tells which one was indexed last: {3} means a.dat and
// {0, 3} means two.dat.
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
  // Switching the trace on is what makes its file be read, without choosing the file again.
  M().SetTraceEnabled(true);
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{0, 3}));
  M().ShowTrace(0);
  EXPECT_EQ(DcUnits(M().LastDcIndex()), (std::vector<int32_t>{3}));
  // Trace 2 names the same file as trace 1, but a.dat was indexed in between, so the lists must
  // change back to two.dat.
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
  // Units come in the order of their first result and without duplicates: 3, 0, 3 gives 3, 0, not
  // a sorted list.
  EXPECT_EQ(Data(s.units), (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(s.channels.entries[0].text, "Main channel 2");
  EXPECT_EQ(s.channels.selected, 1);
  // Repeats 1 and 2 of unit index 3 belong to different channels, so the cycle list isn't narrowed
  // to the channel selected.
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
  // A live graph takes its entries from the trace's stored numbers, here channel index 2 shown as
  // 3, and the empty index below confirms that no impedance file was read. The at() call throws on
  // an empty list instead of reading past its end.
  EXPECT_EQ(M().Sources().channels.entries.at(0).text, "Main Channel 3");
  EXPECT_EQ(M().Sources().cycles.entries.at(0).text, "0");
  EXPECT_TRUE(M().LastFraIndex().records.empty());
}

namespace {
// A style dialog that answers with fixed choices.
struct AnsweringStyleDialog : graph::TraceStyleView {
  // The setters record what the dialog is given and the getters ignore it, so the values passed in
  // can't be mistaken for the answers.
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
  // Cancel has to come first: after OK trace 4 has the new colour, and the check that the dialog
  // was given 0x123456 would fail in a second round.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    AnsweringStyleDialog d;
    d.ok = ok;
    M().EditShownTraceStyle(d);
    EXPECT_EQ(d.colour, 0x123456);
    EXPECT_EQ(Trace(4).Colour(), ok ? 0x00FF00 : 0x123456);
    // This call also leaves the cursor on trace 0, so the second round again starts with it away
    // from the shown trace.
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
  // Counts whole lines that are equal to the text, so a line that merely contains it doesn't
  // count.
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
  // The cascade test stores step 2 and gets two loops from the same file; no step is stored here
  // and one loop is expected, as the list follows the step selected.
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
  // A copy, not a reference, so that its size remains that of the list before browsing.
  const auto before = M().TracePage().dcFiles;
  for (int round = 0; round < 2; ++round) {
    ui.ExpectOpen({two});
    M().BrowseDcFile();
  }
  EXPECT_EQ(M().TracePage().dcFiles.size(), before.size() + 1);
  EXPECT_EQ(M().TracePage().dcFile, two);
  EXPECT_EQ(TrimString(Trace(0).DataFile()), two);
  EXPECT_EQ(TrimString(Project().DataDefaultFileName()), two);
  // An empty answer stands for a cancelled file dialog.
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
  // The trace has an impedance file, but the plot type asks for a DC file and none is set, so
  // there is nothing to show.
  EXPECT_FALSE(M().TraceInfoRequest());
  M().SetDcFile("\\a.dat");
  auto dc = M().TraceInfoRequest();
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->path, dir / "a.dat");
  // The vectors are compared in order, so the sequence of the buttons is part of what is expected.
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
  // The live graph's list holds just the trace's own file name, in its stored short form.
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
