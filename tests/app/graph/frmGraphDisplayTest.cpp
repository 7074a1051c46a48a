// The graph window offscreen: a live graph fed by the test feed, its
// images and print, a graph file opened and saved through the program's
// registry, and the trace style dialog.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsTextItem>
#include <QGraphicsScene>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QtCharts/QCategoryAxis>
#include <QPainter>
#include <QPointer>
#include <QPrinterInfo>
#include <QScreen>
#include <QSet>
#include <QSvgRenderer>

#include "platform/CurrentUi.h"
#include "LiveGraphFixture.h"
#include "graph/GraphDefaults.h"
#include "graph/GraphLayout.h"
#include "graph/QtChart.h"
#include "graph/SessionGraph.h"
#include "graph/frmGraphDisplay.h"
#include "graph/frmGraphTraceStyle.h"
#include "platform/binio.h"
#include "platform/qt/Frame.h"
#include "session/SessionPrinter.h"
#include "shared/ViewOptions.h"
#include "shared/Format.h"
#include "shared/ProjectPaths.h"
#include "shared/GraphOptions.h"
#include "session/SessionPrinter.h"
#include "shared/WindowRegistry.h"
#include "support/OtherProcessWriting.h"
#include "support/QtTestApp.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TempDir.h"
#include "support/Screenshot.h"
#include "support/WindowContexts.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Clock.h"

