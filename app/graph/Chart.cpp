/*
 * Keeps the points, axis limits and pixel geometry of a chart with two groups of series, and
 * leaves the painting to Draw. Group 1 is plotted on Y and group 2 on Y2, over a shared X. A limit
 * is looked up in layers: a held min or max, then a held data limit, then the extent of the
 * points, which is scanned when needed and cached. Picking and zooming convert between pixels and
 * values through the same shown range and depend on plotArea_ being set. Setters of data and
 * limits do not draw; callers follow them with Refresh or end a batch.
 */
#include "graph/Chart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace graph {

namespace {

// Groups and series count from 1. Without this check, an index of 0 would wrap to a huge size_t
// once 1 is taken off.
void CheckIndex(int group, int series) {
  if (group < 1 || group > Chart::kGroups || series < 1 || series > Chart::kSeries)
    throw std::out_of_range("chart series " + std::to_string(group) + "/" + std::to_string(series));
}

}  // namespace

// Leaving a batch draws once, however many changes were made in it. This is a plain flag and not a
// nesting count, so code that batches for itself has to put the earlier value back, as ZoomEnd
// does.
void Chart::SetBatched(bool batched) {
  batched_ = batched;
  DrawIfFree();
}

void Chart::SetVisible(bool visible) {
  visible_ = visible;
  DrawIfFree();
}

void Chart::Refresh() { DrawIfFree(); }

void Chart::DrawIfFree() {
  if (batched_) return;
  // Counts draws that take place; calls held back by a batch are not included.
  ++draws_;
  Draw();
}

SeriesStyle& Chart::Style(int group, int series) {
  CheckIndex(group, series);
  return look_.styles[static_cast<size_t>(group - 1)][static_cast<size_t>(series - 1)];
}

std::string& Chart::SeriesLabel(int group, int series) {
  CheckIndex(group, series);
  return look_.labels[static_cast<size_t>(group - 1)][static_cast<size_t>(series - 1)];
}

// ---- Limits -------------------------------------------------------------------

void Chart::Extend(int group, const ChartPoint& p) {
  // The first value sets both ends and later ones can only widen them: 3 gives 3..3, then 7 gives
  // 3..7. A range that has to shrink needs a fresh scan.
  auto grow = [](Range& r, double v) {
    if (!r.any) {
      r = {v, v, true};
      return;
    }
    r.lo = std::min(r.lo, v);
    r.hi = std::max(r.hi, v);
  };
  grow(ranges_[Index(Axis::X)], p.x);
  grow(ranges_[Index(group == 1 ? Axis::Y : Axis::Y2)], p.y);
}

const Chart::Range& Chart::DataRange(Axis a) const {
  if (!rangesValid_) {
    ranges_ = {};
    // Extend is not const, but all it changes here is the cached ranges.
    auto* self = const_cast<Chart*>(this);
    for (int g = 1; g <= kGroups; ++g)
      for (const auto& series : data_[static_cast<size_t>(g - 1)])
        for (const auto& p : series)
          if (p.set) self->Extend(g, p);
    rangesValid_ = true;
  }
  return ranges_[Index(a)];
}

double Chart::DataMin(Axis a) const {
  const auto& held = limits_[Index(a)].dataMin;
  if (!held.isDefault) return held.value;
  const Range& r = DataRange(a);
  const bool log = Axes(a).logarithmic;
  // With no points the axis shows 0..1, or 1..10 when logarithmic.
  if (!r.any) return log ? 1 : 0;
  // A single value would give a span of zero, so it is widened together with DataMax: 50 becomes
  // 45..55 on a linear axis and 25..100 on a logarithmic one, and 0 becomes -1..1 on a linear
  // axis.
  if (r.lo == r.hi) return r.lo == 0 ? -1 : r.lo - std::fabs(r.lo) * (log ? 0.5 : 0.1);
  // A logarithmic axis cannot start at or below zero, so it covers three decades below the largest
  // value: data from -5 to 200 gives 0.2..200.
  if (log && r.lo <= 0) return r.hi > 0 ? r.hi / 1000 : 1;
  return r.lo;
}

double Chart::DataMax(Axis a) const {
  const auto& held = limits_[Index(a)].dataMax;
  if (!held.isDefault) return held.value;
  const Range& r = DataRange(a);
  const bool log = Axes(a).logarithmic;
  if (!r.any) return log ? 10 : 1;
  if (r.lo == r.hi) return r.hi == 0 ? 1 : r.hi + std::fabs(r.hi) * (log ? 1.0 : 0.1);
  // Pairs with the 1 that DataMin returns when different values are all at or below zero, giving
  // 1..10.
  if (log && r.hi <= 0) return 10;
  return r.hi;
}

