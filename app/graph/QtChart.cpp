#include "graph/QtChart.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QSvgGenerator>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>

#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "platform/ProgramEnd.h"

namespace graph {

namespace {

QColor Colour(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

Qt::PenStyle PenStyle(int16_t pattern) {
  switch (pattern) {
    case 1: return Qt::NoPen;
    case 3: return Qt::DashLine;
    case 4: return Qt::DotLine;
    case 5: return Qt::CustomDashLine;
    case 6: return Qt::DashDotDotLine;
    case 7: return Qt::DashDotLine;
    default: return Qt::SolidLine;
  }
}

// The number in a format of the program's kind: "0.0###" (one to four
// decimals), "0.0###e-#0" (the same in scientific notation), "0e-#0".
QString Number(const AxisLook& look, double v) {
  if (v == 0) return QStringLiteral("0");
  const bool scientific = look.labelCategory == 9 || look.labelFormat.find('e') != std::string::npos;
  const bool noDecimals = look.labelFormat.rfind("0e", 0) == 0;
  QString text = QString::number(v, scientific ? 'e' : 'f', noDecimals ? 0 : 4);
  // Trailing zeros beyond the first decimal go; the exponent keeps no
  // padding ("1.5e-3").
  QString mantissa = text, exponent;
  if (const int e = text.indexOf('e'); e >= 0) {
    mantissa = text.left(e);
    exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith('-');
    exponent.remove(0, 1);
    while (exponent.size() > 1 && exponent.startsWith('0')) exponent.remove(0, 1);
    exponent = QStringLiteral("e") + (negative ? QStringLiteral("-") : QString()) + exponent;
  }
  if (mantissa.contains('.')) {
    while (mantissa.endsWith('0') && !mantissa.endsWith(".0")) mantissa.chop(1);
  }
  return mantissa + exponent;
}

QString Time(const AxisLook& look, double seconds) {
  const bool negative = seconds < 0;
  auto s = static_cast<long long>(std::llround(std::fabs(seconds)));
  if (look.timeFormat.rfind("Day", 0) == 0) {
    const long long day = s / 86400 + 1;
    s %= 86400;
    return QString::asprintf("Day %03lld %02lld:%02lld:%02lld", day, s / 3600, (s / 60) % 60, s % 60);
  }
  return QString::asprintf("%s%02lld:%02lld:%02lld", negative ? "-" : "", s / 3600, (s / 60) % 60, s % 60);
}

// A clock axis numbers whole seconds, minutes or hours.
double TimeStep(double step) {
  static constexpr double kSteps[] = {1,    2,    5,     10,    15,    30,    60,    120,    300,
                                      600,  900,  1800,  3600,  7200,  10800, 21600, 43200, 86400};
  for (double s : kSteps)
    if (s >= step * (1 - 1e-9)) return s;
  return std::ceil(step / 86400 - 1e-9) * 86400;
}

// The smallest of 1, 2 and 5 times a power of ten at or above `step`.
double RoundStep(double step) {
  const double decade = std::pow(10.0, std::floor(std::log10(step)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * decade >= step * (1 - 1e-9)) return m * decade;
  return 10 * decade;
}

// The next round step above `step`: 1, 2, 5, 10, 20, ... of the axis's unit,
// or the next whole seconds, minutes or hours on a clock axis.
double NextStep(double step, bool clock) {
  const double above = step * (1 + 1e-6);
  return clock ? TimeStep(above) : RoundStep(above);
}

// How many whole multiples of `step` lie from lo to hi.
double MultiplesIn(double lo, double hi, double step) {
  return std::max(0.0, std::floor(hi / step + 1e-9) - std::ceil(lo / step - 1e-9) + 1);
}

int Buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int Modifiers(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// The chart's view: the left button drags a zoom box (Escape cancels it),
// every move goes to the data cursor, and the crosshair and cursor label
// are drawn over the chart.
class GestureView : public QChartView {
 public:
  GestureView(QChart* chart, QWidget* parent, QtChart& owner) : QChartView(chart, parent), owner_(owner) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setRubberBand(QChartView::NoRubberBand);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    BringWindowForward();
    owner_.UpdatePlotArea();
    if (e->button() == Qt::LeftButton && owner_.ZoomStart(p.x(), p.y())) {
      if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
      band_->setGeometry(QRect(p, QSize()));
      band_->show();
    }
    if (owner_.MousePressed) owner_.MousePressed(Buttons(e->button()), Modifiers(e->modifiers()), p.x(), p.y());
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (owner_.Zooming()) {
      owner_.ZoomUpdate(p.x(), p.y());
      const DrawRect b = owner_.ZoomBox();
      if (band_) band_->setGeometry(b.left, b.top, b.width, b.height);
    }
    owner_.UpdatePlotArea();
    if (owner_.MouseMoved) owner_.MouseMoved(Buttons(e->buttons()), Modifiers(e->modifiers()), p.x(), p.y());
    viewport()->update();
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && owner_.Zooming()) {
      if (band_) band_->hide();
      const QPoint p = e->position().toPoint();
      owner_.ZoomEnd(p.x(), p.y());
    }
    e->accept();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape && owner_.Zooming()) {
      owner_.ZoomCancel();
      if (band_) band_->hide();
      e->accept();
      return;
    }
    QChartView::keyPressEvent(e);
  }
  void drawForeground(QPainter* painter, const QRectF& rect) override {
    QChartView::drawForeground(painter, rect);
    painter->save();
    painter->resetTransform();
    owner_.DrawOverlay(*painter);
    painter->restore();
  }

 private:
  // A click on the chart makes its graph window the active one, as a
  // click on any other part of the window would.
  void BringWindowForward() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        sub->raise();
        return;
      }
    window()->raise();
    window()->activateWindow();
  }
  QtChart& owner_;
  QPointer<QRubberBand> band_;
};

}  // namespace