namespace {

using testsupport::LiveGraphTest;

std::string Head(const std::string& path, size_t n) {
  std::ifstream f(path, std::ios::binary);
  std::string s(n, '\0');
  f.read(s.data(), static_cast<std::streamsize>(n));
  s.resize(static_cast<size_t>(f.gcount()));
  return s;
}

class GraphWindowTest : public LiveGraphTest {
 protected:
  void SetUp() override {
    testsupport::QtTestApp();
    LiveGraphTest::SetUp();
    GraphOptions().GraphBackColour = 0xFFFFFF;
    GraphOptions().GraphTextColour = 0;
    GraphOptions().GraphGridColour = 0xFFFF80;
    GraphOptions().GraphCursorColour = 0xFF00;
  }
  void TearDown() override {
    if (w) w->CloseGraph();
    QApplication::processEvents();
    LiveGraphTest::TearDown();
  }
  struct InFrame {
    QMdiArea* mdi;
    QMenu* popup;
  };
  // `frame` made the program's frame around an MDI area, with the graph
  // pop-up menu named as the main window names it.
  static InFrame PutInFrame(QMainWindow& frame) {
    auto* mdi = new QMdiArea(&frame);
    frame.setCentralWidget(mdi);
    platform::SetFrame(&frame, mdi);
    auto* popup = new QMenu(&frame);
    popup->setObjectName("mnuGraphPopUp");
    return {mdi, popup};
  }
  // A live graph of two channels fed for a minute and a half.
  void LiveWindow() {
    GraphOptions().CloseGraph = true;
    w = frmGraphDisplay::Create(graph::SessionGraphContext());
    w->resize(900, 560);
    w->SetParentExperimentRunningForm(run);
    w->GraphConfig().SetRealTime(true);
    w->SetGraphDefaultsRealTime();
    GraphConfigClass& c = w->GraphConfig();
    c.SetGraphTitle("Cell 7 - live");
    for (int16_t t = 0; t < 2; ++t) {
      c.SetTraceIndex(t);
      c.TraceConfig()->SetEnabled(true);
      c.TraceConfig()->SetChannelNumber(t);
    }
    w->PrepareChart();
    w->ShowWindow();
    w->StartRealTimeGraph();
    for (int i = 0; i < 90; ++i) {
      Dc(0, 0, 3.6 + 0.4 * i / 90.0, 0.5);
      Dc(0, 1, 3.2 + 0.003 * i, -0.5);
      clock.Advance(1000);
      w->PlotPointInRealTimeDC();
    }
    clock.Advance(6000);
    w->PlotPointInRealTimeDC();
  }
  frmGraphDisplay* w = nullptr;
};

TEST_F(GraphWindowTest, ALiveGraphShowsItsTracesAndBecomesHistoricAtTheEnd) {
  LiveWindow();
  QApplication::processEvents();
  EXPECT_TRUE(w->Chart().View()->isVisible());
  EXPECT_FALSE(w->lblLoading->isVisible());
  EXPECT_EQ(w->RealTimePointCount[0], 91);
  const QImage shot = w->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  testsupport::SaveScreenshot(shot, "graph_live");

  GraphOptions().CloseGraph = false;
  run->experiment.SetLastSaveLocation("/home/lab/cell7.exp");
  w->StopRealTimeGraph();
  w->DrawHistoricFromRealTime();
  EXPECT_FALSE(w->GraphConfig().RealTime());
  EXPECT_EQ(w->windowTitle().toStdString(), "Historic Graph - '/home/lab/cell7.exp'");
}

// A live graph whose first trace rests at its highest voltage at the end:
// every point is drawn inside the plot, clear of its frame, and each axis
// carries round labels.
TEST_F(GraphWindowTest, ALiveGraphDrawsEveryPointInsideItsPlotWithRoundLabels) {
  LiveWindow();
  for (int i = 0; i < 20; ++i) {  // the rest: flat at the top
    Dc(0, 0, 4.0, 0);
    Dc(0, 1, 3.5, 0);
    clock.Advance(1000);
    w->PlotPointInRealTimeDC();
  }
  clock.Advance(6000);
  w->PlotPointInRealTimeDC();
  QApplication::processEvents();
  graph::Chart& c = w->Chart();
  const graph::DrawRect plot = c.PlotArea();
  ASSERT_GT(plot.height, 10);
  for (int s = 1; s <= 2; ++s)
    for (const graph::ChartPoint& p : c.Points(1, s)) {
      double px = 0, py = 0;
      ASSERT_TRUE(c.DataCoordToCoord(1, p.x, p.y, px, py));
      EXPECT_GT(py, plot.top + 1) << s << " at " << p.x;
      EXPECT_LT(py, plot.top + plot.height - 2) << s << " at " << p.x;
      EXPECT_GE(px, plot.left) << s << " at " << p.x;
      EXPECT_LT(px, plot.left + plot.width - 1) << s << " at " << p.x;
    }
  // The labels the user sees: at least two on every axis, inside its
  // limits, evenly spaced and each shown once.
  for (QAbstractAxis* axis : w->Chart().View()->chart()->axes()) {
    auto* cat = qobject_cast<QCategoryAxis*>(axis);
    if (!cat || !cat->isVisible()) continue;
    const QStringList labels = cat->categoriesLabels();
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    const graph::Axis a = axis->orientation() == Qt::Horizontal ? graph::Axis::X : graph::Axis::Y;
    const double step = cat->endValue(labels[1]) - cat->endValue(labels[0]);
    for (qsizetype i = 0; i < labels.size(); ++i) {
      const double v = cat->endValue(labels[i]);
      EXPECT_GE(v, c.Min(a) - 1e-9) << labels[i].toStdString();
      EXPECT_LE(v, c.Max(a) + 1e-9) << labels[i].toStdString();
      EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << labels[i].toStdString();
    }
  }
  testsupport::SaveScreenshot(w->grab().toImage(), "graph_live_rest");
}

// Labels sit at round steps of the axis's unit (1, 2 or 5 times a power
// of ten; whole seconds, minutes or hours on a clock axis), each shown
// once, a limit labelled only where it is round, in the axis's number form.
TEST(QtChartLabels, RoundStepsOfTheAxisUnitForEachRange) {
  testsupport::QtTestApp();
  using graph::Axis;
  enum Form { kPlain, kScientific, kClock };
  struct Case {
    Axis axis;
    double lo, hi, spacing;  // spacing 0: the chart's own
    Form form;
    QStringList labels;
  };
  const Case cases[] = {
      {Axis::X, 0.6, 21.3, 0, kClock, {"00:00:05", "00:00:10", "00:00:15", "00:00:20"}},
      {Axis::X, 0, 1.4, 0, kClock, {"00:00:00", "00:00:01"}},
      {Axis::X, 0.4, 20.6, 0, kClock, {"00:00:05", "00:00:10", "00:00:15", "00:00:20"}},
      {Axis::X, 0, 7200, 0, kClock, {"00:00:00", "00:30:00", "01:00:00", "01:30:00", "02:00:00"}},
      {Axis::X, 35, 250, 0, kClock, {"00:01:00", "00:02:00", "00:03:00", "00:04:00"}},
      {Axis::Y, 0, 6.05, 6.05 / 4, kScientific, {"0", "2.0e0", "4.0e0", "6.0e0"}},
      {Axis::Y, 0, 0.0042, 0.00105, kScientific, {"0", "2.0e-3", "4.0e-3"}},
      {Axis::Y, 3.2, 3.47, 0, kPlain, {"3.2", "3.3", "3.4"}},
      {Axis::Y, -0.35, 0.35, 0.14, kPlain, {"-0.2", "0", "0.2"}},
      {Axis::X, 12, 188, 0, kPlain, {"50.0", "100.0", "150.0"}},
      {Axis::Y, 1e-6, 3e-6, 0, kPlain, {}},
  };
  QWidget host;
  host.resize(900, 560);
  graph::QtChart chart(&host);
  chart.View()->resize(900, 560);
  host.show();
  QApplication::processEvents();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    graph::AxisLook& look = chart.Axes(c.axis);
    look.annotationMethod = c.form == kClock ? 3 : 0;
    look.labelCategory = c.form == kScientific ? 9 : 2;
    look.labelFormat = c.form == kScientific ? "0.0###e-#0" : "0.0###";
    chart.SetMin(c.axis, c.lo);
    chart.SetMax(c.axis, c.hi);
    if (c.spacing > 0) chart.SetNumSpacing(c.axis, c.spacing);
    else chart.SetNumSpacingDefault(c.axis);
    chart.Refresh();
    QStringList shown;
    for (QAbstractAxis* axis : chart.View()->chart()->axes()) {
      auto* cat = qobject_cast<QCategoryAxis*>(axis);
      const Qt::Alignment side = c.axis == Axis::X ? Qt::AlignBottom : Qt::AlignLeft;
      if (cat && cat->isVisible() && cat->alignment() == side) shown = cat->categoriesLabels();
    }
    EXPECT_EQ(shown.join(" ").toStdString(), c.labels.join(" ").toStdString());
  }
}

