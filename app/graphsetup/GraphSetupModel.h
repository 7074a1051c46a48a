#pragma once
// The graph set-up dialog without its widgets: the working copy of one
// graph's configuration, the state of every control the dialog shows, and
// the dialog's handlers (plot type, axis quantities and scales, auto scale,
// the shown trace, view options, the entry check, the transfer between
// controls and configuration, and loading and saving a graph file). The
// window shows this state and calls these handlers; tests call them
// directly.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graph/GraphConfig.h"
#include "graph/TraceStyle.h"
#include "graphsetup/DataFileIndex.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"

class ProjectClass;
class ProjectWindows;
class SystemClass;
namespace platform {
class Clock;
class Ui;
}

namespace graphsetup {

enum class Axis { X = 0, Y = 1, Y2 = 2 };

// Pages of the tab strip, in tab order.
enum class Page { PlotType = 0, TraceSetup, XAxis, YAxis, Y2Axis, View };
constexpr int kPages = 6;

struct AxisEntry {
  std::string text;
  int16_t code = 0;
};

// One axis page: quantity list, title, limits, auto scale and scale option.
struct AxisControls {
  std::vector<AxisEntry> entries;
  int selected = -1;  // entry index, -1 none
  std::string title;
  std::string minText;
  std::string maxText;
  bool autoScale = false;     // "Auto scale ?"
  bool log = false;           // "Logarithmic :" selected, else "Linear :"
  bool pageEnabled = true;    // the Y2 page is disabled on complex-plane and live graphs
  bool scaleOptionsEnabled = true;
  bool limitsEnabled = true;  // "Min :", "Max :" and their boxes
  bool autoEnabled = true;
  bool minMarked = false;     // yellow after a rejected entry
  bool maxMarked = false;
  // Quantity code of the selected entry, or nothing.
  std::optional<int16_t> SelectedCode() const;
};

// The "Trace Setup" page of the shown trace.
struct TraceControls {
  int shown = 0;  // trace index 0..7 (the label shows shown + 1)
  bool enabled = false;
  bool attachY2 = false;
  bool attachY2Enabled = true;
  std::string legend;
  std::string dcFile;   // text of the DC data file list
  std::string fraFile;  // text of the impedance data file list
  bool allData = false; // "All data (10000 points max)" rather than "Individual step..."
  bool dcFrameVisible = true;  // DC source frame, else the impedance one
  bool sourcesEnabled = true;  // file, unit, channel and step selectors
  // The file list with its browse and information buttons: open while the
  // shown trace of a historic graph is enabled.
  bool fileControlsEnabled = false;
  // "Attach to Y2 axis?", the legend and its label: open while the shown
  // trace is enabled.
  bool traceControlsEnabled = false;
  // A disabled trace of a live graph closes "Enabled ?" for the rest of
  // the dialog's use.
  bool enabledCheckEnabled = true;
  // The project's data files, as the two file lists offer them.
  std::vector<std::string> dcFiles;
  std::vector<std::string> fraFiles;
};

// One source list of the "Trace Setup" page and its selected entry.
struct SourceList {
  std::vector<ListEntry> entries;
  int selected = -1;  // entry index, -1 none
};

// The source lists of the shown trace, built from the data file indexed
// last: unit, main channel, voltage source, schedule repeat, step and step
// loop, with the controls the file choice enables.
struct SourceControls {
  SourceList units, channels, auxSources, cycles, steps, stepRepeats;
  bool listsEnabled = false;      // unit and channel lists, data-source options
  bool stepListsEnabled = false;  // schedule repeat, step and step loop
  bool auxOptionEnabled = false;
  bool auxListEnabled = false;
  bool auxSelected = false;       // the auxiliary data-source option is selected
  bool infoEnabled = false;
};

struct ViewControls {
  std::string graphTitle;
  bool grid = false;
  bool gridMinor = false;
  bool gridMinorEnabled = false;
  bool markers = true;
  bool legends = false;
  bool isotropic = false;
  bool isotropicEnabled = false;
  bool invertY = false;
  bool invertYEnabled = false;
  // Background, text and axes, cursor, grid (0x00BBGGRR).
  std::array<int32_t, 4> colours{};
};

enum class ColourPanel { Background = 0, TextAxes, Cursor, Grid };

// Buttons of the data-file information window.
enum class InfoButton { Table, TableFra, Graph, Repair, Convert, Decomp };

// The data-file information window on a trace's file, with the buttons
// the set-up dialog closes there (the ones that would open another window
// on the file while the dialog is up).
struct DataInfoRequest {
  std::string path;
  std::vector<InfoButton> disabled;
};

inline constexpr const char* kDialogCaption = "Graph Configuration";
inline constexpr int kHelpContextId = 16;
// The caption colour of a colour panel: white on black, black otherwise.
int32_t PanelCaptionColour(int32_t panelColour);

// Limit texts: seconds as "hh:mm:ss" on a time axis, else a number in the
// user's decimal form; and back. Both sides of the dialog (the entry check
// and the transfer into the configuration) read with these.
std::string TimeLimitText(double seconds);
std::string NumberLimitText(double value, char decimal);
std::optional<double> ReadTimeLimit(const std::string& text, char decimal);
std::optional<double> ReadNumberLimit(const std::string& text, char decimal);

// The quantity codes each plot type offers on an axis (empty for a plot
// type outside 0..2, and for the Y2 axis of the complex plane).
std::vector<int16_t> AxisCodes(int16_t plotType, Axis axis);

// What the dialog uses of the program around it, handed in by whoever opens
// it: the project whose data files it lists (its last graph and data files
// start the file dialogs), the hardware list naming the units, the project
// window refreshed once a graph file is saved, the graph and view options
// (the time scale and temperature unit of the axis titles and default
// limits), the user's decimal character of the limits, and the prompt
// port its messages, file and font choosers and status line go to.
struct GraphSetupContext {
  ProjectClass& project;
  SystemClass& system;
  ProjectWindows& windows;
  const GraphOptionsType& graph;
  const ViewOptionsType& view;
  char decimal = '.';
  platform::Ui& ui;
  // The clock a saved graph file is dated by.
  const platform::Clock& clock;
};

class GraphSetupModel {
 public:
  explicit GraphSetupModel(GraphSetupContext context);
  ~GraphSetupModel();

