#pragma once
// The graph window's chart drawn with Qt Charts: the chart state of
// graph::Chart shown in a chart view once a batch ends. Each series is
// filled by one replace() per drawing, axes label themselves in the
// graph's number and time formats, and the left button drags a zoom box
// while the graph offers zooming.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QtCharts/QChartView>

#include "graph/Chart.h"

class QChart;
class QLineSeries;
class QScatterSeries;
class QAbstractAxis;
class QCategoryAxis;
class QWidget;

namespace graph {

class QtChart : public Chart {
 public:
  explicit QtChart(QWidget* parent);
  ~QtChart() override;

  QChartView* View() const { return view_; }
  // Draws the chart into a painter's rectangle (printing).
  void Render(QPainter& painter, const QRectF& target);

  // Pictures of the graph (files and the clipboard) show it as printed:
  // the chart at the window's size without the screen's crosshair and
  // cursor label.
  bool DrawToFile(const std::string& path, ImageFormat format, std::string& error) override;
  bool CopyToClipboard() override;
  QImage Picture(const QSize& size);

  // The label an axis shows at a value, in its number or time format.
  static QString AxisLabel(const AxisLook& look, double value);
  // The round step at or above `step`: 1, 2 or 5 times a power of ten of
  // the axis's unit, or whole seconds, minutes or hours on a clock axis.
  static double RoundedStep(double step, bool clock);
  // The step between the labels of an axis from lo to hi that leaves each
  // label `room` pixels along an axis `length` pixels long: `step` rounded
  // when they fit, else the next round step that makes them fit.
  static double FittingStep(double lo, double hi, double step, double length, double room, bool clock);
  // The values a logarithmic axis from lo to hi labels, at most `most` of
  // them (never fewer than two): 1, 2 and 5 of each decade; where those
  // are fewer than three, every whole digit, or else the range's ends; over many
  // decades whole decades only, every one or every few.
  static std::vector<double> LogLabelValues(double lo, double hi, int most);
  // The values an axis from lo to hi is labelled at: the whole multiples
  // of `step` from lo to hi, the limits among them only where they are one.
  static std::vector<double> LabelValues(double lo, double hi, double step);

  // The mouse over the chart: pixel position in the view, buttons held (1
  // left, 2 right, 4 middle) and modifiers (1 Shift, 2 Ctrl, 4 Alt).
  std::function<void(int button, int shift, int px, int py)> MouseMoved;
  std::function<void(int button, int shift, int px, int py)> MousePressed;
  // Takes the plotting area's place in the view from the drawn chart.
  void UpdatePlotArea();
  // The view's foreground: crosshair and cursor label.
  void DrawOverlay(QPainter& painter);

 protected:
  void Draw() override;

 private:
  struct SeriesPair {
    QLineSeries* line = nullptr;
    QScatterSeries* marks = nullptr;
  };
  QAbstractAxis* MakeAxis(Axis a);
  void DrawAxis(Axis a);
  // Gives the chart this place in its scene and fits the axes' labels to it.
  void LayOut(const QRectF& geometry);
  // Pixels along the axis in the plot area as last laid out.
  double AxisLength(Axis a) const;
  void LabelAxis(QCategoryAxis& cat, Axis a, double lo, double hi, double length);
  // The labels of a logarithmic axis, on the linear axis over its logarithms.
  void LabelLogAxis(QCategoryAxis& cat, Axis a, double lo, double hi, double shownLo, double shownHi, double length);
  void DrawSeries(int group, int series);
  // A series' line points (DrawnLine) for Qt Charts.
  QList<QPointF> LinePoints(int group, int series) const;
  // Works the lines out again when the plotting area's width has changed
  // since they were drawn.
  void RedrawLinesIfResized();
  void RelabelIfResized();
  // Smooth lines, unless a line drawn has more points than the plot has
  // pixel columns.
  void SmoothUnlessDense();

  QPointer<QChartView> view_;
  QChart* chart_ = nullptr;
  std::array<QAbstractAxis*, 3> axes_{};
  std::array<bool, 3> axisLog_{};
  // Beside each logarithmic axis: the linear axis over its logarithms that
  // shows its labels (nullptr beside a linear axis).
  std::array<QCategoryAxis*, 3> logLabels_{};
  std::array<std::array<SeriesPair, kSeries>, kGroups> series_{};
  // The plotting area's width the lines were worked out for.
  int linesWidth_ = 0;
  QSize labelledSize_;  // the plot's size its axes were labelled for
  QMetaObject::Connection resized_;
};

}  // namespace graph
