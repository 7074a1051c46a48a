/*
 * Runs one load of a graph window's stored data, from the data files to the drawn chart, and
 * tidies the window when the load is stopped. PlotData drives it: the files fill one buffer per
 * trace, each buffer becomes rows of PlotArray one axis at a time, the axis limits are set, and
 * the rows go to the chart as one batch. The steps share the configuration's trace index and
 * context_.reading, so each selects its trace before using it. Events run inside the load, so the
 * window may close or the user cancel at any Yield, and callers must return when it gives false.
 */
#include "graphload/HistoricPlot.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "datafiles/FraReaderClass.h"
#include "hardware/System.h"
#include "hardware/Unit.h"
#include "hardware/MainCh.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/Diagnostics.h"
#include "platform/binio.h"
#include "shared/DbgTrace.h"
#include "shared/Folders.h"
#include "shared/Pacing.h"
#include "shared/ProjectPaths.h"
#include "shared/GraphOptions.h"
#include "shared/Mathsfun.h"
#include "platform/ProgramEnd.h"

namespace graphload {
namespace {

using graph::Axis;
using graph::ChartPoint;
using graph::GraphDisplay;

// The engine sits behind a shared_ptr because std::function needs a copyable target; copies of the
// returned function then draw from one sequence instead of each repeating the same numbers. Values
// lie from 0 up to, but not including, 1. It serves only a plot constructed without a generator of
// its own.
HistoricPlot::Random DefaultRandom() {
  auto engine = std::make_shared<std::mt19937_64>(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

bool Finite(double v) { return std::isfinite(v); }

// Gives the cell itself, not a copy, so CalculatePlottedData can write the current row and read
// the previous one through the same call. Any axis other than 1 or 2 is taken as Y2.
double& Column(PlotPointType& p, int axis, bool timeX) {
  if (axis == 1) return timeX ? p.XTime : p.X;
  return axis == 2 ? p.Y : p.Y2;
}

}  // namespace

HistoricPlot::HistoricPlot(HistoricContext context, Random random)
    : context_(std::move(context)), random_(random ? std::move(random) : DefaultRandom()) {}

// True once the window has gone, has been unloaded or the load was cancelled. It asks through the
// weak handle, because a plain reference to the window may already dangle when this is called.
bool HistoricPlot::Stopped(const std::weak_ptr<GraphDisplay>& handle) const {
  auto g = handle.lock();
  return !g || g->Unloaded() || cancelled_;
}

// The event loop runs here, so a Cancel click or the window's closing takes effect during this
// call. After false the caller must not touch its window reference; EndStopped sorts out whether
// the window is still there.
bool HistoricPlot::Yield(const std::weak_ptr<GraphDisplay>& handle) {
  SometimesDoEvents();
  return !Stopped(handle);
}

// Takes both the handle and the reference: the reference is used only after the lock has shown the
// window to be alive, and the locked pointer keeps it alive until EndCancelled returns.
void HistoricPlot::EndStopped(const std::weak_ptr<GraphDisplay>& handle, GraphDisplay& g) {
  // A window that went is not touched again.
  auto window = handle.lock();
  if (window && !window->Unloaded()) EndCancelled(g);
}

// Outside a load only the main window's meter moves, which is why PlotData raises loading_ before
// its first call.
void HistoricPlot::Progress(GraphDisplay& g, float percent) {
  SetProgressMeter(context_.ui(), percent);
  if (!loading_) return;
  // The window redraws its bar only when the whole percentage changes.
  graph::GraphWindowControls& c = g.Controls();
  // The fraction is cut off, so 41.2 and then 41.9 both give 41 and the second call returns
  // without applying the controls again.
  const int32_t whole = static_cast<int32_t>(percent);
  if (c.loadProgressVisible && c.loadProgress == whole) return;
  c.loadProgressVisible = true;
  c.loadProgress = whole;
  g.ApplyControls();
}

// Leaves the window as an empty, hidden chart with the cancelled caption. A load can stop while
// files are still being read, before PlotData opened the batch, so the batch is ended only if one
// is open. The point counts and the rows are cleared together, as code that goes by a count would
// otherwise index rows that no longer exist.
void HistoricPlot::EndCancelled(GraphDisplay& g) {
  graph::Chart& c = g.Chart2D1();
  for (int grp = 1; grp <= graph::Chart::kGroups; ++grp) c.ClearGroup(grp);
  c.SetVisible(false);
  if (c.IsBatched()) c.SetBatched(false);
  // Nothing is left for the cursor or the marked points to read.
  TracePointCount.fill(0);
  for (auto& points : PlotArray) points.clear();
  for (auto& results : bufferedResults_) results.clear();
  graph::GraphWindowControls& ctl = g.Controls();
  ctl.loadingVisible = true;
  ctl.loadingCaption = "Loading cancelled";
  ctl.loadProgressVisible = false;
  ctl.dataLabelVisible = false;
  ctl.cursorBarVisible = false;
  context_.ui().SetStatusText("");
  float none = 0;
  SetProgressMeter(context_.ui(), none);
  g.ApplyControls();
}

// Besides emptying the trace, this leaves the configuration's trace index on it. The file result
// numbers go with the readings, because CalculateTraces pairs the two by position and old numbers
// would label new points.
std::shared_ptr<TraceConfigClass> HistoricPlot::EmptyTrace(GraphConfigClass& cfg, int trace) {
  cfg.SetTraceIndex(static_cast<int16_t>(trace));
  auto t = cfg.TraceConfig();
  t->ResetChannelProcessorBufferCount();
  t->ResetChannelProcessorIndexes();
  bufferedResults_[trace].clear();
  return t;
}

namespace {

// Points handed to the chart between two yields.
constexpr int32_t kDrawBlock = 1000;

// Impedance arithmetic in 32-bit parts, as everywhere else in the
// program: a record without current gives 0 + 0j, never a NaN point.
ComplexType FraCurrent(const ResultClass& x) {
  return MakeComplex(static_cast<float>(x.CurrentReal), static_cast<float>(x.CurrentImaginary));
}

// Voltage over current, as complex numbers: 2 + 0j volts over 0 + 1j amperes gives 0 - 2j ohms.
ComplexType FraImpedance(const ResultClass& x) {
  return ComplexDiv(MakeComplex(static_cast<float>(x.VoltageReal), static_cast<float>(x.VoltageImaginary)),
                    FraCurrent(x));
}

// Puts one impedance record into the trace's buffer; false when the
// buffer is full.
bool BufferFraReading(platform::Ui& ui, TraceConfigClass& t, GraphReadingType& c, const ResultClass& x) {
  // The reading passed in is the one shared by the whole plot, so every field a later step takes
  // from an impedance reading has to be written here; a field left out keeps what an earlier
  // reading put there.
  c.DateTime = x.DateTime;
  c.PointNumber = x.PointNumber;
  c.Frequency = x.Frequency;
  c.Unit = x.Unit;
  c.Channel = x.Channel;
  c.Step = x.Step;
  c.StepRepeat = x.StepRepeat;
  c.FraScheduleRepeat = x.ScheduleRepeat;
  c.VoltageReal = x.VoltageReal;
  c.VoltageImaginary = x.VoltageImaginary;
  c.CurrentReal = x.CurrentReal;
  c.CurrentImaginary = x.CurrentImaginary;
  const ComplexType z = FraImpedance(x);
  c.ImpedanceReal = z.Real;
  c.ImpedanceImaginary = z.Imaginary;
  c.ImpedanceMagnitude = ComplexMag(z);
  if (t.AddReadingToBuffer(-1, true, c) == 0) return true;
  // The trace holds its first points only; the user learns that the rest
  // of the sweep is not drawn.
  ui.MsgBox("Buffer overflow detected", platform::MsgButtons::OK, platform::MsgIcon::Critical);
  return false;
}

// The inputs a trace's impedance points come from, as the reader numbers
// them (1-based).
struct FraInputs {
  // With both flags false the trace plots its main channel; auxData alone plots the auxiliary
  // input, and difference needs both inputs.
  bool auxData = false;
  bool difference = false;
  int16_t auxChannel = 0;
  int16_t mainChannel = 0;
};

FraInputs FraInputsOf(const TraceConfigClass& t) {
  const int16_t aux = t.AuxiliaryVoltageChannel();
  FraInputs in;
  in.auxData = t.ChannelSource() == 1;
  // A negative auxiliary channel asks for main minus auxiliary, and its size names the channel.
  // Auxiliary channel -2 on main channel 0 gives difference true, auxChannel 15 + 2 + 1 = 18 and
  // mainChannel 1.
  in.difference = in.auxData && aux < 0;
  in.auxChannel = static_cast<int16_t>(15 + std::abs(aux) + 1);
  in.mainChannel = static_cast<int16_t>(t.ChannelNumber() + 1);
  return in;
}

// Buffers the trace's points of the records read: those of its input, or,
// for a difference trace, one point per main record and the first
// auxiliary record after it.
void BufferFraRecords(platform::Ui& ui, TraceConfigClass& t, GraphReadingType& reading, const FraInputs& in,
                      const std::vector<ResultClass>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (!in.difference) {
      const int16_t input = in.auxData ? in.auxChannel : in.mainChannel;
      if (records[i].Channel == input && !BufferFraReading(ui, t, reading, records[i])) break;
      continue;
    }
    // A difference point: a main record and the first record of the
    // auxiliary input after it; the voltage becomes (Zm - Za) x I.
    if (records[i].Channel != in.mainChannel) continue;
    // The search starts just after the main record, so an auxiliary record that comes before it is
    // not paired with it. A main record with no auxiliary record after it gives no point.
    for (size_t j = i + 1; j < records.size(); ++j) {
      if (records[j].Channel != in.auxChannel) continue;
      ResultClass p = records[j];
      // BufferFraReading divides voltage by current again, so the impedance difference is first
      // turned back into a voltage with the auxiliary record's own current. With Zm = 5, Za = 3
      // and I = 2 the voltage becomes 4, and 4 / 2 gives the wanted 2.
      const ComplexType w = ComplexMul(ComplexSub(FraImpedance(records[i]), FraImpedance(p)), FraCurrent(p));
      p.VoltageReal = w.Real;
      p.VoltageImaginary = w.Imaginary;
      // The break below leaves only the inner loop; moving i to the end stops the outer one too,
      // so a full buffer brings up one message and not one per remaining pair.
      if (!BufferFraReading(ui, t, reading, p)) i = records.size();
      break;
    }
  }
}

}  // namespace

// Returns false both when the file does not open and when the load is stopped; in either case the
// caller buffers nothing.
bool HistoricPlot::ReadFraRecords(const std::weak_ptr<GraphDisplay>& handle, const std::string& path,
                                  const TraceConfigClass& t, std::vector<ResultClass>& records) {
  // The reader reads each version by its own layout, stops at the end
  // marker and never reads a record cut by the file's end.
  FraReaderClass reader(context_.ui());
  reader.Filename = path;
  reader.Unit = t.UnitNumber();
  reader.Channel = -1;
  if (!reader.OpenFile()) return false;
  ResultClass r;
  for (int32_t k = 1;; ++k) {
    reader.Start = k;
    if (!reader.GetResult(r)) break;
    // Records number units from 1 and traces from 0, so trace unit 0 takes records of unit 1. The
    // channel is not tested here: a difference trace needs the records of two inputs, and
    // BufferFraRecords picks them out.
    if (r.Unit == t.UnitNumber() + 1 && r.ScheduleRepeat == t.CycleNumber() && r.Step == t.StepNumber() &&
        r.StepRepeat == t.StepRepeatNumber() && (r.Status & 0x10) != 0)
      records.push_back(r);
    if (!Yield(handle)) return false;
  }
  reader.CloseFile();
  return true;
}

void HistoricPlot::ReadDataFromFileFRA(GraphDisplay& g, const std::string& path, int trace) {
  const auto handle = g.Handle();
  GraphConfigClass& cfg = g.GraphConfig();
  // Emptying comes before the file is opened, so a file that cannot be read leaves the trace
  // without points rather than with those of the last plot.
  auto t = EmptyTrace(cfg, trace);
  DbgBox("Plotting Impedance : Un= " + std::to_string(t->UnitNumber() + 1) +
         ",Ch= " + std::to_string(t->ChannelNumber() + 1) + ",St= " + std::to_string(t->StepNumber()) +
         ",Cy= " + std::to_string(t->CycleNumber()) + ",Lp= " + std::to_string(t->StepRepeatNumber()));

  // Must come before the records are read, as it may change the step, repeat and cycle that
  // ReadFraRecords compares them with.
  if (DrawingFromRealTime) PointAtFirstImpedanceStep(*t, trace);

  const FraInputs inputs = FraInputsOf(*t);
  std::vector<ResultClass> records;
  if (!ReadFraRecords(handle, path, *t, records)) return;
  BufferFraRecords(context_.ui(), *t, context_.reading, inputs, records);
  Progress(g, 0);
}

void HistoricPlot::PointAtFirstImpedanceStep(TraceConfigClass& t, int trace) {
  DbgBox("Converting a RT->Hist impedance");
  DbgBox("Scanning for first impedance step");
  const int16_t unit = t.UnitNumber(), chan = t.ChannelNumber();
  // Stays -1 when the unit or channel is out of range, when the schedule has no impedance step or
  // when the scan throws; all three end in the same message and leave the trace's own selection as
  // it was.
  int16_t firmwareStep = -1;
  try {
    if (unit >= 0 && unit < 12 && chan >= 0 && chan < 8) {
      SystemClass& sys = context_.system();
      sys.SetUnitIndex(unit);
      UnitClass& u = sys.Unit();
      u.SetMainChannelIndex(chan);
      ScheduleClass& sched = u.MainChannel().Schedule();
      for (int16_t i = 0; i < sched.StepCount; ++i) {
        sched.StepIndex = i;
        DbgBox("Step " + std::to_string(i + 1));
        if (sched.Step().StepType == StepTypeImpedance) {
          DbgBox("Found first impedance step = " + std::to_string(i + 1));
          // The trace takes the step's firmware number, not its position i in the schedule, and
          // the record filter then compares that number with each record's step.
          firmwareStep = sched.Step().FirmwareStepNumber;
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    DbgBox(std::string("Scanning for first impedance step : ") + e.what());
  }
  if (firmwareStep < 0) {
    context_.ui().MsgBox("No impedance steps were found for trace " + std::to_string(trace + 1),
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  t.SetStepNumber(firmwareStep);
  t.SetStepRepeatNumber(1);
  t.SetCycleNumber(1);
}

// Fills one axis column of the trace's rows, so a trace needs one call for X and one for Y or Y2,
// both with the same n to keep the columns in step. The buffer's read position must be reset
// before each call. If the buffer ends before n readings, the remaining rows keep the values they
// had.
void HistoricPlot::CalculatePlottedData(GraphDisplay& g, int trace, int axis, int32_t n, int16_t plotType) {
  DbgBox("CalculatePlottedData : Axis = " + std::to_string(axis) + ", Trace = " + std::to_string(trace + 1));
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetTraceIndex(static_cast<int16_t>(trace));
  auto t = cfg.TraceConfig();
  const bool fra = plotType != 0;
  const int16_t code = axis == 1 ? cfg.XAxisType() : axis == 2 ? cfg.YAxisType() : cfg.Y2AxisType();
  auto& points = PlotArray[trace];
  if (static_cast<int32_t>(points.size()) < n) points.resize(n);

  // Time goes into XTime and not X; HandTracesToChart chooses between the two by the same axis
  // type.
  if (code == 0) {
    if (axis != 1) return;  // time only on the X axis
    for (int32_t k = 0; k < n; ++k) {
      if (t->GetReadingFromBuffer(-1, fra, context_.reading) != 0) break;
      points[k].XTime = AxisTime(context_.reading.ElapsedSeconds, context_.options.GraphTimeScale);
    }
    return;
  }
  if (!IsLegalCode(code)) {
    context_.ui().MsgBox("Illegal axis type detected in CalculatePlottedData", platform::MsgButtons::OK,
                          platform::MsgIcon::Critical);
    return;
  }
  const bool timeX = false;  // a quantity other than time fills X itself
  std::vector<double> seconds;
  if (code == 26 && plotType == 2) PointFrequency[trace].clear();
  int32_t processed = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (t->GetReadingFromBuffer(-1, fra, context_.reading) != 0) break;
    const GraphReadingType& r = context_.reading;
    double& cell = Column(points[k], axis, timeX);
    if (axis == 1 && code == 23) points[k].X = r.Frequency;
    // An auxiliary temperature of -1 marks a reading without one, and the row repeats the previous
    // row's value: 25, -1, -1, 26 plots as 25, 25, 25, 26. Before the first real temperature there
    // is nothing to repeat, so the row has no value.
    if (code == 10 && r.AuxTemperature == -1) {
      cell = k > 0 ? Column(points[k - 1], axis, timeX) : PlotPointType::kNone;
    } else {
      const auto v = QuantityValue(code, r, Running, t->ChannelSource(), context_.view.TemperatureUnit);
      cell = v ? *v : PlotPointType::kNone;
    }
    // Kept in a list of its own because the second pass below needs each row's time after the
    // shared reading has moved on.
    if (code == 8) seconds.push_back(r.ElapsedSeconds);
    if (code == 26 && plotType == 2) PointFrequency[trace].push_back(r.Frequency);
    ++processed;
  }
  if (code == 8) {
    // The second differential: the first one differentiated again over the
    // readings' own times (in seconds, whatever the time axis shows).
    RunningState again{0, static_cast<double>(t->PlotStartTime())};
    for (int32_t k = 0; k < processed; ++k) {
      double& cell = Column(points[k], axis, timeX);
      if (!Finite(cell)) {
        // A row without a value moves the time on but keeps the last differential, so the next row
        // is divided by the time since this one.
        again.PreviousTime = seconds[k];
        continue;
      }
      const float d = static_cast<float>(cell);
      const float dd = static_cast<float>((d - again.RunningValue) / (seconds[k] - again.PreviousTime));
      again.RunningValue = d;
      again.PreviousTime = seconds[k];
      // Two readings at the same time divide by zero; the result is not finite and the row is left
      // without a value.
      cell = std::isfinite(dd) ? dd : PlotPointType::kNone;
    }
  }
}

bool ReadSummaryInfo(const std::string& path, SummaryArrayType& summary, int32_t& startTime) {
  // Both outputs are cleared first and filled only after the whole summary has been read and its
  // tag matches, so a failure never leaves half of one file or the values of the file before.
  summary = SummaryArrayType();
  startTime = 0;
  try {
    binio::BinFile f(path, binio::BinFile::Mode::Read);
    f.Seek(48);  // after the file id (32) and version (16)
    const int32_t start = f.ReadI32();
    SummaryArrayType s = ReadDataFileSummary(f);
    if (s.Tag != kSummaryTag) return false;
    summary = std::move(s);
    startTime = start;
    return true;
  } catch (const std::exception& e) {
    DbgBox("ReadSummaryInfo : " + path + " : " + e.what());
    return false;
  }
}

namespace {

// Marks the window's plot as loading for the life of one load.
struct LoadingFlag {
  // Refers to the plot's own loading_, so the plot must outlive the load. The flag helps with
  // that: PlotOf does not sweep out the entry of a closed window while its plot is loading.
  bool& f;
  explicit LoadingFlag(bool& b) : f(b) { f = true; }
  ~LoadingFlag() {
    const platform::InDestructor inDestructor;
    f = false;
  }
};

// The window shows the load's progress and its Cancel from the start of a
// plot; every way out of the load takes them away, and leaves the main
// window's status and meter clear (a window closed meanwhile included).
struct ProgressShown {
  std::weak_ptr<GraphDisplay> window;
  const std::function<platform::Ui&()>& prompts;
  ~ProgressShown() {
    const platform::InDestructor inDestructor;
    prompts().SetStatusText("");
    float none = 0;
    SetProgressMeter(prompts(), none);
    auto w = window.lock();
    // After a completed plot ShowPlotted has already hidden the bar, so the controls are not
    // applied a second time.
    if (!w || w->Unloaded() || !w->Controls().loadProgressVisible) return;
    w->Controls().loadProgressVisible = false;
    w->ApplyControls();
  }
};

}  // namespace

void HistoricPlot::PlotData(GraphDisplay& g, bool bOkForRealTime) {
  GraphConfigClass& cfg = g.GraphConfig();
  if (cfg.RealTime() && !bOkForRealTime) return;
  if (loading_) return;  // one load at a time per window
  const auto handle = g.Handle();
  // Declared before the progress guard and therefore destroyed after it: the plot still counts as
  // loading until the progress display has been cleared.
  LoadingFlag flag(loading_);
  cancelled_ = false;
  platform::BusyCursor busy;
  ProgressShown shown{handle, context_.ui};
  Progress(g, 0);
  PrepareChartForLoad(g);
  // Stays false when no enabled trace has an existing file; the load then ends without setting
  // limits or showing the chart.
  bool found = false;
  if (!ReadTraceFiles(g, found)) return EndStopped(handle, g);
  if (!found) {
    context_.ui().SetStatusText("");
    SometimesDoEvents();
    return;
  }
  CalculateTraces(g);
  SetPlotLimits(g);
  // The batch opens before the first series is handed over. ShowPlotted ends it after a full load,
  // and EndCancelled after a stopped one.
  g.Chart2D1().SetBatched(true);
  if (!HandTracesToChart(g)) return EndStopped(handle, g);
  ShowPlotted(g);
}

void HistoricPlot::PrepareChartForLoad(GraphDisplay& g) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  if (!cfg.Plotting())
    for (int grp = 1; grp <= graph::Chart::kGroups; ++grp) c.ClearGroup(grp);
  cfg.SetArraySize(kMaxPoints);
  cfg.SetPointsPerInterval(1);
  cfg.SetEachTime(1);
  c.SetLayout(1, 2);
  c.SetLayout(2, 2);
  // Emptied for every trace, since CalculatePlottedData refills these lists only for one axis
  // quantity and old frequencies would otherwise stay beside new points.
  for (auto& f : PointFrequency) f.clear();
}

bool HistoricPlot::ReadTraceFiles(GraphDisplay& g, bool& found) {
  GraphConfigClass& cfg = g.GraphConfig();
  const auto handle = g.Handle();
  const bool dc = cfg.PlotType() == 0;
  // DC traces gathered by file, each file then read in one pass for all
  // its traces.
  std::vector<std::pair<std::string, std::vector<int>>> dcFiles;
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    if (!tr->Enabled()) continue;
    const std::string path = CreateAbsolutePath(dc ? tr->DataFile() : tr->FraFile());
    if (!FileExists(path)) {
      // A missing file shows nothing, not an earlier plot's readings.
      EmptyTrace(cfg, t);
      context_.ui().MsgBox(std::string(dc ? "The data filename" : "The impedance data filename") +
                                " specified for trace " + std::to_string(t + 1) + " cannot be found!\r\n\r\n" +
                                path + "\r\n\r\nPlease restore this file, or edit the trace filename to the new location.",
                            platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
      continue;
    }
    found = true;
    if (!dc) {
      ReadDataFromFileFRA(g, path, t);
      // The read returns nothing, so this check tells a stopped load from a file that did not
      // open; after the latter the next trace is still tried.
      if (Stopped(handle)) return false;
      continue;
    }
    ReadSummaryInfo(path, DataSummary, DataFileStartTime);
    // A finished live graph shows each channel's test only.
    const int16_t u = tr->UnitNumber(), ch = tr->ChannelNumber();
    if (DrawingFromRealTime && u >= 0 && u < 12 && ch >= 0 && ch < 8) {
      tr->SetPlotStartTime(0);
      tr->SetPlotEndTime(DataSummary.FinishTime[u][ch] - DataFileStartTime);
    }
    // Paths are compared as exact text. With traces 0 and 2 on one file and trace 1 on another,
    // the list becomes {0, 2} and {1}, which makes two passes instead of three.
    auto same = std::find_if(dcFiles.begin(), dcFiles.end(), [&](const auto& f) { return f.first == path; });
    if (same == dcFiles.end()) dcFiles.push_back({path, {t}});
    else same->second.push_back(t);
  }
  for (const auto& [path, traces] : dcFiles) {
    ReadTracesFromFileDC(g, path, traces);
    if (Stopped(handle)) return false;
  }
  return true;
}

void HistoricPlot::CalculateTraces(GraphDisplay& g) {
  GraphConfigClass& cfg = g.GraphConfig();
  const int16_t plotType = cfg.PlotType();
  cfg.SetTotalNumberOfPointsToProcess(0);
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    if (!tr->Enabled()) continue;
    DbgBox("Processing Trace " + std::to_string(t + 1));
    const int32_t count = std::min<int32_t>(tr->GetNumberOfDataPoints(), kMaxPoints);
    // A trace with no readings still records a count of 0, so HandTracesToChart replaces its
    // series with an empty one.
    TracePointCount[t] = count;
    PlotArray[t].assign(static_cast<size_t>(count), PlotPointType{});
    const auto& results = bufferedResults_[t];
    for (int32_t k = 0; k < count && k < static_cast<int32_t>(results.size()); ++k) PlotArray[t][k].Result = results[k];
    if (count == 0) {
      context_.ui().SetStatusText("No data found for trace " + std::to_string(t + 1));
      continue;
    }
    if (count >= cfg.TotalNumberOfPointsToProcess())
      cfg.SetTotalNumberOfPointsToProcess(static_cast<int16_t>(count));
    tr->ResetChannelProcessorIndexes();
    // Restarted for each trace at zero and its own plot start time, so that running quantities do
    // not carry over from the trace before.
    Running = RunningState{0, static_cast<double>(tr->PlotStartTime())};
    CalculatePlottedData(g, t, 1, count, plotType);
    // The X pass has read the buffer to its end; without this reset the Y pass would not start
    // again at the first reading.
    tr->ResetChannelProcessorIndexes();
    CalculatePlottedData(g, t, tr->AttachToY2Axis() ? 3 : 2, count, plotType);
  }
}

void HistoricPlot::SetPlotLimits(GraphDisplay& g) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  if (cfg.PlotType() == 2 && cfg.XAxisScaleAuto() && cfg.YAxisScaleAuto() && cfg.Isotropic()) {
    AutoScaleHistoric(g);
    return;
  }
  struct {
    const char* name;
    Axis a;
    bool on, autoScale;
  } axes[] = {{"X", Axis::X, true, cfg.XAxisScaleAuto()},
              {"Y", Axis::Y, true, cfg.YAxisScaleAuto()},
              {"Y2", Axis::Y2, cfg.Y2AxisEnabled(), cfg.Y2AxisScaleAuto()}};
  for (const auto& ax : axes) {
    if (!ax.on) continue;
    // A scroll command has just stored new X limits, which must win over automatic scaling. X
    // comes first in the list, so it uses up the pending scroll, and Y and Y2 then follow their
    // own settings.
    if (ax.autoScale && !ScrollPending) {
      c.SetMaxDefault(ax.a, true), c.SetMinDefault(ax.a, true), c.SetDataMaxDefault(ax.a, true),
          c.SetDataMinDefault(ax.a, true);
    } else {
      SetAxisLimitsHistoric(g, ax.name);
      ScrollPending = false;
    }
  }
}

bool HistoricPlot::HandTracesToChart(GraphDisplay& g) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  const auto handle = g.Handle();
  const bool timeX = cfg.XAxisType() == 0;
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    if (!tr->Enabled()) continue;
    context_.ui().SetStatusText("Drawing trace " + std::to_string(t + 1));
    if (!Yield(handle)) return false;
    const bool y2 = tr->AttachToY2Axis();
    const int32_t n = TracePointCount[t];
    // One chart point per row, gaps included, so a point's position in the series matches its row
    // in PlotArray.
    std::vector<ChartPoint> pts(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) {
      const PlotPointType& pp = PlotArray[t][p];
      const double x = timeX ? pp.XTime : pp.X, y = y2 ? pp.Y2 : pp.Y;
      // A value that is not finite makes no point (a gap).
      if (Finite(x) && Finite(y)) pts[p] = ChartPoint{x, y, true};
      // The trace's share handed over so far, block by block.
      if ((p + 1) % kDrawBlock == 0 && p + 1 < n) {
        // With 2500 points the reports come at p = 999 and p = 1999, showing 39 and 79 percent.
        // The divisor cannot be zero, as a block ends here only when more points follow.
        Progress(g, static_cast<float>(p) / static_cast<float>(n - 1) * 100.0f);
        if (!Yield(handle)) return false;
      }
    }
    c.SetSeriesData(y2 ? 2 : 1, t + 1, std::move(pts));
  }
  return true;
}

void HistoricPlot::ShowPlotted(GraphDisplay& g) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  // From now on a further load with time on the X axis reads only the DC readings between the
  // stored X limits; MakeFills looks at this flag and at the limits copied below.
  cfg.SetGraphPlotted(true);
  // Level 0 holds the limits of the full plot, the maximum before the minimum for each axis.
  ZoomStack[0] = {c.Max(Axis::X), c.Min(Axis::X), c.Max(Axis::Y), c.Min(Axis::Y), c.Max(Axis::Y2), c.Min(Axis::Y2)};
  // The limits the chart settled on, automatic ones included, are written back, so that the next
  // scroll command starts from the range on screen.
  cfg.SetXAxisMin(c.Min(Axis::X)), cfg.SetXAxisMax(c.Max(Axis::X));
  cfg.SetYAxisMin(c.Min(Axis::Y)), cfg.SetYAxisMax(c.Max(Axis::Y));
  cfg.SetY2AxisMin(c.Min(Axis::Y2)), cfg.SetY2AxisMax(c.Max(Axis::Y2));
  ModifyEnd(g);
  auto& ctl = g.Controls();
  ctl.loadingVisible = false;
  // The chart draws once, shown, with every trace and the limits in place.
  c.SetVisible(true);
  c.SetBatched(false);
  ctl.dataLabelVisible = true;
  ctl.cursorBarVisible = !cfg.RealTime();
  context_.ui().SetStatusText("");
  // The load's progress goes with the window's other changes: a bar reset
  // while it shows would paint itself, and the chart under it, at once.
  float none = 0;
  SetProgressMeter(context_.ui(), none);
  ctl.loadProgress = 0;
  ctl.loadProgressVisible = false;
  g.ApplyControls();
}

}  // namespace graphload
