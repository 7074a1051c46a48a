// The graph window's commands: set-up against a stand-in dialog, the
// pop-up's Load and Save, images and printing.
#include <functional>

#include "platform/CurrentUi.h"
#include "LiveGraphFixture.h"
#include "experiment/ProjectFiles.h"
#include "experiment/SessionProject.h"
#include "shared/Format.h"
#include "shared/GraphOptions.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "platform/Clock.h"

namespace {

using graph::Axis;
using testsupport::GraBytes;
using testsupport::LiveGraphTest;

// The set-up dialog's stand-in: `edit` plays the user on the dialog's copy
// (and may let the run go on meanwhile); `ok` is the button pressed.
class StandInDialog : public graph::GraphSetupDialog {
 public:
  StandInDialog(std::function<void(GraphConfigClass&)> edit, bool ok) : edit_(std::move(edit)), ok_(ok) {}
  GraphConfigClass& GraphConfig() override { return config_; }
  void SetControls() override { ++controlsSet; }
  void ShowModal() override {
    if (edit_) edit_(config_);
  }
  bool OkWasPressed() const override { return ok_; }
  int controlsSet = 0;

 private:
  GraphConfigClass config_;
  std::function<void(GraphConfigClass&)> edit_;
  bool ok_;
};

class StandInSetup : public graph::GraphSetupService {
 public:
  std::function<void(GraphConfigClass&)> edit;
  bool ok = true;
  int opened = 0;
  std::unique_ptr<graph::GraphSetupDialog> LoadDialog() override {
    ++opened;
    return std::make_unique<StandInDialog>(edit, ok);
  }
};

// Counts the historic plots (each one reads the graph's files).
class CountingData : public graph::GraphDataService {
 public:
  int plots = 0;
  void PlotData(graph::GraphDisplay& g, bool ok) override {
    if (g.GraphConfig().RealTime() && !ok) return;
    ++plots;
    g.GraphConfig().SetGraphPlotted(true);
    graph::GraphDataService::PlotData(g, ok);
  }
};

class GraphCommandsTest : public LiveGraphTest {
 protected:
  // A historic graph shown and plotted once.
  void Plotted() {
    g.GraphConfig().SetRealTime(false);
    g.SetGraphDefaultsHistoric();
    g.Load();
    setup.edit = nullptr;
    g.ShowConfigForm();
    ASSERT_EQ(data.plots, 1);
  }
  StandInSetup setup;
  CountingData data;
  app::ScopedService<graph::GraphSetupService> useSetup{&setup};
  app::ScopedService<graph::GraphDataService> useData{&data};
};

TEST_F(GraphCommandsTest, ALookOnlyChangeKeepsTheDataAndOpensNoFile) {
  using Edit = std::function<void(GraphConfigClass&)>;
  auto trace = [](int16_t i, std::function<void(TraceConfigClass&)> f) {
    return [i, f](GraphConfigClass& c) {
      c.SetTraceIndex(i);
      f(*c.TraceConfig());
    };
  };
  const std::pair<const char*, Edit> looks[] = {
      {"colour", trace(0, [](TraceConfigClass& t) { t.SetColour(7); })},
      {"thickness", trace(0, [](TraceConfigClass& t) { t.SetThickness(3); })},
      {"style", trace(0, [](TraceConfigClass& t) { t.SetStyle(4); })},
      {"symbol", trace(0, [](TraceConfigClass& t) { t.SetSymbol(9); })},
      {"legend", trace(0, [](TraceConfigClass& t) { t.SetLegend("anode"); })},
      {"title", [](GraphConfigClass& c) { c.SetGraphTitle("Cell 9"); }},
      {"font", [](GraphConfigClass& c) { c.SetTitleFont("Courier"); }},
      {"axis title", [](GraphConfigClass& c) { c.SetYAxisTitle("Volts"); }},
      {"grid", [](GraphConfigClass& c) { c.SetGrid(false); }},
      {"background", [](GraphConfigClass& c) { c.SetBackgroundColour(0x123456); }},
  };
  Plotted();
  for (const auto& [name, edit] : looks) {
    SCOPED_TRACE(name);
    setup.edit = edit;
    g.ShowConfigForm();
    EXPECT_EQ(data.plots, 1);
    EXPECT_TRUE(g.chart->Visible());
    EXPECT_FALSE(g.Controls().loadingVisible);
    EXPECT_TRUE(g.Controls().dataLabelVisible);
  }
  EXPECT_EQ(g.chart->Look().headerText, "Cell 9");
  EXPECT_EQ(g.chart->Look().backColour, 0x123456);
  EXPECT_EQ(g.Controls().caption, "Historic Graph");
}

// A historic graph names the file its first shown trace reads, a .dat or a
// .fra alike.
TEST_F(GraphCommandsTest, AHistoricGraphNamesItsDataOrImpedanceFile) {
  struct Case {
    const char* dat;
    const char* fra;
    std::string caption;
  };
  const Case cases[] = {
      {"/lab/cell.dat", "", "Historic Graph - '/lab/cell.dat'"},
      {"", "/lab/cell.fra", "Historic Graph - '/lab/cell.fra'"},
      {"", "", "Historic Graph"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    g.GraphConfig().SetRealTime(false);
    g.SetGraphDefaultsHistoric();
    g.Load();
    setup.edit = [&c](GraphConfigClass& config) {
      config.SetTraceIndex(0);
      config.TraceConfig()->SetEnabled(true);
      config.TraceConfig()->SetDataFile(c.dat);
      config.TraceConfig()->SetFraFile(c.fra);
    };
    g.ShowConfigForm();
    EXPECT_EQ(g.Controls().caption, c.caption);
  }
}

// What a right-click on the chart enables: Reset Zoom always; Zoom Up only
// while zoomed; Scroll Time on a historic time axis; Calculation and Filter
// on a historic normal plot.
TEST_F(GraphCommandsTest, ThePopUpEnablesOnlyWhatTheGraphCanDo) {
  struct Case {
    const char* what;
    bool realTime;
    int16_t plotType, xType, zoomLevel;
    bool zoomUp, scrollTime, calcAndFilter;
  };
  const Case cases[] = {
      {"live, full size", true, 0, 0, 0, false, false, false},
      {"live, zoomed", true, 0, 0, 2, true, false, false},
      {"historic against time", false, 0, 0, 0, false, true, true},
      {"historic against charge, zoomed", false, 0, 5, 1, true, false, true},
      {"historic Bode plot", false, 1, 23, 0, false, false, false},
      {"historic complex plane", false, 2, 26, 3, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.GraphConfig().SetRealTime(c.realTime);
    g.GraphConfig().SetPlotType(c.plotType);
    g.GraphConfig().SetXAxisType(c.xType);
    g.ZoomLevel = c.zoomLevel;
    const auto on = g.PopUpEnabling();
    EXPECT_TRUE(on.resetZoom);
    EXPECT_EQ(on.zoomUp, c.zoomUp);
    EXPECT_EQ(on.scrollTime, c.scrollTime);
    EXPECT_EQ(on.calculation, c.calcAndFilter);
    EXPECT_EQ(on.filter, c.calcAndFilter);
  }
}

TEST_F(GraphCommandsTest, AChangeOfWhatIsReadReadsTheFilesAgain) {
  using Edit = std::function<void(GraphConfigClass&)>;
  auto trace = [](int16_t i, std::function<void(TraceConfigClass&)> f) {
    return [i, f](GraphConfigClass& c) {
      c.SetTraceIndex(i);
      f(*c.TraceConfig());
    };
  };
  const std::pair<const char*, Edit> changes[] = {
      {"limit", [](GraphConfigClass& c) { c.SetYAxisMax(c.YAxisMax() + 1e-12); }},
      {"auto", [](GraphConfigClass& c) { c.SetXAxisScaleAuto(!c.XAxisScaleAuto()); }},
      {"log", [](GraphConfigClass& c) { c.SetY2AxisScaleLog(true); }},
      {"y2", [](GraphConfigClass& c) { c.SetY2AxisEnabled(true); }},
      {"plot type", [](GraphConfigClass& c) { c.SetPlotType(1); }},
      {"file case", trace(0, [](TraceConfigClass& t) { t.SetDataFile("/Data/Cell.dat"); })},
      {"channel", trace(7, [](TraceConfigClass& t) { t.SetChannelNumber(3); })},
      {"aux", trace(3, [](TraceConfigClass& t) { t.SetAuxiliaryVoltageChannel(-1); })},
  };
  Plotted();
  g.GraphConfig().SetTraceIndex(0);
  g.GraphConfig().TraceConfig()->SetDataFile("/data/cell.dat");
  int plots = data.plots;
  for (const auto& [name, edit] : changes) {
    SCOPED_TRACE(name);
    setup.edit = edit;
    g.ShowConfigForm();
    EXPECT_EQ(data.plots, ++plots);
  }
}

TEST_F(GraphCommandsTest, CompareLeavesBothConfigurationsAtTheLastTrace) {
  GraphConfigClass a, b;
  EXPECT_FALSE(graph::GraphDisplay::GraphConfigChanged(a, b));
  a.SetTitleFont("x");
  b.SetTraceIndex(2);
  b.TraceConfig()->SetPlotEndTime(99);
  b.TraceConfig()->SetCompleted(true);
  EXPECT_FALSE(graph::GraphDisplay::GraphConfigChanged(a, b));
  b.TraceConfig()->SetStepRepeatNumber(4);
  EXPECT_TRUE(graph::GraphDisplay::GraphConfigChanged(a, b));
  EXPECT_EQ(a.TraceIndex(), 7);
  EXPECT_EQ(b.TraceIndex(), 7);
}

TEST_F(GraphCommandsTest, CancelClosesANewGraphAndLeavesAPlottedOneAlone) {
  g.GraphConfig().SetRealTime(false);
  g.SetGraphDefaultsHistoric();
  setup.ok = false;
  g.ShowConfigForm();
  EXPECT_EQ(g.unloads, 1);

  testsupport::TestGraph plotted;
  plotted.GraphConfig().SetRealTime(false);
  plotted.SetGraphDefaultsHistoric();
  setup.ok = true;
  plotted.ShowConfigForm();
  plotted.Controls().caption = "Historic Graph - 'cell.gra'";
  setup.ok = false;
  setup.edit = [](GraphConfigClass& c) { c.SetGraphTitle("never"); };
  plotted.ShowConfigForm();
  EXPECT_EQ(plotted.unloads, 0);
  EXPECT_EQ(plotted.Controls().caption, "Historic Graph - 'cell.gra'");
  EXPECT_NE(TrimString(plotted.GraphConfig().GraphTitle()), "never");
}

TEST_F(GraphCommandsTest, SettingUpALiveGraphLosesNothingTheRunChangedMeanwhile) {
  StartLive({{0, 0}, {0, 1}});
  Dc(0, 0, 1, 1);
  Dc(0, 1, 2, 1);
  g.PlotPointInRealTimeDC();
  setup.edit = [this](GraphConfigClass& c) {
    // While the dialog is open channel 1 finishes and the run ends.
    g.TerminateTrace(0, 1);
    g.StopRealTimeGraph();
    g.DrawHistoricFromRealTime();
    c.SetGraphTitle("Edited");
    c.SetArraySize(5);
  };
  g.ShowConfigForm();
  GraphConfigClass& c = g.GraphConfig();
  EXPECT_EQ(data.plots, 1);  // converted once the dialog had closed
  EXPECT_FALSE(c.RealTime());
  EXPECT_FALSE(c.Plotting());
  EXPECT_EQ(c.ArraySize(), 100);
  c.SetTraceIndex(1);
  EXPECT_TRUE(c.TraceConfig()->Completed());
  EXPECT_EQ(TrimString(c.GraphTitle()), "Edited");
  EXPECT_EQ(g.chart->Look().headerText, "Edited");
}

TEST_F(GraphCommandsTest, ALiveGraphTakesTheEditedLookAndKeepsItsPoints) {
  GraphOptions().CloseGraph = true;
  StartLive({{0, 0}});
  Dc(0, 0, 1, 1);
  g.PlotPointInRealTimeDC();
  setup.edit = [](GraphConfigClass& c) {
    c.SetTraceIndex(0);
    c.TraceConfig()->SetColour(0x00FF00);
  };
  g.ShowConfigForm();
  EXPECT_TRUE(g.GraphConfig().RealTime());
  EXPECT_TRUE(g.GraphConfig().Plotting());
  EXPECT_EQ(g.chart->Style(1, 1).lineColour, 0x00FF00);
  EXPECT_EQ(Series(0).size(), 1u);
  EXPECT_EQ(data.plots, 0);
  EXPECT_EQ(g.unloads, 0);
}

TEST_F(GraphCommandsTest, WithoutASetUpDialogTheSetUpIsCancelled) {
  graph::GraphSetupService none;  // offers no dialog
  app::ScopedService<graph::GraphSetupService> use(&none);
  g.GraphConfig().SetRealTime(false);
  g.SetGraphDefaultsHistoric();
  g.ShowConfigForm();
  EXPECT_EQ(g.unloads, 1);
  EXPECT_FALSE(ui.statusTexts.empty());
}

// ---- Graph files -------------------------------------------------------------------

TEST_F(GraphCommandsTest, OpenThenSaveWritesTheSameBytes) {
  const std::string path = dir / "cell.gra";
  const double now = OleNow(platform::clock());
  GraBytes b;
  b.Text(0, 32, "Galvora_Graph").Text(32, 16, "3").Put(48, now).Text(56, 256, path).Text(312, 32, "");
  b.Flag(344, true);  // saved from a live graph
  b.Put<int16_t>(346, 0).Put<double>(650, 12.5);
  b.Flag(784, true);  // plotted, as a plotted graph saves it
  b.Fill(GraBytes::Trace(0) + 8, 4, 'r');
  b.Flag(GraBytes::Trace(0), true);
  dir.Write("cell.gra", b.Bytes());

  ASSERT_TRUE(g.OpenGraphFile(path));
  EXPECT_FALSE(g.GraphConfig().RealTime());
  EXPECT_EQ(g.Controls().caption, "Historic Graph - '" + TrimPath(path) + "'");
  EXPECT_TRUE(g.Controls().visible);
  EXPECT_EQ(data.plots, 1);

  g.GraphConfig().SetRealTime(true);  // as stored, to compare the bytes
  ui.ExpectSave(path);
  g.SaveGraphConfiguration();
  EXPECT_EQ(testsupport::FirstDifference(Bytes(path), b.Bytes()), -1);
}

TEST_F(GraphCommandsTest, LoadIntoAGraphAndCancelledDialogs) {
  g.GraphConfig().SetRealTime(false);
  g.SetGraphDefaultsHistoric();
  GraphConfigClass other;
  other.SetFileId("Galvora_Graph");
  other.SetVersion("3");
  other.SetGraphTitle("From file");
  const std::string path = dir / "other.gra";
  ASSERT_TRUE(other.Save(platform::ui(), path, Project()));

  ui.ExpectOpen({});
  g.LoadGraphConfiguration();
  EXPECT_EQ(data.plots, 0);

  ui.ExpectOpen({path});
  g.LoadGraphConfiguration();
  EXPECT_EQ(data.plots, 1);
  EXPECT_EQ(g.chart->Look().headerText, "From file");
  EXPECT_EQ(g.Controls().caption, "Historic Graph - '" + TrimPath(path) + "'");

  ui.ExpectSave("");
  g.SaveGraphConfiguration();
}

// ---- Output ---------------------------------------------------------------------------

class ScriptedPrinter : public graph::GraphPrinter {
 public:
  struct Log {
    bool landscape = false;
    int landscapeChanges = 0;
    int draws = 0;
    int ends = 0;
    graph::DrawRect rect{};
  };
  ScriptedPrinter(Log& log, graph::PrintStart start, bool drawOk) : log_(log), start_(start), drawOk_(drawOk) {}
  bool Landscape() const override { return log_.landscape; }
  void SetLandscape(bool v) override {
    log_.landscape = v;
    ++log_.landscapeChanges;
  }
  int Copies() const override { return 3; }
  graph::PrintStart BeginDocument(std::string& error) override {
    error = "no paper";
    return start_;
  }
  int PageWidth() const override { return 1000; }
  int PageHeight() const override { return 800; }
  bool DrawChart(graph::Chart&, const graph::DrawRect& r) override {
    ++log_.draws;
    log_.rect = r;
    return drawOk_;
  }
  void EndDocument() override { ++log_.ends; }

 private:
  Log& log_;
  graph::PrintStart start_;
  bool drawOk_;
};

TEST_F(GraphCommandsTest, ImagesJoinTheProjectOnlyWhenWritten) {
  Project().Save(dir / "proj.gpj");
  const std::string bmp = dir / "chart.bmp";
  ui.ExpectSave(bmp);
  g.OutputToFileBitmap();
  ASSERT_EQ(g.chart->images.size(), 1u);
  EXPECT_EQ(g.chart->images[0].format, graph::ImageFormat::Bitmap);
  EXPECT_EQ(Project().OtherCount(), 1);

  const std::string svg = dir / "chart.svg";
  g.chart->imageFailure = "Permission denied";
  ui.ExpectSave(svg);
  ui.ExpectMsg("Error Detected in Module - frmGraphDisplay (OutputToFileStandardMetafile). Permission denied");
  g.OutputToFileStandardMetafile();
  EXPECT_EQ(g.chart->images.back().format, graph::ImageFormat::Svg);
  EXPECT_EQ(Project().OtherCount(), 1);

  ui.ExpectSave("");
  g.OutputToFileBitmap();
  EXPECT_EQ(g.chart->images.size(), 2u);
  g.CopyToClipboardBitmap();
  EXPECT_EQ(g.chart->clipboardCopies, 1);
}

TEST_F(GraphCommandsTest, PrintingDrawsOnceAndEndsEveryDocumentItBegins) {
  struct Case {
    bool force, landscape;
    graph::PrintStart start;
    bool drawOk;
    int16_t plotType;
    bool message;
    int draws, ends, changes;
  };
  using graph::PrintStart;
  const Case cases[] = {
      {true, false, PrintStart::Started, true, 0, false, 1, 1, 2},
      {true, true, PrintStart::Started, true, 2, false, 1, 1, 0},
      {false, false, PrintStart::Started, true, 0, false, 1, 1, 0},
      {true, false, PrintStart::Started, false, 0, true, 1, 1, 2},
      {true, false, PrintStart::Failed, true, 0, true, 0, 0, 2},
      {true, false, PrintStart::Cancelled, true, 0, false, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    GraphOptions().ForceLandscapePrint = c.force;
    g.GraphConfig().SetPlotType(c.plotType);
    ScriptedPrinter::Log log;
    log.landscape = c.landscape;
    g.printer = [&] { return std::make_unique<ScriptedPrinter>(log, c.start, c.drawOk); };
    if (c.message) ui.ExpectMsg("An error occurred trying to send the graph to the printer");
    g.PrintGraph();
    ui.VerifyAllShown();
    EXPECT_EQ(log.draws, c.draws);
    EXPECT_EQ(log.ends, c.ends);
    EXPECT_EQ(log.landscapeChanges, c.changes);
    EXPECT_EQ(log.landscape, c.landscape);
    if (c.draws) {
      EXPECT_EQ(log.rect.top, c.plotType == 2 ? 0 : 80);
    }
  }
}

}  // namespace