double Chart::Min(Axis a) const {
  const auto& held = limits_[Index(a)].min;
  return held.isDefault ? DataMin(a) : held.value;
}

double Chart::Max(Axis a) const {
  const auto& held = limits_[Index(a)].max;
  return held.isDefault ? DataMax(a) : held.value;
}

bool Chart::Acceptable(Axis a, double v) const {
  if (!std::isfinite(v)) return false;
  return !(Axes(a).logarithmic && v <= 0);
}

// A refused value leaves the old limit and its default flag alone. Equality is tested against the
// Max in effect, which may come from the data. A minimum above the maximum is accepted, so code
// that uses the span has to check the order itself.
bool Chart::SetMin(Axis a, double v) {
  if (!Acceptable(a, v) || v == Max(a)) return false;
  limits_[Index(a)].min = {v, false};
  return true;
}

bool Chart::SetMax(Axis a, double v) {
  if (!Acceptable(a, v) || v == Min(a)) return false;
  limits_[Index(a)].max = {v, false};
  return true;
}

// Shows on the axis as long as min is at its default, since a held min takes precedence.
bool Chart::SetDataMin(Axis a, double v) {
  if (!Acceptable(a, v) || v == DataMax(a)) return false;
  limits_[Index(a)].dataMin = {v, false};
  return true;
}

bool Chart::SetDataMax(Axis a, double v) {
  if (!Acceptable(a, v) || v == DataMin(a)) return false;
  limits_[Index(a)].dataMax = {v, false};
  return true;
}

void Chart::SetMinDefault(Axis a, bool isDefault) {
  auto& v = limits_[Index(a)].min;
  // Ending the default freezes the limit at the value now in effect: an automatic minimum of 0.2
  // stays 0.2 when later data reach 0.1. The value has to be read while the flag is still set, or
  // Min would return the old stored number. A limit that is already held keeps its value.
  if (!isDefault && v.isDefault) v.value = Min(a);
  v.isDefault = isDefault;
}

void Chart::SetMaxDefault(Axis a, bool isDefault) {
  auto& v = limits_[Index(a)].max;
  if (!isDefault && v.isDefault) v.value = Max(a);
  v.isDefault = isDefault;
}

void Chart::SetDataMinDefault(Axis a, bool isDefault) {
  auto& v = limits_[Index(a)].dataMin;
  if (!isDefault && v.isDefault) v.value = DataMin(a);
  v.isDefault = isDefault;
}

void Chart::SetDataMaxDefault(Axis a, bool isDefault) {
  auto& v = limits_[Index(a)].dataMax;
  if (!isDefault && v.isDefault) v.value = DataMax(a);
  v.isDefault = isDefault;
}

double Chart::NumSpacing(Axis a) const {
  const auto& held = limits_[Index(a)].numSpacing;
  // The absolute value below keeps the spacing from going negative when the limits are the wrong
  // way round; 0..10 gives 2.
  if (!held.isDefault) return held.value;
  // The chart's own numbering: five intervals over the span.
  return std::fabs(Max(a) - Min(a)) / 5;
}

bool Chart::SetNumSpacing(Axis a, double v) {
  if (!std::isfinite(v) || v <= 0) return false;
  limits_[Index(a)].numSpacing = {v, false};
  return true;
}

void Chart::SetNumSpacingDefault(Axis a) { limits_[Index(a)].numSpacing.isDefault = true; }

double Chart::QuarterSpan(Axis a) const { return std::fabs(Max(a) - Min(a)) / 4; }

// Follows the numbering until it is given a spacing of its own, so numbers held at 2 also put the
// grid lines at 2.
double Chart::GridSpacing(Axis a) const {
  const auto& held = limits_[Index(a)].gridSpacing;
  return held.isDefault ? NumSpacing(a) : held.value;
}

bool Chart::SetGridSpacing(Axis a, double v) {
  if (!std::isfinite(v) || v <= 0) return false;
  limits_[Index(a)].gridSpacing = {v, false};
  return true;
}

void Chart::SetGridSpacingDefault(Axis a, bool isDefault) {
  auto& v = limits_[Index(a)].gridSpacing;
  if (!isDefault && v.isDefault) v.value = GridSpacing(a);
  v.isDefault = isDefault;
}

