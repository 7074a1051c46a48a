#include "graphload/HistoricPlot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "datafiles/DataReaderClass.h"
#include "datafiles/FraReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "hardware/System.h"
#include "hardware/Unit.h"
#include "hardware/MainCh.h"
#include "platform/Ui.h"
#include "schedule/Schedule.h"
#include "schedule/Step.h"
#include "shared/Diagnostics.h"
#include "shared/GnrlFunc.h"
#include "shared/Mathsfun.h"
#include "shared/Options.h"

namespace graphload {
namespace {

using graph::Axis;
using graph::ChartPoint;
using graph::GraphDisplay;

HistoricPlot::Random DefaultRandom() {
  auto engine = std::make_shared<std::mt19937_64>(
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

bool Finite(double v) { return std::isfinite(v); }

// The zoom texts count the full view as the first level: the first zoom box
// reads 2.
std::string ZoomLevelNumber(int16_t level) { return std::to_string(level + 1); }

double& Column(PlotPointType& p, int axis, bool timeX) {
  if (axis == 1) return timeX ? p.XTime : p.X;
  return axis == 2 ? p.Y : p.Y2;
}

// Thinning by DecimationStep: a reading is kept when Int(r x n) = 1.
bool SurvivesThinning(int16_t step, const HistoricPlot::Random& random) {
  if (step == 0) return true;
  return static_cast<int>(static_cast<float>(random() * step)) == 1;
}

}  // namespace

HistoricPlot::HistoricPlot(Random random) : random_(random ? std::move(random) : DefaultRandom()) {}

bool HistoricPlot::Stopped(const std::weak_ptr<GraphDisplay>& handle) const {
  auto g = handle.lock();
  return !g || g->Unloaded() || cancelled_;
}

bool HistoricPlot::Yield(const std::weak_ptr<GraphDisplay>& handle) {
  SometimesDoEvents();
  return !Stopped(handle);
}

void HistoricPlot::EndStopped(const std::weak_ptr<GraphDisplay>& handle, GraphDisplay& g) {
  // A window that went is not touched again.
  auto window = handle.lock();
  if (window && !window->Unloaded()) EndCancelled(g);
}

void HistoricPlot::Progress(GraphDisplay& g, float percent) {
  SetProgressMeter(percent);
  if (!loading_) return;
  // The window redraws its bar only when the whole percentage changes.
  graph::GraphWindowControls& c = g.Controls();
  const int32_t whole = static_cast<int32_t>(percent);
  if (c.loadProgressVisible && c.loadProgress == whole) return;
  c.loadProgressVisible = true;
  c.loadProgress = whole;
  g.ApplyControls();
}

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
  platform::ui().SetStatusText("");
  float none = 0;
  SetProgressMeter(none);
  g.ApplyControls();
}

std::shared_ptr<TraceConfigClass> HistoricPlot::EmptyTrace(GraphConfigClass& cfg, int trace) {
  cfg.SetTraceIndex(static_cast<int16_t>(trace));
  auto t = cfg.TraceConfig();
  t->ResetChannelProcessorBufferCount();
  t->ResetChannelProcessorIndexes();
  bufferedResults_[trace].clear();
  return t;
}

namespace {

// One trace's share of a pass over its data file: which readings it takes
// and those it kept so far. Each trace sees the file's results in order and
// keeps what a pass of its own would keep.
struct TraceFill {
  int trace = 0;
  int16_t unit = 0, chan = 0, aux = 0;
  int auxSlot = 0;
  bool dateTimeMode = false;
  int16_t step = 0, stepRepeat = 0, cycle = 0;
  bool inWindowOnly = false;
  double xMin = 0, xMax = 0;
  std::vector<GraphReadingType> kept;
  std::vector<int32_t> keptResults;
  int64_t stride = 1, qualifying = 0;
  bool selectionSeen = false;
  bool done = false;