void QtChart::UpdatePlotArea() {
  if (!view_) return;
  const QRect r = view_->mapFromScene(chart_->mapRectToScene(chart_->plotArea())).boundingRect();
  SetPlotArea({r.left(), r.top(), r.width(), r.height()});
}

void QtChart::DrawOverlay(QPainter& painter) {
  const ChartLook& look = Look();
  UpdatePlotArea();
  const DrawRect& area = PlotArea();
  const QRect plot(area.left, area.top, area.width, area.height);
  painter.setClipRect(plot);
  if (look.markersShowing && CrosshairX() != kNoCoord) {
    double px = 0, py = 0, unused = 0;
    painter.setPen(QPen(Colour(look.markerColour), 1));
    if (DataCoordToCoord(1, CrosshairX(), Min(Axis::Y), px, unused))
      painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
    if (DataCoordToCoord(1, Min(Axis::X), CrosshairY(), unused, py))
      painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
  }
  const DataIndex& at = Label1Attach();
  int lx = 0, ly = 0;
  if (look.label1Showing && at.point > 0 && DataIndexToCoord(at.group, at.series, at.point, lx, ly)) {
    // The cursor label: a ring on the point with its number beside it.
    painter.setPen(QPen(Colour(look.textColour), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(lx, ly), 4, 4);
    painter.drawText(QPoint(lx + 6, ly - 6), QString::number(at.point));
  }
}

QtChart::QtChart(QWidget* parent) {
  chart_ = new QChart();
  chart_->setMargins(QMargins(4, 4, 4, 4));
  view_ = new GestureView(chart_, parent, *this);
  view_->setRenderHint(QPainter::Antialiasing);
  // Axis labels and titles change their text and place on every layout
  // without always marking the ground they covered as changed: the whole
  // view is drawn each time, so no piece of an old label stays behind.
  view_->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  view_->setObjectName("Chart2D1");
  for (int g = 1; g <= kGroups; ++g) {
    for (int s = 1; s <= kSeries; ++s) {
      auto& p = series_[static_cast<size_t>(g - 1)][static_cast<size_t>(s - 1)];
      p.line = new QLineSeries(chart_);
      p.marks = new QScatterSeries(chart_);
      chart_->addSeries(p.line);
      chart_->addSeries(p.marks);
    }
  }
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) MakeAxis(a);
  // A new size lays the chart out again: its lines are worked out for the
  // plotting area's new width.
  resized_ = QObject::connect(chart_, &QChart::plotAreaChanged, view_, [this] { RedrawLinesIfResized(); });
}

