#pragma once
// The graph window's procedures without its drawing: its configuration and
// window-level state, chart preparation, the live plotting of a running
// experiment and the end of a live graph, the set-up command, the pop-up's
// Load and Save and the output commands. frmGraphDisplay derives from it
// and gives it the chart adapter and the window's controls; tests use it
// with a fake chart. Whoever makes a graph hands it what it works with
// (GraphContext).
//
// The procedures follow the graph window's rule: a step that fails is
// passed over and the next one runs (the model states where it differs).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "graph/Chart.h"
#include "graph/GraphConfig.h"
#include "graph/GraphContext.h"
#include "graph/GraphLayout.h"
#include "graph/GraphServices.h"
#include "shared/RunningExperiments.h"

class DataReaderClass;
class MainChannelClass;
class ProjectClass;

namespace graph {

// Saves a graph configuration through the save dialog, stamped as a graph
// file of this program: the last save location or "Graph<n>.gra" in the
// project's graph folder is proposed. The file joins the project and
// becomes the configuration's location only once written. Returns the
// path written, or "" when the user cancelled or the write failed (the
// save has reported it). The dialog, offering the files `filter` names,
// and the save's messages go to `ui`.
std::string SaveGraphFileAs(platform::Ui& ui, const platform::Clock& clock, GraphConfigClass& g, ProjectClass& project,
                            const std::string& filter);

// The file dialogs' filters for graph configuration files: graph files
// only (the graph window's Save), or graph files and then any file (the
// graph window's Load, and the graph setup dialog's Load and Save).
inline constexpr const char* kGraphFileFilter = "Graph Configuration Files (*.gra)|*.gra";
inline constexpr const char* kGraphOrAnyFileFilter = "Graph Configuration Files (*.gra)|*.gra|All Files (*.*)|*.*";

// The last live point of a trace.
struct RealTimePointType {
  double X = 0;
  double Y = 0;
};

// The window's own controls besides the chart, as the procedures set them.
struct GraphWindowControls {
  std::string caption = "Graph";
  bool visible = false;
  int32_t backColour = 0xFFFFFF;
  bool loadingVisible = false;
  std::string loadingCaption = "Loading data, please wait...";
  int32_t loadingBackColour = 0xFFFFFF;
  int32_t loadingForeColour = 0x808080;
  bool dataLabelVisible = false;
  int32_t dataLabelBackColour = 0xC0C0C0;
  int32_t dataLabelForeColour = 0;
  int16_t dataLabelFontSize = 8;
  bool cursorBarVisible = false;
  // The read-out line (cursor, marked points, zoom messages); the last
  // text stays.
  std::string dataLabelCaption;
  // The cursor bar steps through point numbers 1..cursorBarMax.
  int32_t cursorBarMax = 1;
  int32_t cursorBarValue = 1;
  int32_t cursorBarLargeChange = 10;
  // The progress of a historic load (0..100) with its Cancel button, under
  // the loading label while the load runs.
  bool loadProgressVisible = false;
  int32_t loadProgress = 0;
};

// A run reaches its live graphs as LiveGraph (the engine's channel-complete
// event ends their traces of that channel).
class GraphDisplay : public LiveGraph {
 public:
  static constexpr int kTraces = GraphConfigClass::kTraces;
  // Seconds after its last redraw that a live DC graph redraws regardless.
  static constexpr int64_t kRedrawAfterMs = 5000;

  explicit GraphDisplay(GraphContext context);
  ~GraphDisplay() override;
  GraphDisplay(const GraphDisplay&) = delete;
  GraphDisplay& operator=(const GraphDisplay&) = delete;

  // A handle that expires when the window is unloaded or destroyed: what
  // runs and menus keep of a graph.
  std::weak_ptr<GraphDisplay> Handle() const { return self_; }
  bool Unloaded() const { return unloaded_; }
  // What the graph was made with.
  const GraphContext& Context() const { return context_; }

  // ---- Properties ---------------------------------------------------------------
  // Created when first read while the window holds none.
  GraphConfigClass& GraphConfig();
  void SetGraphConfig(std::shared_ptr<GraphConfigClass> config) { config_ = std::move(config); }
  int16_t RTGraphType = 0;
  bool CloseAfterRT = false;
  // The run that owns a live graph, held weakly; nullptr once it has gone.
  std::shared_ptr<GraphRun> ParentExperimentRunningForm() const { return parent_.lock(); }
  void SetParentExperimentRunningForm(std::weak_ptr<GraphRun> run) { parent_ = std::move(run); }
  int16_t ZoomLevel = 0;
  bool ZoomStartMapRemoved = false;
  bool ConvertingToHistoric = false;
  std::array<int32_t, kTraces> RealTimePointCount{};
  std::array<RealTimePointType, kTraces> LastRealTimePoint{};

  // The data file reader of each trace slot, created when first used.
  DataReaderClass& TraceReaders(int index);

  Chart& Chart2D1() { return *chart_; }
  GraphWindowControls& Controls() { return controls_; }
  // Shows what the procedures changed in Controls().
  void ApplyControls() { ControlsChanged(); }
  const GraphWindowControls& Controls() const { return controls_; }

