#pragma once
// The chart of a graph window as the graph's procedures use it: three axes
// ("X", "Y", "Y2") with held or automatic limits and number spacing, two
// chart groups of eight series (group 1 drawn against Y, group 2 against
// Y2), series styles and labels, header, legend, cursor markers, grid,
// colours and the first chart label. This class holds all of it without
// drawing; a drawing adapter (the windows library's Qt Charts one, or a
// test's fake) derives from it and draws the whole state once a batch
// ends, so a run of settings draws once.
//
// The chart refuses what it cannot draw, as a chart control does, and keeps
// its previous value: a value that is not a finite number, a held limit
// that would leave an axis with a zero span, a limit of 0 or less on a
// logarithmic axis, and a number or grid spacing of 0 or less.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace graph {

enum class Axis { X = 0, Y = 1, Y2 = 2 };

// A chart value that is either computed by the chart (isDefault) or held.
struct ChartValue {
  double value = 0;
  bool isDefault = true;
};

// How one series is drawn. Line patterns: 1 none, 2 solid, 3 long dash,
// 4 dotted, 5 short dash, 6 long-short-long dash, 7 dash dot. Shapes: 1
// none, 2 dot, 3 box, 4 triangle, 5 diamond, 6 star, 7 vertical line, 8
// horizontal line, 9 cross, 10 circle, 11 square. Colours 0x00BBGGRR.
struct SeriesStyle {
  int32_t lineColour = 0;
  int32_t fillColour = 0;
  int16_t lineWidth = 1;
  int16_t linePattern = 2;
  int32_t symbolColour = 0;
  int16_t symbolShape = 1;
  int16_t symbolSize = 4;
};

// One point of a series; a point that was counted but never given values
// is not set and draws as a gap.
struct ChartPoint {
  double x = 0;
  double y = 0;
  bool set = false;
};

// Everything of an axis but its limits.
struct AxisLook {
  std::string title;
  bool showing = true;
  bool logarithmic = false;
  bool reversed = false;
  // Label format: category 2 number, 9 scientific; format as the program
  // gives it ("0.0###e-#0").
  int16_t labelCategory = 2;
  std::string labelFormat = "0.0###";
  // 0 numeric values, 3 time labels.
  int16_t annotationMethod = 0;
  std::string timeFormat;
  // 0 automatic, 3 at the maximum.
  int16_t annotationPlacement = 0;
  int16_t originPlacement = 0;
  int16_t numMethod = 0;
  int16_t fontSize = 8;
  bool tickSpacingDefault = true;
  // Grid: pattern 1 none, 2 solid.
  int16_t gridPattern = 1;
  int32_t gridColour = 0;
  // Room the axis shows beyond each of its limits, as a fraction of its
  // span (of its decades on a logarithmic axis), so that a point on a limit
  // is drawn whole inside the plot, clear of its frame.
  double margin = 0;
};

struct ChartLook {
  std::array<AxisLook, 3> axes{};
  std::string headerText;
  std::string headerFont = "Arial";
  int16_t headerSize = 10;
  bool headerBold = false;
  bool legendShowing = true;
  int16_t legendFontSize = 8;
  int32_t backColour = 0xFFFFFF;
  int32_t textColour = 0;
  bool markersShowing = false;
  int32_t markerColour = 0;
  bool label1Showing = false;
  // The zoom actions of the mouse (drag a box, Escape cancels).
  bool zoomEnabled = false;
  std::array<std::array<SeriesStyle, 8>, 2> styles{};
  std::array<std::array<std::string, 8>, 2> labels{};
};

enum class ImageFormat { Bitmap, Svg };

// A point of a series: its chart group (1..2), series (1..8) and point
// (from 1); 0 where none is attached.
struct DataIndex {
  int group = 0;
  int series = 0;
  int point = 0;
};

// The point of a group nearest a pixel (CoordToDataIndex): point -1 when
// the group shows none; distance in whole pixels; region kRegionInChartArea
// when the pixel lies inside the plotting area.
struct NearestIndex {
  int region = 0;
  int series = 0;
  int point = -1;
  int distance = 0;
};

// The limits a finished zoom box asks for.
struct ZoomLimits {
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0, y2Min = 0, y2Max = 0;
};

// The rectangle of a drawing on a page or an image, in device pixels.
struct DrawRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

class Chart {
 public:
  static constexpr int kGroups = 2;
  static constexpr int kSeries = 8;