// ---- Data -----------------------------------------------------------------------

std::vector<ChartPoint>& Chart::Series(int group, int series) {
  CheckIndex(group, series);
  return data_[static_cast<size_t>(group - 1)][static_cast<size_t>(series - 1)];
}

// Shares the lookup and the index check with Series, so a bad group or series throws here too.
const std::vector<ChartPoint>& Chart::Points(int group, int series) const {
  return const_cast<Chart*>(this)->Series(group, series);
}

void Chart::SetLayout(int group, int layout) {
  CheckIndex(group, 1);
  layout_[static_cast<size_t>(group - 1)] = layout;
}

int Chart::Layout(int group) const {
  CheckIndex(group, 1);
  return layout_[static_cast<size_t>(group - 1)];
}

int Chart::NumPoints(int group, int series) const { return static_cast<int>(Points(group, series).size()); }

// A negative count is taken as 0. Cutting points off may remove the one that set a limit, so that
// case reports a data change; growing does not.
void Chart::SetNumPoints(int group, int series, int n) {
  auto& s = Series(group, series);
  const size_t size = static_cast<size_t>(std::max(n, 0));
  if (size < s.size()) DataChanged();
  s.resize(size);
}

// The slot must already exist through SetNumPoints: a bad index throws, whereas a value that is
// not finite returns false and keeps the old point.
bool Chart::SetPoint(int group, int series, int n, double x, double y) {
  auto& s = Series(group, series);
  if (n < 1 || n > static_cast<int>(s.size())) throw std::out_of_range("chart point " + std::to_string(n));
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  auto& p = s[static_cast<size_t>(n - 1)];
  // Overwriting may take away an extreme. If 9 in 1, 5, 9 is replaced by 4, the top must fall to
  // 5, which Extend cannot do.
  if (p.set) DataChanged();
  p = {x, y, true};
  // A newly filled slot just widens ranges that are still valid, so live plotting does not rescan
  // all points each time.
  if (rangesValid_) Extend(group, p);
  return true;
}

void Chart::DropOldest(int group, int series, int n) {
  auto& s = Series(group, series);
  // Limits the count to what is there, so asking for too many empties the series. The remaining
  // points move down: after dropping 2, the former point 3 is point 1.
  const size_t k = std::min(static_cast<size_t>(std::max(n, 0)), s.size());
  s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k));
  DataChanged();
}

void Chart::SetSeriesData(int group, int series, std::vector<ChartPoint> points) {
  auto& s = Series(group, series);
  // Points that are not finite stay in place as unset, so the numbering of the others does not
  // shift; range scans and picking skip them.
  for (auto& p : points)
    if (p.set && (!std::isfinite(p.x) || !std::isfinite(p.y))) p.set = false;
  s = std::move(points);
  DataChanged();
}

void Chart::ClearGroup(int group) {
  CheckIndex(group, 1);
  for (auto& s : data_[static_cast<size_t>(group - 1)]) s.clear();
  DataChanged();
}

bool Chart::DrawToFile(const std::string&, ImageFormat, std::string& error) {
  error = "This chart cannot draw images";
  return false;
}

bool Chart::CopyToClipboard() { return false; }

// ---- Pixels and picking ---------------------------------------------------------

void Chart::ShownRange(Axis a, double& lo, double& hi) const {
  const AxisLook& look = Axes(a);
  lo = Min(a), hi = Max(a);
  const double m = look.margin;
  // Written as negations so that a NaN margin or limit also leaves the limits without a margin.
  if (!(m > 0) || !(hi > lo)) return;
  if (look.logarithmic) {
    if (lo <= 0) return;
    // On a logarithmic axis the margin is a share of the decades: 1..1000 with a margin of 0.1
    // gives k of about 2, hence roughly 0.5..1995. A linear 0..10 with the same margin becomes
    // -1..11.
    const double k = std::pow(hi / lo, m);
    lo /= k, hi *= k;
    return;
  }
  const double pad = (hi - lo) * m;
  lo -= pad, hi += pad;
}

bool Chart::Fraction(Axis a, double v, double& f) const {
  const AxisLook& look = Axes(a);
  double lo = 0, hi = 0;
  ShownRange(a, lo, hi);
  if (!std::isfinite(v)) return false;
  if (look.logarithmic) {
    if (v <= 0 || lo <= 0 || hi <= 0) return false;
    v = std::log10(v), lo = std::log10(lo), hi = std::log10(hi);
  }
  if (!(hi > lo)) return false;
  f = (v - lo) / (hi - lo);
  if (look.reversed) f = 1 - f;
  return true;
}

