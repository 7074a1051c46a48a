/*
 * Turns a mouse position or a cursor bar value into a picked data point and the text that
 * describes it. A mouse move finds the nearest point in either chart group and remembers the group
 * and lookup results; a bar change does nothing until such a pick exists, then steps along the
 * remembered series. Both set CursorX before building the line, which reads it, and both leave the
 * text in the plot's ReadOut. The formatting functions depend only on the value and the options
 * passed in.
 */
#include "graphload/CursorReadOut.h"

#include <cmath>
#include <cstdio>

#include "graph/GraphDisplay.h"
#include "graphload/HistoricPlot.h"
#include "shared/AxisTables.h"
#include "shared/Conversions.h"
#include "shared/Format.h"
#include "shared/GraphOptions.h"
#include "shared/Temperature.h"

namespace graphload {

// Only the first character of the decimal setting is used, and an empty setting falls back to a
// point.
CursorFormat CursorFormatOf(const GraphOptionsType& options, const std::string& decimalChar,
                            int16_t temperatureUnit) {
  return {options.EngCursor, options.GraphCursorDecimalPlaces, options.GraphTimeScale,
          decimalChar.empty() ? '.' : decimalChar[0], temperatureUnit};
}

namespace {

// The value is narrowed to float, so about seven significant digits reach the text.
std::string Eng(double v, const CursorFormat& f) {
  return GenerateEngineeringNumberString(static_cast<float>(v), f.decimal);
}

std::string TimeString(double wholeSeconds) {
  int32_t t = static_cast<int32_t>(wholeSeconds);
  return ConvertSecondsToTimeString(t);
}

}  // namespace

std::string CursorTimeText(double x, const CursorFormat& f) {
  const double i = std::floor(x);
  const double frac = x - i;
  // The carry is decided on the rounded number: a fraction that rounds to
  // a whole unit at six places prints as the next whole unit.
  if (std::round(frac * 1e6) >= 1e6) {
    // For x = 59.9999997 the fraction times 1e6 is 999999.7, which rounds to 1000000, so the text
    // is made from 60 with a zero fraction. Without the carry the whole part would still read 59.
    const double w = i + 1;
    switch (f.timeScale) {
      case 0:
      case 1:
        return "X = " + TimeString(w) + FormatNumber(0, ".0000", f.decimal);
      case 2:
        return f.engineering ? "X = " + Eng(w, f) + "h" : "X = " + FormatNumber(w, "0.000###", f.decimal) + " hours";
      default:
        return f.engineering ? "X = " + Eng(w, f) + "s" : "X = " + FormatNumber(w, "0.0000##", f.decimal) + " s";
    }
  }
  char whole[32];
  // The whole part is already floored, so printing it with no decimals rounds nothing. The
  // fraction is formatted apart, with a pattern that starts at the decimal character, and is
  // appended to it.
  std::snprintf(whole, sizeof whole, "%.0f", i);
  switch (f.timeScale) {
    case 0:
    case 1:
      return "X = " + TimeString(i) + FormatNumber(frac, ".0000##", f.decimal);
    case 2:
      return f.engineering ? "X = " + Eng(x, f) + "h"
                           : "X = " + std::string(whole) + FormatNumber(frac, ".000###", f.decimal) + " hours";
    default:
      return f.engineering ? "X = " + Eng(x, f) + "s"
                           : "X = " + std::string(whole) + FormatNumber(frac, ".0000##", f.decimal) + " s";
  }
}

std::string CursorValueText(platform::Ui& ui, double v, int16_t axisType, const CursorFormat& f) {
  // Engineering text carries the axis units; the plain form below is the number alone. There,
  // setting 0 gives three decimals, 1 allows up to six, and other values up to nine.
  if (f.engineering) return Eng(v, f) + GetAxisUnits(ui, axisType, true, true, f.timeScale, f.temperatureUnit);
  const char* pattern = f.decimalPlaces == 0 ? "0.000" : f.decimalPlaces == 1 ? "0.000###" : "0.000######";
  return FormatNumber(v, pattern, f.decimal);
}

// Besides building the text, this attaches the chart label to the point and stores its y value for
// its own group, leaving the other group's value as it was. The caller must have set CursorX, and
// point counts from 1 and must exist in the series, since it is used as an index unchecked.
std::string GraphCursor::Line(graph::GraphDisplay& g, const HistoricPlot& plot, int group, int series, int point,
                              bool fromScrollBar, const CursorFormat& f) {
  GraphConfigClass& cfg = g.GraphConfig();
  graph::Chart& c = g.Chart2D1();
  std::string text;
  // The frequency is that of the picked point itself, whichever group it
  // lies on.
  const std::vector<double>* freq =
      series >= 1 && series <= HistoricPlot::kTraces ? &plot.PointFrequency[static_cast<size_t>(series - 1)] : nullptr;
  // Without a frequency entry for this point the line simply starts at the x value.
  if (cfg.PlotType() == 2 && freq && point >= 1 && static_cast<size_t>(point) <= freq->size()) {
    const double hz = (*freq)[static_cast<size_t>(point - 1)];
    text = "Frequency = ";
    if (f.engineering)
      text += Eng(hz, f) + (fromScrollBar ? " Hz   " : "Hz   ");
    else
      text += CursorValueText(plot.Context().ui(), hz, 0, f) + " Hz   ";
  }
  if (cfg.XAxisType() != 0)
    text += (cfg.PlotType() == 2 ? "Real = " : "X = ") + CursorValueText(plot.Context().ui(), CursorX, cfg.XAxisType(), f);
  else
    text += CursorTimeText(CursorX, f);
  c.Label1Attach() = {group, series, point};
  const auto& pts = c.Points(group, series);
  const double y = pts[static_cast<size_t>(point - 1)].y;
  if (group == 2) {
    CursorY2 = y;
    text += "   Y2 = " + CursorValueText(plot.Context().ui(), y, cfg.Y2AxisType(), f);
  } else {
    CursorY1 = y;
    text += (cfg.PlotType() == 2 ? "   Imag = " : "   Y1 = ") + CursorValueText(plot.Context().ui(), y, cfg.YAxisType(), f);
  }
  return text + "   Point = " + std::to_string(point);
}

namespace {
bool Near(const graph::NearestIndex& n, int within) { return n.point != -1 && n.distance <= within; }
}  // namespace

bool GraphCursor::MouseMove(graph::GraphDisplay& g, HistoricPlot& plot, int button, int shift, int px, int py,
                            int& scrollValue, const CursorFormat& f) {
  graph::Chart& c = g.Chart2D1();
  // Set before the early return, so the caller gets the label's current point even when the move
  // is ignored.
  scrollValue = c.Label1Attach().point;
  if (button != 0 || shift == 2) return false;
  double x = 0, y = 0;
  c.CoordToDataCoord(1, px, py, x, y);
  bool wrote = false;
  if (x != graph::Chart::kNoCoord) {
    // Both lookups are kept as members because ScrollChange takes its series from them.
    NearestY1 = c.CoordToDataIndex(1, px, py);
    NearestY2 = c.CoordToDataIndex(2, px, py);
    if (NearestY2.region == graph::Chart::kRegionInChartArea &&
        (Near(NearestY1, kPickDistance) || Near(NearestY2, kPickDistance))) {
      // Equal distances go to group 2; a group without a near point loses.
      const bool y1 = Near(NearestY1, kPickDistance) &&
                      (!Near(NearestY2, kPickDistance) || NearestY1.distance < NearestY2.distance);
      const int group = y1 ? 1 : 2;
      const graph::NearestIndex& n = y1 ? NearestY1 : NearestY2;
      CursorOnY2 = !y1;
      CursorX = c.Points(group, n.series)[static_cast<size_t>(n.point - 1)].x;
      plot.ReadOut = Line(g, plot, group, n.series, n.point, false, f);
      plot.CursorPoint = n.point;
      plot.CursorTrace = static_cast<int16_t>(n.series);
      picked_ = true;
      wrote = true;
    }
  }
  // The crosshair follows the pointer even when no point was near enough to pick.
  c.SetCrosshair(x, y);
  // Read again, because a successful pick has moved the label to its new point.
  scrollValue = c.Label1Attach().point;
  return wrote;
}

bool GraphCursor::ScrollChange(graph::GraphDisplay& g, HistoricPlot& plot, int v, const CursorFormat& f) {
  if (!picked_) return false;
  graph::Chart& c = g.Chart2D1();
  const int group = CursorOnY2 ? 2 : 1;
  const int series = CursorOnY2 ? NearestY2.series : NearestY1.series;
  // The bar value is a point index. It is turned into pixels and looked up again like a mouse
  // position, so a step passes through the same nearest-point results as a pick.
  int px = 0, py = 0;
  if (!c.DataIndexToCoord(group, series, v, px, py)) return false;
  c.Label1Attach() = {group, series, v};
  double x = 0, y = 0;
  c.CoordToDataCoord(group, px, py, x, y);
  if (x == graph::Chart::kNoCoord) return false;
  NearestY1 = c.CoordToDataIndex(1, px, py);
  NearestY2 = c.CoordToDataIndex(2, px, py);
  // A distance of 0 is required here, as the pixels came from a data point rather than from a
  // hand-held pointer.
  if (NearestY2.region != graph::Chart::kRegionInChartArea || !(Near(NearestY1, 0) || Near(NearestY2, 0)))
    return false;
  const graph::NearestIndex& n = CursorOnY2 ? NearestY2 : NearestY1;
  if (n.point == -1) return false;
  // The x value and the text come from the point the lookup returned, not from v directly.
  CursorX = c.Points(group, n.series)[static_cast<size_t>(n.point - 1)].x;
  plot.ReadOut = Line(g, plot, group, n.series, n.point, true, f);
  return true;
}

}  // namespace graphload
