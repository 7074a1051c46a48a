/*
 * Runs one graph window: its life from Load to Unload, the preparation of its chart, the set-up
 * dialog, graph files, pictures and printing. The configuration is the shared state. A command
 * changes it, PrepareChart carries it over to the chart and the controls, and the context's data
 * service then plots a historic graph. A live graph keeps the points it has, so it is prepared
 * again but not plotted anew. Many steps walk the traces by moving the configuration's TraceIndex,
 * so its value does not survive them unless they put it back.
 */
#include "graph/GraphDisplay.h"

#include <map>

#include "datafiles/DataReaderClass.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "graph/GraphDefaults.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/AxisTables.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/Format.h"
#include "shared/GraphOptions.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "shared/StoredNames.h"
#include "platform/Clock.h"

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace graph {

namespace {

constexpr const char* kLoading = "Loading data, please wait...";
constexpr const char* kPrintError = "An error occurred trying to send the graph to the printer";

// The folder part of a path, or "" when it names no folder.
std::string FolderOf(const std::string& path) {
  if (path.find_last_of("/\\") == std::string::npos) return {};
  return TrimToDir(path);
}

void RefreshProjectWindow(ProjectWindows& windows) {
  if (windows.IsLoaded(ProjectWindow::Project)) windows.RefreshProject();
}

}  // namespace

// PrepareChart leaves a historic chart hidden behind its loading note. This fallback shows the
// chart and removes the note, which would otherwise stay up. A live graph is passed over unless
// the caller allows it.
void GraphDataService::PlotData(GraphDisplay& g, bool bOkForRealTime) {
  if (g.GraphConfig().RealTime() && !bOkForRealTime) return;
  // No historic loader: the chart shows without data.
  g.Chart2D1().SetBatched(false);
  g.Chart2D1().SetVisible(true);
  g.Controls().loadingVisible = false;
  g.Controls().dataLabelVisible = true;
}

// False tells CallMember's caller that the name was not handled.
bool GraphDataService::RunMember(GraphDisplay&, const std::string&) { return false; }

// The deleter of self_ does nothing: the pointer does not own the window and exists so that weak
// handles can be given out. They expire when Unload resets it.
GraphDisplay::GraphDisplay(GraphContext context)
    : context_(std::move(context)), self_(this, [](GraphDisplay*) {}), chart_(std::make_unique<Chart>()) {
  chart_->SetVisible(false);
}

GraphDisplay::~GraphDisplay() = default;

// Made on first use, so the reference is valid even after Unload has dropped the configuration;
// the caller then gets a blank one, not the old settings.
GraphConfigClass& GraphDisplay::GraphConfig() {
  if (!config_) config_ = std::make_shared<GraphConfigClass>();
  return *config_;
}

// A reader is made when its trace first asks for one, so empty slots are normal and Unload skips
// them. An index beyond the array throws.
DataReaderClass& GraphDisplay::TraceReaders(int index) {
  auto& r = readers_.at(static_cast<size_t>(index));
  if (!r) r = std::make_unique<DataReaderClass>(context_.readerOptions);
  return *r;
}

// The measures are fixed: 9180 outside less 9090 inside leaves 90 of the width to the frame.
GraphWindowMetrics GraphDisplay::Metrics() const {
  GraphWindowMetrics m;
  m.innerWidth = 9090;
  m.innerHeight = 5000;
  m.outerWidth = 9180;
  return m;
}

// ---- Window steps ------------------------------------------------------------------

void GraphDisplay::Load() {
  // A repeated call does nothing, so OpenGraphFile can call Load whether or not the window is
  // already set up.
  if (loaded_) return;
  loaded_ = true;
  DbgBox("frmGraphDisplay_Load start");
  DbgBox("frmGraphDisplay_Load setwindowsize");
  Chart2D1().Look().zoomEnabled = true;
  ZoomStartMapRemoved = false;
  controls_.backColour = context_.options.GraphBackColour;
  controls_.dataLabelBackColour = context_.options.GraphBackColour;
  controls_.caption = ModeCaption();
  DbgBox("frmGraphDisplay_Load end");
  ControlsChanged();
}

GraphDisplay::PopUpEntries GraphDisplay::PopUpEnabling() {
  const GraphConfigClass& g = GraphConfig();
  PopUpEntries e;
  // There is a zoom to undo only when the level is not 0.
  e.zoomUp = ZoomLevel != 0;
  e.scrollTime = g.XAxisType() == 0 && !g.RealTime();
  e.calculation = g.PlotType() == 0 && !g.RealTime();
  e.filter = e.calculation;
  return e;
}

// A live graph whose run form can no longer be reached falls through to the historic caption.
std::string GraphDisplay::ModeCaption() {
  if (GraphConfig().RealTime()) {
    if (auto run = ParentExperimentRunningForm())
      return TrimToFile(TrimString(run->ExperimentBeingRun().LastSaveLocation())) + " - Real-time";
  }
  return HistoricCaption();
}

// Names the graph by its own file, or else by the first enabled trace that has a data file or,
// failing that, an impedance file. If trace 0 is disabled, trace 1 has no file and trace 2 has
// one, trace 2's file is shown.
std::string GraphDisplay::HistoricCaption() {
  GraphConfigClass& g = GraphConfig();
  std::string file = TrimString(g.LastSaveLocation());
  // The search moves the shared TraceIndex, so it is remembered here and put back after the loop.
  const int16_t kept = g.TraceIndex();
  for (int16_t t = 0; file.empty() && t < GraphConfigClass::kTraces; ++t) {
    g.SetTraceIndex(t);
    // An impedance trace names its .fra file in a field of its own.
    if (g.TraceConfig()->Enabled()) file = TrimString(g.TraceConfig()->DataFile());
    if (g.TraceConfig()->Enabled() && file.empty()) file = TrimString(g.TraceConfig()->FraFile());
  }
  g.SetTraceIndex(kept);
  return file.empty() ? "Historic Graph" : "Historic Graph - '" + TrimPath(ShownProjectEntry(file)) + "'";
}

void GraphDisplay::Activate() {
  if (GraphConfig().RealTime()) Chart2D1().SetBatched(false);
}

// Fits fonts and controls to the window. The chart changes are made as one batch, and a minimized
// window is left as it is.
void GraphDisplay::Resize() {
  if (IsMinimized()) return;
  Chart& c = Chart2D1();
  c.SetBatched(true);
  GraphConfigClass& g = GraphConfig();
  // The isotropic layout is asked for only with plot type 2; for other types the flag has no
  // effect here.
  const GraphWindowLayout l = LayoutGraphWindow(Metrics(), g.PlotType() == 2 && g.Isotropic());
  c.Axes(Axis::X).fontSize = l.fontSize;
  c.Axes(Axis::Y).fontSize = l.fontSize;
  if (g.Y2AxisEnabled()) c.Axes(Axis::Y2).fontSize = l.fontSize;
  c.Look().legendFontSize = l.fontSize;
  controls_.dataLabelFontSize = l.fontSize;
  PlaceControls(l);
  c.SetBatched(false);
  ControlsChanged();
}

// Asks the user only when a live graph would be closed, CloseAfterRT is not set and the options do
// not allow closing without a question. An answer other than Yes keeps the window open.
bool GraphDisplay::QueryUnload() {
  if (unloaded_) return true;
  if (GraphConfig().RealTime() && !CloseAfterRT && !context_.options.CloseGraph) {
    const MsgResult r = context_.ui().MsgBox(
        "Warning! This graph is still plotting!\r\n\r\nAre you sure you wish to close this window?", MsgButtons::YesNo,
        MsgIcon::Exclamation);
    if (r != MsgResult::Yes) return false;
  }
  return true;
}

// Takes the window down once; later calls return at the top. The readers, the run and the live
// graph are dealt with while the configuration still exists, because after the reset GraphConfig()
// would make a blank one whose RealTime is false.
void GraphDisplay::Unload() {
  if (unloaded_) return;
  DbgBox("frmGraphDisplay_Unload start");
  for (auto& r : readers_)
    if (r) r->CloseFile();
  if (GraphConfig().RealTime()) {
    if (auto run = ParentExperimentRunningForm()) {
      // A run can have several live graphs, so each window clears only the flag of its own kind:
      // type 1 the second graph, type 2 the extra impedance graph, other types the main one.
      if (RTGraphType == 1)
        run->SetHasRealTimeGraph2(false);
      else if (RTGraphType == 2)
        run->SetHasExtraImpedanceGraph(false);
      else
        run->SetHasRealTimeGraph(false);
    }
    StopRealTimeGraph();
  }
  DbgBox("frmGraphDisplay Unloaded");
  config_.reset();
  DbgBox("frmGraphDisplay_Unload end");
  unloaded_ = true;
  // The menu's handle is cleared only if it points to this window; one opened on another graph
  // keeps its target.
  if (auto popup = context_.popUp.lock(); popup.get() == this) context_.popUp.reset();
  // Runs and menus holding the window's handle see it gone from here on.
  self_.reset();
  WindowUnloaded();
}

void GraphDisplay::RequestClose() {
  if (QueryUnload()) Unload();
}

void GraphDisplay::CloseGraph() { RequestClose(); }

// Runs a window command by its name. The result says whether the name was dealt with, not whether
// the command succeeded: a command refused with a beep during a load also returns true. Names not
// in the table go to the data service.
bool GraphDisplay::CallMember(const std::string& member) {
  static const std::map<std::string, void (GraphDisplay::*)()> members = {
      {"ShowConfigForm", &GraphDisplay::ShowConfigForm},
      {"LoadGraphConfiguration", &GraphDisplay::LoadGraphConfiguration},
      {"SaveGraphConfiguration", &GraphDisplay::SaveGraphConfiguration},
      {"CopyToClipboardBitmap", &GraphDisplay::CopyToClipboardBitmap},
      {"OutputToFileBitmap", &GraphDisplay::OutputToFileBitmap},
      {"OutputToFileStandardMetafile", &GraphDisplay::OutputToFileStandardMetafile},
      {"PrintGraph", &GraphDisplay::PrintGraph},
      {"CloseGraph", &GraphDisplay::CloseGraph},
      {"PrepareChart", &GraphDisplay::PrepareChart},
  };
  // While a historic load runs, only closing the window is taken (it stops
  // the load); the rest would change or draw a half-loaded graph.
  if (member != "CloseGraph" && context_.data().Loading(*this)) {
    context_.ui().Beep();
    return true;
  }
  if (auto it = members.find(member); it != members.end()) {
    (this->*(it->second))();
    return true;
  }
  return context_.data().RunMember(*this, member);
}

// ---- Chart preparation -----------------------------------------------------------

namespace {

constexpr int16_t kChartTraces = GraphConfigClass::kTraces;

// Number labels: exponents on a log axis and, unless the options ask for
// plain numbers, on linear axes too (the percentage axes always plain).
void FormatAxisLabels(AxisLook& a, bool isX, int16_t type, const GraphOptionsType& options) {
  // The logarithmic test comes first, so a log axis shows exponents even when LinearExponent is
  // set.
  if (a.logarithmic) {
    a.labelCategory = 9;
    a.labelFormat = "0e-#0";
  } else if (options.LinearExponent || (!isX && (type == 25 || type == 29))) {
    // LinearExponent set selects this plain form. Types 25 and 29 get it without the option, but
    // only on the Y and Y2 axes.
    a.labelCategory = 2;
    a.labelFormat = "0.0###";
  } else {
    a.labelCategory = 9;
    a.labelFormat = "0.0###e-#0";
  }
}

// Room each axis shows beyond its limits, as a fraction of its span.
constexpr double kShownMargin = 0.03;

// Titles, scales, number formats and the time axis's annotation.
void PrepareAxes(GraphConfigClass& g, Chart& c, const GraphOptionsType& options) {
  AxisLook& x = c.Axes(Axis::X);
  AxisLook& y = c.Axes(Axis::Y);
  AxisLook& y2 = c.Axes(Axis::Y2);
  x.title = TrimString(g.XAxisTitle());
  y.title = TrimString(g.YAxisTitle());
  if (g.Y2AxisEnabled()) y2.title = TrimString(g.Y2AxisTitle());

  c.SetNumSpacingDefault(Axis::Y);
  c.SetNumSpacingDefault(Axis::Y2);
  y.tickSpacingDefault = true;
  y2.tickSpacingDefault = true;
  x.numMethod = y.numMethod = y2.numMethod = 1;

  // These flags must be set before the FormatAxisLabels calls below, which read them from the axis
  // to choose the label format.
  x.logarithmic = g.XAxisScaleLog();
  y.logarithmic = g.YAxisScaleLog();
  y2.logarithmic = g.Y2AxisScaleLog();
  // Points on a limit (a rest at the highest voltage, the newest reading of
  // a live graph) are drawn whole inside the plot.
  x.margin = y.margin = y2.margin = kShownMargin;
  FormatAxisLabels(x, true, g.XAxisType(), options);
  FormatAxisLabels(y, false, g.YAxisType(), options);
  FormatAxisLabels(y2, false, g.Y2AxisType(), options);

  // Only X axis type 0 is annotated as time. This has to follow FormatAxisLabels, because time
  // scales 2 and 3 replace the label category it chose.
  if (g.XAxisType() != 0) {
    x.annotationMethod = 0;
  } else if (options.GraphTimeScale == 1) {
    x.annotationMethod = 3;
    x.timeFormat = "Day %j %H:%M:%S";
  } else if (options.GraphTimeScale == 2 || options.GraphTimeScale == 3) {
    x.annotationMethod = 0;
    x.labelCategory = 2;
  } else {
    x.annotationMethod = 3;
  }
  c.SetNumSpacingDefault(Axis::X);
  x.tickSpacingDefault = true;

  // Inversion counts only for plot type 2. The X annotation placement changes with it, and the Y2
  // axis is not shown for that type even when it is enabled.
  const bool inverted = g.PlotType() == 2 && g.InvertYAxis();
  y.reversed = inverted;
  x.annotationPlacement = inverted ? 3 : 0;
  y2.reversed = false;
  y2.showing = g.PlotType() != 2 && g.Y2AxisEnabled();
  x.originPlacement = 2;
  y.originPlacement = 2;
}

// Each enabled trace's colour, line and symbol on its axis.
void PrepareTraceStyles(GraphConfigClass& g, Chart& c) {
  for (int16_t i = 0; i < kChartTraces; ++i) {
    g.SetTraceIndex(i);
    auto t = g.TraceConfig();
    if (!t->Enabled()) continue;
    // Group 1 is the Y axis and group 2 the Y2 axis. Series count from 1 and keep the trace's
    // number in either group, so trace 4 on Y2 is series 5 of group 2.
    SeriesStyle& s = c.Style(t->AttachToY2Axis() ? 2 : 1, i + 1);
    s.fillColour = t->Colour();
    s.lineColour = t->Colour();
    s.lineWidth = t->Thickness();
    // A style code at the top of its range has no pattern: that setting is
    // passed over.
    if (t->Style() < INT16_MAX) s.linePattern = static_cast<int16_t>(t->Style() + 1);
    s.symbolColour = t->Colour();
    s.symbolShape = t->Symbol();
    s.symbolSize = 4;
  }
}

// The legend's label of each trace: its own, or its channel and units (in
// the options' time scale and the view's temperature unit).
void PrepareTraceLabels(platform::Ui& ui, GraphConfigClass& g, Chart& c, const GraphOptionsType& options,
                        const ViewOptionsType& view) {
  for (int16_t i = 0; i < kChartTraces; ++i) {
    g.SetTraceIndex(i);
    auto t = g.TraceConfig();
    const int n = i + 1;
    // A disabled trace is cleared in both groups, as it may have been labelled on either axis
    // before.
    if (!t->Enabled()) {
      c.SeriesLabel(1, n).clear();
      c.SeriesLabel(2, n).clear();
      continue;
    }
    const int group = t->AttachToY2Axis() ? 2 : 1;
    const int16_t type = group == 1 ? g.YAxisType() : g.Y2AxisType();
    // A legend text of the trace's own wins; the generated label below is used only when that text
    // is blank.
    std::string label = TrimString(t->Legend());
    if (label.empty()) {
      const std::string units =
          GetAxisUnits(ui, type, false, false, options.GraphTimeScale, view.TemperatureUnit);
      // Channel numbers are stored from 0, so channel 0 reads "Ch 1". For another source,
      // auxiliary channel 3 reads "Aux 3", while a value below 1 means a difference: -2 reads
      // "Main - Aux 2".
      if (t->ChannelSource() == 0)
        label = "Ch " + std::to_string(t->ChannelNumber() + 1) + units;
      else if (t->AuxiliaryVoltageChannel() >= 1)
        label = "Aux " + std::to_string(t->AuxiliaryVoltageChannel()) + units;
      else
        label = "Main - Aux " + std::to_string(-static_cast<int>(t->AuxiliaryVoltageChannel())) + units;
    }
    c.SeriesLabel(group, n) = label;
    // The other group's label is emptied, so that a trace moved from one axis to the other leaves
    // no old label behind.
    c.SeriesLabel(group == 1 ? 2 : 1, n).clear();
  }
}

void PrepareGrid(GraphConfigClass& g, Chart& c, const GraphOptionsType& options) {
  AxisLook& x = c.Axes(Axis::X);
  AxisLook& y = c.Axes(Axis::Y);
  // With the grid off only the line patterns change; colours and spacing stay as they were.
  if (!g.Grid()) {
    x.gridPattern = 1;
    y.gridPattern = 1;
    return;
  }
  x.gridPattern = 2;
  y.gridPattern = 2;
  x.gridColour = g.GridColour();
  y.gridColour = g.GridColour();
  if (options.GraphTimeScale == 2) {
    c.SetGridSpacingDefault(Axis::X, false);
    c.SetGridSpacing(Axis::X, 1800);
  } else {
    c.SetGridSpacingDefault(Axis::X, true);
  }
  c.SetGridSpacingDefault(Axis::Y, true);
  // The spacing is set afresh above before it is divided. At time scale 2 the X spacing therefore
  // goes from 1800 to 450 each time, rather than shrinking further with every preparation.
  if (g.GridMinor()) {
    c.SetGridSpacing(Axis::X, c.GridSpacing(Axis::X) / 4);
    c.SetGridSpacing(Axis::Y, c.GridSpacing(Axis::Y) / 4);
  }
}

}  // namespace

// Carries the configuration over to the chart and controls while the chart is hidden and batched.
// A live chart is shown again before the method returns. A historic one stays hidden behind the
// loading note, so the caller must plot it or show it.
void GraphDisplay::PrepareChart() {
  platform::BusyCursor busy;
  GraphConfigClass& g = GraphConfig();
  Chart& c = Chart2D1();
  const bool realTime = g.RealTime();

  c.SetVisible(false);
  controls_.loadingVisible = true;
  controls_.loadingBackColour = g.BackgroundColour();
  controls_.loadingForeColour = g.TextColour();
  // A live graph has no file to wait for, so its note is blank.
  controls_.loadingCaption = realTime ? "" : kLoading;
  controls_.dataLabelVisible = false;
  controls_.cursorBarVisible = false;
  c.SetBatched(true);

  PrepareAxes(g, c, context_.options);

  ChartLook& look = c.Look();
  controls_.backColour = g.BackgroundColour();
  look.backColour = g.BackgroundColour();
  controls_.dataLabelBackColour = g.BackgroundColour();
  look.textColour = g.TextColour();
  controls_.dataLabelForeColour = g.TextColour();
  look.headerText = TrimString(g.GraphTitle());
  look.headerSize = g.TitleSize();
  look.headerFont = TrimString(g.TitleFont());
  look.headerBold = g.TitleBold();
  look.markersShowing = g.Cursor();
  look.markerColour = g.CursorColour();

  // This step and the label step walk all the traces and leave TraceIndex at 7.
  PrepareTraceStyles(g, c);
  look.legendShowing = g.Legend();
  PrepareTraceLabels(context_.ui(), g, c, context_.options, context_.view);
  PrepareGrid(g, c, context_.options);

  // No data load follows for a live graph, so nothing later would make its chart visible.
  if (realTime) {
    c.SetBatched(false);
    controls_.loadingVisible = false;
    c.SetVisible(true);
    controls_.dataLabelVisible = true;
  }
  // Reported here as well as in Resize, which returns without a report when the window is
  // minimized.
  ControlsChanged();
  Resize();
}

void GraphDisplay::SetGraphDefaultsRealTime() {
  Chart2D1().Look().label1Showing = ApplyGraphDefaults(context_.ui(), GraphConfig(), true, context_.options, context_.view.TemperatureUnit);
}

void GraphDisplay::SetGraphDefaultsHistoric() {
  Chart2D1().Look().label1Showing = ApplyGraphDefaults(context_.ui(), GraphConfig(), false, context_.options, context_.view.TemperatureUnit);
}

// ---- Set-up ------------------------------------------------------------------------

void GraphDisplay::TakeLiveConfiguration(GraphConfigClass& from) {
  GraphConfigClass& g = GraphConfig();
  // What the run changes while the dialog is open stays as it is now: a
  // channel finished meanwhile stays finished, a stopped graph stopped.
  const bool realTime = g.RealTime();
  const bool plotting = g.Plotting();
  const double start = g.ExpStartTime();
  const int32_t arraySize = g.ArraySize();
  const int32_t perInterval = g.PointsPerInterval();
  const int32_t eachTime = g.EachTime();
  // Copy changes the trace objects in place, so the finished flags are taken out first and laid
  // back afterwards. StartSeconds needs no such care because Copy leaves it alone.
  std::array<bool, kTraces> completed{};
  for (int16_t i = 0; i < kTraces; ++i) {
    g.SetTraceIndex(i);
    completed[static_cast<size_t>(i)] = g.TraceConfig()->Completed();
  }
  g.Copy(from);
  g.SetRealTime(realTime);
  g.SetPlotting(plotting);
  g.SetExpStartTime(start);
  g.SetArraySize(arraySize);
  g.SetPointsPerInterval(perInterval);
  g.SetEachTime(eachTime);
  for (int16_t i = 0; i < kTraces; ++i) {
    g.SetTraceIndex(i);
    g.TraceConfig()->SetCompleted(completed[static_cast<size_t>(i)]);
  }
}

// Lets the user edit a copy of the configuration and takes it over only on OK. A live graph then
// keeps its running state and its points; a historic one is plotted again only if the edit calls
// for it. Cancelling a graph that was never plotted closes the window.
void GraphDisplay::ShowConfigForm() {
  DbgBox("ShowConfigForm");
  {
    platform::BusyCursor busy;
    std::unique_ptr<GraphSetupDialog> dlg = context_.setup().LoadDialog();
    bool ok = false;
    if (!dlg) {
      app::NotAvailable(context_.ui(), "The graph set-up dialog");
    } else {
      // The dialog gets its own copy, so Cancel has nothing to undo here.
      dlg->GraphConfig().Copy(GraphConfig());
      dlg->SetControls();
      setupOpen_ = true;
      // The busy cursor is lifted while the user works in the dialog and put back for the work
      // that follows.
      context_.ui().SetBusyCursor(false);
      dlg->ShowModal();
      context_.ui().SetBusyCursor(true);
      setupOpen_ = false;
      ok = dlg->OkWasPressed();
    }
    if (ok) {
      controls_.visible = true;
      // The comparison must come before the edit is copied in; afterwards the two would be equal
      // and no change would be seen.
      const bool changed = GraphConfigChanged(dlg->GraphConfig(), GraphConfig());
      illegalAxisReported_ = false;
      if (GraphConfig().RealTime()) {
        TakeLiveConfiguration(dlg->GraphConfig());
        // The edited look shows on the live chart; its points stay.
        PrepareChart();
      } else {
        GraphConfig().Copy(dlg->GraphConfig());
        PrepareChart();
        // A plotted graph whose look alone changed, such as a trace colour, shows the points it
        // already has. A changed X limit or data file leads to a new plot.
        if (GraphConfig().GraphPlotted() && !changed) {
          controls_.loadingVisible = false;
          Chart2D1().SetVisible(true);
          controls_.dataLabelVisible = true;
        } else {
          GraphConfig().SetGraphPlotted(false);
          context_.data().PlotData(*this, false);
        }
        Chart2D1().SetBatched(false);
        controls_.caption = HistoricCaption();
      }
      ControlsChanged();
    } else if (!GraphConfig().GraphPlotted() && !GraphConfig().RealTime()) {
      // A new graph whose set-up was abandoned goes.
      dlg.reset();
      RequestClose();
      // The window has just been unloaded, so the steps after this block must not run on it.
      return;
    }
  }
  BringFrameToFront();
  // A conversion left pending is carried out only now that the dialog is closed, and not on a
  // window that was unloaded in the meantime.
  if (historicPending_ && !unloaded_) {
    historicPending_ = false;
    ConvertToHistoric();
  }
}

// Tells whether two configurations differ in what decides the plotted data: plot type, axes,
// limits and the traces' sources. Colours, titles, legend, fonts and grid are not compared, since
// a change there needs no new plot. Limits are compared exactly. Both TraceIndex values end at 7.
bool GraphDisplay::GraphConfigChanged(GraphConfigClass& a, GraphConfigClass& b) {
  bool changed = false;
  auto differ = [&changed](const auto& x, const auto& y) {
    if (x != y) changed = true;
  };
  differ(a.PlotType(), b.PlotType());
  differ(a.Isotropic(), b.Isotropic());
  differ(a.InvertYAxis(), b.InvertYAxis());
  differ(a.XAxisType(), b.XAxisType());
  differ(a.YAxisType(), b.YAxisType());
  differ(a.Y2AxisType(), b.Y2AxisType());
  differ(a.XAxisScaleLog(), b.XAxisScaleLog());
  differ(a.YAxisScaleLog(), b.YAxisScaleLog());
  differ(a.Y2AxisScaleLog(), b.Y2AxisScaleLog());
  differ(a.XAxisScaleAuto(), b.XAxisScaleAuto());
  differ(a.YAxisScaleAuto(), b.YAxisScaleAuto());
  differ(a.Y2AxisScaleAuto(), b.Y2AxisScaleAuto());
  differ(a.Y2AxisEnabled(), b.Y2AxisEnabled());
  differ(a.XAxisMax(), b.XAxisMax());
  differ(a.XAxisMin(), b.XAxisMin());
  differ(a.YAxisMax(), b.YAxisMax());
  differ(a.YAxisMin(), b.YAxisMin());
  differ(a.Y2AxisMax(), b.Y2AxisMax());
  differ(a.Y2AxisMin(), b.Y2AxisMin());
  for (int16_t i = 0; i < kTraces; ++i) {
    a.SetTraceIndex(i);
    b.SetTraceIndex(i);
    auto ta = a.TraceConfig();
    auto tb = b.TraceConfig();
    differ(ta->Enabled(), tb->Enabled());
    differ(ta->AttachToY2Axis(), tb->AttachToY2Axis());
    differ(ta->DataFile(), tb->DataFile());
    differ(ta->FraFile(), tb->FraFile());
    differ(ta->DateTimeMode(), tb->DateTimeMode());
    differ(ta->UnitNumber(), tb->UnitNumber());
    differ(ta->ChannelNumber(), tb->ChannelNumber());
    differ(ta->CycleNumber(), tb->CycleNumber());
    differ(ta->StepNumber(), tb->StepNumber());
    differ(ta->StepRepeatNumber(), tb->StepRepeatNumber());
    differ(ta->ChannelSource(), tb->ChannelSource());
    differ(ta->AuxiliaryVoltageChannel(), tb->AuxiliaryVoltageChannel());
  }
  return changed;
}

// ---- Graph files --------------------------------------------------------------------

void GraphDisplay::SetHistoricCaption(const std::string& path) {
  controls_.caption = "Historic Graph - '" + TrimPath(ShownProjectEntry(TrimString(path))) + "'";
  ControlsChanged();
}

// Opens a graph file in this window. If the file cannot be loaded, it returns false before the
// chart, the caption or the visibility is touched.
bool GraphDisplay::OpenGraphFile(const std::string& path) {
  Load();
  if (!GraphConfig().Load(context_.ui(), path, &context_.project)) return false;
  // A file saved from a live graph opens as a historic graph: this window
  // has no run to plot it live.
  GraphConfig().SetRealTime(false);
  GraphConfig().SetPlotting(false);
  PrepareChart();
  // RealTime has to be cleared before this call: with false as its argument, the base PlotData
  // passes over a live graph.
  context_.data().PlotData(*this, false);
  SetHistoricCaption(path);
  controls_.visible = true;
  ControlsChanged();
  return true;
}

// Loads a chosen graph file into the open window. A live graph takes it through a separate object,
// so a failed load leaves the running graph's settings alone; a historic graph is loaded directly
// and plotted again.
void GraphDisplay::LoadGraphConfiguration() {
  const std::string last = TrimString(context_.project.GraphDefaultFileName());
  platform::FileDialogOptions o;
  o.title = "Choose a graph configuration file to open...";
  o.filter = kGraphOrAnyFileFilter;
  o.initialDir = FolderOf(last);
  o.fileName = last;
  const auto chosen = context_.ui().OpenFileDialog(o);
  if (chosen.empty() || chosen.front().empty()) return;
  const std::string path = chosen.front();
  if (GraphConfig().RealTime()) {
    GraphConfigClass loaded;
    if (!loaded.Load(context_.ui(), path, &context_.project)) return;
    // The run's own state, such as the finished channels and array size, survives the loaded file.
    TakeLiveConfiguration(loaded);
    GraphConfig().SetLastSaveLocation(path);
    illegalAxisReported_ = false;
    PrepareChart();
    return;
  }
  if (!GraphConfig().Load(context_.ui(), path, &context_.project)) return;
  GraphConfig().SetRealTime(false);
  GraphConfig().SetPlotting(false);
  illegalAxisReported_ = false;
  PrepareChart();
  context_.data().PlotData(*this, false);
  SetHistoricCaption(path);
}

// Fills in the document head, asks for a name, writes the file and then enters it in the project.
// It returns the chosen path, or an empty text when the user cancels, the project cannot store the
// name or the write fails; in those cases the project gains no file.
std::string SaveGraphFileAs(platform::Ui& ui, const platform::Clock& clock, GraphConfigClass& g, ProjectClass& project,
                            const std::string& filter) {
  g.SetFileId("Galvora_Graph");
  g.SetVersion("3");
  g.SetLastModDate(OleNow(clock));
  g.SetExtraBytes("");
  platform::FileDialogOptions o;
  o.title = "Choose a file to save the graph configuration to...";
  o.filter = filter;
  o.overwritePrompt = true;
  o.fileMustExist = false;
  const std::string last = TrimString(g.LastSaveLocation());
  if (!last.empty()) {
    o.initialDir = FolderOf(last);
    o.fileName = last;
  } else {
    o.initialDir = FolderOf(TrimString(project.GraphDefaultFileName()));
    // The suggested number is one more than the project's graph count: with 2 graphs it offers
    // Graph3.gra.
    o.fileName = "Graph" + std::to_string(project.GraphCount() + 1) + ".gra";
  }
  std::string path = ui.SaveFileDialog(o);
  if (path.empty()) return {};
  // The project files the graph by this name.
  if (!project.CanStoreFileName(path, kNameNotSaved)) return {};
  if (!g.Save(ui, path, project)) return {};
  // AddFile works on a copy, so the path kept and returned stays the one the user chose.
  std::string added = path;
  project.AddFile(added, "", false, false);
  g.SetLastSaveLocation(path);
  return path;
}

void GraphDisplay::SaveGraphConfiguration() {
  const std::string path =
      SaveGraphFileAs(context_.ui(), context_.clock(), GraphConfig(), context_.project, kGraphFileFilter);
  // An empty path means nothing was saved, so the project window and caption stay as they are.
  if (path.empty()) return;
  RefreshProjectWindow(context_.projectWindows());
  SetHistoricCaption(path);
}

// ---- Output -------------------------------------------------------------------------

void GraphDisplay::CopyToClipboardBitmap() { Chart2D1().CopyToClipboard(); }

// Shared by the picture commands. The procedure name serves only the error message, and the
// project is given the file only after the drawing has been written.
void GraphDisplay::SaveImage(ImageFormat format, const char* procedure, const char* filter) {
  platform::FileDialogOptions o;
  o.title = "Enter a file to export to...";
  o.filter = filter;
  o.initialDir = FolderOf(TrimString(context_.project.DataDefaultFileName()));
  o.fileMustExist = false;
  o.overwritePrompt = true;
  std::string name = context_.ui().SaveFileDialog(o);
  if (name.empty()) return;
  std::string error;
  if (!Chart2D1().DrawToFile(name, format, error)) {
    // Nothing written: the project gains no member.
    context_.ui().MsgBox(std::string("Error Detected in Module - frmGraphDisplay (") + procedure + "). " + error +
                             ", Error No. = 75",
                         MsgButtons::OK, MsgIcon::Critical);
    return;
  }
  context_.project.AddFile(name, "", false, false, "123");
  RefreshProjectWindow(context_.projectWindows());
}

void GraphDisplay::OutputToFileBitmap() {
  SaveImage(ImageFormat::Bitmap, "OutputToFileBitmap", "Bitmap (*.bmp)|*.bmp|All files (*.*)|*.*");
}

// Despite the command's name, the picture is written as SVG.
void GraphDisplay::OutputToFileStandardMetafile() {
  SaveImage(ImageFormat::Svg, "OutputToFileStandardMetafile",
            "Scalable Vector Graphics (*.svg)|*.svg|All files (*.*)|*.*");
}

// Prints the chart once, turning the page to landscape for this print if the options demand it.
void GraphDisplay::PrintGraph() {
  platform::BusyCursor busy;
  std::unique_ptr<GraphPrinter> printer = OpenPrinter();
  if (!printer) {
    context_.ui().MsgBox(kPrintError, MsgButtons::OK, MsgIcon::Critical);
    return;
  }
  // Remembers whether the page was turned here, so that a printer already set to landscape is not
  // switched to portrait at the end.
  bool turned = false;
  if (!printer->Landscape() && context_.options.ForceLandscapePrint) {
    printer->SetLandscape(true);
    turned = true;
  }
  std::string error;
  switch (printer->BeginDocument(error)) {
    case PrintStart::Started: {
      // One drawing: the printer makes its own copies of the document.
      const DrawRect rect = PrintRect(printer->PageWidth(), printer->PageHeight(), GraphConfig().PlotType());
      const bool drawn = printer->DrawChart(Chart2D1(), rect);
      // The document is ended even when the drawing failed, so a started print job is closed
      // before the message waits for the user.
      printer->EndDocument();
      if (!drawn) context_.ui().MsgBox(kPrintError, MsgButtons::OK, MsgIcon::Critical);
      break;
    }
    case PrintStart::Failed:
      context_.ui().MsgBox(std::string(kPrintError) + (error.empty() ? "" : ": " + error), MsgButtons::OK,
                           MsgIcon::Critical);
      break;
    // The user's own cancelling brings up no message.
    case PrintStart::Cancelled: break;
  }
  // Each case above leaves by break rather than return, so the orientation is put back after a
  // failed or cancelled print too.
  if (turned) printer->SetLandscape(false);
}

}  // namespace graph