  // ---- Window steps -------------------------------------------------------------
  // Caption, colours, zoom actions and first layout; runs once.
  void Load();
  // "<experiment file> - Real-time" while a run records into the graph, else "Historic Graph".
  std::string ModeCaption();
  // A historic graph's caption: "Historic Graph - '<file>'" naming its
  // graph file, or else the data file of its first trace in use.
  std::string HistoricCaption();
  // Activate and paint: a live chart draws what it holds.
  void Activate();
  // Lays the window out (chart, read-out, cursor bar, loading label, fonts).
  void Resize();
  // False when the user keeps a plotting live window open.
  bool QueryUnload();
  // Closes the trace readers, clears the run's flag for a live graph and
  // stops its plotting; the window goes (WindowUnloaded).
  void Unload();
  // Closes the window through the unload step.
  void CloseGraph();
  // Runs a member of the graph pop-up menu by name; false when unknown.
  bool CallMember(const std::string& member);
  // Which entries of the graph pop-up menu a right-click on the chart
  // enables: zooming up only while zoomed, scrolling only along the time
  // axis of a historic graph, calculation and filter only for a historic
  // plot against time or another DC quantity.
  struct PopUpEntries {
    bool resetZoom = true, zoomUp = false, scrollTime = false, calculation = false, filter = false;
  };
  PopUpEntries PopUpEnabling();

  // ---- Chart preparation and defaults -------------------------------------------
  void PrepareChart();
  void SetGraphDefaultsRealTime();
  void SetGraphDefaultsHistoric();

  // ---- Live graphs ----------------------------------------------------------------
  void StartRealTimeGraph();
  void PlotPointInRealTimeDC();
  void PlotPointInRealTimeFRA();
  // The value of an axis quantity from live readings; none when the
  // reading cannot give a finite value (no temperature reading, admittance
  // of a zero impedance, capacitance at 0 Hz). An axis quantity live
  // points cannot give shows its message once per graph set-up and is 0.
  std::optional<double> CalculateRealTimeValueDC(int16_t iAxisType, double dSeconds, float nVoltage, float nCurrent,
                                                 float nKelvin);
  std::optional<double> CalculateRealTimeValueFRA(int16_t iAxisType, float nFrequency, float nVreal, float nVimag,
                                                  float nIreal, float nIimag);
  void AdjustAxesForRealTimePoint(const RealTimePointType& Point);
  // Seconds since StartRealTimeGraph on the monotonic clock.
  double ElapsedSeconds() const;

  // What a starting run does with each live graph it opens, before it shows
  // the window and prepares its chart: the run as owner, live defaults, the
  // kind's plot (0 first DC graph, 1 second DC graph, 2 impedance graph),
  // the run's channels on the traces, and the set-up when the user asks.
  void OpenForRun(std::weak_ptr<GraphRun> run, int16_t kind);
  void AutoAssignChannelsToTraces();
  void TerminateTrace(int16_t iUnit, int16_t iChan) override;
  void DrawMultisineRealTime(int16_t iUnit, int16_t iChan, int16_t iStep);
  void StopRealTimeGraph();
  // Closes the window or turns it into a historic graph of the run's files;
  // while the set-up dialog is open this waits until it closes.
  void DrawHistoricFromRealTime();

  // ---- Set-up -----------------------------------------------------------------------
  void ShowConfigForm();
  static bool GraphConfigChanged(GraphConfigClass& a, GraphConfigClass& b);
  bool SetupOpen() const { return setupOpen_; }

  // ---- Graph files --------------------------------------------------------------
  // Opens a graph file into this (new) window: load, prepare, plot, show.
  bool OpenGraphFile(const std::string& path);
  // The pop-up's Load and Save.
  void LoadGraphConfiguration();
  void SaveGraphConfiguration();

  // ---- Output ---------------------------------------------------------------------
  void CopyToClipboardBitmap();
  void OutputToFileBitmap();
  void OutputToFileStandardMetafile();
  void PrintGraph();

 protected:
  // The drawing adapter; the window sets its Qt chart, tests a fake.
  void SetChart(std::unique_ptr<Chart> chart) { chart_ = std::move(chart); }
  // Window hooks; the defaults serve a window without a screen.
  virtual void ControlsChanged() {}
  virtual bool IsMinimized() const { return false; }
  virtual GraphWindowMetrics Metrics() const;
  virtual void PlaceControls(const GraphWindowLayout&) {}
  // The window has been unloaded: it goes (never under its own call).
  virtual void WindowUnloaded() {}
  // Asks the window to close through its unload step.
  virtual void RequestClose();
  virtual void BringFrameToFront() {}
  virtual std::unique_ptr<GraphPrinter> OpenPrinter() { return nullptr; }

 private:
  void ReportIllegalAxis(const std::string& text);
  void SaveImage(ImageFormat format, const char* procedure, const char* filter);
  // Takes a configuration into a live graph, keeping what the run owns.
  void TakeLiveConfiguration(GraphConfigClass& from);
  void ConvertToHistoric();
  void SetHistoricCaption(const std::string& path);
  int32_t ScrollWindow();
  // Calls fn for each enabled trace not completed whose channel is in the
  // hardware list, with that channel.
  void ForEachActiveTrace(const char* plotter,
                          const std::function<void(int16_t, TraceConfigClass&, MainChannelClass*)>& fn);

  GraphContext context_;
  std::shared_ptr<GraphDisplay> self_;
  std::shared_ptr<GraphConfigClass> config_;
  std::unique_ptr<Chart> chart_;
  GraphWindowControls controls_;
  std::weak_ptr<GraphRun> parent_;
  std::array<std::unique_ptr<DataReaderClass>, kTraces> readers_;
  bool loaded_ = false;
  bool unloaded_ = false;
  bool setupOpen_ = false;
  bool historicPending_ = false;
  // An axis quantity live points cannot give was reported since the last
  // set-up.
  bool illegalAxisReported_ = false;
  std::optional<int64_t> startMs_;
  std::optional<int64_t> lastRedrawMs_;
};

}  // namespace graph
