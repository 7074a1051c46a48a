// Reading DC data files into the traces of a historic graph: each file is
// read once for all the traces on it, and each trace keeps the readings a
// pass of its own would keep.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "datafiles/DataReaderClass.h"
#include "datafiles/ResultColumns.h"
#include "graphload/HistoricPlot.h"
#include "shared/FileIds.h"
#include "shared/GraphOptions.h"
#include "shared/TextHelpers.h"

namespace graphload {
namespace {

using graph::GraphDisplay;

// Thinning by DecimationStep: a reading is kept when Int(r x n) = 1.
bool SurvivesThinning(int16_t step, const HistoricPlot::Random& random) {
  if (step == 0) return true;
  return static_cast<int>(static_cast<float>(random() * step)) == 1;
}

// Results read between two progress reports on a decoded file.
constexpr int32_t kChunk = 1 << 14;

}  // namespace

// One trace's share of a pass over its data file: which readings it takes
// and those it kept so far. Each trace sees the file's results in order and
// keeps what a pass of its own would keep.
struct HistoricPlot::TraceFill {

  int trace = 0;
  int16_t unit = 0, chan = 0, aux = 0;
  int auxSlot = 0;
  bool dateTimeMode = false;
  int16_t step = 0, stepRepeat = 0, cycle = 0;
  bool inWindowOnly = false;
  // An axis shows charge: without one, the pass decodes none.
  bool charge = true;
  double xMin = 0, xMax = 0;
  // What a kept reading puts in the trace's buffer, in the buffer's own
  // precision: a small record, as the kept ones are moved about as the
  // stride doubles.
  struct Kept {
    double elapsedSeconds, auxVoltage;
    float voltage, current, charge, auxTemperature;
    int32_t scheduleRepeat;
    GraphReadingType Reading() const {
      GraphReadingType r;
      r.ElapsedSeconds = elapsedSeconds;
      r.ScheduleRepeat = scheduleRepeat;
      r.Voltage = voltage;
      r.Current = current;
      r.Charge = charge;
      r.AuxVoltage = auxVoltage;
      r.AuxTemperature = auxTemperature;
      return r;
    }
  };
  std::vector<Kept> kept;
  std::vector<int32_t> keptResults;
  int64_t stride = 1, qualifying = 0;
  bool done = false;

  // Offers result k; when more readings qualify than a trace holds, every
  // stride-th one is kept and, whenever the buffer fills, every second
  // kept one is dropped and the stride doubles: those kept spread over
  // the whole selection. The stride is a power of two.
  void Offer(const DecodedResultType& res, int32_t k, double startDate, int16_t timeScale, int16_t decimation,
             const HistoricPlot::Random& random) {
    if (done || res.Unit != unit + 1 || res.Channel != chan + 1) return;
    // The reading's whole seconds, worked out only where the time window
    // or a kept reading needs them.
    auto seconds = [&] { return Seconds(res.DateTime, startDate); };
    double tw = 0, twAxis = 0;
    if (inWindowOnly) tw = seconds(), twAxis = AxisTime(tw, timeScale);
    const bool inSelection = InSelection(res.Step, res.StepRepeat, res.ScheduleRepeat);
    if (inSelection && !(inWindowOnly && (twAxis < xMin || twAxis > xMax)) &&
        SurvivesThinning(decimation, random) && (qualifying++ & (stride - 1)) == 0)
      Take(res, inWindowOnly ? tw : seconds(), k);
    if (inWindowOnly && twAxis > xMax) done = true;
    // Past a step's run only once it kept a reading: a run thinned out or
    // outside the window reads on, and a later run of the step may give it.
    if (!dateTimeMode && !kept.empty() && !inSelection) done = true;
  }

  // Offers a whole run of the columns, row after row, as Offer would
  // without thinning: only the rows kept are made into records, and
  // without a time window the rows between them are stepped over.
  void OfferRun(const ResultColumns& c, size_t r, double startDate, int16_t timeScale) {
    const ResultRun& run = c.ChannelRuns()[r];
    if (done || run.Unit != unit + 1 || run.Channel != chan + 1) return;
    const int32_t end = c.RunEnd(r);
    const std::span<const double> dates = c.DateTime();
    const bool inSelection = InSelection(run.Step, run.StepRepeat, run.ScheduleRepeat);
    if (!inSelection || inWindowOnly) {
      for (int32_t i = run.Begin; i < end && !done; ++i) {
        const double tw = inWindowOnly ? Seconds(dates[i], startDate) : 0;
        const double twAxis = AxisTime(tw, timeScale);
        if (inSelection && !(inWindowOnly && (twAxis < xMin || twAxis > xMax)) &&
            (qualifying++ & (stride - 1)) == 0)
          Take(c.Record(r, i), tw, run.FirstResult + (i - run.Begin));
        if (inWindowOnly && twAxis > xMax) done = true;
        if (!dateTimeMode && !kept.empty() && !inSelection) done = true;
      }
      return;
    }
    for (int32_t i = run.Begin; i < end;) {
      // The next row whose count among those qualifying is a multiple of
      // the stride (which a kept row may double).
      const int64_t next = (qualifying + stride - 1) & ~(stride - 1);
      if (next - qualifying >= end - i) {
        qualifying += end - i;
        break;
      }
      i += static_cast<int32_t>(next - qualifying);
      qualifying = next + 1;
      Take(c.Record(r, i), Seconds(dates[i], startDate), run.FirstResult + (i - run.Begin));
      ++i;
    }
  }

