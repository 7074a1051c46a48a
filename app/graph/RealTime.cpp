// Live graphs: the start of live plotting, the DC and impedance plotters,
// the axis limits that keep each new point in view, and the life of a live
// graph from the assignment of its run's channels to its end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "experiment/Exp.h"
#include "graph/GraphDisplay.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/AxisTables.h"
#include "shared/DbgTrace.h"
#include "shared/Format.h"
#include "shared/GraphOptions.h"
#include "shared/Mathsfun.h"
#include "shared/Temperature.h"
#include "shared/TextHelpers.h"
#include "shared/ViewOptions.h"

using platform::MsgButtons;
using platform::MsgIcon;

namespace graph {

namespace {

constexpr double kPi = 3.141592;

// Phase in degrees of the point (a, b), in (-180, 180].
double Phase(double a, double b) {
  // atan(b / a) cannot be taken at a = 0, so the vertical axis is settled here. The origin counts
  // as 90.
  if (a == 0) return b >= 0 ? 90 : -90;
  const double p = std::atan(b / a) * 180 / kPi;
  // atan covers only -90 to 90, so points left of the axis are turned by half a circle: (-1, 1)
  // gives -45 + 180 = 135, and (-1, -1) gives 45 - 180 = -135.
  if (a < 0) return b >= 0 ? p + 180 : p - 180;
  return p;
}

// Turns infinity and NaN into "no value". The plotters then leave the point without values, so
// neither reaches the chart or the axis limits.
std::optional<double> Finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Fifteen significant digits without trailing zeros; even with sign and exponent the text fits the
// 32 characters.
std::string General(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

// Zero until StartRealTimeGraph has noted the start; after that, milliseconds since then over
// 1000, so 90500 ms gives 90.5.
double GraphDisplay::ElapsedSeconds() const {
  if (!startMs_) return 0;
  return static_cast<double>(context_.clock().NowMs() - *startMs_) / 1000.0;
}

void GraphDisplay::ReportIllegalAxis(const std::string& text) {
  // Once per graph until its set-up changes: the plotters ask at every reading.
  if (illegalAxisReported_) return;
  // Set before the box opens, so a call that arrives while it is showing returns at once.
  illegalAxisReported_ = true;
  context_.ui().MsgBox(text, MsgButtons::OK, MsgIcon::Critical);
}

void GraphDisplay::StartRealTimeGraph() {
  DbgBox("StartRealTimeGraph");
  GraphConfigClass& g = GraphConfig();
  Chart& c = Chart2D1();
  // The old points go only when no plotting is under way; a start during plotting keeps them.
  if (!g.Plotting()) {
    c.ClearGroup(1);
    c.ClearGroup(2);
  }
  // Impedance plots get a fixed array size; a DC plot keeps the configured one, which is the
  // length ScrollWindow holds its traces to.
  if (g.PlotType() != 0) g.SetArraySize(10000);
  g.SetPointsPerInterval(1);
  if (g.ArraySize() < g.PointsPerInterval()) g.SetPointsPerInterval(g.ArraySize());
  g.SetEachTime(g.PointsPerInterval());
  // Layout 1 is for a DC plot against elapsed time alone; impedance plots and DC plots over
  // another quantity take layout 2.
  c.SetLayout(1, g.PlotType() == 0 && g.XAxisType() == 0 ? 1 : 2);
  g.SetPlotting(true);
  const double now = OleNow(context_.clock());
  g.SetExpStartTime(now);
  // The whole part of the OLE time counts days and the fraction is the time of day: 0.75 becomes
  // 64800 seconds, 18:00.
  const double dayFraction = now - std::floor(now);
  g.SetStartSeconds(static_cast<float>(dayFraction * 86400));
  // Live time counts on the monotonic clock from here: it never wraps at
  // midnight or after a day.
  startMs_ = context_.clock().NowMs();
}

// Works out one coordinate from a DC reading; the plotter calls it once for X and once for Y with
// the same reading. An empty result means the point has no value on this axis.
std::optional<double> GraphDisplay::CalculateRealTimeValueDC(int16_t iAxisType, double dSeconds, float nVoltage,
                                                             float nCurrent, float nKelvin) {
  // Widened to double first, so the quotient and product below are not rounded to float.
  const double v = nVoltage, i = nCurrent;
  switch (iAxisType) {
    case 0:
      // Hours apply only while the X axis shows time and the scale is 2: 5400 s becomes 1.5.
      // Otherwise the value stays in seconds.
      return GraphConfig().XAxisType() == 0 && context_.options.GraphTimeScale == 2 ? dSeconds / 3600 : dSeconds;
    case 1: return Finite(v);
    case 2: return Finite(i);
    // Without current the quotient would be infinite or NaN; the point is kept at 0 instead.
    case 3: return i == 0 ? 0.0 : Finite(std::fabs(v / i));
    case 4: return Finite(std::fabs(v * i));
    // The test below is written as a negation so that NaN, which fails every comparison, also
    // counts as no temperature.
    case 10:
      // -1 K: the reading set had no temperature.
      if (!(nKelvin >= 0)) return std::nullopt;
      return Finite(KelvinToPreferedTemperatureUnits(nKelvin, context_.view.TemperatureUnit));
    default:
      // An unknown type still yields 0, so the trace goes on while the message appears once.
      ReportIllegalAxis("CalculateRealTimeValueDCDC : Illegal axis type detected!");
      return 0.0;
  }
}

// Works out one coordinate of an impedance point. Everything but the frequency derives from z, the
// complex voltage over the complex current.
std::optional<double> GraphDisplay::CalculateRealTimeValueFRA(int16_t iAxisType, float nFrequency, float nVreal,
                                                              float nVimag, float nIreal, float nIimag) {
  const ComplexType z = ComplexDiv(MakeComplex(nVreal, nVimag), MakeComplex(nIreal, nIimag));
  const double mag = ComplexMag(z);
  const double zr = z.Real, zi = z.Imaginary;
  // The squared magnitude serves the admittance, 1/z = (zr - j zi) / mag2. For z = 3 + 4j, mag is
  // 5 and mag2 is 25, so cases 30 and 31 give 0.12 and -0.16.
  const double mag2 = mag * mag;
  switch (iAxisType) {
    case 23: return Finite(nFrequency);
    case 24: return Finite(mag);
    case 25: return Phase(zr, zi);
    case 26: return Finite(zr);
    case 27: return Finite(zi);
    // A zero impedance makes this infinite, which Finite turns into no value.
    case 28: return Finite(1 / mag);
    // The admittance has the opposite angle to the impedance, hence the changed sign of zi: about
    // 53.13 degrees becomes -53.13.
    case 29: return Phase(zr, -zi);
    case 30: return Finite(zr / mag2);
    case 31: return Finite(-zi / mag2);
    // The imaginary admittance over the angular frequency, a parallel capacitance. For z = 3 - 4j
    // at 1 Hz it is 0.16 / 6.283, about 0.0255. At zero frequency the result is not finite and is
    // dropped.
    case 32: return Finite(-zi / mag2 * (1 / (static_cast<double>(nFrequency) * 2 * kPi)));
    default:
      ReportIllegalAxis("CalculateRealTimeValueFRAFRA : Illegal axis type detected!");
      return 0.0;
  }
}

// Makes room once some trace has reached the array size, and returns how many traces had reached
// it, not how many points went. With a size of 10000, d is 1000 and k is 9000.
int32_t GraphDisplay::ScrollWindow() {
  const int32_t n = GraphConfig().ArraySize();
  if (n <= 0) return 0;
  const int32_t d = n / 10, k = n - d;
  const bool full = std::any_of(RealTimePointCount.begin(), RealTimePointCount.end(), [n](int32_t c) { return c >= n; });
  if (!full) return 0;
  // The point counts of all traces advance together, so point i of each
  // trace was plotted at the same moment: every trace loses the same oldest
  // tenth, and a trace whose channel stopped keeps no older history than
  // the ones still running.
  int32_t dropped = 0;
  for (int t = 0; t < kTraces; ++t) {
    auto& count = RealTimePointCount[static_cast<size_t>(t)];
    // A full trace goes back to k, while a shorter one loses d points but never goes below zero:
    // with d = 1000, 4000 becomes 3000 and 600 becomes 0.
    const int32_t kept = count >= n ? k : std::max(count - d, 0);
    // Measured from the chart's own count, so a series holding no more than `kept` points loses
    // none.
    const int extra = Chart2D1().NumPoints(1, t + 1) - kept;
    if (extra > 0) Chart2D1().DropOldest(1, t + 1, extra);
    if (count >= n) ++dropped;
    count = kept;
  }
  return dropped;
}

// Calls fn for each trace that is enabled, not completed and has a channel in the system's list.
// It moves the configuration's selected trace as it goes and leaves the last one selected.
void GraphDisplay::ForEachActiveTrace(const char* plotter,
                                      const std::function<void(int16_t, TraceConfigClass&, MainChannelClass*)>& fn) {
  GraphConfigClass& g = GraphConfig();
  SystemClass& system = context_.system();
  for (int16_t t = 0; t < kTraces; ++t) {
    g.SetTraceIndex(t);
    auto trace = g.TraceConfig();
    if (!trace->Enabled() || trace->Completed()) continue;
    // The channel is read from the list directly: no cursor of the list moves.
    MainChannelClass* ch = system.SystemChannel(trace->UnitNumber(), trace->ChannelNumber(), plotter);
    if (ch) fn(t, *trace, ch);
  }
}

// Adds one point per active trace at each reading, but lets the chart draw only when a redraw is
// due. Impedance graphs are left to PlotPointInRealTimeFRA.
void GraphDisplay::PlotPointInRealTimeDC() {
  GraphConfigClass& g = GraphConfig();
  if (g.PlotType() != 0) return;
  Chart& c = Chart2D1();
  // The batch stays open across calls until a redraw is due, so points gather in the chart without
  // a drawing for each.
  c.SetBatched(true);
  ForEachActiveTrace("PlotPointInRealTimeDC", [&](int16_t t, TraceConfigClass&, MainChannelClass* ch) {
    auto& count = RealTimePointCount[static_cast<size_t>(t)];
    // Raised before the early returns below: ScrollWindow relies on point i of each trace
    // belonging to the same moment, so a reading without values must still take its place.
    const int n = ++count;
    c.SetNumPoints(1, t + 1, n);
    const double e = ElapsedSeconds();
    // Counted but without values until the channel has its first reading.
    if (!ch->TakenFirstReadingYet()) return;
    const auto x = CalculateRealTimeValueDC(g.XAxisType(), e, ch->Voltage(), ch->Current(), ch->AuxTemperature());
    const auto y = CalculateRealTimeValueDC(g.YAxisType(), e, ch->Voltage(), ch->Current(), ch->AuxTemperature());
    if (!x || !y) return;
    c.SetPoint(1, t + 1, n, *x, *y);
    auto& last = LastRealTimePoint[static_cast<size_t>(t)];
    last = {*x, *y};
    // While the user has zoomed in, new points are stored but the limits stay where they are.
    if (ZoomLevel == 0) AdjustAxesForRealTimePoint(last);
  });
  // Must follow the loop, when all traces have counted this reading; trimming halfway would shift
  // the traces against each other.
  ScrollWindow();
  const int64_t now = context_.clock().NowMs();
  const auto run = ParentExperimentRunningForm();
  GraphRedrawService& redraw = context_.redraw();
  // Due at the first reading, once kRedrawAfterMs has passed since the last drawing, or when this
  // run holds the slot the redraw service names for updating.
  const bool due = !lastRedrawMs_ || now >= *lastRedrawMs_ + kRedrawAfterMs ||
                   (run && run->MySlotNumber() == redraw.GraphUpdateSlot());
  if (due) {
    // The timer is off while the batch ends and the time of the drawing is noted, and is started
    // again afterwards.
    redraw.SetGraphUpdateTimerEnabled(false);
    c.SetBatched(false);
    lastRedrawMs_ = now;
    redraw.SetGraphUpdateTimerEnabled(true);
  }
}

// Adds one impedance point per active trace. Unlike the DC plotter it ends its batch on each call
// and neither scrolls nor waits for a redraw to be due.
void GraphDisplay::PlotPointInRealTimeFRA() {
  GraphConfigClass& g = GraphConfig();
  if (g.PlotType() == 0) return;
  Chart& c = Chart2D1();
  c.SetBatched(true);
  ForEachActiveTrace("PlotPointInRealTimeFRA", [&](int16_t t, TraceConfigClass& trace, MainChannelClass* ch) {
    const std::string number = std::to_string(t + 1);
    auto& count = RealTimePointCount[static_cast<size_t>(t)];
    // Point number 1 marks a new sweep: the buffer counters, the chart's points and the count
    // start from zero, so the sweep replaces the one before it on this trace.
    if (ch->PointNumber() == 1) {
      DbgBox("PlotPoint1 : Trace " + number + ", Unit " + std::to_string(trace.UnitNumber()) + ", Chan " +
             std::to_string(trace.ChannelNumber()) + ", POINT = 1 (Reset trace!)");
      trace.ResetChannelProcessorBufferCount();
      trace.ResetChannelProcessorIndexes();
      c.SetNumPoints(1, t + 1, 0);
      count = 0;
      // Limits set for the previous sweep must not hold the new one, so both axes return to
      // automatic.
      for (Axis a : {Axis::X, Axis::Y}) {
        c.SetMaxDefault(a, true);
        c.SetMinDefault(a, true);
        c.SetDataMaxDefault(a, true);
        c.SetDataMinDefault(a, true);
      }
    }
    DbgBox("BeforePlot : Trace " + number + ", Chart points = " + std::to_string(c.NumPoints(1, t + 1)) +
           ", Point Number = " + std::to_string(count));
    const int n = ++count;
    c.SetNumPoints(1, t + 1, n);
    const auto x = CalculateRealTimeValueFRA(g.XAxisType(), ch->Frequency(), ch->Vreal(), ch->Vimag(), ch->Ireal(),
                                             ch->Iimag());
    const auto y = CalculateRealTimeValueFRA(g.YAxisType(), ch->Frequency(), ch->Vreal(), ch->Vimag(), ch->Ireal(),
                                             ch->Iimag());
    // The point has been counted already, so it keeps its place in the series without values.
    if (!x || !y) return;
    c.SetPoint(1, t + 1, n, *x, *y);
    DbgBox("PlotXY : Trace " + number + ", Point = " + std::to_string(n) + ", X = " + General(*x) +
           ", Y = " + General(*y));
    auto& last = LastRealTimePoint[static_cast<size_t>(t)];
    last = {*x, *y};
    AdjustAxesForRealTimePoint(last);
  });
  c.SetBatched(false);
}

// Fits the limits to the point just plotted, in one of two ways: equal spans on both axes for an
// isotropic plot of type 2, otherwise automatic limits with Y anchored at zero and given headroom.
void GraphDisplay::AdjustAxesForRealTimePoint(const RealTimePointType& Point) {
  GraphConfigClass& g = GraphConfig();
  Chart& c = Chart2D1();
  const Axis X = Axis::X, Y = Axis::Y, Y2 = Axis::Y2;
  // Copies the chart's present limits into the configuration; where it is called decides which
  // limits are kept.
  auto record = [&] {
    g.SetXAxisMin(c.Min(X));
    g.SetXAxisMax(c.Max(X));
    g.SetYAxisMin(c.Min(Y));
    g.SetYAxisMax(c.Max(Y));
    g.SetY2AxisMin(c.Min(Y2));
    g.SetY2AxisMax(c.Max(Y2));
  };

  if (g.PlotType() == 2 && g.Isotropic()) {
    for (Axis a : {X, Y}) {
      c.SetMaxDefault(a, false);
      c.SetMinDefault(a, false);
      c.SetDataMaxDefault(a, false);
      c.SetDataMinDefault(a, false);
    }
    // With more than two points in the first series its data limits are the start; before that
    // both axes start from the point alone, with zero span.
    if (c.NumPoints(1, 1) > 2) {
      c.SetMin(X, c.DataMin(X));
      c.SetMax(X, c.DataMax(X));
      c.SetMin(Y, c.DataMin(Y));
      c.SetMax(Y, c.DataMax(Y));
    } else {
      c.SetMin(X, Point.X);
      c.SetMax(X, Point.X);
      c.SetMin(Y, Point.Y);
      c.SetMax(Y, Point.Y);
    }
    // The point may belong to another trace or lie outside the starting limits, so they are
    // widened to take it in.
    if (Point.X < c.Min(X)) c.SetMin(X, Point.X);
    if (Point.X > c.Max(X)) c.SetMax(X, Point.X);
    if (Point.Y < c.Min(Y)) c.SetMin(Y, Point.Y);
    if (Point.Y > c.Max(Y)) c.SetMax(Y, Point.Y);
    const float xSpan = static_cast<float>(std::fabs(c.Max(X) - c.Min(X)));
    const float ySpan = static_cast<float>(std::fabs(c.Max(Y) - c.Min(Y)));
    // The shorter axis is widened equally at both ends, which keeps its centre. With an X span of
    // 10 and Y from 2 to 6, d is 3 and Y becomes -1 to 9.
    if (xSpan > ySpan) {
      const double d = (static_cast<double>(xSpan) - ySpan) / 2;
      c.SetMin(Y, c.Min(Y) - d);
      c.SetMax(Y, c.Max(Y) + d);
    } else if (ySpan > xSpan) {
      const double d = (static_cast<double>(ySpan) - xSpan) / 2;
      c.SetMin(X, c.Min(X) - d);
      c.SetMax(X, c.Max(X) + d);
    }
    c.SetDataMin(X, c.Min(X));
    c.SetDataMax(X, c.Max(X));
    c.SetDataMin(Y, c.Min(Y));
    c.SetDataMax(Y, c.Max(Y));
    c.SetNumSpacingToQuarter(X);
    c.SetNumSpacingToQuarter(Y);
    record();
    return;
  }

  // Back to automatic before reading any limit, so the tests below see the chart's own range and
  // not what was forced at the last point.
  for (Axis a : {X, Y}) {
    c.SetMaxDefault(a, true);
    c.SetMinDefault(a, true);
    c.SetDataMaxDefault(a, true);
    c.SetDataMinDefault(a, true);
  }
  // The configuration keeps the automatic limits, before anchor and headroom.
  record();
  // Both are read before either is changed. Values all above zero get 0 as the lower limit, values
  // all below zero get 0 as the upper one, and a range touching or crossing zero stays: 3.2 to 4.1
  // becomes 0 to 4.1.
  const double yMax = c.Max(Y), yMin = c.Min(Y);
  if (yMax > 0 && yMin > 0) {
    c.SetMaxDefault(Y, false);
    c.SetDataMaxDefault(Y, false);
    c.SetMin(Y, 0);
    c.SetDataMin(Y, 0);
  } else if (yMax < 0 && yMin < 0) {
    c.SetMax(Y, 0);
    c.SetDataMax(Y, 0);
  }
  // A point in the outer tenth pushes the limit out by a tenth: with a maximum of 4, a point at
  // 3.7 exceeds 3.6 and the maximum becomes 4.4. The sign tests matter, since 1.1 times a negative
  // maximum would lower it.
  if (c.Max(Y) > 0 && 0.9 * c.Max(Y) < Point.Y) c.SetMax(Y, 1.1 * c.Max(Y));
  if (c.Min(Y) < 0 && 0.9 * c.Min(Y) > Point.Y) c.SetMin(Y, 1.1 * c.Min(Y));
  if (!g.YAxisScaleLog()) c.RaiseNumSpacingToQuarter(Y);
  // X is left alone when it is logarithmic or shows elapsed time in scale 0 or 1.
  if (!g.XAxisScaleLog() && (g.XAxisType() != 0 || (context_.options.GraphTimeScale != 0 && context_.options.GraphTimeScale != 1)))
    c.RaiseNumSpacingToQuarter(X);
}

// ---- Life of a live graph ---------------------------------------------------------

void GraphDisplay::OpenForRun(std::weak_ptr<GraphRun> run, int16_t kind) {
  // The run is attached first because later steps, such as AutoAssignChannelsToTraces, look it up.
  // Kind 1 plots current with charge on the second axis, kind 2 impedance; any other keeps the
  // live defaults.
  SetParentExperimentRunningForm(std::move(run));
  GraphConfigClass& g = GraphConfig();
  g.SetRealTime(true);
  RTGraphType = kind;
  // The window was made before it knew its run: from its first paint it
  // says it records live.
  Controls().caption = ModeCaption();
  ControlsChanged();
  SetGraphDefaultsRealTime();
  auto title = [this](const char* name, int16_t code) {
    return name + GetAxisUnits(context_.ui(), code, false, false, context_.options.GraphTimeScale, context_.view.TemperatureUnit);
  };
  // The kinds below override the defaults set above, so these lines must come after them.
  g.SetPlotType(0);
  if (kind == 1) {
    g.SetYAxisType(2);
    g.SetYAxisTitle(title("Current", 2));
    g.SetY2AxisType(5);
    g.SetY2AxisTitle(title("Charge", 5));
  } else if (kind == 2) {
    // Complex plots real against imaginary on linear axes; otherwise magnitude runs over frequency
    // with both logarithmic. The phase axis stays linear, as phase can be zero or negative.
    const bool complex = context_.options.Complex;
    g.SetPlotType(complex ? 2 : 1);
    g.SetXAxisType(complex ? 26 : 23);
    g.SetXAxisTitle(complex ? title("Impedance Real", 26) : title("Frequency", 23));
    g.SetXAxisScaleLog(!complex);
    g.SetYAxisType(complex ? 27 : 24);
    g.SetYAxisTitle(complex ? title("Impedance Imaginary", 27) : title("Impedance Magnitude", 24));
    g.SetYAxisScaleLog(!complex);
    g.SetY2AxisType(25);
    g.SetY2AxisTitle(title("Impedance Phase", 25));
    g.SetY2AxisScaleLog(false);
  }
  // Done before the question, so a set-up form opened from it starts with the traces already
  // assigned.
  AutoAssignChannelsToTraces();
  if (!context_.options.PromptForGraphSetup) return;
  static constexpr const char* kQuestions[] = {"Would you like to configure the real-time graph?",
                                               "Would you like to configure the second real-time graph?",
                                               "Would you like to configure the impedance real-time graph?"};
  const char* question = kQuestions[kind == 1 ? 1 : kind == 2 ? 2 : 0];
  if (context_.ui().MsgBox(question, MsgButtons::YesNo, MsgIcon::Question) == platform::MsgResult::Yes)
    ShowConfigForm();
}

// Gives each configured channel of the run's experiment the first trace not yet enabled. Traces
// already enabled are left as they are, and once all are taken further channels get none.
void GraphDisplay::AutoAssignChannelsToTraces() {
  GraphConfigClass& g = GraphConfig();
  int assigned = 0;
  const auto run = ParentExperimentRunningForm();
  if (g.RealTime() && run) {
    ExperimentClass& exp = run->ExperimentBeingRun();
    SystemClass& sys = context_.system();
    for (int16_t k = 0; k < 12; ++k) {
      exp.SetUnitIndex(k);
      if (TrimString(exp.Unit().Name()).empty()) continue;
      int16_t unit = -1;
      // The trace stores the unit's place in the system's list, which is what the plotters look
      // channels up by, so the experiment's unit is matched by its unique id and not by its own
      // index.
      for (int16_t m = 0; m < SystemClass::kUnitSlots; ++m) {
        sys.SetUnitIndex(m);
        if (sys.Unit().UniqueId() == exp.Unit().UniqueId()) {
          unit = m;
          break;
        }
      }
      if (unit < 0) continue;
      for (int16_t ch = 0; ch < 8; ++ch) {
        exp.Unit().SetMainChannelIndex(ch);
        if (!exp.Unit().MainChannel().Configured()) continue;
        for (int16_t t = 0; t < kTraces; ++t) {
          g.SetTraceIndex(t);
          auto trace = g.TraceConfig();
          if (trace->Enabled()) continue;
          trace->SetEnabled(true);
          ++assigned;
          // The run's own files: the project open when the graph is read
          // again may be another.
          const std::string dat = run->RecordedDataFile(), fra = run->RecordedFraFile();
          trace->SetDataFile(dat.empty() ? TrimString(exp.DataFile()) : dat);
          trace->SetFraFile(fra.empty() ? TrimString(exp.FraFile()) : fra);
          trace->SetUnitNumber(unit);
          trace->SetChannelNumber(ch);
          trace->SetCycleNumber(1);
          trace->SetStepNumber(1);
          trace->SetStepRepeatNumber(1);
          break;
        }
      }
    }
  }
  // Also reached when the graph is not live or its run has gone, since nothing is assigned then
  // either.
  if (assigned == 0)
    context_.ui().MsgBox("No traces were auto-allocated. No active channels were found in the experiment",
                         MsgButtons::OK, MsgIcon::Critical);
}

void GraphDisplay::TerminateTrace(int16_t iUnit, int16_t iChan) {
  DbgBox("TerminateTrace for unit " + std::to_string(iUnit) + ", channel " + std::to_string(iChan));
  GraphConfigClass& g = GraphConfig();
  for (int16_t t = 0; t < kTraces; ++t) {
    g.SetTraceIndex(t);
    auto trace = g.TraceConfig();
    if (trace->UnitNumber() == iUnit && trace->ChannelNumber() == iChan && trace->Enabled()) {
      DbgBox("Stopping trace " + std::to_string(t + 1));
      // Completed but still enabled: the plotters pass the trace over while its drawn points stay.
      // The loop goes on, as several traces may show this channel.
      trace->SetCompleted(true);
    }
  }
}

// Draws the given step anew through the data service for each enabled trace on this channel,
// instead of adding single points. DC graphs have no such data and return at once.
void GraphDisplay::DrawMultisineRealTime(int16_t iUnit, int16_t iChan, int16_t iStep) {
  DbgBox("[][][][] In DrawMultisineRealTime");
  GraphConfigClass& g = GraphConfig();
  if (g.PlotType() == 0) return;
  for (int16_t t = 0; t < kTraces; ++t) {
    g.SetTraceIndex(t);
    auto trace = g.TraceConfig();
    if (trace->UnitNumber() != iUnit || trace->ChannelNumber() != iChan || !trace->Enabled()) continue;
    DbgBox("[][][][] Calling PrepareChart/PlotData for Trace " + std::to_string(t));
    trace->SetStepNumber(iStep);
    PrepareChart();
    context_.data().PlotData(*this, true);
    g.SetTraceIndex(t);
  }
}

void GraphDisplay::StopRealTimeGraph() {
  DbgBox("Stopping real time graph");
  // The points stay on the chart; with this flag off, the next StartRealTimeGraph clears them.
  GraphConfig().SetPlotting(false);
}

void GraphDisplay::DrawHistoricFromRealTime() {
  if (setupOpen_) {
    // The set-up dialog works on this graph: its end waits for the dialog.
    historicPending_ = true;
    return;
  }
  ConvertToHistoric();
}

void GraphDisplay::ConvertToHistoric() {
  // A graph that is to close with its run is not drawn again.
  if (CloseAfterRT || context_.options.CloseGraph) {
    RequestClose();
    return;
  }
  GraphConfigClass& g = GraphConfig();
  g.SetRealTime(false);
  // Set only around the preparation and drawing below, so code called from them can tell this
  // change from an ordinary redraw.
  ConvertingToHistoric = true;
  if (auto run = ParentExperimentRunningForm())
    SetHistoricCaption(TrimString(run->ExperimentBeingRun().LastSaveLocation()));
  Chart2D1().Look().zoomEnabled = true;
  g.SetXAxisMin(0);
  g.SetCursor(true);
  Chart2D1().Look().label1Showing = true;
  PrepareChart();
  context_.data().PlotData(*this, false);
  ConvertingToHistoric = false;
  ControlsChanged();
}

}  // namespace graph