// The values behind the labels: whole multiples of the step, counted one by
// one so that no rounding gathers along the axis.
TEST(QtChartLabels, ValuesAreWholeStepsInsideTheLimits) {
  struct Case {
    double lo, hi, step;
    std::vector<double> values;
  } cases[] = {
      {0, 8.8, 2, {0, 2, 4, 6, 8}},
      {2.1, 7.9, 1, {3, 4, 5, 6, 7}},
      {-3.3, 4.2, 2, {-2, 0, 2, 4}},
      {0.1, 0.35, 0.1, {0.1, 0.2, 0.3}},
      {5, 5, 1, {}},
      {0.3, 0.7, 1, {}},
  };
  for (const Case& k : cases) {
    const std::vector<double> got = graph::QtChart::LabelValues(k.lo, k.hi, k.step);
    ASSERT_EQ(got.size(), k.values.size()) << k.lo << ".." << k.hi;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], k.values[i]) << k.lo << ".." << k.hi;
  }
}

TEST_F(GraphWindowTest, ExportWritesBitmapAndSvgAndPrintWritesPdf) {
  LiveWindow();
  const std::string bmp = dir / "live.bmp", svg = dir / "live.svg", pdf = dir / "live.pdf";
  ui.ExpectSave(bmp);
  w->OutputToFileBitmap();
  EXPECT_EQ(Head(bmp, 2), "BM");
  ui.ExpectSave(svg);
  w->OutputToFileStandardMetafile();
  EXPECT_NE(Head(svg, 400).find("<svg"), std::string::npos);
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a real printer is installed";
  ui.ExpectSave(pdf);
  w->PrintGraph();
  EXPECT_EQ(Head(pdf, 4), "%PDF");
}

// Without a printer, a PDF pointed at a file the user made read-only or at
// a run's data file (held open for writing, here through a link, or by
// another program) is refused with the reason, and the file keeps every byte.
TEST_F(GraphWindowTest, APdfIsNeverWrittenOverAReadOnlyFileOrARunsDataFile) {
  LiveWindow();
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a real printer is installed";
  const std::string kept = dir.Write("kept.pdf", "the user's own");
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
  const std::string data = dir / "cell.dat";
  const int recording = binio::CreateNewFile(data);
  ASSERT_GE(recording, 0);
  ASSERT_EQ(::write(recording, "readings", 8), 8);
  std::filesystem::create_symlink(data, dir / "cell.pdf");
  // A data file another program's run records into: its engine marks it.
  const std::string theirs = dir.Write("theirs.dat", "their readings");
  testsupport::OtherProcessWriting other(theirs);
  ASSERT_TRUE(other.Marked());
  const struct {
    std::string chosen, file, reason, bytes;
  } cases[] = {
      {kept, kept, "the file is read-only", "the user's own"},
      {dir / "cell.pdf", data, "it is being written", "readings"},
      {theirs, theirs, "it is being written", "their readings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    ui.ExpectSave(c.chosen);
    ui.ExpectMsg("An error occurred trying to send the graph to the printer: cannot write " + c.chosen + ": " + c.reason,
                 platform::MsgResult::OK);
    w->PrintGraph();
    EXPECT_EQ(testsupport::TempDir::Read(c.file), c.bytes);
  }
  ::close(recording);
}

// Without a printer the PDF file's dialog starts in the project's folder,
// else where the last PDF went: never in the folder the program was
// started in.
TEST_F(GraphWindowTest, APdfOfTheGraphStartsInTheProjectElseWhereTheLastWent) {
  LiveWindow();
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a real printer is installed";
  std::filesystem::create_directories(dir / "project");
  std::filesystem::create_directories(dir / "pdfs");
  const std::string project = dir / "project";
  auto previous = SetProjectFolderProvider([] { return std::string(); });
  ui.ExpectSave(dir / "pdfs/first.pdf");
  w->PrintGraph();
  ui.ExpectSave("");
  w->PrintGraph();
  SetProjectFolderProvider([&] { return project; });
  ui.ExpectSave("");
  w->PrintGraph();
  SetProjectFolderProvider(previous);
  ASSERT_EQ(ui.fileDialogs.size(), 3u);
  EXPECT_NE(ui.fileDialogs[0].initialDir, "");
  EXPECT_EQ(ui.fileDialogs[1].initialDir, dir / "pdfs");
  EXPECT_EQ(ui.fileDialogs[2].initialDir, project);
}

// The ink a page holds: the smallest rectangle around every pixel that is
// not white, and how many pixels are pure green (the screen's crosshair).
struct Ink {
  QRect bounds;
  int green = 0;
};
Ink InkOf(const QImage& page, const QRect& outside) {
  Ink ink;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QRgb p = page.pixel(x, y);
      if (p == qRgb(255, 255, 255)) continue;
      ink.bounds |= QRect(x, y, 1, 1);
      if (p == qRgb(0, 255, 0) && !outside.contains(x, y)) ++ink.green;
    }
  return ink;
}

