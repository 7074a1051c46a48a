// The points a chart line is drawn through: one pixel column's run of
// points reduced to its first, lowest, highest and last.
#include <cmath>
#include <cstddef>

#include "graph/Chart.h"

namespace graph {

namespace {

// A run of consecutive drawable points in one pixel column.
struct ColumnRun {
  long column = 0;
  size_t first = 0, low = 0, high = 0, last = 0;
};

// Pixel columns off the plot to the left and to the right: any line
// between two points on one side is outside the plot.
constexpr long kLeftOfPlot = -1;
constexpr long kRightOfPlot = -2;

// Appends the points of a run in the order that draws the shortest line
// through them: from the first, to the nearer extreme, to the other, to
// the last. Within a column every order covers the same pixels.
void AppendRun(const std::vector<ChartPoint>& pts, const ColumnRun& r, std::vector<ChartPoint>& out) {
  size_t order[4] = {r.first, r.low, r.high, r.last};
  if (r.column == kLeftOfPlot || r.column == kRightOfPlot) {
    order[1] = order[2] = r.first;
  } else {
    const double f = pts[r.first].y, l = pts[r.last].y, lo = pts[r.low].y, hi = pts[r.high].y;
    if (std::fabs(f - hi) + std::fabs(lo - l) < std::fabs(f - lo) + std::fabs(hi - l)) std::swap(order[1], order[2]);
  }
  out.push_back(pts[order[0]]);
  for (size_t k = 1; k < 4; ++k)
    if (order[k] != order[k - 1]) out.push_back(pts[order[k]]);
}

}  // namespace

bool Chart::Drawable(int group, const ChartPoint& p) const {
  if (!p.set) return false;
  if (Axes(Axis::X).logarithmic && p.x <= 0) return false;
  return !(Axes(group == 2 ? Axis::Y2 : Axis::Y).logarithmic && p.y <= 0);
}

std::vector<ChartPoint> Chart::DrawnLine(int group, int series) const {
  const std::vector<ChartPoint>& pts = Points(group, series);
  std::vector<ChartPoint> out;
  const int width = plotArea_.width;
  double f = 0;
  // Without a plotting area or an X span there are no columns: every
  // drawable point is drawn.
  if (width < 2 || !Fraction(Axis::X, Min(Axis::X), f) || !Fraction(Axis::X, Max(Axis::X), f)) {
    for (const ChartPoint& p : pts)
      if (Drawable(group, p)) out.push_back(p);
    return out;
  }
  const double last = width - 1;
  ColumnRun run;
  bool open = false;
  for (size_t i = 0; i < pts.size(); ++i) {
    const ChartPoint& p = pts[i];
    if (!Drawable(group, p) || !Fraction(Axis::X, p.x, f)) continue;
    const double px = f * last;
    const long column = px <= -0.5 ? kLeftOfPlot : px >= last + 0.5 ? kRightOfPlot : std::lround(px);
    if (open && column == run.column) {
      if (p.y < pts[run.low].y) run.low = i;
      if (p.y > pts[run.high].y) run.high = i;
      run.last = i;
      continue;
    }
    if (open) AppendRun(pts, run, out);
    run = {column, i, i, i, i};
    open = true;
  }
  if (open) AppendRun(pts, run, out);
  return out;
}

}  // namespace graph
