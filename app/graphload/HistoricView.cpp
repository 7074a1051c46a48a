// The view of a plotted historic graph: the extremes of its traces, the
// axis limits, the zoom levels, and the differences between the two
// marked points' results.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphload/HistoricPlot.h"
#include "datafiles/DataReaderClass.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Conversions.h"
#include "shared/GraphOptions.h"

namespace graphload {
namespace {

using graph::Axis;
using graph::GraphDisplay;

bool Finite(double v) { return std::isfinite(v); }

// The zoom texts count the full view as the first level: the first zoom box
// reads 2.
std::string ZoomLevelNumber(int16_t level) { return std::to_string(level + 1); }

}  // namespace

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
      // The minima start at the first point, the maxima at 0.
      if (x > h.HighX) h.HighX = x;
      if (!anyX || x < h.LowX) h.LowX = x;
      anyX = true;
    }
    double& hi = y2 ? h.HighY2 : h.HighY;
    double& lo = y2 ? h.LowY2 : h.LowY;
    if (y > hi) hi = y;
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
    context_.ui().MsgBox("SetAxisLimitsHistoric : Bad axis name", platform::MsgButtons::OK,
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
  // No data, or all of it at 0, gives both axes the limits 0 and 0; what a
  // zero-length axis shows is the chart's (SetAxisLimitsHistoric).
  const float spanX = static_cast<float>(std::fabs(hx - lx) * 1.1);
  const float spanY = static_cast<float>(std::fabs(hy - ly) * 1.1);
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


std::string EngText(double v, char decimal) { return GenerateEngineeringNumberString(static_cast<float>(v), decimal); }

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

std::string Difference(const char* name, const char* unit, double d, double dt, char decimal) {
  std::string s = std::string(name) + " = " + EngText(d, decimal) + unit;
  if (dt != 0) s += " in " + EngText(dt, decimal) + "s " + EngText(d / dt, decimal) + unit + "/s";
  return s;
}
}  // namespace

void HistoricPlot::CalcdV(GraphDisplay& g) {
  ResultClass r1, r2;
  if (!FetchMarked(g, r1, r2)) return;
  ReadOut = Difference("dV", "V", std::fabs(double(r1.Voltage) - double(r2.Voltage)), Between(r1, r2), Decimal());
}

void HistoricPlot::CalcdI(GraphDisplay& g) {
  ResultClass r1, r2;
  if (!FetchMarked(g, r1, r2)) return;
  ReadOut = Difference("dI", "A", std::fabs(double(r1.Current) - double(r2.Current)), Between(r1, r2), Decimal());
}

void HistoricPlot::CalcOhmDrop(GraphDisplay& g) {
  ResultClass r1, r2;
  if (!FetchMarked(g, r1, r2)) return;
  const double dV = std::fabs(double(r1.Voltage) - double(r2.Voltage));
  const double dI = std::fabs(double(r1.Current) - double(r2.Current));
  if (dI == 0) {
    context_.ui().MsgBox("Cannot calculate ohmic drop (dV/dI) because dI is zero", platform::MsgButtons::OK,
                          platform::MsgIcon::Critical);
    return;
  }
  ReadOut = "Ohmic drop = " + EngText(dV / dI, Decimal()) + "Ohms";
}

bool HistoricPlot::ZoomAxisModify(GraphDisplay& g) {
  graph::Chart& c = g.Chart2D1();
  if (g.ZoomLevel >= kMaxZoomLevel) {
    c.Look().zoomEnabled = false;
    g.ZoomStartMapRemoved = true;
    context_.ui().Beep();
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
  if (cfg.XAxisType() == 0 && (context_.options.GraphTimeScale == 2 || context_.options.GraphTimeScale == 3))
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


}  // namespace graphload
