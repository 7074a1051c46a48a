// Historic graphs from the program's own files, offscreen: a run of two
// channels on the simulated unit on 127.0.0.1 writes its .dat file; a graph
// file built here (each channel's voltage on Y, the first one's current on
// Y2, against time) opens through the program's window registry, and its
// traces hold the run's readings. The mouse zooms and picks points, the
// graph pop-up's commands zoom back, reset, scroll, filter, mark points and
// work out dV, dI and the ohmic drop. A run's live graph kept open becomes
// a historic graph of its file. An impedance file written by the engine's
// .fra writer opens as a Bode plot.
#include <QApplication>

#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "control/datafiles/CDataFileFra.h"
#include "control/comms/FraPackets.h"
#include "graph/GraphDefaults.h"
#include "graphload/HistoricPlot.h"
#include "shared/ViewOptions.h"
#include "shared/Format.h"
#include "shared/PathText.h"
#include "shared/GraphOptions.h"
#include "session/CurrentSettings.h"
#include "support/Screenshot.h"
#include "HistoricGraphWindows.h"
#include "session/SessionOptions.h"
#include "platform/Clock.h"

namespace {

using namespace graphe2e;

// A historic graph file of the program's defaults with the given plot and
// axes; the caller fills its traces.
GraphConfigClass& HistoricGraph(GraphConfigClass& g, int16_t plotType, int16_t x, int16_t y, int16_t y2) {
  ApplyGraphDefaults(platform::ui(), g, false, GraphOptions(), ViewOptions().TemperatureUnit);
  g.SetFileId("Galvora_Graph");
  g.SetVersion("3");
  g.SetLastModDate(OleNow(platform::clock()));
  g.SetRealTime(false);
  g.SetPlotType(plotType);
  g.SetXAxisType(x);
  g.SetYAxisType(y);
  g.SetY2AxisType(y2);
  g.SetY2AxisEnabled(true);
  g.SetXAxisScaleAuto(true);
  g.SetYAxisScaleAuto(true);
  g.SetY2AxisScaleAuto(true);
  return g;
}

TraceConfigClass& GraphTrace(GraphConfigClass& g, int k, bool y2, int16_t channel = 0) {
  g.SetTraceIndex(static_cast<int16_t>(k));
  TraceConfigClass& t = *g.TraceConfig();
  t.SetEnabled(true);
  t.SetUnitNumber(0);
  t.SetChannelNumber(channel);
  t.SetAttachToY2Axis(y2);
  t.SetColour(DefaultTraceColour(k));
  t.SetLegend(y2 ? "Current" : "Voltage");
  return t;
}

TEST_F(HistoricGraphE2e, ARunsDataFileOpensInAGraphThatZoomsScrollsFiltersAndMeasures) {
  const std::string data = RunChargeAndRest();
  ASSERT_EQ(runtest::Tail(data, 4), "TWKZ");
  const std::vector<Reading> run = ReadingsOf(data, 1), run2 = ReadingsOf(data, 2);
  ASSERT_GT(run.size(), 120u);
  ASSERT_LT(run.size(), 400u);
  ASSERT_GT(run2.size(), 120u);

  GraphConfigClass gra;
  HistoricGraph(gra, 0, 0, 1, 2);
  GraphTrace(gra, 0, false).SetDataFile(data);
  GraphTrace(gra, 1, true).SetDataFile(data);
  GraphTrace(gra, 2, false, 1).SetDataFile(data);
  gra.TraceConfig()->SetLegend("Voltage 2");
  // The current below the voltage, on limits of its own.
  gra.SetY2AxisScaleAuto(false);
  gra.SetY2AxisMin(0);
  gra.SetY2AxisMax(4);
  for (int k = 0; k < 3; ++k) {
    gra.SetTraceIndex(static_cast<int16_t>(k));
    gra.TraceConfig()->SetDateTimeMode(true);
  }
  const std::string graPath = dir / "cell.gra";
  ASSERT_TRUE(gra.Save(platform::ui(), graPath, Project()));

  w = windows->Open(graPath);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), "Historic Graph - '" + TrimPath(graPath) + "'");
  EXPECT_TRUE(w->Chart().View()->isVisible());
  EXPECT_FALSE(w->lblLoading->isVisible());
  EXPECT_TRUE(w->scrCursor->isVisible());

  // Every reading of each channel, in order, on its traces.
  ASSERT_EQ(Voltage().size(), run.size());
  ASSERT_EQ(Current().size(), run.size());
  for (size_t k = 0; k < run.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(Voltage()[k].x, run[k].seconds, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(Voltage()[k].y), run[k].voltage);
    EXPECT_NEAR(Current()[k].x, run[k].seconds, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(Current()[k].y), run[k].current);
  }
  ExpectVoltages(w->Chart().Points(1, 3), run2);
  // The run charged at 1 A, then rested.
  EXPECT_NEAR(run.front().current, 1.0, 0.01);
  EXPECT_NEAR(run.back().current, 0.0, 0.01);
  EXPECT_GT(run[90].voltage, run[5].voltage);
  testsupport::SaveScreenshot(w->grab(), "graphe2e_run");

  // A box dragged over the first half zooms in; Zoom Up goes back, and a
  // second zoom then Reset Zoom give the full view again.
  const double fullMin = w->Chart().Min(graph::Axis::X), fullMax = w->Chart().Max(graph::Axis::X);
  auto drag = [&](int from, int to) {
    const QPoint a = Pixel(1, 1, from) - QPoint(0, 30), b = Pixel(1, 1, to) + QPoint(0, 30);
    Mouse(QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    w->Chart().UpdatePlotArea();
  };
  drag(10, 60);
  EXPECT_EQ(w->ZoomLevel, 1);
  EXPECT_EQ(ReadOut(), "Current zoom level is 2");
  EXPECT_NEAR(w->Chart().Min(graph::Axis::X), run[9].seconds, 1.5);
  EXPECT_NEAR(w->Chart().Max(graph::Axis::X), run[59].seconds, 1.5);
  testsupport::SaveScreenshot(w->grab(), "graphe2e_zoom");
  PopUp("mnuGraphZoomUp");
  EXPECT_EQ(w->ZoomLevel, 0);
  EXPECT_EQ(ReadOut(), "Current Zoom Level is full size");
  EXPECT_DOUBLE_EQ(w->Chart().Min(graph::Axis::X), fullMin);
  EXPECT_DOUBLE_EQ(w->Chart().Max(graph::Axis::X), fullMax);
  w->Chart().UpdatePlotArea();
  drag(20, 40);
  EXPECT_EQ(w->ZoomLevel, 1);
  PopUp("mnuGraphResetZoom");
  EXPECT_EQ(w->ZoomLevel, 0);
  EXPECT_EQ(ReadOut(), "Current zoom level is full size");
  EXPECT_DOUBLE_EQ(w->Chart().Min(graph::Axis::X), fullMin);
  EXPECT_DOUBLE_EQ(w->Chart().Max(graph::Axis::X), fullMax);
  w->Chart().UpdatePlotArea();

  // The last reading of the charge and the first of the rest.
  size_t rest = 1;
  while (rest < run.size() && run[rest].current > 0.5f) ++rest;
  ASSERT_LT(rest + 2, run.size());
  const Reading& charged = run[rest - 1];
  // The step's end and the rest's first reading share their time; the
  // next rest reading is a second on.
  const Reading& atStart = run[rest];
  const Reading& rested = run[rest + 1];
  ASSERT_EQ(atStart.stamp, charged.stamp);
  const int p1 = static_cast<int>(rest), p2 = static_cast<int>(rest + 1), p3 = static_cast<int>(rest + 2);

  // The cursor reads the point under the mouse.
  Mouse(QEvent::MouseMove, Pixel(1, 1, p1));
  EXPECT_EQ(ReadOut().rfind("X = ", 0), 0u) << ReadOut();
  EXPECT_NE(ReadOut().find("   Y1 = " + FormatNumber(charged.voltage, "0.000###", '.') + "   Point = " +
                           std::to_string(p1)),
            std::string::npos)
      << ReadOut();
  EXPECT_EQ(w->scrCursor->value(), p1);
  testsupport::SaveScreenshot(w->grab(), "graphe2e_cursor");

  // Marked points give the differences between their own results.
  PopUp("mnuGraphSet1");
  Mouse(QEvent::MouseMove, Pixel(1, 1, p3));
  EXPECT_NE(ReadOut().find("   Y1 = " + FormatNumber(rested.voltage, "0.000###", '.') + "   Point = " +
                           std::to_string(p3)),
            std::string::npos)
      << ReadOut();
  PopUp("mnuGraphSet2");
  const double dV = std::fabs(double(charged.voltage) - double(rested.voltage));
  const double dI = std::fabs(double(charged.current) - double(rested.current));
  const double dt = std::round(std::fabs(charged.stamp - rested.stamp) * 1000) / 1000;
  ASSERT_GT(dt, 0);
  // The read-out is in the user's decimal form.
  auto EngText = [](double v) { return graphload::EngText(v, UserDecimalChar()); };
  PopUp("mnuGraphCalcdV");
  EXPECT_EQ(ReadOut(), "dV = " + EngText(dV) + "V in " + EngText(dt) + "s " + EngText(dV / dt) + "V/s");
  PopUp("mnuGraphCalcdI");
  EXPECT_EQ(ReadOut(), "dI = " + EngText(dI) + "A in " + EngText(dt) + "s " + EngText(dI / dt) + "A/s");
  PopUp("mnuGraphCalcOhmDrop");
  EXPECT_EQ(ReadOut(), "Ohmic drop = " + EngText(dV / dI) + "Ohms");
  // The cell's series resistance shows in the step from 1 A to rest.
  EXPECT_NEAR(dV / dI, 0.1, 0.03);
  // Two results of the same time: the difference without a rate.
  Mouse(QEvent::MouseMove, Pixel(1, 1, p2));
  PopUp("mnuGraphSet2");
  PopUp("mnuGraphCalcdV");
  EXPECT_EQ(ReadOut(), "dV = " + EngText(std::fabs(double(charged.voltage) - double(atStart.voltage))) + "V");

  // On the second channel's trace the points are not the file's result
  // numbers (the channels' results alternate); its marks read its own.
  size_t rest2 = 1;
  while (rest2 < run2.size() && run2[rest2].current > 0.5f) ++rest2;
  ASSERT_LT(rest2 + 1, run2.size());
  const Reading& charged2 = run2[rest2 - 1];
  const Reading& rested2 = run2[rest2 + 1];
  const int q1 = static_cast<int>(rest2), q3 = static_cast<int>(rest2 + 2);
  ASSERT_NE(charged2.result, q1);
  Mouse(QEvent::MouseMove, Pixel(1, 3, q1));
  EXPECT_NE(ReadOut().find("   Point = " + std::to_string(q1)), std::string::npos) << ReadOut();
  PopUp("mnuGraphSet1");
  Mouse(QEvent::MouseMove, Pixel(1, 3, q3));
  EXPECT_NE(ReadOut().find("   Point = " + std::to_string(q3)), std::string::npos) << ReadOut();
  PopUp("mnuGraphSet2");
  const double dV2 = std::fabs(double(charged2.voltage) - double(rested2.voltage));
  const double dI2 = std::fabs(double(charged2.current) - double(rested2.current));
  PopUp("mnuGraphCalcOhmDrop");
  EXPECT_EQ(ReadOut(), "Ohmic drop = " + EngText(dV2 / dI2) + "Ohms");
  EXPECT_NEAR(dV2 / dI2, 0.2, 0.03);

  // Scrolling moves the time window and replots the readings inside it.
  GraphConfigClass& cfg = w->GraphConfig();
  const double lo = std::floor(cfg.XAxisMin()) + 30, hi = std::floor(cfg.XAxisMax()) + 30;
  PopUp("mnuGraphScrollTimeForward30sec");
  EXPECT_DOUBLE_EQ(cfg.XAxisMin(), lo);
  EXPECT_DOUBLE_EQ(cfg.XAxisMax(), hi);
  EXPECT_DOUBLE_EQ(w->Chart().Min(graph::Axis::X), lo);
  EXPECT_DOUBLE_EQ(w->Chart().Max(graph::Axis::X), hi);
  std::vector<double> inWindow;
  for (const Reading& r : run)
    if (r.whole >= lo && r.whole <= hi) inWindow.push_back(r.seconds);
  ASSERT_EQ(Voltage().size(), inWindow.size());
  for (size_t k = 0; k < inWindow.size(); ++k) EXPECT_NEAR(Voltage()[k].x, inWindow[k], 1e-6);
  testsupport::SaveScreenshot(w->grab(), "graphe2e_scroll");
  PopUp("mnuGraphScrollTimeReset");
  EXPECT_EQ(cfg.XAxisMin(), 0);
  EXPECT_DOUBLE_EQ(cfg.XAxisMax(), hi - lo);

  // Keeping one reading in two at random keeps about half of the run, each
  // a reading of the run in its order; Show All brings every one back.
  PopUp("mnuGraphFilter50");
  const auto& half = Voltage();
  EXPECT_GT(half.size(), run.size() / 4);
  EXPECT_LT(half.size(), run.size() * 3 / 4);
  // (Two readings share the step change's time: each point is matched on
  // its time and value.)
  size_t at = 0;
  for (const auto& p : half) {
    while (at < run.size() && (std::fabs(run[at].seconds - p.x) > 1e-6 || static_cast<float>(p.y) != run[at].voltage))
      ++at;
    ASSERT_LT(at, run.size()) << "a filtered point that is no reading of the run, at " << p.x;
    ++at;
  }
  PopUp("mnuGraphFilterShowAll");
  EXPECT_EQ(Voltage().size(), run.size());
  EXPECT_EQ(Current().size(), run.size());
}

