#include "graph/Chart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace graph {

namespace {

void CheckIndex(int group, int series) {
  if (group < 1 || group > Chart::kGroups || series < 1 || series > Chart::kSeries)
    throw std::out_of_range("chart series " + std::to_string(group) + "/" + std::to_string(series));
}

}  // namespace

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
  if (!r.any) return log ? 1 : 0;
  if (r.lo == r.hi) return r.lo == 0 ? -1 : r.lo - std::fabs(r.lo) * (log ? 0.5 : 0.1);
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

void Chart::SetNumPoints(int group, int series, int n) {
  auto& s = Series(group, series);
  const size_t size = static_cast<size_t>(std::max(n, 0));
  if (size < s.size()) DataChanged();
  s.resize(size);
}

bool Chart::SetPoint(int group, int series, int n, double x, double y) {
  auto& s = Series(group, series);
  if (n < 1 || n > static_cast<int>(s.size())) throw std::out_of_range("chart point " + std::to_string(n));
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  auto& p = s[static_cast<size_t>(n - 1)];
  if (p.set) DataChanged();
  p = {x, y, true};
  if (rangesValid_) Extend(group, p);
  return true;
}

void Chart::DropOldest(int group, int series, int n) {
  auto& s = Series(group, series);
  const size_t k = std::min(static_cast<size_t>(std::max(n, 0)), s.size());
  s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(k));
  DataChanged();
}

void Chart::SetSeriesData(int group, int series, std::vector<ChartPoint> points) {
  auto& s = Series(group, series);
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

}  // namespace graph
