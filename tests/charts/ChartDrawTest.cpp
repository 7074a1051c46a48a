// A chart drawn offscreen as a graph window draws it: a line series in a
// chart view, grabbed to an image.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QImage>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include "support/QtTestApp.h"

namespace {

bool IsSeriesColour(QRgb p) { return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80; }

// Whether a pixel of the series' colour lies within `radius` of `at`.
bool SeriesPixelNear(const QImage& image, QPoint at, int radius) {
  for (int y = at.y() - radius; y <= at.y() + radius; ++y)
    for (int x = at.x() - radius; x <= at.x() + radius; ++x)
      if (image.valid(x, y) && IsSeriesColour(image.pixel(x, y))) return true;
  return false;
}

TEST(Charts, LineSeriesIsDrawnWhereItsPointsLie) {
  testsupport::QtTestApp();
  auto* series = new QLineSeries;
  // A bent line: up from the lower left, then down to the lower right.
  series->append(0, 0);
  series->append(5, 10);
  series->append(10, 0);
  series->setPen(QPen(QColor(255, 0, 0), 3));

  auto* chart = new QChart;
  chart->addSeries(series);
  auto* x = new QValueAxis;
  auto* y = new QValueAxis;
  x->setRange(0, 10);
  y->setRange(0, 10);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundBrush(Qt::white);

  QChartView view(chart);  // the view owns the chart, the chart the series and axes
  view.resize(480, 360);
  view.show();
  QCoreApplication::processEvents();
  ASSERT_FALSE(chart->plotArea().isEmpty());

  const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(image.isNull());
  auto pixelOf = [&](double vx, double vy) {
    return view.mapFromScene(chart->mapToPosition(QPointF(vx, vy), series));
  };

  // On the line: its points and the middle of each segment.
  for (QPointF p : {QPointF(0.5, 1), QPointF(2.5, 5), QPointF(5, 10), QPointF(7.5, 5), QPointF(9.5, 1)})
    EXPECT_TRUE(SeriesPixelNear(image, pixelOf(p.x(), p.y()), 3)) << "no line at " << p.x() << ", " << p.y();
  // Off the line: under the peak and in the upper corners nothing of the series is drawn.
  for (QPointF p : {QPointF(5, 3), QPointF(1, 9), QPointF(9, 9)})
    EXPECT_FALSE(SeriesPixelNear(image, pixelOf(p.x(), p.y()), 3)) << "line drawn at " << p.x() << ", " << p.y();
}

}  // namespace