// The view outlives the chart state in a closing window.
QtChart::~QtChart() {
  const platform::InDestructor inDestructor;
  QObject::disconnect(resized_);
}

QAbstractAxis* QtChart::MakeAxis(Axis a) {
  const size_t i = static_cast<size_t>(a);
  if (axes_[i]) {
    chart_->removeAxis(axes_[i]);
    delete axes_[i];
  }
  if (logLabels_[i]) {
    chart_->removeAxis(logLabels_[i]);
    delete logLabels_[i];
    logLabels_[i] = nullptr;
  }
  const bool log = Axes(a).logarithmic;
  const Qt::Alignment side = a == Axis::X ? Qt::AlignBottom : a == Axis::Y ? Qt::AlignLeft : Qt::AlignRight;
  QAbstractAxis* axis = nullptr;
  if (log) {
    auto* l = new QLogValueAxis();
    l->setLabelFormat("%g");
    l->setBase(10);
    axis = l;
    // Qt labels a logarithmic axis at whole decades only: the axis shown is
    // a linear one over the logarithms, labelled where a value can be read.
    auto* labels = new QCategoryAxis();
    labels->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    logLabels_[i] = labels;
    chart_->addAxis(labels, side);
  } else {
    auto* c = new QCategoryAxis();
    c->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis = c;
  }
  axisLog_[i] = log;
  axes_[i] = axis;
  chart_->addAxis(axis, side);
  for (int g = 1; g <= kGroups; ++g) {
    const bool mine = a == Axis::X || (a == Axis::Y) == (g == 1);
    if (!mine) continue;
    for (auto& p : series_[static_cast<size_t>(g - 1)]) {
      p.line->attachAxis(axis);
      p.marks->attachAxis(axis);
    }
  }
  return axis;
}

QString QtChart::AxisLabel(const AxisLook& look, double value) {
  return look.annotationMethod == 3 ? Time(look, value) : Number(look, value);
}

double QtChart::RoundedStep(double step, bool clock) {
  if (!(step > 0) || !std::isfinite(step)) return step;
  return clock ? TimeStep(step) : RoundStep(step);
}

double QtChart::FittingStep(double lo, double hi, double step, double length, double room, bool clock) {
  if (!(step > 0) || !(length > 0) || !(room > 0) || !(hi > lo)) return step;
  // Widen to the next round step until the labels fit; one label, or none
  // where no round value lies on the axis, always fits.
  double s = RoundedStep(step, clock);
  for (int n = 0; n < 200; ++n, s = NextStep(s, clock)) {
    const double labels = MultiplesIn(lo, hi, s);
    if (labels * room <= length || labels <= 1) return s;
  }
  return s;
}

namespace {

// The point size at or below `points` (not below 6) at which `text` takes no
// more than `length` pixels.
int FittingPoints(const QFont& font, const QString& text, int points, double length) {
  QFont f = font;
  for (; points > 6; --points) {
    f.setPointSize(points);
    if (QFontMetricsF(f).horizontalAdvance(text) + 8 <= length) break;
  }
  return points;
}

}  // namespace

double QtChart::AxisLength(Axis a) const {
  const QRectF plot = chart_->plotArea();
  if (plot.width() > 1 && plot.height() > 1) return a == Axis::X ? plot.width() : plot.height();
  // Not laid out yet: most of the view.
  return a == Axis::X ? view_->width() * 0.7 : view_->height() * 0.6;
}