// The inverse of Fraction, so the reversal is undone first. On a logarithmic 1..100 without
// margin, 0.5 gives 10.
double Chart::FromFraction(Axis a, double f) const {
  const AxisLook& look = Axes(a);
  if (look.reversed) f = 1 - f;
  double lo = 0, hi = 0;
  ShownRange(a, lo, hi);
  if (look.logarithmic && lo > 0 && hi > 0) return std::pow(10.0, std::log10(lo) + f * (std::log10(hi) - std::log10(lo)));
  return lo + f * (hi - lo);
}

namespace {
// The right and bottom edges are exclusive. Asking for more than one pixel each way also keeps the
// divisions by width - 1 and height - 1 in CoordToDataCoord from being by zero.
bool Inside(const DrawRect& r, int px, int py) {
  return r.width > 1 && r.height > 1 && px >= r.left && px < r.left + r.width && py >= r.top &&
         py < r.top + r.height;
}
Axis GroupAxis(int group) { return group == 2 ? Axis::Y2 : Axis::Y; }
}  // namespace

void Chart::CoordToDataCoord(int group, int px, int py, double& x, double& y) const {
  // Both outputs stay kNoCoord when the pixel lies outside the plotting area or an axis has no
  // positive span.
  x = y = kNoCoord;
  if (!Inside(plotArea_, px, py)) return;
  const Axis ya = GroupAxis(group);
  if (!(Max(Axis::X) > Min(Axis::X)) || !(Max(ya) > Min(ya))) return;
  // Dividing by width - 1 puts the first pixel at 0 and the last at 1: with left 10 and width 101,
  // pixel 60 gives 0.5. The vertical fraction is turned round because pixel rows count downwards.
  const double fx = (px - plotArea_.left) / double(plotArea_.width - 1);
  const double fy = 1 - (py - plotArea_.top) / double(plotArea_.height - 1);
  x = FromFraction(Axis::X, fx);
  y = FromFraction(ya, fy);
}

// The result is not rounded and may lie outside the plotting area, so callers that need a visible
// point test it with Inside, as CoordToDataIndex does.
bool Chart::DataCoordToCoord(int group, double x, double y, double& px, double& py) const {
  double fx = 0, fy = 0;
  if (plotArea_.width < 2 || plotArea_.height < 2) return false;
  if (!Fraction(Axis::X, x, fx) || !Fraction(GroupAxis(group), y, fy)) return false;
  px = plotArea_.left + fx * (plotArea_.width - 1);
  py = plotArea_.top + (1 - fy) * (plotArea_.height - 1);
  return true;
}

bool Chart::DataIndexToCoord(int group, int series, int point, int& px, int& py) const {
  // Bad indexes return false here; without this test Points would throw.
  if (group < 1 || group > kGroups || series < 1 || series > kSeries) return false;
  const auto& pts = Points(group, series);
  if (point < 1 || point > static_cast<int>(pts.size())) return false;
  const ChartPoint& p = pts[static_cast<size_t>(point - 1)];
  double fx = 0, fy = 0;
  if (!p.set || !DataCoordToCoord(group, p.x, p.y, fx, fy)) return false;
  px = static_cast<int>(std::lround(fx)), py = static_cast<int>(std::lround(fy));
  return true;
}

NearestIndex Chart::CoordToDataIndex(int group, int px, int py) const {
  NearestIndex n;
  n.region = Inside(plotArea_, px, py) ? kRegionInChartArea : kRegionOutside;
  if (group < 1 || group > kGroups) return n;
  double best = std::numeric_limits<double>::infinity();
  for (int s = 1; s <= kSeries; ++s) {
    const auto& pts = Points(group, s);
    for (size_t i = 0; i < pts.size(); ++i) {
      double fx = 0, fy = 0;
      if (!pts[i].set || !DataCoordToCoord(group, pts[i].x, pts[i].y, fx, fy)) continue;
      const int qx = static_cast<int>(std::lround(fx)), qy = static_cast<int>(std::lround(fy));
      if (!Inside(plotArea_, qx, qy)) continue;
      const double d = std::hypot(double(qx - px), double(qy - py));
      // The strict comparison keeps the first point found on a tie, that is the lower series and
      // then the lower point number.
      if (d < best) best = d, n.series = s, n.point = static_cast<int>(i) + 1;
    }
  }
  // With no visible point `best` is still infinite and cannot be rounded to an int, so the
  // distance keeps its initial value.
  if (n.point != -1) n.distance = static_cast<int>(std::lround(best));
  return n;
}