// A printed graph fills the rectangle the page gives it, whatever the
// window's proportions, and carries none of the screen's overlay: the
// crosshair stays on the screen.
TEST_F(GraphWindowTest, APrintedGraphFillsItsRectangleWithoutTheScreensCrosshair) {
  LiveWindow();
  w->Chart().Look().markersShowing = true;
  w->Chart().SetCrosshair(30, 3.7);
  w->Chart().View()->viewport()->repaint();
  struct Case {
    int width, height;  // the page, in device pixels
    QSize window;
  };
  const Case cases[] = {{1100, 850, {900, 560}}, {850, 1100, {900, 560}}, {1100, 850, {500, 700}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    w->resize(c.window);
    QApplication::processEvents();
    const graph::DrawRect r = graph::PrintRect(c.width, c.height, w->GraphConfig().PlotType());
    const QRect place(r.left, r.top, r.width, r.height);
    QImage page(c.width, c.height, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      w->Chart().Render(painter, place);
    }
    const Ink ink = InkOf(page, place);
    EXPECT_TRUE(place.adjusted(-1, -1, 1, 1).contains(ink.bounds)) << ink.bounds.x() << "," << ink.bounds.y();
    EXPECT_GE(ink.bounds.width(), place.width() * 9 / 10);
    EXPECT_GE(ink.bounds.height(), place.height() * 9 / 10);
    EXPECT_EQ(ink.green, 0);
    testsupport::SaveScreenshot(page, "graph_printed_page");
  }
}

// What the window system shows of a graph after each resize (maximise,
// restore, tile) is the graph drawn afresh: no piece of an earlier label or
// title stays on the screen.
TEST_F(GraphWindowTest, AResizedGraphLeavesNoPiecesOfItsOldLabels) {
  LiveWindow();
  QWidget* top = w->window();
  top->show();
  QApplication::processEvents();
  for (const QSize size : {QSize(1400, 860), QSize(640, 420), QSize(1000, 480), QSize(900, 560)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    top->resize(size);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QImage shown = top->screen()->grabWindow(top->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage afresh = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), afresh.size());
    const QRect chart(w->Chart().View()->mapTo(top, QPoint(0, 0)), w->Chart().View()->size());
    int stale = 0;
    for (int y = chart.top(); y <= chart.bottom(); ++y)
      for (int x = chart.left(); x <= chart.right(); ++x) stale += shown.pixel(x, y) != afresh.pixel(x, y);
    EXPECT_EQ(stale, 0);
    if (stale > 0) testsupport::SaveScreenshot(shown, "graph_resized_stale");
  }
}

// The clipboard, bitmap and SVG copies show the graph as it is printed:
// the chart whole at the window's size, without the crosshair the screen
// draws over it.
TEST_F(GraphWindowTest, CopiesOfAGraphLeaveOutTheScreensCrosshair) {
  LiveWindow();
  w->Chart().Look().markersShowing = true;
  w->Chart().SetCrosshair(30, 3.7);
  QApplication::processEvents();
  const QImage screen = w->Chart().View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The crosshair's upright line: a column of green (softened at its edges)
  // from the top of the plot to its bottom.
  double px = 0, py = 0;
  ASSERT_TRUE(w->Chart().DataCoordToCoord(1, 30, 3.7, px, py));
  const graph::DrawRect plot = w->Chart().PlotArea();
  auto greenInColumn = [&](const QImage& image) {
    int n = 0;
    for (int y = plot.top; y < plot.top + plot.height; ++y)
      for (int x = static_cast<int>(px) - 1; x <= static_cast<int>(px) + 1; ++x)
        n += qGreen(image.pixel(x, y)) - std::max(qRed(image.pixel(x, y)), qBlue(image.pixel(x, y))) > 60;
    return n;
  };
  ASSERT_GT(greenInColumn(screen), plot.height * 9 / 10) << "the crosshair is on the screen";

  w->CopyToClipboardBitmap();
  const std::string bmp = dir / "copy.bmp", svg = dir / "copy.svg";
  ui.ExpectSave(bmp);
  w->OutputToFileBitmap();
  ui.ExpectSave(svg);
  w->OutputToFileStandardMetafile();
  QSvgRenderer drawing(QString::fromStdString(svg));
  ASSERT_TRUE(drawing.isValid());
  QImage fromSvg(screen.size(), QImage::Format_RGB32);
  fromSvg.fill(Qt::white);
  {
    QPainter painter(&fromSvg);
    drawing.render(&painter);
  }
  const std::pair<const char*, QImage> copies[] = {
      {"clipboard", QApplication::clipboard()->image()}, {"bitmap", QImage(QString::fromStdString(bmp))}, {"svg", fromSvg}};
  for (const auto& [name, copy] : copies) {
    SCOPED_TRACE(name);
    ASSERT_EQ(copy.size(), screen.size());
    const QImage image = copy.convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(greenInColumn(image), plot.height / 4);
    // The chart itself is there: its traces and labels cover most of it.
    EXPECT_GE(InkOf(image, QRect()).bounds.width(), image.width() * 3 / 4);
  }
  testsupport::SaveScreenshot(QApplication::clipboard()->image(), "graph_copied");
}

// A print takes the paper and copies of the program's printer settings
// (File, Printer Setup): an A5 page, turned to landscape for the graph.
TEST_F(GraphWindowTest, APrintUsesThePaperOfThePrinterSettings) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a real printer is installed";
  LiveWindow();
  GraphOptions().ForceLandscapePrint = true;
  CurrentPrinter() = {};
  CurrentPrinter().PaperWidthMm = 148;
  CurrentPrinter().PaperHeightMm = 210;
  CurrentPrinter().MarginLeftMm = CurrentPrinter().MarginRightMm = 10;
  CurrentPrinter().MarginTopMm = CurrentPrinter().MarginBottomMm = 10;
  const std::string pdf = dir / "a5.pdf";
  ui.ExpectSave(pdf);
  w->PrintGraph();
  const std::string text = Head(pdf, 1 << 20);
  const size_t box = text.find("/MediaBox [");
  ASSERT_NE(box, std::string::npos);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + box + 11, "%lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4);
  EXPECT_NEAR(x1 - x0, 595.3, 1.0);  // 210 mm across
  EXPECT_NEAR(y1 - y0, 419.5, 1.0);  // 148 mm down
  CurrentPrinter() = {};
}