  GraphConfigClass& GraphConfig();
  void SetGraphConfig(std::unique_ptr<GraphConfigClass> config);
  bool OkWasPressed() const { return okWasPressed_; }
  // The dialog's caption: "Graph Configuration", and after a save the
  // graph file it was saved to.
  const std::string& Caption() const { return caption_; }

  AxisControls& AxisPage(Axis a) { return axes_[static_cast<size_t>(a)]; }
  const AxisControls& AxisPage(Axis a) const { return axes_[static_cast<size_t>(a)]; }
  TraceControls& TracePage() { return trace_; }
  ViewControls& ViewPage() { return view_; }
  Page SelectedPage() const { return page_; }
  void SelectPage(Page p) { page_ = p; }
  // Ctrl+Tab: the next page, after the last the first.
  void NextPage();
  // The plot type whose option is selected, -1 none.
  int16_t SelectedPlotType() const { return selectedPlotType_; }

  // Fills the two file lists from the project's data files: DC data files
  // (raw or decoded) and impedance files, by their ids.
  void FillFileLists();

  // ---- Model to controls and back ----
  void SetControls();
  void GetControls();

  // ---- Plot type and axes ----
  // The user picks a plot type: the shown trace's page is stored first.
  void ChoosePlotType(int16_t plotType);
  // The plot-type switch itself (also run by SetControls).
  void SwitchPlotType(int16_t plotType);
  void SelectAxisEntry(Axis a, int index);
  void SetScaleLog(Axis a, bool log);
  void SetAutoScale(Axis a, bool on);