// A run's live graph kept open at its end becomes a historic graph of the
// run's data file, read by the program's loader: the run no longer counts
// the file as one it records into, so the reader opens it without asking
// to shut data collection down.
TEST_F(HistoricGraphE2e, ARunsLiveGraphBecomesAHistoricGraphOfItsFile) {
  GraphOptions().ShowNewGraph = true;
  GraphOptions().ShowSecondGraph = false;
  GraphOptions().CloseGraph = false;
  const auto before = TopLevels();
  const std::string data = RunChargeAndRest();
  w = NewGraphWindow(before);
  ASSERT_NE(w, nullptr) << "the run opened no graph window, or it went";
  QApplication::processEvents();

  EXPECT_FALSE(w->GraphConfig().RealTime());
  EXPECT_TRUE(w->Chart().View()->isVisible());
  EXPECT_FALSE(w->lblLoading->isVisible());
  EXPECT_TRUE(w->scrCursor->isVisible());
  // Each of the run's channels on its own trace, every reading of it.
  const std::vector<Reading> readings[2] = {ReadingsOf(data, 1), ReadingsOf(data, 2)};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    GraphConfigClass& cfg = w->GraphConfig();
    cfg.SetTraceIndex(static_cast<int16_t>(c));
    ASSERT_EQ(cfg.TraceConfig()->ChannelNumber(), c);
    const int group = cfg.TraceConfig()->AttachToY2Axis() ? 2 : 1;
    const auto& points = w->Chart().Points(group, c + 1);
    ASSERT_EQ(points.size(), readings[c].size());
    for (size_t k = 0; k < points.size(); ++k) EXPECT_NEAR(points[k].x, readings[c][k].seconds, 1e-6) << k;
  }
  w->resize(960, 600);
  QApplication::processEvents();
  testsupport::SaveScreenshot(w->grab(), "graphe2e_live_to_historic");
}