void QtChart::DrawAxis(Axis a) {
  const size_t i = static_cast<size_t>(a);
  const AxisLook& look = Axes(a);
  if (axisLog_[i] != look.logarithmic) MakeAxis(a);
  // A logarithmic axis places the points; the linear axis over the
  // logarithms beside it shows the labels, ticks, grid and title.
  QAbstractAxis* scale = axes_[i];
  QAbstractAxis* axis = look.logarithmic ? logLabels_[i] : scale;
  const QColor text = Colour(Look().textColour);
  axis->setVisible(look.showing);
  const QString title = QString::fromStdString(look.title);
  axis->setTitleText(title);
  axis->setTitleBrush(text);
  axis->setLabelsBrush(text);
  axis->setLinePenColor(text);
  // A title longer than its axis takes a smaller font rather than being cut.
  const double length = AxisLength(a);
  QFont f = axis->labelsFont();
  f.setPointSize(std::max<int>(look.fontSize, 1));
  axis->setLabelsFont(f);
  QFont tf = f;
  tf.setPointSize(FittingPoints(f, title, f.pointSize(), length));
  axis->setTitleFont(tf);
  axis->setReverse(look.reversed);
  const bool grid = look.gridPattern == 2 && a != Axis::Y2;
  axis->setGridLineVisible(grid);
  axis->setGridLineColor(Colour(look.gridColour));
  axis->setMinorGridLineVisible(false);

  double lo = Min(a), hi = Max(a);
  if (lo > hi) std::swap(lo, hi);
  if (!(hi > lo)) hi = lo + 1;
  // The axis shows a little beyond its limits; its labels stay on them.
  double shownLo = lo, shownHi = hi;
  ShownRange(a, shownLo, shownHi);
  if (!(shownHi > shownLo) || shownLo > lo || shownHi < hi) shownLo = lo, shownHi = hi;
  scale->setRange(shownLo, shownHi);
  if (look.logarithmic) {
    scale->setVisible(false);
    scale->setReverse(look.reversed);
    LabelLogAxis(static_cast<QCategoryAxis&>(*axis), a, lo, hi, shownLo, shownHi, length);
    return;
  }
  LabelAxis(static_cast<QCategoryAxis&>(*axis), a, lo, hi, length * (hi - lo) / (shownHi - shownLo));
}

void QtChart::LabelAxis(QCategoryAxis& cat, Axis a, double lo, double hi, double length) {
  const AxisLook& look = Axes(a);
  const bool grid = look.gridPattern == 2 && a != Axis::Y2;
  const bool clock = look.annotationMethod == 3;
  double step = NumSpacing(a);
  if (grid && GridSpacing(a) > 0) step = std::min(step, GridSpacing(a));
  if (!(step > 0) || (hi - lo) / step > 50) step = (hi - lo) / 5;
  // A plain number shows four decimals at most: a finer step would repeat
  // its labels.
  const bool scientific = look.labelCategory == 9 || look.labelFormat.find('e') != std::string::npos;
  if (!clock && !scientific) step = std::max(step, 1e-4);
  step = RoundedStep(step, clock);
  // Fewer labels where they would not fit side by side (along the x axis)
  // or one above the other (the y axes): Qt Charts would cut each to "...".
  const QFontMetricsF fm(cat.labelsFont());
  double widest = 0;
  for (double v : {lo, hi, (lo + hi) / 2})
    widest = std::max(widest, fm.horizontalAdvance(AxisLabel(look, v)));
  const double room = a == Axis::X ? widest + fm.averageCharWidth() * 2 : fm.height() * 1.5;
  step = FittingStep(lo, hi, step, length, room, clock);

  for (const QString& l : cat.categoriesLabels()) cat.remove(l);
  cat.setStartValue(lo);
  for (double v : LabelValues(lo, hi, step)) {
    const QString label = AxisLabel(look, v);
    if (!cat.categoriesLabels().contains(label)) cat.append(label, v);
  }
}