  // ---- Traces ----
  void GetTraceInfo(int traceIndex);
  void SetTraceInfo(int traceIndex);
  // The trace selector: stores the shown trace and shows another (0..7).
  void ShowTrace(int traceIndex);
  void SetTraceEnabled(bool on);
  void SetAttachY2(bool on);
  void SetLegendText(const std::string& text);
  void SetDcFile(const std::string& file);
  void SetFraFile(const std::string& file);
  void SetAllData(bool allData);
  // The trace style button: the style dialog edits the shown trace.
  void EditShownTraceStyle(graph::TraceStyleView& dialog);

  // ---- Trace sources ----
  SourceControls& Sources() { return sources_; }
  // The file choice: indexes the file named by the shown plot type's file
  // list and refills the source lists; does nothing while the shown
  // trace's file is being selected. A refused file leaves the trace as it was.
  void ChooseDcFile();
  void ChooseFraFile();
  // The browse buttons: a file chosen in the open dialog is selected in
  // its list (added when the list does not hold it written the same way)
  // and indexed. Cancel changes nothing.
  void BrowseDcFile();
  void BrowseFraFile();
  // The information button beside the shown plot type's file list: the
  // window to open, or nothing while the list shows no file.
  std::optional<DataInfoRequest> TraceInfoRequest();
  void ChooseUnit(int index);
  void ChooseChannel(int index);
  void ChooseAuxSource(int index);
  void SetChannelSource(int16_t source);  // 0 main channel, 1 auxiliary
  void ChooseCycle(int index);
  void ChooseStep(int index);
  void ChooseStepRepeat(int index);
  // The indexes of the files read last (the lists belong to these).
  const DcFileIndex& LastDcIndex() const { return dcIndex_; }
  const FraFileIndex& LastFraIndex() const { return fraIndex_; }

  // ---- View ----
  void SetGrid(bool on);
  void SetGridMinor(bool on);
  void SetMarkers(bool on);
  void SetLegends(bool on);
  void SetIsotropic(bool on);
  void SetInvertY(bool on);
  // The colour dialog for a panel; Cancel changes nothing.
  void PickColour(ColourPanel panel);
  // The font dialog for the graph title; Cancel changes nothing.
  void PickTitleFont();

  // ---- Buttons ----
  bool ValidEntries();
  // True when the dialog may close.
  bool Ok();
  void Cancel();
  void LoadFile();
  void SaveFile();

 private:
  void WriteTraceIntoPage(TraceConfigClass& t);
  void ApplyScaleRule(Axis a, int16_t code);
  void SelectCode(Axis a, int16_t code);
  void DisableY2Page();
  bool CheckAxisLimits(Axis a);
  void SelectShownTrace();
  bool ShowsDcSources();
  void IndexShownFile();
  void FillRealTimeSources();
  void RemoveShownFileEntry(bool dc);
  // Reports a file the index refused; true when it was refused.
  bool Refused(IndexResult result, bool dc, const std::string& path);
  void FillUnits(const std::vector<int32_t>& units);
  // Enables the shown trace's controls as its "Enabled ?" box stands.
  void EnableTraceControls();
  void ShowY2AxisForAttachment();
  void Browse(bool dc);

  GraphSetupContext context_;
  std::unique_ptr<GraphConfigClass> config_;
  std::string caption_ = kDialogCaption;
  std::array<AxisControls, 3> axes_{};
  TraceControls trace_{};
  ViewControls view_{};
  Page page_ = Page::PlotType;
  int16_t selectedPlotType_ = -1;
  bool okWasPressed_ = false;
  // Set while SetTraceInfo selects the shown trace's file: nothing is read.
  bool bSettingTraceInfo_ = false;
  // The Y2 axis's hidden "Visible ?" box: clear when the dialog is made,
  // ticked by the first trace attached to the axis.
  bool y2AxisVisible_ = false;
  SourceControls sources_{};
  DcFileIndex dcIndex_{};
  FraFileIndex fraIndex_{};
};

}  // namespace graphsetup