TEST(LogAxisLabels, EnoughValuesToReadWithinADecadeAndFewOverMany) {
  struct Case {
    double lo, hi;
    int most;
    std::vector<double> labels;
  };
  const Case cases[] = {
      {0.1, 1, 10, {0.1, 0.2, 0.5, 1}},
      {0.12, 0.9, 10, {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
      {0.12, 0.9, 4, {0.2, 0.5}},                  // every digit would not fit
      {0.12, 0.45, 10, {0.2, 0.3, 0.4}},          // one of 1, 2, 5: every digit
      {0.12, 0.45, 2, {0.2, 0.3, 0.4}},           // ... even where they crowd
      {0.12, 0.18, 10, {0.12, 0.18}},              // not a digit inside: the ends
      {1, 1000, 20, {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}},
      {1, 1000, 5, {1, 10, 100, 1000}},            // too many: decades
      {1e-6, 1e3, 5, {1e-6, 1e-4, 1e-2, 1, 100}},  // every second decade
      {0, 1, 10, {}},                               // no logarithm below zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi));
    const std::vector<double> got = graph::QtChart::LogLabelValues(c.lo, c.hi, c.most);
    ASSERT_EQ(got.size(), c.labels.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.labels[i], c.labels[i] * 1e-9) << i;
  }
}

// A logarithmic |Z| axis within one decade, as a Bode graph of a small
// cell shows it: several labels, each where its value lies.
TEST(LogAxisLabels, ABodeAxisWithinOneDecadeShowsReadableLabels) {
  testsupport::QtTestApp();
  QWidget host;
  host.resize(700, 450);
  graph::QtChart chart(&host);
  chart.View()->resize(700, 450);
  chart.Axes(graph::Axis::X).logarithmic = true;
  chart.Axes(graph::Axis::Y).logarithmic = true;
  std::vector<graph::ChartPoint> points;
  for (double f = 1; f <= 1000; f *= 2) points.push_back({f, 0.15 + 0.6 / (1 + f / 30), true});
  chart.SetSeriesData(1, 1, points);
  chart.Refresh();
  host.show();
  QApplication::processEvents();
  chart.Refresh();
  QStringList left, bottom;
  for (QAbstractAxis* axis : chart.View()->chart()->axes()) {
    auto* cat = qobject_cast<QCategoryAxis*>(axis);
    if (!cat || !cat->isVisible()) continue;
    (cat->alignment() == Qt::AlignLeft ? left : bottom) << cat->categoriesLabels();
  }
  EXPECT_GE(left.size(), 2) << left.join(" ").toStdString();
  EXPECT_TRUE(left.contains("0.2") && left.contains("0.5")) << left.join(" ").toStdString();
  EXPECT_GE(bottom.size(), 3) << bottom.join(" ").toStdString();
  testsupport::SaveScreenshot(chart.View()->grab(), "graph_log_axes");
}

// A chart made larger or smaller (maximise, restore, Tile) labels its axes
// for the lengths they then have, as a chart drawn afresh at that size does:
// a grown axis is not left with the few labels of its small size, nor a
// shrunk one with labels that no longer fit.
TEST(QtChartLabels, AResizedChartLabelsItsAxesForTheirNewLengths) {
  testsupport::QtTestApp();
  struct Case {
    QSize from, to;
  };
  const Case cases[] = {{{700, 110}, {700, 640}}, {{1400, 500}, {260, 500}}, {{700, 640}, {700, 110}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.width()) + "x" + std::to_string(c.from.height()) + " to " +
                 std::to_string(c.to.width()) + "x" + std::to_string(c.to.height()));
    QWidget host;
    host.resize(c.from);
    graph::QtChart chart(&host);
    chart.View()->resize(c.from);
    std::vector<graph::ChartPoint> points;
    for (int i = 0; i <= 280; ++i) points.push_back({i * 1.0, 3.0 + i / 280.0, true});
    chart.SetSeriesData(1, 1, points);
    chart.Refresh();
    host.show();
    QApplication::processEvents();
    chart.Refresh();
    host.resize(c.to);
    chart.View()->resize(c.to);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto labels = [&chart] {
      QStringList shown;
      for (QAbstractAxis* axis : chart.View()->chart()->axes()) {
        auto* cat = qobject_cast<QCategoryAxis*>(axis);
        if (cat && cat->isVisible()) shown << cat->categoriesLabels().join(" ");
      }
      return shown.join(" | ").toStdString();
    };
    const std::string resized = labels();
    chart.Refresh();
    EXPECT_EQ(resized, labels());
  }
}

// Lines are smoothed while they have fewer points than the plot has pixel
// columns; a line that has more (a low and a high in every column) is
// drawn unsmoothed, as one vertical stroke a column.
TEST(QtChartLines, SmoothedUnlessALineOutnumbersThePixelColumns) {
  testsupport::QtTestApp();
  QWidget host;
  host.resize(700, 450);
  graph::QtChart chart(&host);
  chart.View()->resize(700, 450);
  host.show();
  QApplication::processEvents();
  auto line = [](int n) {
    std::vector<graph::ChartPoint> points;
    for (int i = 0; i < n; ++i) points.push_back({i * 1.0, (i * 37 % 100) / 10.0, true});
    return points;
  };
  struct Case {
    int points;
    bool smooth;
  } cases[] = {{20, true}, {20000, false}, {300, true}};
  for (const Case& c : cases) {
    chart.SetSeriesData(1, 3, line(c.points));
    chart.Refresh();
    QApplication::processEvents();
    EXPECT_EQ(chart.View()->renderHints().testFlag(QPainter::Antialiasing), c.smooth) << c.points;
  }
}

// An export replaces an earlier image only with a whole one, through a
// temporary file of its own: when the disk takes too few bytes the earlier
// image stays as it was, and a link planted at the image's name is
// replaced, never written through.
TEST_F(GraphWindowTest, ExportReplacesAnEarlierImageOnlyWhenWhole) {
  LiveWindow();
  struct Case {
    const char* what;
    const char* name;
    // The export, called as the menu calls it: the undefined-behaviour
    // checker takes a call through a pointer to a member of the window's
    // second base for a call on a wrong object.
    void (*output)(frmGraphDisplay&);
    long long limit;  // bytes the disk takes; -1: no limit
    bool link;        // the image's name is a link to another file
    const char* found;  // in the image's first bytes afterwards
  };
  const auto bitmap = [](frmGraphDisplay& g) { g.OutputToFileBitmap(); };
  const auto svg = [](frmGraphDisplay& g) { g.OutputToFileStandardMetafile(); };
  const Case cases[] = {
      {"bitmap, disk full", "full.bmp", bitmap, 0, false, "earlier"},
      {"bitmap, disk fills part-way", "part.bmp", bitmap, 100, false, "earlier"},
      {"svg, disk fills part-way", "part.svg", svg, 100, false, "earlier"},
      {"bitmap over a link", "link.bmp", bitmap, -1, true, "BM"},
      {"svg over a link", "link.svg", svg, -1, true, "<svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each image in a folder of its own, the file a link points at outside.
    const std::string folder = dir / c.what;
    const std::string image = folder + "/" + c.name;
    const std::string victim = dir.Write(std::string(c.name) + ".victim", "earlier");
    std::filesystem::create_directories(folder);
    if (c.link)
      std::filesystem::create_symlink(victim, image);
    else
      dir.Write(std::string(c.what) + "/" + c.name, "earlier");
    ui.ExpectSave(image);
    if (c.limit >= 0) {
      ui.ExpectMsg("Error Detected in Module - frmGraphDisplay");
      testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(c.limit));
      c.output(*w);
    } else {
      c.output(*w);
    }
    if (c.limit >= 0)
      EXPECT_EQ(testsupport::TempDir::Read(image), "earlier");
    else
      EXPECT_NE(Head(image, 400).find(c.found), std::string::npos);
    // The name the user chose may be a link to a file kept elsewhere: the
    // link stays and that file gets the image (Head reads through it).
    EXPECT_EQ(std::filesystem::is_symlink(image), c.link);
    if (!c.link) {
      EXPECT_EQ(testsupport::TempDir::Read(victim), "earlier");
    }
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(folder).empty());
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  }
}