std::vector<double> QtChart::LogLabelValues(double lo, double hi, int most) {
  if (!(lo > 0) || !(hi > lo)) return {};
  most = std::max(most, 2);
  const int first = static_cast<int>(std::floor(std::log10(lo))), last = static_cast<int>(std::ceil(std::log10(hi)));
  // The values m x 10^d inside the range, for every `every`-th decade.
  auto inRange = [&](std::initializer_list<double> mantissas, int every) {
    std::vector<double> v;
    for (int d = first; d <= last; ++d) {
      if (d % every != 0) continue;
      for (double m : mantissas) {
        const double x = m * std::pow(10.0, d);
        if (x >= lo * (1 - 1e-9) && x <= hi * (1 + 1e-9)) v.push_back(x);
      }
    }
    return v;
  };
  std::vector<double> v = inRange({1, 2, 5}, 1);
  if (v.size() < 3) {
    std::vector<double> digits = inRange({1, 2, 3, 4, 5, 6, 7, 8, 9}, 1);
    if (digits.size() <= static_cast<size_t>(most) || v.size() < 2) v = std::move(digits);
  }
  if (v.size() < 2) return {lo, hi};
  // Too many: whole decades, every one or every few, while two are left.
  for (int every = 1; v.size() > static_cast<size_t>(most) && every <= last - first + 1; ++every) {
    std::vector<double> decades = inRange({1}, every);
    if (decades.size() < 2) break;
    v = std::move(decades);
  }
  return v;
}

void QtChart::LabelLogAxis(QCategoryAxis& cat, Axis a, double lo, double hi, double shownLo, double shownHi,
                           double length) {
  const AxisLook& look = Axes(a);
  cat.setGridLineVisible(look.gridPattern == 2 && a != Axis::Y2);
  const QFontMetricsF fm(cat.labelsFont());
  const double widest = std::max(fm.horizontalAdvance(QString::number(lo, 'g', 4)),
                                 fm.horizontalAdvance(QString::number(hi, 'g', 4)));
  const double room = a == Axis::X ? widest + fm.averageCharWidth() * 2 : fm.height() * 1.5;
  const int most = static_cast<int>(std::floor(length / std::max(room, 1.0)));
  for (const QString& l : cat.categoriesLabels()) cat.remove(l);
  if (!(lo > 0) || !(shownLo > 0)) return;
  // The labels axis spans what the scale shows, a little beyond the limits.
  cat.setRange(std::log10(shownLo), std::log10(shownHi));
  cat.setStartValue(std::log10(shownLo));
  for (double v : LogLabelValues(lo, hi, most)) {
    QString label = QString::number(v, 'g', 4);
    while (cat.categoriesLabels().contains(label)) label += QChar(0x200B);
    cat.append(label, std::log10(v));
  }
}

std::vector<double> QtChart::LabelValues(double lo, double hi, double step) {
  std::vector<double> values;
  if (!(hi > lo) || !(step > 0)) return values;
  // Each value is a whole number of steps, worked out from its own count
  // so that no rounding gathers along the axis; a limit is labelled only
  // where it is such a value itself.
  const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
  for (double n = first; n <= last && values.size() < 200; ++n) values.push_back(n == 0 ? 0.0 : n * step);
  return values;
}

