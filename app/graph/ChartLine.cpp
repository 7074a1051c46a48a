// The points a chart line is drawn through: one pixel column's run of
// points reduced to its lowest and highest.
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

// Appends point i unless it is the point appended last.
void Append(const std::vector<ChartPoint>& pts, size_t i, std::vector<ChartPoint>& out, size_t& lastAppended) {
  if (!out.empty() && lastAppended == i) return;
  out.push_back(pts[i]);
  lastAppended = i;
}

// Appends what a run draws: in a column its lowest and highest point, the
// one nearer the line so far first, so that the line crosses the column
// once; off the plot its first and last, where the line leaves and
// enters.
void AppendRun(const std::vector<ChartPoint>& pts, const ColumnRun& r, std::vector<ChartPoint>& out,
               size_t& lastAppended) {
  if (r.column == kLeftOfPlot || r.column == kRightOfPlot) {
    Append(pts, r.first, out, lastAppended);
    Append(pts, r.last, out, lastAppended);
    return;
  }
  size_t near = r.low, far = r.high;
  if (!out.empty() && std::fabs(out.back().y - pts[r.high].y) < std::fabs(out.back().y - pts[r.low].y))
    std::swap(near, far);
  Append(pts, near, out, lastAppended);
  Append(pts, far, out, lastAppended);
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
  size_t lastAppended = 0;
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
    if (open) AppendRun(pts, run, out, lastAppended);
    // The series' first point begins its line.
    if (!open) Append(pts, i, out, lastAppended);
    run = {column, i, i, i, i};
    open = true;
  }
  if (!open) return out;
  AppendRun(pts, run, out, lastAppended);
  // The series' last point ends it.
  Append(pts, run.last, out, lastAppended);
  return out;
}

}  // namespace graph