TEST_F(GraphWindowTest, AGraphFileOpensFromTheProgramAndItsSaveWritesTheSameBytes) {
  app::WindowRegistry registry;
  RegisterGraphWindows(registry, ProgramGraphWindowsContext());
  const std::string path = dir / "saved.gra";
  {
    GraphConfigClass g;
    ApplyGraphDefaults(platform::ui(), g, false, GraphOptions(), ViewOptions().TemperatureUnit);
    g.SetFileId("Galvora_Graph");
    g.SetVersion("3");
    g.SetLastModDate(OleNow(platform::clock()));
    g.SetGraphTitle("Saved graph");
    g.SetLastSaveLocation(path);
    g.SetExtraBytes("");
    ASSERT_TRUE(g.Save(platform::ui(), path, Project()));
  }
  const std::string before = Bytes(path);
  ASSERT_TRUE(registry.Open("frmGraphDisplay", path));
  frmGraphDisplay* opened = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* g = dynamic_cast<frmGraphDisplay*>(top); g && !g->Unloaded()) opened = g;
  ASSERT_NE(opened, nullptr);
  w = opened;
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Chart().Look().headerText, "Saved graph");
  w->resize(700, 420);
  QApplication::processEvents();
  testsupport::SaveScreenshot(w->grab(), "graph_historic");

  graph::PopUpGraphForm() = w->Handle();
  ui.ExpectSave(path);
  ASSERT_TRUE(registry.Run("mnuGraphSave"));
  EXPECT_EQ(testsupport::FirstDifference(Bytes(path), before), -1);
}