void QtChart::DrawSeries(int group, int series) {
  auto& p = series_[static_cast<size_t>(group - 1)][static_cast<size_t>(series - 1)];
  const SeriesStyle& st = Style(group, series);
  const std::string& label = Look().labels[static_cast<size_t>(group - 1)][static_cast<size_t>(series - 1)];
  const bool marked = st.symbolShape > 1;
  // Every point gets its symbol; the line is drawn through those that
  // cover its pixels (Chart::DrawnLine).
  QList<QPointF> pts;
  if (marked) {
    const auto& data = Points(group, series);
    pts.reserve(static_cast<qsizetype>(data.size()));
    for (const auto& pt : data)
      if (Drawable(group, pt)) pts.append(QPointF(pt.x, pt.y));
  }
  const QList<QPointF> line = LinePoints(group, series);
  const bool shown = !line.isEmpty();
  QPen pen(Colour(st.lineColour));
  pen.setWidth(std::max<int>(st.lineWidth, 1));
  pen.setStyle(PenStyle(st.linePattern));
  if (st.linePattern == 5) pen.setDashPattern({3, 3});
  p.line->setPen(pen);
  p.line->setName(QString::fromStdString(label));
  p.line->replace(line);
  p.line->setVisible(shown && st.linePattern != 1);
  p.marks->setColor(Colour(st.symbolColour));
  p.marks->setBorderColor(Colour(st.symbolColour));
  p.marks->setMarkerSize(std::max<int>(st.symbolSize, 1) * 2);
  p.marks->setMarkerShape(st.symbolShape == 3 || st.symbolShape == 11 ? QScatterSeries::MarkerShapeRectangle
                          : st.symbolShape == 4                        ? QScatterSeries::MarkerShapeTriangle
                          : st.symbolShape == 5                        ? QScatterSeries::MarkerShapeRotatedRectangle
                          : st.symbolShape == 6                        ? QScatterSeries::MarkerShapeStar
                                                                       : QScatterSeries::MarkerShapeCircle);
  p.marks->replace(marked ? pts : QList<QPointF>());
  p.marks->setVisible(shown && marked);
  for (QLegendMarker* m : chart_->legend()->markers(p.marks)) m->setVisible(false);
  for (QLegendMarker* m : chart_->legend()->markers(p.line)) m->setVisible(shown && !label.empty());
}

QList<QPointF> QtChart::LinePoints(int group, int series) const {
  const std::vector<ChartPoint> drawn = DrawnLine(group, series);
  QList<QPointF> pts;
  pts.reserve(static_cast<qsizetype>(drawn.size()));
  for (const ChartPoint& p : drawn) pts.append(QPointF(p.x, p.y));
  return pts;
}

void QtChart::RedrawLinesIfResized() {
  UpdatePlotArea();
  RelabelIfResized();
  if (PlotArea().width == linesWidth_) return;
  linesWidth_ = PlotArea().width;
  for (int g = 1; g <= kGroups; ++g)
    for (int s = 1; s <= kSeries; ++s)
      series_[static_cast<size_t>(g - 1)][static_cast<size_t>(s - 1)].line->replace(LinePoints(g, s));
  SmoothUnlessDense();
}

// The labels were fitted to the lengths the axes had when they were drawn:
// an axis that has grown or shrunk since (maximise, restore, Tile) is
// labelled again for its new length. The x axis follows the plot's width,
// the y axes its height; labelling the y axes again may change the width
// their labels take, never the height, so the two settle at once.
void QtChart::RelabelIfResized() {
  const graph::DrawRect plot = PlotArea();
  const bool wider = std::abs(plot.width - labelledSize_.width()) > 1;
  const bool taller = std::abs(plot.height - labelledSize_.height()) > 1;
  if (!wider && !taller) return;
  labelledSize_ = QSize(plot.width, plot.height);
  if (wider) DrawAxis(Axis::X);
  if (taller) {
    DrawAxis(Axis::Y);
    DrawAxis(Axis::Y2);
  }
}

void QtChart::SmoothUnlessDense() {
  // A line with more points than the plot has pixel columns is a low and
  // a high in each column: drawn without smoothing it is a vertical
  // stroke a column, true to the pixel and many times quicker to draw.
  bool dense = false;
  for (const auto& group : series_)
    for (const SeriesPair& p : group) dense = dense || (p.line->isVisible() && p.line->count() > linesWidth_);
  view_->setRenderHint(QPainter::Antialiasing, !dense);
}

