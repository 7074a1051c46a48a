#pragma once
// The historic plot of one graph window: reads each enabled trace's data
// file into the trace's reading buffer, works out the plotted values, sets
// the axis limits and hands the points to the chart. Holds the window's
// plot state (plotted points with the result each came from, point counts,
// thinning step, pending scroll, first zoom entry).
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "datafiles/DecodeThreads.h"
#include "datafiles/ResultClass.h"
#include "graph/GraphDisplay.h"
#include "shared/DataSummary.h"
#include "graphload/CursorReadOut.h"
#include "graphload/PlottedQuantities.h"
#include "shared/ViewOptions.h"

class DataReaderClass;
class SystemClass;
namespace platform {
class Ui;
}
struct ResultSelection;

namespace graphload {

// What a historic plot uses of the program around it, handed in by its
// owner: the graph options (the time scale, the cursor's form), the view
// options (the temperature unit), the reading
// the trace buffers take and give one at a time, the hardware list (reached
// when a finished live graph is pointed at its schedule's impedance step)
// the user's decimal character as the program keeps it (empty: "."), and
// the prompt port its boxes and status texts go to (asked for each time: it
// may be replaced while the plot lives).
struct HistoricContext {
  const GraphOptionsType& options;
  const ViewOptionsType& view;
  GraphReadingType& reading;
  std::function<SystemClass&()> system;
  const std::string& decimalChar;
  std::function<platform::Ui&()> ui;
};

// One plotted point; a column that could not be given a finite value stays
// NaN and the point is not drawn.
struct PlotPointType {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  double X = kNone;
  double Y = kNone;
  double Y2 = kNone;
  double XTime = kNone;
  // The 1-based result number of the DC reading in its file; 0 for an
  // impedance point.
  int32_t Result = 0;
};

// Extremes of the drawn columns of one trace (FindHighLow).
struct HighLow {
  double HighX = 0, LowX = 0, HighY = 0, LowY = 0, HighY2 = 0, LowY2 = 0, LowTime = 0, HighTime = 0;
  bool any = false;
};

// The summary and start time of a DC data file. A file without a fitting
// summary gives an empty one (false), never parts of an earlier file's.
bool ReadSummaryInfo(const std::string& path, SummaryArrayType& summary, int32_t& startTime);

// A value in the program's engineering form, taken in single precision
// ("250.000m", "1.500", "1.2345k").
std::string EngText(double v, char decimal);

class HistoricPlot {
 public:
  static constexpr int kTraces = graph::GraphDisplay::kTraces;
  static constexpr int32_t kMaxPoints = TraceConfigClass::kBufferCapacity;
  // Uniform pseudo-random numbers in [0, 1): the thinning and the progress
  // rationing draw from it.
  using Random = std::function<double()>;

  explicit HistoricPlot(HistoricContext context, Random random = {});
  const HistoricContext& Context() const { return context_; }
  // The user's decimal character.
  char Decimal() const { return context_.decimalChar.empty() ? '.' : context_.decimalChar[0]; }

  // Draws the window's historic graph; returns when done or when the
  // window went away while the loader yielded.
  void PlotData(graph::GraphDisplay& g, bool bOkForRealTime);
  bool Loading() const { return loading_; }
  // Asks a running load to stop at its next yield: the window is left
  // without data and says the load was cancelled.
  void CancelLoad() {
    if (loading_) cancelled_ = true;
  }
  // The last load was cancelled.
  bool Cancelled() const { return cancelled_; }

  // Reads the trace's selected readings of a DC data file into its buffer.
  void ReadDataFromFileDC(graph::GraphDisplay& g, const std::string& path, int trace);
  // The same for every trace given, all on one file, in one pass over it:
  // each trace gets the readings its own pass would give.
  void ReadTracesFromFileDC(graph::GraphDisplay& g, const std::string& path, const std::vector<int>& traces);
  // Reads the trace's selected impedance points of a .fra file (versions
  // 3, 4 and 5, each read by its own layout) into its buffer.
  void ReadDataFromFileFRA(graph::GraphDisplay& g, const std::string& path, int trace);
  // Fills one column (axis 1 X, 2 Y, 3 Y2) of a trace's points from its
  // buffer.
  void CalculatePlottedData(graph::GraphDisplay& g, int trace, int axis, int32_t n, int16_t plotType);
  HighLow FindHighLow(graph::GraphDisplay& g, int trace) const;
  // Applies the configured limits of "X", "Y" or "Y2" to the chart.
  void SetAxisLimitsHistoric(graph::GraphDisplay& g, const std::string& axis);
  void AutoScaleHistoric(graph::GraphDisplay& g);

  // ---- Zoom -------------------------------------------------------------------
  static constexpr int16_t kMaxZoomLevel = 9;
  // A zoom gesture is about to set new limits: the present ones go on the
  // stack and the level rises. False (and a beep) at the deepest level,
  // where the chart's zoom gesture is switched off.
  bool ZoomAxisModify(graph::GraphDisplay& g);
  // Back to the limits of the level above; nothing at full size.
  void ZoomUpOneLevel(graph::GraphDisplay& g);
  // Back to the full view of the last plot.
  void ResetZoom(graph::GraphDisplay& g);
  // The chart's view has changed (a plot, a zoom, a reset): the numbered
  // labels of each linear axis are spread a quarter of its span apart,
  // never closer than the chart already numbers them.
  void ModifyEnd(graph::GraphDisplay& g);
  // The window's one-line read-out as the zoom and cursor last wrote it.
  std::string ReadOut;
  GraphCursor Cursor;