TEST_F(GraphWindowTest, InTheFrameClosingALiveGraphAsksAndTheAnswerHolds) {
  QMainWindow frame;
  const InFrame in = PutInFrame(frame);
  LiveWindow();
  QMdiSubWindow* sub = in.mdi->subWindowList().value(0);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->widget(), w);

  // A right-click names the window the pop-up's commands act on.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
  QApplication::sendEvent(w, &click);
  EXPECT_EQ(graph::PopUpGraphForm().lock().get(), static_cast<graph::GraphDisplay*>(w));
  in.popup->hide();

  GraphOptions().CloseGraph = false;
  ui.ExpectMsg("Warning! This graph is still plotting!", platform::MsgResult::No);
  sub->close();
  ui.VerifyAllShown();
  EXPECT_FALSE(w->Unloaded());
  EXPECT_TRUE(run->has1);

  ui.ExpectMsg("Warning! This graph is still plotting!", platform::MsgResult::Yes);
  QPointer<QMdiSubWindow> gone(sub);
  sub->close();
  EXPECT_TRUE(w->Unloaded());
  EXPECT_FALSE(run->has1);
  EXPECT_TRUE(graph::PopUpGraphForm().expired());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  w = nullptr;
  platform::SetFrame(nullptr, nullptr);
}

TEST_F(GraphWindowTest, ARightClickOnTheChartGreysWhatTheGraphCannotDo) {
  QMainWindow frame;
  // The pop-up with plain entries and sub-menus; the sub-menus' objects
  // are kept by the frame, not by the pop-up.
  QMenu* popup = PutInFrame(frame).popup;
  for (const char* name : {"mnuGraphZoomUp", "mnuGraphResetZoom"}) popup->addAction(name)->setObjectName(name);
  for (const char* name : {"mnuGraphScrollTime", "mnuGraphCalc", "mnuGraphFilter"}) {
    auto* sub = new QMenu(name, &frame);
    sub->addAction("entry");
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name);
    popup->addMenu(sub);
  }
  // An entry as the user meets it in the menu that opened: greyed entries
  // cannot be chosen and greyed sub-menus do not open.
  auto enabled = [&](const char* name) {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!shown) shown = popup;
    for (QAction* a : shown->actions())
      if (a->objectName() == name) return a->isEnabled();
    ADD_FAILURE() << name << " is not in the menu";
    return false;
  };
  frame.resize(1400, 900);
  frame.show();
  LiveWindow();
  QApplication::processEvents();
  QWidget* view = w->Chart().View();
  const QPoint onChart = view->mapTo(w, view->rect().center());
  auto rightClick = [&](QPoint at) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &click);
  };

  // Outside the chart the window becomes the target and the menu opens
  // with its entries as they were.
  graph::PopUpGraphForm().reset();
  const QPoint below(onChart.x(), view->mapTo(w, view->rect().bottomLeft()).y() + 4);
  ASSERT_LT(below.y(), w->height());
  rightClick(below);
  EXPECT_EQ(graph::PopUpGraphForm().lock().get(), static_cast<graph::GraphDisplay*>(w));
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(enabled("mnuGraphScrollTime"));
  popup->hide();

  rightClick(onChart);
  EXPECT_EQ(graph::PopUpGraphForm().lock().get(), static_cast<graph::GraphDisplay*>(w));
  EXPECT_TRUE(enabled("mnuGraphResetZoom"));
  EXPECT_FALSE(enabled("mnuGraphZoomUp"));
  EXPECT_FALSE(enabled("mnuGraphScrollTime"));
  EXPECT_FALSE(enabled("mnuGraphCalc"));
  EXPECT_FALSE(enabled("mnuGraphFilter"));
  popup->hide();

  // At the run's end the graph is historic against time; zoomed once.
  GraphOptions().CloseGraph = false;
  w->StopRealTimeGraph();
  w->DrawHistoricFromRealTime();
  w->ZoomLevel = 1;
  rightClick(onChart);
  EXPECT_TRUE(enabled("mnuGraphZoomUp"));
  EXPECT_TRUE(enabled("mnuGraphScrollTime"));
  EXPECT_TRUE(enabled("mnuGraphCalc"));
  EXPECT_TRUE(enabled("mnuGraphFilter"));
  popup->hide();
  w->CloseGraph();
  w = nullptr;
  platform::SetFrame(nullptr, nullptr);
}