// ---- Zoom gestures -------------------------------------------------------------------

bool Chart::ZoomStart(int px, int py) {
  // A new press drops a gesture still running, even when the press itself is refused.
  zooming_ = false;
  if (!look_.zoomEnabled || !Inside(plotArea_, px, py)) return false;
  zooming_ = true;
  zoomX0_ = zoomX1_ = px, zoomY0_ = zoomY1_ = py;
  return true;
}

void Chart::ZoomUpdate(int px, int py) {
  if (!zooming_) return;
  // The box stays inside the plotting area.
  zoomX1_ = std::clamp(px, plotArea_.left, plotArea_.left + plotArea_.width - 1);
  zoomY1_ = std::clamp(py, plotArea_.top, plotArea_.top + plotArea_.height - 1);
}

DrawRect Chart::ZoomBox() const {
  if (!zooming_) return {};
  return {std::min(zoomX0_, zoomX1_), std::min(zoomY0_, zoomY1_), std::abs(zoomX1_ - zoomX0_),
          std::abs(zoomY1_ - zoomY0_)};
}

bool Chart::ZoomEnd(int px, int py) {
  if (!zooming_) return false;
  ZoomUpdate(px, py);
  zooming_ = false;
  // Worked out here and not through ZoomBox, which returns an empty box once zooming_ is false.
  const DrawRect box = {std::min(zoomX0_, zoomX1_), std::min(zoomY0_, zoomY1_), std::abs(zoomX1_ - zoomX0_),
                        std::abs(zoomY1_ - zoomY0_)};
  // A plain click, or a drag along a single row or column, ends the gesture without zooming.
  if (box.width < 1 || box.height < 1) return false;
  ZoomLimits z;
  double unused = 0;
  // Bottom-left and top-right corners of the box on each group's axes.
  CoordToDataCoord(1, box.left, box.top + box.height, z.xMin, z.yMin);
  CoordToDataCoord(1, box.left + box.width, box.top, z.xMax, z.yMax);
  CoordToDataCoord(2, box.left, box.top + box.height, unused, z.y2Min);
  CoordToDataCoord(2, box.left + box.width, box.top, unused, z.y2Max);
  // Y2 is not required: `hold` passes over an axis whose corners have no value, so a chart without
  // a usable Y2 still zooms on X and Y.
  if (z.xMin == kNoCoord || z.xMax == kNoCoord || z.yMin == kNoCoord || z.yMax == kNoCoord) return false;
  // On a reversed axis the left or bottom corner has the larger value.
  if (z.xMin > z.xMax) std::swap(z.xMin, z.xMax);
  if (z.yMin > z.yMax) std::swap(z.yMin, z.yMax);
  if (z.y2Min > z.y2Max) std::swap(z.y2Min, z.y2Max);
  bool isOK = true;
  // The handler may change the limits or refuse the zoom; nothing on the axes has been touched
  // yet.
  if (ZoomAxisModify) ZoomAxisModify(z, isOK);
  if (!isOK) return false;
  const bool wasBatched = batched_;
  // Holds drawing back until all axes are set. SetBatched then draws once, unless the caller was
  // batching already.
  batched_ = true;
  auto hold = [this](Axis a, double lo, double hi) {
    if (lo == kNoCoord || hi == kNoCoord || !(hi > lo)) return;
    SetMinDefault(a, false), SetMaxDefault(a, false);
    // Widening first keeps the span above zero at every step.
    if (hi > Max(a)) {
      // For example, zooming from 0..10 to 10..20: setting the minimum first would be refused, as
      // 10 equals the present maximum.
      SetMax(a, hi), SetMin(a, lo);
    } else {
      SetMin(a, lo), SetMax(a, hi);
    }
  };
  hold(Axis::X, z.xMin, z.xMax);
  hold(Axis::Y, z.yMin, z.yMax);
  hold(Axis::Y2, z.y2Min, z.y2Max);
  SetBatched(wasBatched);
  if (ModifyEnd) ModifyEnd();
  return true;
}

// Reset frees min and max on the three axes and drops a running gesture. Held data limits and
// spacings stay, so the axes go back to those data limits where they are set.
void Chart::CallAction(int action) {
  if (action != kActionReset) return;
  zooming_ = false;
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) SetMinDefault(a, true), SetMaxDefault(a, true);
  DrawIfFree();
}

}  // namespace graph