  Chart() = default;
  virtual ~Chart() = default;
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  // ---- Batch and visibility -------------------------------------------------
  // While batched the chart does not draw; ending a batch draws once.
  void SetBatched(bool batched);
  bool IsBatched() const { return batched_; }
  void SetVisible(bool visible);
  bool Visible() const { return visible_; }
  // Draws now unless batched (the window's paint).
  void Refresh();
  int Draws() const { return draws_; }

  // ---- Look -----------------------------------------------------------------
  ChartLook& Look() { return look_; }
  const ChartLook& Look() const { return look_; }
  AxisLook& Axes(Axis a) { return look_.axes[Index(a)]; }
  const AxisLook& Axes(Axis a) const { return look_.axes[Index(a)]; }
  // Series s (1..8) of group g (1..2); out of range throws std::out_of_range.
  SeriesStyle& Style(int group, int series);
  std::string& SeriesLabel(int group, int series);

  // ---- Limits ---------------------------------------------------------------
  // Effective values: a held value, or the one the chart computes from the
  // data it holds (Min and Max follow DataMin and DataMax).
  double Min(Axis a) const;
  double Max(Axis a) const;
  // The range the axis shows: its limits with the look's margin beyond
  // each; pixels and data values are converted over this range.
  void ShownRange(Axis a, double& lo, double& hi) const;
  double DataMin(Axis a) const;
  double DataMax(Axis a) const;
  bool MinIsDefault(Axis a) const { return limits_[Index(a)].min.isDefault; }
  bool MaxIsDefault(Axis a) const { return limits_[Index(a)].max.isDefault; }
  // Writing a value holds it; false when refused (the old value stays).
  bool SetMin(Axis a, double v);
  bool SetMax(Axis a, double v);
  bool SetDataMin(Axis a, double v);
  bool SetDataMax(Axis a, double v);
  // True: the chart computes the value; False: its present value is held.
  void SetMinDefault(Axis a, bool isDefault);
  void SetMaxDefault(Axis a, bool isDefault);
  void SetDataMinDefault(Axis a, bool isDefault);
  void SetDataMaxDefault(Axis a, bool isDefault);
  double NumSpacing(Axis a) const;
  bool SetNumSpacing(Axis a, double v);
  void SetNumSpacingDefault(Axis a);
  // Numbered labels a quarter of the axis's span apart; Raise... only when
  // that is wider than the present spacing.
  void SetNumSpacingToQuarter(Axis a) { SetNumSpacing(a, QuarterSpan(a)); }
  void RaiseNumSpacingToQuarter(Axis a) {
    if (QuarterSpan(a) > NumSpacing(a)) SetNumSpacing(a, QuarterSpan(a));
  }
  double QuarterSpan(Axis a) const;
  double GridSpacing(Axis a) const;
  bool SetGridSpacing(Axis a, double v);
  void SetGridSpacingDefault(Axis a, bool isDefault);

  // ---- Data -----------------------------------------------------------------
  // 1 array layout (time X shared by the series), 2 general layout.
  void SetLayout(int group, int layout);
  int Layout(int group) const;
  int NumPoints(int group, int series) const;
  // Grows with unset points or cuts the series to n points.
  void SetNumPoints(int group, int series, int n);
  // Point n (1-based, within NumPoints); false when refused (not finite).
  bool SetPoint(int group, int series, int n, double x, double y);
  // Drops the oldest n points of a series.
  void DropOldest(int group, int series, int n);
  // Replaces a series' points at once (historic loading).
  void SetSeriesData(int group, int series, std::vector<ChartPoint> points);
  void ClearGroup(int group);
  const std::vector<ChartPoint>& Points(int group, int series) const;

  // ---- Pixels and picking ---------------------------------------------------
  // The value a pixel has no data coordinate for, and the region code of a
  // pixel inside the plotting area (and of one outside it).
  static constexpr double kNoCoord = 1e308;
  static constexpr int kRegionInChartArea = -100;
  static constexpr int kRegionOutside = -1;
  // Where the axes are drawn, in the chart's pixels; the drawing adapter
  // sets it whenever it lays the chart out. Nothing maps while it is empty.
  void SetPlotArea(const DrawRect& area) { plotArea_ = area; }
  const DrawRect& PlotArea() const { return plotArea_; }
  // The data coordinates of a pixel against X and the group's Y axis; x and
  // y are kNoCoord outside the plotting area.
  void CoordToDataCoord(int group, int px, int py, double& x, double& y) const;
  // The pixel of a value pair on the group's axes; false when the values
  // cannot be placed (not finite, or not above 0 on a log axis).
  bool DataCoordToCoord(int group, double x, double y, double& px, double& py) const;
  // The pixel of a set point; false when the point does not exist.
  bool DataIndexToCoord(int group, int series, int point, int& px, int& py) const;
  // The group's drawn point nearest the pixel, over the points inside the
  // plotting area; ties go to the lower series, then the lower point.
  NearestIndex CoordToDataIndex(int group, int px, int py) const;