  // ---- Marked points ----------------------------------------------------------
  // The point last picked: its 1-based number in its series and the series
  // (1..8, trace + 1); 0 when none.
  int32_t CursorPoint = 0;
  int16_t CursorTrace = 0;
  int32_t MarkedPoint1 = 0, MarkedPoint2 = 0;
  int16_t MarkedTrace1 = 0, MarkedTrace2 = 0;
  void Set1() { MarkedPoint1 = CursorPoint, MarkedTrace1 = CursorTrace; }
  void Set2() { MarkedPoint2 = CursorPoint, MarkedTrace2 = CursorTrace; }
  // The differences between the two marked points' results, into the
  // read-out; nothing when a point is unmarked or its result unreadable.
  void CalcdV(graph::GraphDisplay& g);
  void CalcdI(graph::GraphDisplay& g);
  void CalcOhmDrop(graph::GraphDisplay& g);

  std::array<std::vector<PlotPointType>, kTraces> PlotArray;
  std::array<int32_t, kTraces> TracePointCount{};
  int16_t DecimationStep = 0;
  // The most threads a .dat file's pass decodes on: 0, the default, for
  // the machine's cores, each taking a region of the file at a time; on
  // one thread, ResultsPerChunk results at a time. How many of them pay
  // for the file on this machine now is DecodeThreadChoice's (the
  // reader's ThreadChoice). The user interface gets a turn after each
  // region or chunk.
  int32_t ResultsPerChunk = 1 << 17;
  static constexpr int kDefaultDecodeThreads = 0;
  int DecodeThreads = kDefaultDecodeThreads;
  datafiles::DecodeThreadChoice DecodeThreadChoice = datafiles::ThreadsThatPayNow;
  bool ScrollPending = false;
  bool DrawingFromRealTime = false;
  RunningState Running;
  // The summary and start time of the DC file read last.
  SummaryArrayType DataSummary;
  int32_t DataFileStartTime = 0;
  // Per trace: the frequency of each plotted point of a complex-plane graph.
  std::array<std::vector<double>, kTraces> PointFrequency;
  // Per zoom level: X max, X min, Y max, Y min, Y2 max, Y2 min; entry 0 is
  // the full view after the last plot.
  std::array<std::array<double, 6>, kMaxZoomLevel + 1> ZoomStack{};

 private:
  // Yields to the event loop; false when the load is to stop (the window
  // went, or the user cancelled).
  bool Yield(const std::weak_ptr<graph::GraphDisplay>& handle);
  bool Stopped(const std::weak_ptr<graph::GraphDisplay>& handle) const;
  // The end of a stopped load: a cancelled one is cleared (EndCancelled),
  // a window that went is left alone.
  void EndStopped(const std::weak_ptr<graph::GraphDisplay>& handle, graph::GraphDisplay& g);
  // The main window's progress meter and, while a load runs, the window's
  // own progress.
  void Progress(graph::GraphDisplay& g, float percent);
  // What a cancelled load leaves: no points, the loading label saying so.
  void EndCancelled(graph::GraphDisplay& g);
  // The steps of PlotData. Each reading step returns false when the load
  // is to stop.
  void PrepareChartForLoad(graph::GraphDisplay& g);
  // Reads every enabled trace's file; found tells whether any was there.
  bool ReadTraceFiles(graph::GraphDisplay& g, bool& found);
  // Works out each trace's plotted points from its buffer.
  void CalculateTraces(graph::GraphDisplay& g);
  // The axis limits: the chart's own, the configured ones, or isotropic.
  void SetPlotLimits(graph::GraphDisplay& g);
  // Hands each trace's drawable points to its chart series.
  bool HandTracesToChart(graph::GraphDisplay& g);
  // Draws the plot and keeps its limits as the full view.
  void ShowPlotted(graph::GraphDisplay& g);
  // One pass over a DC file for the traces on it: the reader shared by
  // them (its slot), each trace's share of the pass, the pass itself
  // (false when the load is to stop) and the readings kept into the
  // traces' buffers.
  struct TraceFill;
  int OpenSharedReader(graph::GraphDisplay& g, const std::string& name, const std::vector<int>& traces);
  std::vector<TraceFill> MakeFills(graph::GraphDisplay& g, DataReaderClass& reader, const std::vector<int>& traces,
                                   int slot, ResultSelection& selection);
  bool ReadPass(graph::GraphDisplay& g, DataReaderClass& reader, std::vector<TraceFill>& fills,
                const ResultSelection& selection);
  void BufferFills(graph::GraphDisplay& g, std::vector<TraceFill>& fills);
  // The trace's impedance records of a .fra file, in file order; false
  // when the file does not open or the load is to stop.
  bool ReadFraRecords(const std::weak_ptr<graph::GraphDisplay>& handle, const std::string& path,
                      const TraceConfigClass& t, std::vector<ResultClass>& records);
  // Selects the trace and empties its reading buffer.
  std::shared_ptr<TraceConfigClass> EmptyTrace(GraphConfigClass& cfg, int trace);
  void ApplyZoomEntry(graph::GraphDisplay& g, int16_t level);
  // The results of both marked points, read by their own result numbers
  // through the reader open on each trace's file.
  bool FetchMarked(graph::GraphDisplay& g, ResultClass& r1, ResultClass& r2);
  bool FetchOne(graph::GraphDisplay& g, int32_t point, int16_t series, ResultClass& r);
  // A finished live graph redrawn as a historic one: the impedance trace
  // is pointed at the first impedance step of its channel's schedule.
  void PointAtFirstImpedanceStep(TraceConfigClass& t, int trace);
  std::array<int, kTraces> readerSlot_{0, 1, 2, 3, 4, 5, 6, 7};
  HistoricContext context_;
  Random random_;
  bool loading_ = false;
  bool cancelled_ = false;
  // Result numbers of the readings last buffered per trace, in order.
  std::array<std::vector<int32_t>, kTraces> bufferedResults_;
};

}  // namespace graphload