  // Offers result k; when more readings qualify than a trace holds, every
  // stride-th one is kept and, whenever the buffer fills, every second
  // kept one is dropped and the stride doubles: those kept spread over
  // the whole selection.
  void Offer(const DecodedResultType& res, int32_t k, double startDate, int16_t timeScale, int16_t decimation,
             const HistoricPlot::Random& random) {
    if (done || res.Unit != unit + 1 || res.Channel != chan + 1) return;
    const double tw = std::round((res.DateTime - startDate) * 86400.0);
    const double twAxis = AxisTime(tw, timeScale);
    const bool inSelection = dateTimeMode || (res.Step == step && res.StepRepeat == stepRepeat &&
                                              res.ScheduleRepeat == cycle);
    if (inSelection && !(inWindowOnly && (twAxis < xMin || twAxis > xMax)) &&
        SurvivesThinning(decimation, random) && qualifying++ % stride == 0) {
      GraphReadingType r;
      r.ElapsedSeconds = tw + res.FractionOfSecond;
      r.ScheduleRepeat = res.ScheduleRepeat;
      r.Voltage = res.Voltage;
      r.Current = res.Current;
      r.Charge = res.Charge;
      r.AuxVoltage = PlotPointType::kNone;
      if (auxSlot != 0) {
        const float v[4] = {res.AuxVoltage1, res.AuxVoltage2, res.AuxVoltage3, res.AuxVoltage4};
        r.AuxVoltage = aux > 0 ? v[auxSlot - 1] : r.Voltage - v[auxSlot - 1];
      }
      r.AuxTemperature = res.AuxTemperatureFound ? res.AuxTemperature : -1;
      kept.push_back(r);
      keptResults.push_back(k);
      if (static_cast<int32_t>(kept.size()) == HistoricPlot::kMaxPoints) {
        size_t w = 0;
        for (size_t i = 0; i < kept.size(); i += 2, ++w) {
          kept[w] = kept[i];
          keptResults[w] = keptResults[i];
        }
        kept.resize(w);
        keptResults.resize(w);
        stride *= 2;
      }
    }
    if (inWindowOnly && twAxis > xMax) done = true;
    if (!dateTimeMode && selectionSeen && !inSelection) done = true;
    selectionSeen = selectionSeen || inSelection;
  }
};

// Results decoded at a time on the columnar path.
constexpr int32_t kChunk = 1 << 14;
// Points drawn between two yields.
constexpr int32_t kDrawBlock = 1000;

}  // namespace

void HistoricPlot::ReadDataFromFileDC(GraphDisplay& g, const std::string& path, int trace) {
  ReadTracesFromFileDC(g, path, {trace});
}

void HistoricPlot::ReadTracesFromFileDC(GraphDisplay& g, const std::string& path, const std::vector<int>& traces) {
  if (traces.empty()) return;
  const auto handle = g.Handle();
  GraphConfigClass& cfg = g.GraphConfig();

  // Traces on one file share the reader of the lowest slot open on it
  // (marked points are read through it later).
  const std::string name = TrimString(path);
  const int first = *std::min_element(traces.begin(), traces.end());
  int slot = first;
  for (int s = 0; s < first; ++s)
    if (g.TraceReaders(s).Filename == name) {
      slot = s;
      break;
    }
  DataReaderClass& shared = g.TraceReaders(slot);
  if (shared.Filename != name) {
    if (shared.IsOpen()) shared.CloseFile();
    shared.Filename = name;
    shared.OpenFile();
  }
  // The pass itself goes through a reader of its own, from the first
  // result, whatever the shared one read before.
  DataReaderClass reader;
  if (shared.IsOpen()) {
    reader.Filename = name;
    reader.OpenFile();
  }

  const bool inWindowOnly = cfg.GraphPlotted() && cfg.XAxisType() == 0;
  const int16_t timeScale = Options().GraphTimeScale;
  std::vector<TraceFill> fills;
  ResultSelection selection;
  for (auto& row : selection.Channels) row.fill(false);
  for (int trace : traces) {
    readerSlot_[trace] = slot;
    auto t = EmptyTrace(cfg, trace);
    TraceFill f;
    f.trace = trace;
    f.unit = t->UnitNumber(), f.chan = t->ChannelNumber(), f.aux = t->AuxiliaryVoltageChannel();
    f.dateTimeMode = t->DateTimeMode();
    f.step = t->StepNumber(), f.stepRepeat = t->StepRepeatNumber(), f.cycle = t->CycleNumber();
    f.inWindowOnly = inWindowOnly;
    f.xMin = cfg.XAxisMin(), f.xMax = cfg.XAxisMax();
    // Which of the result's four auxiliary voltages is the trace's channel;
    // 0 when the channel is not among the first four linked to the main one.
    if (f.aux != 0)
      for (int n = 1; n <= 4 && f.auxSlot == 0; ++n)
        if (reader.GetNthAuxVForChannel(f.unit, f.chan, n) == std::abs(f.aux)) f.auxSlot = n;
    f.kept.reserve(kMaxPoints);
    f.keptResults.reserve(kMaxPoints);
    if (f.unit >= 0 && f.unit < 12 && f.chan >= 0 && f.chan < 8) selection.Channels[f.unit][f.chan] = true;
    fills.push_back(std::move(f));
  }

  const double startDate = reader.ExperimentStartDate;
  auto offer = [&](const DecodedResultType& d, int32_t k) {
    for (TraceFill& f : fills) f.Offer(d, k, startDate, timeScale, DecimationStep, random_);
  };
  auto allDone = [&] {
    return std::all_of(fills.begin(), fills.end(), [](const TraceFill& f) { return f.done; });
  };
  const int32_t total = std::max<int32_t>(reader.GetResultCount(-1, -1), 1);
  auto progress = [&](int32_t n) { Progress(g, std::min(100.0f, 100.0f * static_cast<float>(n) / total)); };

  if (!reader.IsOpen()) {
    // Nothing to read: the reader has told the user why.
  } else if (TrimString(reader.Id) == kIdDecodedData) {
    // A decoded file is read result by result.
    ResultClass res;
    for (int32_t k = 1; !allDone() && reader.GetResult(res, k, true); ++k) {
      offer(DecodedResultType::From(res), k);
      if (k % kChunk == 0) progress(k);
      if (!Yield(handle)) return;
    }
  } else {
    // A .dat file is decoded as columns, chunk by chunk, once for all the
    // traces on it; only their channels reach the columns.
    ResultColumns columns;
    int32_t decoded = 0;
    while (!allDone()) {
      const int32_t got = reader.DecodeNextColumns(columns, kChunk, selection);
      int32_t row = 0;
      columns.ForEachRecord([&](const DecodedResultType& d, const ResultRun& run) {
        offer(d, run.FirstResult + (row - run.Begin));
        ++row;
      });
      decoded += got;
      progress(decoded);
      if (!Yield(handle)) return;
      if (got < kChunk) break;
    }
  }

  for (TraceFill& f : fills) {
    cfg.SetTraceIndex(static_cast<int16_t>(f.trace));
    auto t = cfg.TraceConfig();
    for (const GraphReadingType& r : f.kept) {
      CurrentGraphReading() = r;
      if (t->AddReadingToBuffer(-1, false) != 0) break;
    }
    bufferedResults_[f.trace] = std::move(f.keptResults);
  }
  Progress(g, 0);
}

void HistoricPlot::ReadDataFromFileFRA(GraphDisplay& g, const std::string& path, int trace) {
  const auto handle = g.Handle();
  GraphConfigClass& cfg = g.GraphConfig();
  auto t = EmptyTrace(cfg, trace);
  DbgBox("Plotting Impedance : Un= " + std::to_string(t->UnitNumber() + 1) +
         ",Ch= " + std::to_string(t->ChannelNumber() + 1) + ",St= " + std::to_string(t->StepNumber()) +
         ",Cy= " + std::to_string(t->CycleNumber()) + ",Lp= " + std::to_string(t->StepRepeatNumber()));

  if (DrawingFromRealTime) PointAtFirstImpedanceStep(*t, trace);

  // The reader reads each version by its own layout, stops at the end
  // marker and never reads a record cut by the file's end.
  FraReaderClass reader;
  reader.Filename = path;
  reader.Unit = t->UnitNumber();
  reader.Channel = -1;
  if (!reader.OpenFile()) return;
  const int16_t aux = t->AuxiliaryVoltageChannel();
  const bool auxData = t->ChannelSource() == 1;
  const bool difference = auxData && aux < 0;
  // The reader gives units and channels 1-based.
  const int16_t auxChannel = static_cast<int16_t>(15 + std::abs(aux) + 1);
  const int16_t mainChannel = static_cast<int16_t>(t->ChannelNumber() + 1);
  std::vector<ResultClass> records;
  ResultClass r;
  for (int32_t k = 1;; ++k) {
    reader.Start = k;
    if (!reader.GetResult(r)) break;
    if (r.Unit == t->UnitNumber() + 1 && r.ScheduleRepeat == t->CycleNumber() && r.Step == t->StepNumber() &&
        r.StepRepeat == t->StepRepeatNumber() && (r.Status & 0x10) != 0)
      records.push_back(r);
    if (!Yield(handle)) return;
  }
  reader.CloseFile();

  // Impedance arithmetic in 32-bit parts, as everywhere else in the
  // program: a record without current gives 0 + 0j, never a NaN point.
  auto current = [](const ResultClass& x) {
    return MakeComplex(static_cast<float>(x.CurrentReal), static_cast<float>(x.CurrentImaginary));
  };
  auto impedance = [&](const ResultClass& x) {
    return ComplexDiv(MakeComplex(static_cast<float>(x.VoltageReal), static_cast<float>(x.VoltageImaginary)),
                      current(x));
  };
  auto output = [&](const ResultClass& x) {
    GraphReadingType& c = CurrentGraphReading();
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
    const ComplexType z = impedance(x);
    c.ImpedanceReal = z.Real;
    c.ImpedanceImaginary = z.Imaginary;
    c.ImpedanceMagnitude = ComplexMag(z);
    if (t->AddReadingToBuffer(-1, true) == 0) return true;
    // The trace holds its first points only; the user learns that the rest
    // of the sweep is not drawn.
    platform::ui().MsgBox("Buffer overflow detected", platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return false;
  };
  for (size_t i = 0; i < records.size(); ++i) {
    if (!difference) {
      if (records[i].Channel == (auxData ? auxChannel : mainChannel) && !output(records[i])) break;
      continue;
    }
    // A difference point: a main record and the first record of the
    // auxiliary input after it; the voltage becomes (Zm - Za) x I.
    if (records[i].Channel != mainChannel) continue;
    for (size_t j = i + 1; j < records.size(); ++j) {
      if (records[j].Channel != auxChannel) continue;
      ResultClass p = records[j];
      const ComplexType w = ComplexMul(ComplexSub(impedance(records[i]), impedance(p)), current(p));
      p.VoltageReal = w.Real;
      p.VoltageImaginary = w.Imaginary;
      if (!output(p)) i = records.size();
      break;
    }
  }
  Progress(g, 0);
}

void HistoricPlot::PointAtFirstImpedanceStep(TraceConfigClass& t, int trace) {
  DbgBox("Converting a RT->Hist impedance");
  DbgBox("Scanning for first impedance step");
  const int16_t unit = t.UnitNumber(), chan = t.ChannelNumber();
  int16_t firmwareStep = -1;
  try {
    if (unit >= 0 && unit < 12 && chan >= 0 && chan < 8) {
      SystemClass& sys = TheSystem();
      sys.SetUnitIndex(unit);
      UnitClass& u = sys.Unit();
      u.SetMainChannelIndex(chan);
      ScheduleClass& sched = u.MainChannel().Schedule();
      for (int16_t i = 0; i < sched.StepCount; ++i) {
        sched.StepIndex = i;
        DbgBox("Step " + std::to_string(i + 1));
        if (sched.Step().StepType == StepTypeImpedance) {
          DbgBox("Found first impedance step = " + std::to_string(i + 1));
          firmwareStep = sched.Step().FirmwareStepNumber;
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    DbgBox(std::string("Scanning for first impedance step : ") + e.what());
  }
  if (firmwareStep < 0) {
    platform::ui().MsgBox("No impedance steps were found for trace " + std::to_string(trace + 1),
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return;
  }
  t.SetStepNumber(firmwareStep);
  t.SetStepRepeatNumber(1);
  t.SetCycleNumber(1);
}

void HistoricPlot::CalculatePlottedData(GraphDisplay& g, int trace, int axis, int32_t n, int16_t plotType) {
  DbgBox("CalculatePlottedData : Axis = " + std::to_string(axis) + ", Trace = " + std::to_string(trace + 1));
  GraphConfigClass& cfg = g.GraphConfig();
  cfg.SetTraceIndex(static_cast<int16_t>(trace));
  auto t = cfg.TraceConfig();
  const bool fra = plotType != 0;
  const int16_t code = axis == 1 ? cfg.XAxisType() : axis == 2 ? cfg.YAxisType() : cfg.Y2AxisType();
  auto& points = PlotArray[trace];
  if (static_cast<int32_t>(points.size()) < n) points.resize(n);

  if (code == 0) {
    if (axis != 1) return;  // time only on the X axis
    for (int32_t k = 0; k < n; ++k) {
      if (t->GetReadingFromBuffer(-1, fra) != 0) break;
      points[k].XTime = AxisTime(CurrentGraphReading().ElapsedSeconds, Options().GraphTimeScale);
    }
    return;
  }
  if (!IsLegalCode(code)) {
    platform::ui().MsgBox("Illegal axis type detected in CalculatePlottedData", platform::MsgButtons::OK,
                          platform::MsgIcon::Critical);
    return;
  }
  const bool timeX = false;  // a quantity other than time fills X itself
  std::vector<double> seconds;
  if (code == 26 && plotType == 2) PointFrequency[trace].clear();
  int32_t processed = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (t->GetReadingFromBuffer(-1, fra) != 0) break;
    const GraphReadingType& r = CurrentGraphReading();
    double& cell = Column(points[k], axis, timeX);
    if (axis == 1 && code == 23) points[k].X = r.Frequency;
    if (code == 10 && r.AuxTemperature == -1) {
      cell = k > 0 ? Column(points[k - 1], axis, timeX) : PlotPointType::kNone;
    } else {
      const auto v = QuantityValue(code, r, Running, t->ChannelSource());
      cell = v ? *v : PlotPointType::kNone;
    }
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
        again.PreviousTime = seconds[k];
        continue;
      }
      const float d = static_cast<float>(cell);
      const float dd = static_cast<float>((d - again.RunningValue) / (seconds[k] - again.PreviousTime));
      again.RunningValue = d;
      again.PreviousTime = seconds[k];
      cell = std::isfinite(dd) ? dd : PlotPointType::kNone;
    }
  }
}

HighLow HistoricPlot::FindHighLow(GraphDisplay& g, int trace) const {
  GraphConfigClass& cfg = g.GraphConfig();
  HighLow h;
  const int32_t n = TracePointCount[trace];
  if (n <= 0 || static_cast<int32_t>(PlotArray[trace].size()) < n) return h;
  cfg.SetTraceIndex(static_cast<int16_t>(trace));
  const bool y2 = cfg.TraceConfig()->AttachToY2Axis();
  const bool timeX = cfg.XAxisType() == 0;
  bool anyX = false, anyY = false, anyT = false;
  for (int32_t k = 0; k < n; ++k) {
    const PlotPointType& p = PlotArray[trace][k];
    const double x = timeX ? p.XTime : p.X;
    const double y = y2 ? p.Y2 : p.Y;
    if (!Finite(x) || !Finite(y)) continue;
    if (timeX) {
      if (!anyT) h.LowTime = x;
      h.HighTime = x;
      anyT = true;
    } else {
      if (!anyX || x > h.HighX) h.HighX = x;
      if (!anyX || x < h.LowX) h.LowX = x;
      anyX = true;
    }
    double& hi = y2 ? h.HighY2 : h.HighY;
    double& lo = y2 ? h.LowY2 : h.LowY;
    if (!anyY || y > hi) hi = y;
    if (!anyY || y < lo) lo = y;
    anyY = true;
  }
  h.any = anyY;
  return h;
}

void HistoricPlot::SetAxisLimitsHistoric(GraphDisplay& g, const std::string& name) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  Axis a;
  double lo, hi;
  if (name == "X") {
    a = Axis::X, lo = cfg.XAxisMin(), hi = cfg.XAxisMax();
  } else if (name == "Y") {
    a = Axis::Y, lo = cfg.YAxisMin(), hi = cfg.YAxisMax();
  } else if (name == "Y2") {
    a = Axis::Y2, lo = cfg.Y2AxisMin(), hi = cfg.Y2AxisMax();
  } else {
    platform::ui().MsgBox("SetAxisLimitsHistoric : Bad axis name", platform::MsgButtons::OK,
                          platform::MsgIcon::Critical);
    return;
  }
  const bool log = c.Axes(a).logarithmic;
  if (hi < lo) std::swap(hi, lo);
  if (hi == lo) {
    // A zero span gets a small span around its value.
    const double half = lo == 0 ? 1.0 : std::fabs(lo) * 0.05;
    lo = log && lo > 0 ? lo / 1.1 : lo - half;
    hi = log && hi > 0 ? hi * 1.1 : hi + half;
  }
  if (log && lo <= 0) lo = hi > 0 ? hi / 1000.0 : lo;
  if (log && hi <= 0) {
    // No positive limits to give a log axis: the chart chooses.
    c.SetMaxDefault(a, true), c.SetMinDefault(a, true), c.SetDataMaxDefault(a, true), c.SetDataMinDefault(a, true);
  } else {
    c.SetMaxDefault(a, false), c.SetMinDefault(a, false), c.SetDataMaxDefault(a, false),
        c.SetDataMinDefault(a, false);
    // Order the writes so that neither meets the other's old value.
    if (lo >= c.Max(a)) {
      c.SetMax(a, hi), c.SetMin(a, lo);
    } else {
      c.SetMin(a, lo), c.SetMax(a, hi);
    }
    c.SetDataMax(a, c.Max(a)), c.SetDataMin(a, c.Min(a));
  }
  const double mn = c.Min(a), mx = c.Max(a);
  if (a == Axis::X) cfg.SetXAxisMin(mn), cfg.SetXAxisMax(mx);
  if (a == Axis::Y) cfg.SetYAxisMin(mn), cfg.SetYAxisMax(mx);
  if (a == Axis::Y2) cfg.SetY2AxisMin(mn), cfg.SetY2AxisMax(mx);
}

void HistoricPlot::AutoScaleHistoric(GraphDisplay& g) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  double hx = 0, lx = 0, hy = 0, ly = 0;
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    if (!cfg.TraceConfig()->Enabled()) continue;
    const HighLow h = FindHighLow(g, t);
    if (!h.any) continue;
    hx = std::max(hx, h.HighX), lx = std::min(lx, h.LowX);
    hy = std::max(hy, h.HighY), ly = std::min(ly, h.LowY);
  }
  float spanX = static_cast<float>(std::fabs(hx - lx) * 1.1);
  float spanY = static_cast<float>(std::fabs(hy - ly) * 1.1);
  if (spanX == 0 && spanY == 0) spanX = spanY = 1;
  double xmin, xmax, ymin, ymax;
  if (spanX > spanY) {
    xmin = lx, xmax = lx + spanX, ymin = ly - (spanX - spanY) / 2.0, ymax = ymin + spanX;
  } else {
    ymin = ly, ymax = ly + spanY, xmin = lx - (spanY - spanX) / 2.0, xmax = xmin + spanY;
  }
  cfg.SetXAxisMin(xmin), cfg.SetXAxisMax(xmax), cfg.SetYAxisMin(ymin), cfg.SetYAxisMax(ymax);
  SetAxisLimitsHistoric(g, "X");
  SetAxisLimitsHistoric(g, "Y");
  cfg.SetY2AxisMin(c.Min(Axis::Y2)), cfg.SetY2AxisMax(c.Max(Axis::Y2));
}

bool ReadSummaryInfo(const std::string& path, SummaryArrayType& summary, int32_t& startTime) {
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

std::string EngText(double v) {
  static const char* const prefixes[] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};
  int p = 4;
  double m = v;
  if (m != 0 && std::isfinite(m)) {
    while (std::fabs(m) < 1 && p > 0) m *= 1000, --p;
    while (std::fabs(m) >= 1000 && p < 8) m /= 1000, ++p;
    // Rounding to three decimals may reach 1000.
    if (std::fabs(std::round(m * 1000) / 1000) >= 1000 && p < 8) m /= 1000, ++p;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f%s", m, prefixes[p]);
  return buf;
}

bool HistoricPlot::FetchOne(GraphDisplay& g, int32_t point, int16_t series, ResultClass& r) {
  if (series < 1 || series > kTraces || point < 1) return false;
  const int trace = series - 1;
  if (point > TracePointCount[trace] || point > static_cast<int32_t>(PlotArray[trace].size())) return false;
  const int32_t result = PlotArray[trace][point - 1].Result;
  if (result < 1) return false;
  return g.TraceReaders(readerSlot_[trace]).GetResult(r, result, true);
}

bool HistoricPlot::FetchMarked(GraphDisplay& g, ResultClass& r1, ResultClass& r2) {
  platform::BusyCursor busy;
  return FetchOne(g, MarkedPoint1, MarkedTrace1, r1) && FetchOne(g, MarkedPoint2, MarkedTrace2, r2);
}

namespace {
double SecondsOf(const ResultClass& r) { return r.DateTime * 86400.0 + r.FractionOfSecond; }

// Whole-day dates in seconds carry float noise far below a millisecond:
// the time between the points is taken to the millisecond.
double Between(const ResultClass& a, const ResultClass& b) {
  return std::round(std::fabs(SecondsOf(a) - SecondsOf(b)) * 1000) / 1000;
}

std::string Difference(const char* name, const char* unit, double d, double dt) {
  std::string s = std::string(name) + " = " + EngText(d) + unit;
  if (dt != 0) s += " in " + EngText(dt) + "s " + EngText(d / dt) + unit + "/s";
  return s;
}
}  // namespace

void HistoricPlot::CalcdV(GraphDisplay& g) {
  ResultClass r1, r2;
  if (!FetchMarked(g, r1, r2)) return;
  ReadOut = Difference("dV", "V", std::fabs(double(r1.Voltage) - double(r2.Voltage)), Between(r1, r2));
}

void HistoricPlot::CalcdI(GraphDisplay& g) {
  ResultClass r1, r2;
  if (!FetchMarked(g, r1, r2)) return;
  ReadOut = Difference("dI", "A", std::fabs(double(r1.Current) - double(r2.Current)), Between(r1, r2));
}

void HistoricPlot::CalcOhmDrop(GraphDisplay& g) {
  ResultClass r1, r2;
  if (!FetchMarked(g, r1, r2)) return;
  const double dV = std::fabs(double(r1.Voltage) - double(r2.Voltage));
  const double dI = std::fabs(double(r1.Current) - double(r2.Current));
  if (dI == 0) {
    platform::ui().MsgBox("Cannot calculate ohmic drop (dV/dI) because dI is zero", platform::MsgButtons::OK,
                          platform::MsgIcon::Critical);
    return;
  }
  ReadOut = "Ohmic drop = " + EngText(dV / dI) + "Ohms";
}

bool HistoricPlot::ZoomAxisModify(GraphDisplay& g) {
  graph::Chart& c = g.Chart2D1();
  if (g.ZoomLevel >= kMaxZoomLevel) {
    c.Look().zoomEnabled = false;
    g.ZoomStartMapRemoved = true;
    platform::ui().Beep();
    return false;
  }
  auto& e = ZoomStack[static_cast<size_t>(g.ZoomLevel)];
  e[0] = c.Max(Axis::X), e[1] = c.Min(Axis::X), e[2] = c.Max(Axis::Y), e[3] = c.Min(Axis::Y);
  if (g.GraphConfig().Y2AxisEnabled()) e[4] = c.Max(Axis::Y2), e[5] = c.Min(Axis::Y2);
  // Every user zoom counts, the first after a reset included: this chart
  // raises no zoom event of its own on a reset.
  ++g.ZoomLevel;
  ReadOut = "Current zoom level is " + ZoomLevelNumber(g.ZoomLevel);
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) c.SetNumSpacingDefault(a);
  return true;
}

void HistoricPlot::ModifyEnd(GraphDisplay& g) {
  graph::Chart& c = g.Chart2D1();
  const GraphConfigClass& cfg = g.GraphConfig();
  if (cfg.PlotType() == 2) {
    // The complex plane: both axes a quarter apart, logarithmic or not.
    c.SetNumSpacingToQuarter(Axis::X);
    c.SetNumSpacingToQuarter(Axis::Y);
    return;
  }
  if (!cfg.XAxisScaleLog() && cfg.XAxisType() != 0) c.RaiseNumSpacingToQuarter(Axis::X);
  // Time as plain hours or seconds is numbered a quarter apart; clock
  // times keep the chart's own numbering.
  if (cfg.XAxisType() == 0 && (Options().GraphTimeScale == 2 || Options().GraphTimeScale == 3))
    c.SetNumSpacingToQuarter(Axis::X);
  if (!cfg.YAxisScaleLog()) c.RaiseNumSpacingToQuarter(Axis::Y);
  if (!cfg.Y2AxisScaleLog()) c.RaiseNumSpacingToQuarter(Axis::Y2);
}

void HistoricPlot::ApplyZoomEntry(GraphDisplay& g, int16_t level) {
  graph::Chart& c = g.Chart2D1();
  const auto& e = ZoomStack[static_cast<size_t>(level)];
  auto set = [&c](Axis a, double hi, double lo) {
    c.SetMaxDefault(a, false), c.SetMinDefault(a, false);
    if (lo >= c.Max(a)) {
      c.SetMax(a, hi), c.SetMin(a, lo);
    } else {
      c.SetMin(a, lo), c.SetMax(a, hi);
    }
  };
  set(Axis::X, e[0], e[1]);
  set(Axis::Y, e[2], e[3]);
  if (g.GraphConfig().Y2AxisEnabled()) set(Axis::Y2, e[4], e[5]);
}

void HistoricPlot::ZoomUpOneLevel(GraphDisplay& g) {
  if (g.ZoomLevel < 1) return;
  --g.ZoomLevel;
  graph::Chart& c = g.Chart2D1();
  c.SetBatched(true);
  ApplyZoomEntry(g, g.ZoomLevel);
  if (g.ZoomStartMapRemoved) {
    g.ZoomStartMapRemoved = false;
    c.Look().zoomEnabled = true;
  }
  ReadOut = g.ZoomLevel != 0 ? "Current Zoom Level is " + ZoomLevelNumber(g.ZoomLevel)
                             : std::string("Current Zoom Level is full size");
  // The wider view is numbered for its own span, as after a zoom box.
  ModifyEnd(g);
  c.SetBatched(false);
}

void HistoricPlot::ResetZoom(GraphDisplay& g) {
  platform::BusyCursor busy;
  g.ZoomStartMapRemoved = false;
  g.ZoomLevel = 0;
  graph::Chart& c = g.Chart2D1();
  c.SetBatched(true);
  ApplyZoomEntry(g, 0);
  c.Look().zoomEnabled = true;
  ReadOut = "Current zoom level is full size";
  GraphConfigClass& cfg = g.GraphConfig();
  if (cfg.PlotType() == 2 && cfg.Isotropic()) AutoScaleHistoric(g);
  ModifyEnd(g);
  c.SetBatched(false);
}

void HistoricPlot::PlotData(GraphDisplay& g, bool bOkForRealTime) {
  GraphConfigClass& cfg = g.GraphConfig();
  if (cfg.RealTime() && !bOkForRealTime) return;
  if (loading_) return;  // one load at a time per window
  const auto handle = g.Handle();
  struct LoadingFlag {
    bool& f;
    explicit LoadingFlag(bool& b) : f(b) { f = true; }
    ~LoadingFlag() { f = false; }
  } flag(loading_);
  cancelled_ = false;
  platform::BusyCursor busy;
  // The window shows the load's progress and its Cancel from here; every
  // way out of the load takes them away, and leaves the main window's
  // status and meter clear (a window closed meanwhile included).
  struct ProgressShown {
    std::weak_ptr<GraphDisplay> window;
    ~ProgressShown() {
      platform::ui().SetStatusText("");
      float none = 0;
      SetProgressMeter(none);
      auto w = window.lock();
      if (!w || w->Unloaded() || !w->Controls().loadProgressVisible) return;
      w->Controls().loadProgressVisible = false;
      w->ApplyControls();
    }
  } shown{handle};
  Progress(g, 0);
  graph::Chart& c = g.Chart2D1();
  if (!cfg.Plotting())
    for (int grp = 1; grp <= graph::Chart::kGroups; ++grp) c.ClearGroup(grp);
  cfg.SetArraySize(kMaxPoints);
  cfg.SetPointsPerInterval(1);
  cfg.SetEachTime(1);
  c.SetLayout(1, 2);
  c.SetLayout(2, 2);

  const int16_t plotType = cfg.PlotType();
  for (auto& f : PointFrequency) f.clear();
  bool found = false;
  // DC traces gathered by file, each file then read in one pass for all
  // its traces.
  std::vector<std::pair<std::string, std::vector<int>>> dcFiles;
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    if (!tr->Enabled()) continue;
    const bool dc = plotType == 0;
    const std::string path = CreateAbsolutePath(dc ? tr->DataFile() : tr->FraFile());
    if (!FileExists(path)) {
      // A missing file shows nothing, not an earlier plot's readings.
      EmptyTrace(cfg, t);
      platform::ui().MsgBox(std::string(dc ? "The data filename" : "The impedance data filename") +
                                " specified for trace " + std::to_string(t + 1) + " cannot be found!\r\n\r\n" +
                                path + "\r\n\r\nPlease restore this file, or edit the trace filename to the new location.",
                            platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
      continue;
    }
    if (dc) {
      ReadSummaryInfo(path, DataSummary, DataFileStartTime);
      // A finished live graph shows each channel's test only.
      const int16_t u = tr->UnitNumber(), ch = tr->ChannelNumber();
      if (DrawingFromRealTime && u >= 0 && u < 12 && ch >= 0 && ch < 8) {
        tr->SetPlotStartTime(0);
        tr->SetPlotEndTime(DataSummary.FinishTime[u][ch] - DataFileStartTime);
      }
      auto same = std::find_if(dcFiles.begin(), dcFiles.end(), [&](const auto& f) { return f.first == path; });
      if (same == dcFiles.end()) dcFiles.push_back({path, {t}});
      else same->second.push_back(t);
    } else {
      ReadDataFromFileFRA(g, path, t);
      if (Stopped(handle)) return EndStopped(handle, g);
    }
    found = true;
  }
  for (const auto& [path, traces] : dcFiles) {
    ReadTracesFromFileDC(g, path, traces);
    if (Stopped(handle)) return EndStopped(handle, g);
  }
  if (!found) {
    platform::ui().SetStatusText("");
    SometimesDoEvents();
    return;
  }
  cfg.SetTotalNumberOfPointsToProcess(0);

  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    if (!tr->Enabled()) continue;
    DbgBox("Processing Trace " + std::to_string(t + 1));
    const int32_t count = std::min<int32_t>(tr->GetNumberOfDataPoints(), kMaxPoints);
    TracePointCount[t] = count;
    PlotArray[t].assign(static_cast<size_t>(count), PlotPointType{});
    const auto& results = bufferedResults_[t];
    for (int32_t k = 0; k < count && k < static_cast<int32_t>(results.size()); ++k) PlotArray[t][k].Result = results[k];
    if (count == 0) {
      platform::ui().SetStatusText("No data found for trace " + std::to_string(t + 1));
      continue;
    }
    if (count >= cfg.TotalNumberOfPointsToProcess())
      cfg.SetTotalNumberOfPointsToProcess(static_cast<int16_t>(count));
    tr->ResetChannelProcessorIndexes();
    Running = RunningState{0, static_cast<double>(tr->PlotStartTime())};
    CalculatePlottedData(g, t, 1, count, plotType);
    tr->ResetChannelProcessorIndexes();
    CalculatePlottedData(g, t, tr->AttachToY2Axis() ? 3 : 2, count, plotType);
  }