  // ---- What a line draws ------------------------------------------------------
  // The points a series' line is drawn through: its set points that the
  // axes can place (a logarithmic axis cannot place a value of 0 or less).
  // Once the plotting area is known, of each run of consecutive points
  // that fall in one pixel column only the lowest and the highest are kept
  // (the one nearer the line so far first), so a line through them covers
  // the column's pixels once however many readings the series holds; a run
  // off the plot to the left or the right keeps its first and last, and
  // the series' first and last point stay. The result follows the X limits
  // and the plotting area's width, so it is worked out again at each
  // drawing. Points(), the cursor and the marked points keep every point.
  std::vector<ChartPoint> DrawnLine(int group, int series) const;
  // A set point the series' axes can place.
  bool Drawable(int group, const ChartPoint& p) const;

  // ---- Cursor markers and label -----------------------------------------------
  // The crosshair: marker "X" at value x, marker "Y" at value y (kNoCoord
  // takes a line off the plot).
  void SetCrosshair(double x, double y) { crossX_ = x, crossY_ = y; }
  double CrosshairX() const { return crossX_; }
  double CrosshairY() const { return crossY_; }
  // The point the cursor label (chart label 1) is attached to.
  DataIndex& Label1Attach() { return label1_; }
  const DataIndex& Label1Attach() const { return label1_; }

  // ---- Zoom gestures ------------------------------------------------------------
  // Raised once per finished zoom box while the axes still show the old
  // limits; setting isOK false refuses the zoom.
  std::function<void(const ZoomLimits&, bool& isOK)> ZoomAxisModify;
  // Raised once a zoom box has set its limits.
  std::function<void()> ModifyEnd;
  // A box drag: starts only while zooming is offered (Look().zoomEnabled)
  // and inside the plotting area; Escape cancels it; its end zooms to the
  // box unless the box has no width or height or the event refuses.
  bool ZoomStart(int px, int py);
  void ZoomUpdate(int px, int py);
  void ZoomCancel() { zooming_ = false; }
  bool ZoomEnd(int px, int py);
  bool Zooming() const { return zooming_; }
  // The box being dragged, in pixels (empty when not zooming).
  DrawRect ZoomBox() const;
  // The chart's reset action (code 10): every limit back to the chart's
  // own, the full view of the data. Other codes do nothing.
  void CallAction(int action);
  static constexpr int kActionReset = 10;

  // ---- Output ---------------------------------------------------------------
  // The chart as an image file; false with the reason when not written.
  virtual bool DrawToFile(const std::string& path, ImageFormat format, std::string& error);
  virtual bool CopyToClipboard();

 protected:
  // Draws the whole state (batch ended, or Refresh).
  virtual void Draw() {}

 private:
  struct AxisLimits {
    ChartValue min, max, dataMin, dataMax, numSpacing, gridSpacing;
  };
  struct Range {
    double lo = 0, hi = 0;
    bool any = false;
  };
  static size_t Index(Axis a) { return static_cast<size_t>(a); }
  std::vector<ChartPoint>& Series(int group, int series);
  void DataChanged() { rangesValid_ = false; }
  void Extend(int group, const ChartPoint& p);
  const Range& DataRange(Axis a) const;
  bool Acceptable(Axis a, double v) const;
  void DrawIfFree();

  // A value's position on an axis as a fraction of its length.
  bool Fraction(Axis a, double v, double& f) const;
  double FromFraction(Axis a, double f) const;

  DrawRect plotArea_{};
  double crossX_ = kNoCoord, crossY_ = kNoCoord;
  DataIndex label1_{};
  bool zooming_ = false;
  int zoomX0_ = 0, zoomY0_ = 0, zoomX1_ = 0, zoomY1_ = 0;
  bool batched_ = false;
  bool visible_ = true;
  int draws_ = 0;
  ChartLook look_;
  std::array<AxisLimits, 3> limits_{};
  std::array<int, kGroups> layout_{2, 2};
  std::array<std::array<std::vector<ChartPoint>, kSeries>, kGroups> data_{};
  // The data ranges of the axes, kept as points arrive.
  mutable std::array<Range, 3> ranges_{};
  mutable bool rangesValid_ = true;
};

}  // namespace graph