void QtChart::Draw() {
  if (!view_) return;
  // The lines follow the plotting area's width as last laid out.
  UpdatePlotArea();
  linesWidth_ = PlotArea().width;
  const ChartLook& look = Look();
  chart_->setBackgroundBrush(Colour(look.backColour));
  chart_->setPlotAreaBackgroundBrush(Colour(look.backColour));
  chart_->setPlotAreaBackgroundVisible(true);
  chart_->setTitle(QString::fromStdString(look.headerText));
  QFont title(QString::fromStdString(look.headerFont));
  title.setPointSize(std::max<int>(look.headerSize, 1));
  title.setBold(look.headerBold);
  chart_->setTitleFont(title);
  chart_->setTitleBrush(Colour(look.textColour));
  for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) DrawAxis(a);
  for (int g = 1; g <= kGroups; ++g)
    for (int s = 1; s <= kSeries; ++s) DrawSeries(g, s);
  // The axes' labels and titles change the plot area they were fitted to:
  // once laid out, they are fitted again to the lengths they have.
  if (QGraphicsLayout* layout = chart_->layout()) {
    layout->activate();
    for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) DrawAxis(a);
  }
  UpdatePlotArea();
  labelledSize_ = QSize(PlotArea().width, PlotArea().height);
  RedrawLinesIfResized();
  SmoothUnlessDense();
  QLegend* legend = chart_->legend();
  legend->setVisible(look.legendShowing);
  legend->setAlignment(Qt::AlignRight);
  legend->setLabelColor(Colour(look.textColour));
  QFont lf = legend->font();
  lf.setPointSize(std::max<int>(look.legendFontSize, 1));
  legend->setFont(lf);
  view_->setVisible(Visible());
  view_->viewport()->update();
}

void QtChart::Render(QPainter& painter, const QRectF& target) {
  Draw();
  if (!view_ || !(target.width() > 0) || !(target.height() > 0)) return;
  // The chart is laid out again in the target's proportions, as large as it
  // is on screen so that its text keeps its size beside the plot, and drawn
  // to fill the target. The scene is drawn, not the view: the crosshair and
  // cursor label belong to the screen.
  const QRectF shown = chart_->geometry();
  const QSizeF onScreen = shown.isEmpty() ? QSizeF(800, 600) : shown.size();
  const double aspect = target.width() / target.height();
  QSizeF laid(onScreen.height() * aspect, onScreen.height());
  if (laid.width() < onScreen.width()) laid = QSizeF(onScreen.width(), onScreen.width() / aspect);
  LayOut(QRectF(shown.topLeft(), laid));
  chart_->scene()->render(&painter, target, chart_->geometry(), Qt::IgnoreAspectRatio);
  LayOut(shown);
}

void QtChart::LayOut(const QRectF& geometry) {
  chart_->setGeometry(geometry);
  if (QGraphicsLayout* layout = chart_->layout()) {
    layout->activate();
    for (Axis a : {Axis::X, Axis::Y, Axis::Y2}) DrawAxis(a);
    layout->activate();
  }
}

bool QtChart::DrawToFile(const std::string& path, ImageFormat format, std::string& error) {
  if (!view_) {
    error = "The chart has gone";
    return false;
  }
  Draw();
  // The image is drawn in memory and then saved whole through a temporary
  // file beside the target: a failure leaves an earlier image whole.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QSize size = view_->size().expandedTo(QSize(200, 150));
  if (format == ImageFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QString::fromStdString(Look().headerText));
    QPainter painter;
    if (!painter.begin(&svg)) {
      error = "The image could not be drawn";
      return false;
    }
    Render(painter, QRectF(QPoint(0, 0), size));
    painter.end();
  } else {
    const QImage image = Picture(size);
    if (image.isNull() || !image.save(&buffer, "BMP")) {
      error = "The image could not be written";
      return false;
    }
  }
  try {
    binio::AtomicSave save(path);
    save.File().Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    save.Commit();
  } catch (const binio::IoError& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool QtChart::CopyToClipboard() {
  if (!view_) return false;
  QApplication::clipboard()->setImage(Picture(view_->size().expandedTo(QSize(200, 150))));
  return true;
}

QImage QtChart::Picture(const QSize& size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Colour(Look().backColour));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  Render(painter, QRectF(QPoint(0, 0), size));
  return image;
}

}  // namespace graph
