/*
 * Keeps the state of a graph set-up dialog in step with the graph configuration being edited.
 * SetControls fills the page state from the configuration, many setters write to both at once, and
 * GetControls copies the limit boxes and titles back once ValidEntries has accepted them. The
 * configuration reaches its traces through a single trace index, so the code that walks the traces
 * puts the index back on the shown trace afterwards. One set of page fields serves all traces:
 * GetTraceInfo stores it in a trace and SetTraceInfo loads it from one.
 */
#include "graphsetup/GraphSetupModel.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <utility>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "graph/GraphDisplay.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/DialogPaths.h"
#include "shared/FileHeads.h"
#include "shared/Format.h"
#include "shared/PathText.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"
#include "platform/ProgramEnd.h"

namespace graphsetup {

namespace {

constexpr int kTraces = GraphConfigClass::kTraces;

void Warn(platform::Ui& ui, const std::string& text) {
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
}

// The folder of a path; empty for a bare name.
std::string FolderOf(const std::string& path) {
  return path.find_first_of("/\\") == std::string::npos ? std::string() : TrimToDir(path);
}

Page AxisTab(Axis a) {
  switch (a) {
    case Axis::X: return Page::XAxis;
    case Axis::Y: return Page::YAxis;
    default: return Page::Y2Axis;
  }
}

// Per-axis access to the configuration's fields.
struct AxisFields {
  // Member pointers let one piece of code serve the X, Y and Y2 axes. The initialisers in Fields
  // follow the order of these members, so a new member has to be added at the same place in all
  // three rows.
  int16_t (GraphConfigClass::*type)() const;
  void (GraphConfigClass::*setType)(int16_t);
  bool (GraphConfigClass::*log)() const;
  void (GraphConfigClass::*setLog)(bool);
  bool (GraphConfigClass::*autoScale)() const;
  void (GraphConfigClass::*setAuto)(bool);
  double (GraphConfigClass::*min)() const;
  void (GraphConfigClass::*setMin)(double);
  double (GraphConfigClass::*max)() const;
  void (GraphConfigClass::*setMax)(double);
  std::string (GraphConfigClass::*title)() const;
  void (GraphConfigClass::*setTitle)(const std::string&);
};

const AxisFields& Fields(Axis a) {
  using G = GraphConfigClass;
  // The numeric value of Axis is the row number, so the rows must keep the order of that
  // enumeration.
  static const std::array<AxisFields, 3> f{{
      {&G::XAxisType, &G::SetXAxisType, &G::XAxisScaleLog, &G::SetXAxisScaleLog, &G::XAxisScaleAuto,
       &G::SetXAxisScaleAuto, &G::XAxisMin, &G::SetXAxisMin, &G::XAxisMax, &G::SetXAxisMax, &G::XAxisTitle,
       &G::SetXAxisTitle},
      {&G::YAxisType, &G::SetYAxisType, &G::YAxisScaleLog, &G::SetYAxisScaleLog, &G::YAxisScaleAuto,
       &G::SetYAxisScaleAuto, &G::YAxisMin, &G::SetYAxisMin, &G::YAxisMax, &G::SetYAxisMax, &G::YAxisTitle,
       &G::SetYAxisTitle},
      {&G::Y2AxisType, &G::SetY2AxisType, &G::Y2AxisScaleLog, &G::SetY2AxisScaleLog, &G::Y2AxisScaleAuto,
       &G::SetY2AxisScaleAuto, &G::Y2AxisMin, &G::SetY2AxisMin, &G::Y2AxisMax, &G::SetY2AxisMax, &G::Y2AxisTitle,
       &G::SetY2AxisTitle},
  }};
  return f[static_cast<size_t>(a)];
}

constexpr std::array<Axis, 3> kAxes{Axis::X, Axis::Y, Axis::Y2};

}  // namespace

// An axis with nothing selected holds -1 and gives no code, so callers need not test the index
// themselves.
std::optional<int16_t> AxisControls::SelectedCode() const {
  if (selected < 0 || selected >= static_cast<int>(entries.size())) return std::nullopt;
  return entries[static_cast<size_t>(selected)].code;
}

GraphSetupModel::GraphSetupModel(GraphSetupContext context) : context_(context) {}
GraphSetupModel::~GraphSetupModel() = default;

// Makes a default configuration on first use, so there is one to work on at any time. The
// reference dies when SetGraphConfig or LoadFile puts another object in its place; do not hold it
// across those calls.
GraphConfigClass& GraphSetupModel::GraphConfig() {
  if (!config_) config_ = std::make_unique<GraphConfigClass>();
  return *config_;
}

// Takes ownership and leaves the page state as it was, so SetControls has to run before the dialog
// shows the new configuration. After a null pointer the next GraphConfig call starts from a
// default one.
void GraphSetupModel::SetGraphConfig(std::unique_ptr<GraphConfigClass> config) { config_ = std::move(config); }

void GraphSetupModel::NextPage() {
  // Wraps from the last page to the first.
  const int next = (static_cast<int>(page_) + 1) % kPages;
  page_ = static_cast<Page>(next);
}

void GraphSetupModel::SelectShownTrace() { GraphConfig().SetTraceIndex(static_cast<int16_t>(trace_.shown)); }

void GraphSetupModel::FillFileLists() {
  trace_.dcFiles.clear();
  trace_.fraFiles.clear();
  ProjectClass& p = context_.project;
  for (int16_t i = 0; i < p.DataCount(); ++i) {
    // Data reads the entry this index selects. The project's index is left on the last entry
    // afterwards.
    p.SetDataIndex(i);
    const std::string entry = TrimString(p.Data());
    if (entry.empty()) continue;
    const std::string name = TrimOffParentExperiment(entry);
    // The kind is taken from the identity in the file itself, not from its extension. A file with
    // any other identity goes into neither list.
    const std::string id = GetFileID(CreateAbsolutePath(name));
    if (id == "Galvora_Data" || id == "Galvora_DecodedData")
      trace_.dcFiles.push_back(name);
    else if (id == "Galvora_Fra")
      trace_.fraFiles.push_back(name);
  }
}

// ---- Plot type and axes -------------------------------------------------------

void GraphSetupModel::ChoosePlotType(int16_t plotType) {
  // The shown trace's page would otherwise be lost when trace 1 is shown.
  GetTraceInfo(trace_.shown);
  // GetTraceInfo uses the plot type to decide whether the DC or the impedance file is stored, so
  // the page had to be stored while the old type was still set.
  SwitchPlotType(plotType);
}

// Rebuilds the axis lists for plot type n and ends by loading trace 1 into the page. It overwrites
// the page's trace fields without storing them, which suits SetControls, where the configuration
// is the source.
void GraphSetupModel::SwitchPlotType(int16_t n) {
  platform::BusyCursor busy;
  GraphConfigClass& g = GraphConfig();
  selectedPlotType_ = n;
  view_.isotropicEnabled = view_.invertYEnabled = (n == 2);
  AxisControls& y2 = AxisPage(Axis::Y2);
  y2.pageEnabled = (n != 2);
  y2.scaleOptionsEnabled = y2.limitsEnabled = y2.autoEnabled = y2.pageEnabled;
  g.SetTimeAllowed(n == 0);
  // Emptied before the types change, so that no entry of the old plot type can stay selected.
  for (Axis a : kAxes) {
    AxisPage(a).entries.clear();
    AxisPage(a).selected = -1;
  }
  // Only a real change of type puts in the default quantities; running again with the same type
  // keeps the configured ones. Clearing the plotted flag then makes ApplyScaleRule take each
  // quantity's preferred scale instead of the stored one.
  if (g.PlotType() != n) {
    if (n == 0) {
      g.SetXAxisType(0), g.SetYAxisType(1), g.SetY2AxisType(2);
    } else if (n == 1) {
      g.SetXAxisType(23), g.SetYAxisType(24), g.SetY2AxisType(25);
    } else {
      // The Y2 type is left alone, since this plot type has its Y2 page disabled.
      g.SetXAxisType(26), g.SetYAxisType(27);
    }
    g.SetGraphPlotted(false);
  }
  g.SetPlotType(n);
  for (Axis a : kAxes) {
    AxisControls& page = AxisPage(a);
    // SelectCode goes on through SelectAxisEntry, so the title, limit boxes and scale are
    // refreshed along with the selection. The whole list must be filled first, or the code could
    // not be found in it.
    for (int16_t code : AxisCodes(n, a)) page.entries.push_back({GetAxisName(context_.ui, code), code});
    SelectCode(a, (g.*Fields(a).type)());
  }
  trace_.dcFrameVisible = (n == 0);
  trace_.shown = 0;
  SetTraceInfo(0);
}

// A code that the list does not contain leaves the axis without a change, so after the lists were
// cleared it stays unselected.
void GraphSetupModel::SelectCode(Axis a, int16_t code) {
  AxisControls& page = AxisPage(a);
  for (size_t i = 0; i < page.entries.size(); ++i) {
    if (page.entries[i].code == code) {
      SelectAxisEntry(a, static_cast<int>(i));
      return;
    }
  }
}

// Carries one choice of quantity through everything that depends on it: the stored type, the title
// with its unit, the limit boxes and the allowed scale. An index out of range is ignored.
void GraphSetupModel::SelectAxisEntry(Axis a, int index) {
  AxisControls& page = AxisPage(a);
  if (index < 0 || index >= static_cast<int>(page.entries.size())) return;
  page.selected = index;
  GraphConfigClass& g = GraphConfig();
  const AxisFields& f = Fields(a);
  const int16_t code = page.entries[static_cast<size_t>(index)].code;
  (g.*f.setType)(code);
  const int16_t unit = context_.view.TemperatureUnit;
  page.title = page.entries[static_cast<size_t>(index)].text +
               GetAxisUnits(context_.ui, code, false, false, context_.graph.GraphTimeScale, unit);
  const bool autoScale = (g.*f.autoScale)();
  // The new type is already stored at this point, and has to be, because SetAutoScale reads the X
  // type to recognise a time scan.
  if (page.autoScale != autoScale) SetAutoScale(a, autoScale);
  // The boxes get the quantity's own limits, not the configured ones. The configuration's limits
  // stay as they are until GetControls copies the boxes back.
  if (!autoScale) {
    const double lo = GetMin(context_.ui, code, unit), hi = GetMax(context_.ui, code, unit);
    const bool time = (a == Axis::X && code == 0);
    page.minText = time ? TimeLimitText(lo) : NumberLimitText(lo, context_.decimal);
    page.maxText = time ? TimeLimitText(hi) : NumberLimitText(hi, context_.decimal);
  }
  ApplyScaleRule(a, code);
}

// Rule 2 forces a linear scale and locks the choice. Otherwise the choice is open: a graph already
// plotted keeps its stored scale, and a new one starts logarithmic for rule 1 and linear for the
// rest.
void GraphSetupModel::ApplyScaleRule(Axis a, int16_t code) {
  AxisControls& page = AxisPage(a);
  const int16_t rule = GetLogLinAllowance(context_.ui, code);
  if (rule == 2) {
    SetScaleLog(a, false);
    page.scaleOptionsEnabled = false;
    return;
  }
  // A disabled page must not get its scale options back merely because the quantity allows them.
  page.scaleOptionsEnabled = page.pageEnabled;
  if (GraphConfig().GraphPlotted())
    SetScaleLog(a, (GraphConfig().*Fields(a).log)());
  else
    SetScaleLog(a, rule == 1);
}

void GraphSetupModel::SetScaleLog(Axis a, bool log) {
  AxisPage(a).log = log;
  (GraphConfig().*Fields(a).setLog)(log);
}

// Sets the page and the configuration together, and opens the limit boxes only for a manual scale
// on an enabled page.
void GraphSetupModel::SetAutoScale(Axis a, bool on) {
  AxisControls& page = AxisPage(a);
  page.autoScale = on;
  (GraphConfig().*Fields(a).setAuto)(on);
  page.limitsEnabled = !on && page.pageEnabled;
  if (on && a == Axis::X && GraphConfig().XAxisType() == 0) {
    // The time scan: the boxes show the span of the enabled traces.
    int32_t latest = 0;
    GraphConfigClass& g = GraphConfig();
    for (int16_t i = 0; i < kTraces; ++i) {
      g.SetTraceIndex(i);
      auto t = g.TraceConfig();
      if (t->Enabled() && t->PlotEndTime() > latest) latest = t->PlotEndTime();
    }
    // The loop leaves the index on the last trace; without this, the next edit of trace settings
    // would go to that one.
    SelectShownTrace();
    // With no enabled trace that ends after 0 both boxes show zero time. With two enabled traces
    // ending at 1800 and 5400 seconds, the upper box shows 5400 as a time.
    page.minText = "00:00:00";
    page.maxText = TimeLimitText(latest);
  }
}

// ---- Traces -------------------------------------------------------------------

void GraphSetupModel::GetTraceInfo(int traceIndex) {
  GraphConfigClass& g = GraphConfig();
  // The page holds the data of the shown trace, so callers pass trace_.shown, and do so before it
  // changes. Another number would copy the shown trace's settings over that trace.
  g.SetTraceIndex(static_cast<int16_t>(traceIndex));
  auto t = g.TraceConfig();
  t->SetEnabled(trace_.enabled);
  t->SetLegend(trace_.legend);
  if (g.RealTime()) return;  // a live graph keeps its sources and Y2 attachments
  // Only the file for the current plot type is stored. The trace's other file stays in place and
  // is found again when the user switches back.
  if (g.PlotType() == 0) {
    t->SetDataFile(trace_.dcFile);
    t->SetDateTimeMode(trace_.allData);
  } else {
    t->SetFraFile(trace_.fraFile);
  }
  t->SetAttachToY2Axis(trace_.attachY2);
}

// Copies a trace into the page fields. For a graph that is not live it stops after that and leaves
// the file lists as FillFileLists made them.
void GraphSetupModel::WriteTraceIntoPage(TraceConfigClass& t) {
  const GraphConfigClass& g = GraphConfig();
  trace_.legend = TrimString(t.Legend());
  // The file lists show the trace's own file: a trace without one shows
  // none rather than the file of the trace shown before.
  trace_.dcFile = TrimString(t.DataFile());
  trace_.fraFile = TrimString(t.FraFile());
  trace_.allData = t.DateTimeMode();
  trace_.enabled = t.Enabled();
  trace_.sourcesEnabled = !g.RealTime();
  if (!g.RealTime()) return;
  // A live graph's lists hold only the shown trace's own choice; a trace
  // that is off shows nothing and cannot be switched on here.
  std::string& file = ShowsDcSources() ? trace_.dcFile : trace_.fraFile;
  std::vector<std::string>& list = ShowsDcSources() ? trace_.dcFiles : trace_.fraFiles;
  if (t.Enabled()) {
    list.clear();
    if (!file.empty()) list.push_back(file);
    return;
  }
  trace_.enabledCheckEnabled = false;
  file.clear();
  list.clear();
  // The lists of a trace shown earlier must not stay beside an empty file name.
  sources_.units = sources_.channels = sources_.cycles = sources_.steps = sources_.stepRepeats = SourceList{};
}

// Loads a trace into the page in a fixed order: first the fields, then the enabled states that
// depend on them, then the file's index, and last the Y2 attachment. Whatever the page held before
// is lost, so callers store it first if it matters.
void GraphSetupModel::SetTraceInfo(int traceIndex) {
  platform::BusyCursor busy;
  GraphConfigClass& g = GraphConfig();
  g.SetTraceIndex(static_cast<int16_t>(traceIndex));
  trace_.shown = traceIndex;
  auto t = g.TraceConfig();
  // Selecting the trace's file in its list reads nothing; an enabled trace
  // has its file indexed by the enable handling below.
  bSettingTraceInfo_ = true;
  WriteTraceIntoPage(*t);
  bSettingTraceInfo_ = false;
  // Reads trace_.enabled, which WriteTraceIntoPage has just set.
  EnableTraceControls();
  if (!trace_.enabledCheckEnabled) trace_.traceControlsEnabled = trace_.attachY2Enabled = false;
  // A live graph's enabled trace shows its stored choice in the lists.
  if (t->Enabled()) IndexShownFile();
  // Selected again so that the configuration ends on this trace, whatever the indexing left
  // selected.
  g.SetTraceIndex(static_cast<int16_t>(traceIndex));
  if (g.RealTime() || g.PlotType() == 2) {
    // Only the page's flag is cleared here. Other traces may still be attached in the
    // configuration, and ValidEntries deals with those in a complex-plane plot.
    trace_.attachY2 = false;
    trace_.attachY2Enabled = false;
    DisableY2Page();
  } else {
    trace_.attachY2 = t->AttachToY2Axis();
    ShowY2AxisForAttachment();
    trace_.attachY2Enabled = true;
  }
}

// Disables the page and empties its boxes and title. CheckAxisLimits and GetControls look at
// pageEnabled for this reason; otherwise the empty boxes would fail the check and the empty title
// would replace the stored one.
void GraphSetupModel::DisableY2Page() {
  AxisControls& y2 = AxisPage(Axis::Y2);
  y2.pageEnabled = false;
  y2.scaleOptionsEnabled = y2.limitsEnabled = y2.autoEnabled = false;
  y2.title.clear();
  y2.minText.clear();
  y2.maxText.clear();
}

// The old trace is stored first, because SetTraceInfo overwrites the page and moves trace_.shown.
// A number out of range changes nothing.
void GraphSetupModel::ShowTrace(int traceIndex) {
  if (traceIndex < 0 || traceIndex >= kTraces) return;
  GetTraceInfo(trace_.shown);
  SetTraceInfo(traceIndex);
}

void GraphSetupModel::SetTraceEnabled(bool on) {
  trace_.enabled = on;
  SelectShownTrace();
  // Written to the trace at once, since ValidEntries and the time span in SetAutoScale read the
  // traces and not the page.
  GraphConfig().TraceConfig()->SetEnabled(on);
  EnableTraceControls();
  if (on && !GraphConfig().RealTime()) IndexShownFile();
}

// Sets the enabled states from trace_.enabled. Switching off closes the file and source controls;
// switching on does not open the source lists here.
void GraphSetupModel::EnableTraceControls() {
  const bool on = trace_.enabled;
  trace_.traceControlsEnabled = on;
  trace_.attachY2Enabled = on;
  if (on) {
    // A live graph's file and source controls keep the state the dialog
    // gave them when it was filled.
    if (!GraphConfig().RealTime()) trace_.fileControlsEnabled = true;
    return;
  }
  // The style button stays open: a trace that is off can still be styled.
  trace_.fileControlsEnabled = false;
  sources_.listsEnabled = sources_.stepListsEnabled = false;
  sources_.auxOptionEnabled = sources_.auxListEnabled = false;
  sources_.infoEnabled = false;
}

// Changes the page only. The trace itself gets the attachment when GetTraceInfo stores the page.
void GraphSetupModel::SetAttachY2(bool on) {
  if (!trace_.attachY2Enabled) return;
  trace_.attachY2 = on;
  ShowY2AxisForAttachment();
}

// A trace put on the Y2 axis makes the axis visible; nothing in the dialog
// hides it again.
void GraphSetupModel::ShowY2AxisForAttachment() {
  if (!trace_.attachY2 || y2AxisVisible_) return;
  y2AxisVisible_ = true;
  GraphConfig().SetY2AxisEnabled(true);
}

void GraphSetupModel::SetLegendText(const std::string& text) {
  trace_.legend = text;
  SelectShownTrace();
  // The trace holds the legend without its outer blanks while the box
  // keeps what is typed.
  GraphConfig().TraceConfig()->SetLegend(TrimString(text));
}

// A selection in a file list runs the file choice, which stores the file
// in the trace only once it has been indexed.
void GraphSetupModel::SetDcFile(const std::string& file) {
  trace_.dcFile = file;
  ChooseDcFile();
}

void GraphSetupModel::SetFraFile(const std::string& file) {
  trace_.fraFile = file;
  ChooseFraFile();
}

// The choice goes to the trace at once, but the step lists are touched only while the DC source
// lists are open, so that a trace that is off does not get them enabled.
void GraphSetupModel::SetAllData(bool allData) {
  trace_.allData = allData;
  // All data plots no single step: the step lists wait for "Individual step...".
  if (sources_.listsEnabled && ShowsDcSources()) sources_.stepListsEnabled = !allData;
  SelectShownTrace();
  GraphConfig().TraceConfig()->SetDateTimeMode(allData);
}

// ---- View ---------------------------------------------------------------------

void GraphSetupModel::SetGrid(bool on) {
  view_.grid = on;
  GraphConfig().SetGrid(on);
  view_.gridMinorEnabled = on;
  // Minor grid lines go off together with the grid. Switching the grid on again does not bring
  // them back; it only makes their box available.
  if (!on && view_.gridMinor) SetGridMinor(false);
}
void GraphSetupModel::SetGridMinor(bool on) {
  view_.gridMinor = on;
  GraphConfig().SetGridMinor(on);
}
void GraphSetupModel::SetMarkers(bool on) {
  // The markers box is stored as the configuration's cursor flag.
  view_.markers = on;
  GraphConfig().SetCursor(on);
}
void GraphSetupModel::SetLegends(bool on) {
  // This flag is for the whole graph; the text in SetLegendText belongs to one trace.
  view_.legends = on;
  GraphConfig().SetLegend(on);
}
void GraphSetupModel::SetIsotropic(bool on) {
  view_.isotropic = on;
  GraphConfig().SetIsotropic(on);
}
void GraphSetupModel::SetInvertY(bool on) {
  view_.invertY = on;
  GraphConfig().SetInvertYAxis(on);
}

// The panel's number is its place in view_.colours, so SetControls has to fill that array in the
// order of ColourPanel. A cancelled dialog changes neither the panel nor the configuration.
void GraphSetupModel::PickColour(ColourPanel panel) {
  const size_t i = static_cast<size_t>(panel);
  std::optional<int32_t> c = context_.ui.ColourDialog(view_.colours[i]);
  if (!c) return;
  view_.colours[i] = *c;
  GraphConfigClass& g = GraphConfig();
  switch (panel) {
    case ColourPanel::Background: g.SetBackgroundColour(*c); break;
    case ColourPanel::TextAxes: g.SetTextColour(*c); break;
    case ColourPanel::Cursor: g.SetCursorColour(*c); break;
    case ColourPanel::Grid: g.SetGridColour(*c); break;
  }
}

void GraphSetupModel::PickTitleFont() {
  GraphConfigClass& g = GraphConfig();
  platform::FontChoice preset{TrimString(g.TitleFont()), g.TitleBold(), static_cast<double>(g.TitleSize())};
  std::optional<platform::FontChoice> f = context_.ui.FontDialog(preset);
  if (!f) return;  // Cancel keeps the title font
  g.SetTitleFont(f->name);
  g.SetTitleBold(f->bold);
  // The dialog may give a fractional size while the configuration keeps a whole one. In the
  // default rounding mode halves go to the even number: 10.5 becomes 10 and 11.5 becomes 12.
  g.SetTitleSize(static_cast<int16_t>(std::nearbyint(f->size)));
}

// ---- Model to controls and back ---------------------------------------------------

void GraphSetupModel::SetControls() {
  // Brings the whole page state in line with the configuration. The plot type must come first,
  // because it rebuilds the axis lists and writes standard limits and titles, which the later
  // steps replace with the stored ones.
  platform::BusyCursor busy;
  GraphConfigClass& g = GraphConfig();
  const int16_t pt = g.PlotType();
  // An illegal type is reported but does not end the work: the axis lists stay as they were and
  // the remaining controls are still filled.
  if (pt >= 0 && pt <= 2) {
    SwitchPlotType(pt);
  } else {
    context_.ui.MsgBox("Set controls : Illegal plot type", platform::MsgButtons::OK, platform::MsgIcon::Critical);
  }
  SetScaleLog(Axis::X, g.XAxisScaleLog());
  SetScaleLog(Axis::Y, g.YAxisScaleLog());
  SetScaleLog(Axis::Y2, g.Y2AxisScaleLog());
  for (Axis a : kAxes) {
    const AxisFields& f = Fields(a);
    AxisControls& page = AxisPage(a);
    // A live graph is treated as automatic on each axis whatever is stored, and SetAutoScale
    // writes that into the configuration too.
    const bool on = (g.*f.autoScale)() || g.RealTime();
    if (page.autoScale != on) SetAutoScale(a, on);
    if (on) continue;
    // These replace the quantity's own limits, which SelectAxisEntry may have put into the boxes.
    const double lo = (g.*f.min)(), hi = (g.*f.max)();
    if (a == Axis::X && g.XAxisType() == 0) {
      page.minText = TimeLimitText(lo);
      page.maxText = TimeLimitText(hi);
    } else if (a != Axis::Y2 || page.pageEnabled) {
      page.minText = NumberLimitText(lo, context_.decimal);
      page.maxText = NumberLimitText(hi, context_.decimal);
    }
  }
  if (g.RealTime()) {
    for (Axis a : kAxes) {
      AxisPage(a).limitsEnabled = false;
      AxisPage(a).autoEnabled = false;
    }
  }
  // A view box is ticked by the program's own value for set (-1) only: a
  // file's 1 shows clear, while the log and auto flags count any non-zero
  // value.
  auto ticked = [](int16_t stored) { return stored == -1; };
  view_.legends = ticked(g.LegendStored());
  view_.colours = {g.BackgroundColour(), g.TextColour(), g.CursorColour(), g.GridColour()};
  // The setters also write to the configuration. Calling them only on a difference leaves a stored
  // 1 as it is when the box is already clear.
  if (view_.markers != ticked(g.CursorStored())) SetMarkers(ticked(g.CursorStored()));
  if (view_.grid != ticked(g.GridStored())) SetGrid(ticked(g.GridStored()));
  view_.gridMinorEnabled = view_.grid;
  if (view_.gridMinor != ticked(g.GridMinorStored())) SetGridMinor(ticked(g.GridMinorStored()));
  if (view_.isotropic != ticked(g.IsotropicStored())) SetIsotropic(ticked(g.IsotropicStored()));
  if (view_.invertY != ticked(g.InvertYAxisStored())) SetInvertY(ticked(g.InvertYAxisStored()));
  view_.graphTitle = TrimString(g.GraphTitle());
  if (g.RealTime()) trace_.sourcesEnabled = false;
  for (Axis a : kAxes) {
    // A stored title replaces the standard one from SelectAxisEntry. An empty one does not, so an
    // axis without a title of its own shows the quantity's name and unit.
    const std::string stored = TrimString((g.*Fields(a).title)());
    if (!stored.empty() && (a != Axis::Y2 || AxisPage(a).pageEnabled)) AxisPage(a).title = stored;
  }
}

// Copies the limit boxes and titles into the configuration. It reports no errors, so ValidEntries
// has to come first.
void GraphSetupModel::GetControls() {
  GraphConfigClass& g = GraphConfig();
  for (Axis a : kAxes) {
    const AxisFields& f = Fields(a);
    const AxisControls& page = AxisPage(a);
    // The boxes of an automatic axis may show a computed span, which must not replace the stored
    // limits.
    if ((g.*f.autoScale)()) continue;
    bool time = false;
    // The selected entry decides how the text is read; with nothing selected the stored X type
    // does.
    if (a == Axis::X) time = page.SelectedCode().value_or(g.XAxisType()) == 0;
    auto read = [&](const std::string& text) {
      return time ? ReadTimeLimit(text, context_.decimal) : ReadNumberLimit(text, context_.decimal);
    };
    // The entry check has accepted these; a box it did not check (a
    // disabled page) keeps the stored limit.
    if (auto hi = read(page.maxText)) (g.*f.setMax)(*hi);
    if (auto lo = read(page.minText)) (g.*f.setMin)(*lo);
  }
  g.SetXAxisTitle(AxisPage(Axis::X).title);
  // The title of a disabled Y2 page has been cleared, and storing it would erase the title the
  // configuration holds.
  if (AxisPage(Axis::Y2).pageEnabled) g.SetY2AxisTitle(AxisPage(Axis::Y2).title);
  g.SetYAxisTitle(AxisPage(Axis::Y).title);
  g.SetGraphTitle(TrimString(view_.graphTitle));
}

// ---- Entry check ----------------------------------------------------------------

bool GraphSetupModel::CheckAxisLimits(Axis a) {
  AxisControls& page = AxisPage(a);
  if (page.autoScale) return true;
  // A disabled page (the Y2 axis of a complex-plane or live graph) has
  // empty boxes the user cannot fill: nothing there to check.
  if (!page.pageEnabled) return true;
  GraphConfigClass& g = GraphConfig();
  if (a == Axis::X && page.SelectedCode() == 0 && g.TimeAllowed()) {
    const auto hi = ReadTimeLimit(page.maxText, context_.decimal);
    const auto lo = ReadTimeLimit(page.minText, context_.decimal);
    // Equal limits are refused as well as reversed ones, since either would leave no time span to
    // plot.
    if (!hi || !lo || !(*lo < *hi)) {
      Warn(context_.ui, "Invalid date entered");
      // The lower box is marked only when it alone cannot be read. In the other cases, a reversed
      // pair included, the upper box is marked.
      if (!lo && hi) page.minMarked = true;
      else page.maxMarked = true;
      SelectPage(Page::XAxis);
      return false;
    }
    return true;
  }
  // The lower box is tested first, so when both are bad only this one is marked and reported.
  if (!ReadNumberLimit(page.minText, context_.decimal)) {
    Warn(context_.ui, "The entered text does not represent a valid number.");
    page.minMarked = true;
    SelectPage(AxisTab(a));
    return false;
  }
  if (!ReadNumberLimit(page.maxText, context_.decimal)) {
    Warn(context_.ui, "The entered text does not represent a valid number.");
    page.maxMarked = true;
    SelectPage(AxisTab(a));
    return false;
  }
  return true;
}

// Checks the traces first and the axis limits last, and stops at the first problem after showing
// the page concerned. It reads the traces from the configuration, so the shown trace must have
// been stored with GetTraceInfo before.
bool GraphSetupModel::ValidEntries() {
  GraphConfigClass& g = GraphConfig();
  // The loops below move the trace index. The destructor puts it back on the shown trace at
  // whichever return the check ends.
  struct Reselect {
    GraphSetupModel& m;
    ~Reselect() {
      const platform::InDestructor inDestructor;
      m.SelectShownTrace();
    }
  } reselect{*this};
  bool any = false;
  for (int16_t i = 0; i < kTraces; ++i) {
    g.SetTraceIndex(i);
    if (g.TraceConfig()->Enabled()) any = true;
  }
  if (!any) {
    SelectPage(Page::TraceSetup);
    Warn(context_.ui, "Cannot plot a graph because no traces have been enabled.");
    return false;
  }
  for (int16_t i = 0; i < kTraces; ++i) {
    g.SetTraceIndex(i);
    auto t = g.TraceConfig();
    // Only the file that the current plot type uses counts: a trace with just a DC file still
    // lacks one in an impedance plot.
    const std::string file = TrimString(g.PlotType() == 0 ? t->DataFile() : t->FraFile());
    if (t->Enabled() && file.empty()) {
      SelectPage(Page::TraceSetup);
      Warn(context_.ui, "Trace " + std::to_string(i + 1) + " is enabled, but doesn't have a filename specified");
      return false;
    }
  }
  // This is put right rather than refused: the user is told of each attached trace, it is
  // detached, and the check goes on. Traces that are not enabled are covered too.
  if (g.PlotType() == 2) {
    for (int16_t i = 0; i < kTraces; ++i) {
      g.SetTraceIndex(i);
      auto t = g.TraceConfig();
      if (!t->AttachToY2Axis()) continue;
      context_.ui.MsgBox("Trace " + std::to_string(i + 1) +
                                " is attached to the Y2 axis.\r\nYou can't have a Y2 axis for Complex Plane or "
                                "Efficiency plots.\r\nThis trace will be attached to normal Y axis instead.",
                            platform::MsgButtons::OK, platform::MsgIcon::Information);
      t->SetAttachToY2Axis(false);
    }
  }
  for (Axis a : kAxes)
    if (!CheckAxisLimits(a)) return false;
  return true;
}

// ---- Buttons ----------------------------------------------------------------------

bool GraphSetupModel::Ok() {
  // The order matters: the page is stored so that the check sees it, and the boxes are copied only
  // once the check has passed. After a refusal the trace settings are already in the
  // configuration, but the limits and titles are not.
  GetTraceInfo(trace_.shown);
  if (!ValidEntries()) return false;
  GetControls();
  okWasPressed_ = true;
  return true;
}

// Clears only the flag. Changes already written to the working configuration are not undone here.
void GraphSetupModel::Cancel() { okWasPressed_ = false; }

void GraphSetupModel::LoadFile() {
  const std::string last = TrimString(context_.project.GraphDefaultFileName());
  platform::FileDialogOptions opt;
  opt.title = "Choose a graph configuration file to open...";
  opt.filter = graph::kGraphOrAnyFileFilter;
  opt.initialDir = FolderOf(last);
  opt.fileName = last;
  opt.overwritePrompt = false;
  opt.fileMustExist = true;
  std::vector<std::string> chosen = context_.ui.OpenFileDialog(opt);
  if (chosen.empty()) return;
  // Read into a configuration of its own: the working copy changes only
  // when the whole file was read.
  auto loaded = std::make_unique<GraphConfigClass>();
  if (!loaded->Load(context_.ui, chosen.front(), &context_.project)) return;
  // The old configuration is destroyed here, so SetControls has to fetch the new one for itself,
  // and does.
  config_ = std::move(loaded);
  SetControls();
}

// Goes through the same store, check and copy steps as Ok, so a file is written only from entries
// that passed. It does not touch okWasPressed_, because saving does not accept the dialog.
void GraphSetupModel::SaveFile() {
  GetTraceInfo(trace_.shown);
  if (!ValidEntries()) return;
  GetControls();
  // A failed write has been reported by the save; the file then neither
  // joins the project nor becomes the configuration's location.
  // The same files offered as Load offers: graph files, then any file.
  const std::string path =
      graph::SaveGraphFileAs(context_.ui, context_.clock, GraphConfig(), context_.project, graph::kGraphOrAnyFileFilter);
  if (path.empty()) return;
  // The project window is refreshed only when it is loaded, so that its list can show the saved
  // file.
  if (context_.windows.IsLoaded(ProjectWindow::Project)) context_.windows.RefreshProject();
  // The dialog, still the graph configuration, names the file now behind
  // it; it takes its own caption again when it is next opened.
  caption_ = std::string(kDialogCaption) + " - '" + TrimToFile(path) + "'";
}

}  // namespace graphsetup