  if (plotType == 2 && cfg.XAxisScaleAuto() && cfg.YAxisScaleAuto() && cfg.Isotropic()) {
    AutoScaleHistoric(g);
  } else {
    struct {
      const char* name;
      Axis a;
      bool on, autoScale;
    } axes[] = {{"X", Axis::X, true, cfg.XAxisScaleAuto()},
                {"Y", Axis::Y, true, cfg.YAxisScaleAuto()},
                {"Y2", Axis::Y2, cfg.Y2AxisEnabled(), cfg.Y2AxisScaleAuto()}};
    for (const auto& ax : axes) {
      if (!ax.on) continue;
      if (ax.autoScale && !ScrollPending) {
        c.SetMaxDefault(ax.a, true), c.SetMinDefault(ax.a, true), c.SetDataMaxDefault(ax.a, true),
            c.SetDataMinDefault(ax.a, true);
      } else {
        SetAxisLimitsHistoric(g, ax.name);
        ScrollPending = false;
      }
    }
  }

  c.SetBatched(true);
  const bool timeX = cfg.XAxisType() == 0;
  for (int t = 0; t < kTraces; ++t) {
    cfg.SetTraceIndex(static_cast<int16_t>(t));
    auto tr = cfg.TraceConfig();
    if (!tr->Enabled()) continue;
    platform::ui().SetStatusText("Drawing trace " + std::to_string(t + 1));
    if (!Yield(handle)) return EndStopped(handle, g);
    const bool y2 = tr->AttachToY2Axis();
    const int32_t n = TracePointCount[t];
    std::vector<ChartPoint> pts(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p) {
      const PlotPointType& pp = PlotArray[t][p];
      const double x = timeX ? pp.XTime : pp.X, y = y2 ? pp.Y2 : pp.Y;
      // A value that is not finite makes no point (a gap).
      if (Finite(x) && Finite(y)) pts[p] = ChartPoint{x, y, true};
      // The trace's share drawn so far, block by block.
      if ((p + 1) % kDrawBlock == 0 && p + 1 < n) {
        Progress(g, static_cast<float>(p) / static_cast<float>(n - 1) * 100.0f);
        if (!Yield(handle)) return EndStopped(handle, g);
      }
    }
    c.SetSeriesData(y2 ? 2 : 1, t + 1, std::move(pts));
  }
  cfg.SetGraphPlotted(true);
  ZoomStack[0] = {c.Max(Axis::X), c.Min(Axis::X), c.Max(Axis::Y), c.Min(Axis::Y), c.Max(Axis::Y2), c.Min(Axis::Y2)};
  cfg.SetXAxisMin(c.Min(Axis::X)), cfg.SetXAxisMax(c.Max(Axis::X));
  cfg.SetYAxisMin(c.Min(Axis::Y)), cfg.SetYAxisMax(c.Max(Axis::Y));
  cfg.SetY2AxisMin(c.Min(Axis::Y2)), cfg.SetY2AxisMax(c.Max(Axis::Y2));
  ModifyEnd(g);
  c.SetBatched(false);
  auto& ctl = g.Controls();
  ctl.loadingVisible = false;
  c.SetVisible(true);
  ctl.dataLabelVisible = true;
  ctl.cursorBarVisible = !cfg.RealTime();
  platform::ui().SetStatusText("");
  Progress(g, 0);
  ctl.loadProgressVisible = false;
}

}  // namespace graphload