TEST_F(GraphWindowTest, TraceStyleDialogWritesTheChoicesOnOk) {
  TraceConfigClass t;
  t.SetColour(0x0000FF);
  t.SetThickness(2);
  t.SetStyle(1);
  t.SetSymbol(1);
  platform::ModalRunner() = [](QDialog& d) {
    auto& dlg = dynamic_cast<frmGraphTraceStyle&>(d);
    dlg.comDataPointSymbol->setCurrentIndex(7);
    dlg.comTraceStyle->setCurrentIndex(5);
    dlg.comTraceThickness->setCurrentIndex(2);
    dlg.btnOK->click();
    return d.result();
  };
  frmGraphTraceStyle dlg;
  graph::EditTraceStyle(t, dlg);
  platform::ModalRunner() = nullptr;
  EXPECT_EQ(t.Symbol(), 8);
  EXPECT_EQ(t.Style(), 6);
  EXPECT_EQ(t.Thickness(), 3);
  EXPECT_EQ(t.Colour(), 0x0000FF);
  EXPECT_EQ(dlg.comDataPointSymbol->itemText(7).toStdString(), "Horizonta Line");
  testsupport::SaveScreenshot(dlg.grab(), "graph_trace_style");
}

}  // namespace

namespace {

// A frame whose document area shows 1280 x 800 pixels, as the program's
// main window does on a 1280 x 800 work area.
struct Frame1280x800 {
  Frame1280x800() {
    mdi->setFrameShape(QFrame::NoFrame);
    mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame.setCentralWidget(mdi);
    frame.resize(1280, 800);
    frame.show();
    platform::SetFrame(&frame, mdi);
  }
  ~Frame1280x800() { platform::SetFrame(nullptr, nullptr); }
  QRect Work() const { return mdi->viewport()->rect(); }
  QMainWindow frame;
  QMdiArea* mdi = new QMdiArea;
};

// The texts of the chart's tick labels and titles that Qt Charts cut to
// "..." for want of room.
QStringList CutTexts(graph::QtChart& chart) {
  QStringList cut;
  for (QGraphicsItem* item : chart.View()->scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (text && text->isVisible() && text->toPlainText().contains("...")) cut << text->toPlainText();
  }
  return cut;
}

}  // namespace

TEST_F(GraphWindowTest, AGraphOpenedWhileTheStatusGridShowsLiesInsideTheArea) {
  Frame1280x800 frame;
  // The document area is smaller than the screen, as it is below the
  // main window's menus, toolbar and status bar.
  const QSize screen = QGuiApplication::primaryScreen()->availableSize();
  frame.frame.resize(screen.width() - 40, screen.height() - 80);
  QApplication::processEvents();
  // The status grid across the top of the area, as the program opens it.
  auto* grid = frame.mdi->addSubWindow(new QWidget);
  grid->setGeometry(0, 0, frame.Work().width(), frame.Work().height() / 2);
  grid->show();
  // The program's own graph width option: half the area each way.
  GraphOptions().GraphWidth = 2;
  LiveWindow();
  QApplication::processEvents();
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(frame.Work().contains(sub->geometry()))
      << sub->geometry().x() << "," << sub->geometry().y() << " " << sub->width() << "x" << sub->height();
  // The read-out line and the cursor bar lie inside the window.
  EXPECT_TRUE(w->rect().contains(w->lblChart1Data->geometry()));
  EXPECT_TRUE(w->rect().contains(w->scrCursor->geometry()));
  // The window goes with the frame.
  w->CloseGraph();
  w = nullptr;
}

TEST_F(GraphWindowTest, TiledGraphsShowEveryTickLabelAndAxisTitleWhole) {
  Frame1280x800 frame;
  LiveWindow();
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sub, nullptr);
  // The sizes Window > Tile gives each of four windows: side by side at
  // full height, one above the other at full width; and a small window.
  const QSize sizes[] = {{frame.Work().width() / 4, frame.Work().height()},
                         {frame.Work().width(), frame.Work().height() / 4},
                         {400, 300}};
  for (QSize size : sizes) {
    sub->setGeometry(QRect(QPoint(0, 0), size));
    w->PlotPointInRealTimeDC();
    QApplication::processEvents();
    EXPECT_EQ(CutTexts(w->Chart()).join(" | ").toStdString(), "") << size.width() << "x" << size.height();
  }
  // The window goes with the frame.
  w->CloseGraph();
  w = nullptr;
}

// The step between an axis's labels widens 2, 5, 10, ... times until the
// labels fit the axis side by side; a clock axis keeps whole seconds,
// minutes and hours.
TEST(QtChartAxis, FittingStepWidensTheStepUntilTheLabelsFit) {
  struct Case {
    double lo, hi, step, length, room;
    bool clock;
    double fitted;
  } cases[] = {
      {0, 100, 10, 500, 40, false, 10},   // eleven labels of 40 px fit 500 px
      {0, 100, 10, 300, 40, false, 20},   // six labels
      {0, 100, 10, 100, 40, false, 100},  // two labels
      {0, 90, 10, 100, 50, true, 60},     // 00:00:00 and 00:01:00
      {0, 90, 10, 600, 50, true, 10},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(graph::QtChart::FittingStep(c.lo, c.hi, c.step, c.length, c.room, c.clock), c.fitted)
        << c.length << " " << c.clock;
}