  // Offers the columns to the traces tracesOf(unit, channel) gives: run by
  // run; with thinning, which draws from the generator once per reading
  // and trace in the file's order, result by result.
  template <class TracesOf>
  static void OfferColumns(const ResultColumns& c, TracesOf&& tracesOf, double startDate, int16_t timeScale,
                           int16_t decimation, const HistoricPlot::Random& random) {
    if (decimation == 0) {
      for (size_t r = 0; r < c.ChannelRuns().size(); ++r)
        for (TraceFill* f : tracesOf(c.ChannelRuns()[r].Unit, c.ChannelRuns()[r].Channel)) f->OfferRun(c, r, startDate, timeScale);
      return;
    }
    int32_t row = 0;
    c.ForEachRecord([&](const DecodedResultType& d, const ResultRun& run) {
      for (TraceFill* f : tracesOf(d.Unit, d.Channel))
        f->Offer(d, run.FirstResult + (row - run.Begin), startDate, timeScale, decimation, random);
      ++row;
    });
  }

 private:
  static double Seconds(double date, double startDate) { return std::round((date - startDate) * 86400.0); }
  bool InSelection(int16_t s, int16_t repeat, int16_t scheduleRepeat) const {
    return dateTimeMode || (s == step && repeat == stepRepeat && scheduleRepeat == cycle);
  }
  // Keeps result k, at tw whole seconds; a full buffer drops every second
  // reading kept and doubles the stride.
  void Take(const DecodedResultType& res, double tw, int32_t k) {
    Kept r;
    r.elapsedSeconds = tw + res.FractionOfSecond;
    r.scheduleRepeat = res.ScheduleRepeat;
    r.voltage = res.Voltage;
    r.current = res.Current;
    r.charge = charge ? res.Charge : std::numeric_limits<float>::quiet_NaN();
    r.auxVoltage = PlotPointType::kNone;
    if (auxSlot != 0) {
      const float v[4] = {res.AuxVoltage1, res.AuxVoltage2, res.AuxVoltage3, res.AuxVoltage4};
      r.auxVoltage = aux > 0 ? v[auxSlot - 1] : static_cast<double>(res.Voltage) - v[auxSlot - 1];
    }
    r.auxTemperature = res.AuxTemperatureFound ? res.AuxTemperature : -1;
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
};

void HistoricPlot::ReadDataFromFileDC(GraphDisplay& g, const std::string& path, int trace) {
  ReadTracesFromFileDC(g, path, {trace});
}

void HistoricPlot::ReadTracesFromFileDC(GraphDisplay& g, const std::string& path, const std::vector<int>& traces) {
  if (traces.empty()) return;
  const std::string name = TrimString(path);
  const int slot = OpenSharedReader(g, name, traces);
  // The pass itself goes through a reader of its own, from the first
  // result, whatever the shared one read before.
  DataReaderClass reader(g.TraceReaders(slot).Options);
  reader.DecodeThreads = DecodeThreads > 0 ? DecodeThreads : DataReaderClass::MachineThreads();
  reader.ThreadChoice = DecodeThreadChoice;
  if (g.TraceReaders(slot).IsOpen()) {
    reader.Filename = name;
    reader.OpenFile();
  }
  ResultSelection selection;
  for (auto& row : selection.Channels) row.fill(false);
  std::vector<TraceFill> fills = MakeFills(g, reader, traces, slot, selection);
  if (!ReadPass(g, reader, fills, selection)) return;
  BufferFills(g, fills);
  Progress(g, 0);
}

int HistoricPlot::OpenSharedReader(GraphDisplay& g, const std::string& name, const std::vector<int>& traces) {
  // Traces on one file share the reader of the lowest slot open on it
  // (marked points are read through it later).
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
  return slot;
}

std::vector<HistoricPlot::TraceFill> HistoricPlot::MakeFills(GraphDisplay& g, DataReaderClass& reader,
                                                             const std::vector<int>& traces, int slot,
                                                             ResultSelection& selection) {
  GraphConfigClass& cfg = g.GraphConfig();
  const bool inWindowOnly = cfg.GraphPlotted() && cfg.XAxisType() == 0;
  // Charge is shown by its own axis quantity only.
  selection.Charge = cfg.XAxisType() == 5 || cfg.YAxisType() == 5 || cfg.Y2AxisType() == 5;
  std::vector<TraceFill> fills;
  for (int trace : traces) {
    readerSlot_[trace] = slot;
    auto t = EmptyTrace(cfg, trace);
    TraceFill f;
    f.trace = trace;
    f.unit = t->UnitNumber(), f.chan = t->ChannelNumber(), f.aux = t->AuxiliaryVoltageChannel();
    f.dateTimeMode = t->DateTimeMode();
    f.step = t->StepNumber(), f.stepRepeat = t->StepRepeatNumber(), f.cycle = t->CycleNumber();
    f.inWindowOnly = inWindowOnly;
    f.charge = selection.Charge;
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
  return fills;
}

bool HistoricPlot::ReadPass(GraphDisplay& g, DataReaderClass& reader, std::vector<TraceFill>& fills,
                            const ResultSelection& selection) {
  const auto handle = g.Handle();
  const double startDate = reader.ExperimentStartDate;
  const int16_t timeScale = context_.options.GraphTimeScale;
  // A result goes only to the traces of its own unit and channel (the
  // others would pass it over); a trace of a unit or channel outside the
  // file's range is offered the results outside it.
  std::array<std::array<std::vector<TraceFill*>, 8>, 12> byChannel;
  std::vector<TraceFill*> outside;
  for (TraceFill& f : fills)
    (f.unit >= 0 && f.unit < 12 && f.chan >= 0 && f.chan < 8 ? byChannel[f.unit][f.chan] : outside).push_back(&f);
  auto tracesOf = [&](int unit, int channel) -> const std::vector<TraceFill*>& {
    const bool inRange = unit >= 1 && unit <= 12 && channel >= 1 && channel <= 8;
    return inRange ? byChannel[unit - 1][channel - 1] : outside;
  };
  auto offer = [&](const DecodedResultType& d, int32_t k) {
    for (TraceFill* f : tracesOf(d.Unit, d.Channel)) f->Offer(d, k, startDate, timeScale, DecimationStep, random_);
  };
  auto allDone = [&] {
    return std::all_of(fills.begin(), fills.end(), [](const TraceFill& f) { return f.done; });
  };
  const int32_t total = std::max<int32_t>(reader.GetResultCount(-1, -1), 1);
  auto progress = [&](int32_t n) { Progress(g, std::min(100.0f, 100.0f * static_cast<float>(n) / total)); };

  // A reader that did not open has told the user why: nothing to read.
  if (!reader.IsOpen()) return true;
  if (TrimString(reader.Id) == kIdDecodedData) {
    // A decoded file is read result by result.
    ResultClass res;
    for (int32_t k = 1; !allDone() && reader.GetResult(res, k, true); ++k) {
      offer(DecodedResultType::From(res), k);
      if (k % kChunk == 0) progress(k);
      if (!Yield(handle)) return false;
    }
    return true;
  }
  // A .dat file is decoded as columns once for all the traces on it, on
  // the threads a region at a time (on one thread, ResultsPerChunk results
  // at a time); only their channels reach the columns. Each piece goes to
  // the traces in the file's order, as it comes: the decoding stops at
  // once when the load is to stop or every trace is done.
  reader.PieceResults = ResultsPerChunk;
  bool stopped = false;
  auto take = [&](const ResultColumns& columns) {
    TraceFill::OfferColumns(columns, tracesOf, startDate, timeScale, DecimationStep, random_);
    progress(reader.PieceEnd());
    if (!Yield(handle)) {
      stopped = true;
      return false;
    }
    return !allDone();
  };
  reader.DecodeFileColumns(take, selection);
  return !stopped;
}

void HistoricPlot::BufferFills(GraphDisplay& g, std::vector<TraceFill>& fills) {
  GraphConfigClass& cfg = g.GraphConfig();
  for (TraceFill& f : fills) {
    cfg.SetTraceIndex(static_cast<int16_t>(f.trace));
    auto t = cfg.TraceConfig();
    for (const TraceFill::Kept& r : f.kept) {
      context_.reading = r.Reading();
      if (t->AddReadingToBuffer(-1, false, context_.reading) != 0) break;
    }
    bufferedResults_[f.trace] = std::move(f.keptResults);
  }
}

}  // namespace graphload