class BodePlotE2e : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi scopedUi{&ui};
  GraphWindowsInProgram windows;
};

TEST_F(BodePlotE2e, AnImpedanceFileShowsMagnitudeAndPhaseAgainstLogFrequency) {
  // A cell of 20 mohm in series with 80 mohm parallel to 0.5 F, swept by
  // the engine's writer from 10 kHz to 0.1 Hz, five points a decade.
  const std::string base = dir / "sweep";
  std::vector<gctl::ImpedanceRecord> records;
  std::vector<std::complex<double>> z;
  for (int k = 0; k <= 25; ++k) {
    const double f = 1e4 * std::pow(10.0, -k / 5.0);
    const std::complex<double> jw(0, 2 * M_PI * f);
    const std::complex<double> zk = 0.02 + 0.08 / (1.0 + jw * 0.08 * 0.5);
    gctl::ImpedanceRecord r;
    r.dateTime = 46000.5 + k / 86400.0;
    r.pointNumber = static_cast<uint16_t>(k + 1);
    r.unit = 0;  // the file's units and channels count from 0
    r.channel = 0;
    r.step = 2;
    r.stepRepeat = 1;
    r.scheduleRepeat = 1;
    r.frequency = f;
    // 0.5 A flowing: the voltage is Z x I.
    r.currentReal = 0.5;
    r.voltageReal = (zk * 0.5).real();
    r.voltageImaginary = (zk * 0.5).imag();
    r.status = 16;
    records.push_back(r);
    z.push_back(zk);
  }
  {
    gctl::CDataFileFra file(base, "Galvora", "Exp0");
    ASSERT_EQ(file.Open(), gctl::datapath::kOk) << file.ErrorText();
    ASSERT_EQ(file.WriteData(0, 0, reinterpret_cast<const uint8_t*>(records.data()),
                             records.size() * sizeof(gctl::ImpedanceRecord),
                             static_cast<uint32_t>(records.size())),
              gctl::datapath::kOk);
    ASSERT_EQ(file.Close(), gctl::datapath::kOk);
  }

  GraphConfigClass gra;
  HistoricGraph(gra, 1, 23, 24, 25);
  gra.SetXAxisScaleLog(true);
  for (int k = 0; k < 2; ++k) {
    TraceConfigClass& t = GraphTrace(gra, k, k == 1);
    t.SetFraFile(base + ".fra");
    t.SetStepNumber(2);
    t.SetStepRepeatNumber(1);
    t.SetCycleNumber(1);
    t.SetLegend(k == 0 ? "|Z|" : "Phase");
  }
  ASSERT_TRUE(gra.Save(platform::ui(), dir / "bode.gra", Project()));

  frmGraphDisplay* w = windows.Open(dir / "bode.gra");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->Chart().View()->isVisible());
  EXPECT_TRUE(w->Chart().Axes(graph::Axis::X).logarithmic);
  const auto& magnitude = w->Chart().Points(1, 1);
  const auto& phase = w->Chart().Points(2, 2);
  ASSERT_EQ(magnitude.size(), records.size());
  ASSERT_EQ(phase.size(), records.size());
  for (size_t k = 0; k < records.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(magnitude[k].x, records[k].frequency);
    EXPECT_NEAR(magnitude[k].y, std::abs(z[k]), 1e-6);
    EXPECT_DOUBLE_EQ(phase[k].x, records[k].frequency);
    EXPECT_NEAR(phase[k].y, std::arg(z[k]) * 180 / M_PI, 1e-3);
  }
  // From the series resistance alone at high frequency to both at low.
  EXPECT_NEAR(magnitude.front().y, 0.02, 1e-3);
  EXPECT_NEAR(magnitude.back().y, 0.10, 1e-3);
  EXPECT_LT(w->Chart().Min(graph::Axis::X), 0.2);
  EXPECT_GT(w->Chart().Max(graph::Axis::X), 5000);
  testsupport::SaveScreenshot(w->grab(), "graphe2e_bode");
}

}  // namespace
