// A historic graph set up through the Graph Configuration dialog of a new
// graph window, offscreen: the run's data file, filed in the project by the
// run on the simulated unit on 127.0.0.1, plotted as one step of one
// channel and all of another, and set up again from the graph's pop-up.
#include <QApplication>

#include <gtest/gtest.h>

#include <vector>

#include "hardware/SessionSystem.h"
#include "session/SessionWindows.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "support/Screenshot.h"
#include "../graphsetup/SetupDialogDriver.h"
#include "HistoricGraphWindows.h"

namespace {

using namespace graphe2e;

// The readings of the step run (cycle, step, step loop) that `of` belongs to.
std::vector<Reading> StepRunOf(const std::vector<Reading>& readings, const Reading& of) {
  std::vector<Reading> out;
  for (const Reading& r : readings)
    if (r.step == of.step && r.stepRepeat == of.stepRepeat && r.cycle == of.cycle) out.push_back(r);
  return out;
}

// File, New, Graph, as the user sets it up: the run has filed its data file
// in the project; the Graph Configuration dialog of the new historic graph
// window offers it, and the user plots the charge step of channel 1 and all
// data of channel 2. On OK the window holds exactly those readings; set up
// again from the graph's pop-up, the first trace shows the rest step.
TEST_F(HistoricGraphE2e, ARunsDataFileChosenInTheGraphSetUpDialogPlotsTheChosenReadings) {
  const std::string data = RunChargeAndRest();
  ASSERT_EQ(runtest::Tail(data, 4), "TWKZ");
  const std::vector<Reading> run = ReadingsOf(data, 1), run2 = ReadingsOf(data, 2);
  ASSERT_GT(run.size(), 120u);
  // The charge step is the one the first reading belongs to; the rest
  // follows it, so the selection is a true part of the channel's data.
  const Reading& first = run.front();
  const std::vector<Reading> charge = StepRunOf(run, first);
  ASSERT_GT(charge.size(), 50u);
  ASSERT_LT(charge.size() + 20, run.size());
  const Reading& charged = charge.back();
  EXPECT_NEAR(charged.current, 1.0, 0.01);

  gstest::Modals modals;
  modals.setup = [&](frmGraphConfiguration& f) {
    EXPECT_EQ(f.windowTitle().toStdString(), "Graph Configuration");
    EXPECT_TRUE(f.optNormal->isChecked());
    f.tabGraphConfiguration->setCurrentIndex(1);
    f.resize(720, 560);
    // The run's data file is the project's one data file.
    EXPECT_EQ(f.cboSelected7350DataFilename->count(), 1);
    const QString entry = f.cboSelected7350DataFilename->itemText(0);
    EXPECT_EQ(CreateAbsolutePath(entry.toStdString()), data);
    const QString unit = QString::fromStdString(TheSystem().UnitAt(0).FullName(TheSystem().CommsMode()));
    const QString number[] = {QString::number(first.cycle), QString::number(first.step),
                              QString::number(first.stepRepeat)};

    // Trace 1: channel 1's charge step.
    EXPECT_EQ(f.spnTraceSelector->value(), 1);
    f.chkTraceEnabled->setChecked(true);
    gstest::Choose(f.cboSelected7350DataFilename, entry);
    gstest::Choose(f.com7350UnitNumber, unit);
    EXPECT_EQ(f.cboMain->count(), 2);  // the two channels the run recorded
    gstest::Choose(f.cboMain, "1");
    f.optStep->setChecked(true);
    EXPECT_TRUE(f.com7350StepNumber->isEnabled());
    gstest::Choose(f.com7350CycleNumber, number[0]);
    gstest::Choose(f.com7350StepNumber, number[1]);
    gstest::Choose(f.com7350StepRepeatNumber, number[2]);
    gstest::Type(f.txtTraceLegendText, "Channel 1, charge");
    testsupport::SaveScreenshot(f.grab(), "graphe2e_setup_trace1");

    // Trace 2: all of channel 2.
    f.spnTraceSelector->setValue(2);
    f.chkTraceEnabled->setChecked(true);
    gstest::Choose(f.cboSelected7350DataFilename, entry);
    gstest::Choose(f.com7350UnitNumber, unit);
    gstest::Choose(f.cboMain, "2");
    f.optDateTime->setChecked(true);
    EXPECT_FALSE(f.com7350StepNumber->isEnabled());
    gstest::Type(f.txtTraceLegendText, "Channel 2");
    testsupport::SaveScreenshot(f.grab(), "graphe2e_setup_trace2");
    f.btnOK->click();
    return f.result();
  };
  const auto before = TopLevels();
  ASSERT_TRUE(app::Windows().Show("frmGraphDisplay"));
  w = NewGraphWindow(before);
  ASSERT_NE(w, nullptr) << "the set-up's OK left no graph window";
  w->resize(960, 600);
  QApplication::processEvents();
  w->Chart().UpdatePlotArea();

  // The caption names the data file the graph shows.
  EXPECT_EQ(w->windowTitle().toStdString(), "Historic Graph - '" + TrimPath(data) + "'");
  EXPECT_TRUE(w->Chart().View()->isVisible());
  EXPECT_FALSE(w->lblLoading->isVisible());
  GraphConfigClass& g = w->GraphConfig();
  EXPECT_TRUE(g.GraphPlotted());
  EXPECT_EQ(g.XAxisType(), 0);
  EXPECT_EQ(g.YAxisType(), 1);
  // What the dialog stored for each trace.
  struct Stored {
    int16_t channel;
    bool allData;
    const char* legend;
  };
  const Stored stored[] = {{0, false, "Channel 1, charge"}, {1, true, "Channel 2"}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    g.SetTraceIndex(static_cast<int16_t>(k));
    auto t = g.TraceConfig();
    EXPECT_TRUE(t->Enabled());
    EXPECT_FALSE(t->AttachToY2Axis());
    EXPECT_EQ(CreateAbsolutePath(TrimString(t->DataFile())), data);
    EXPECT_EQ(t->UnitNumber(), 0);
    EXPECT_EQ(t->ChannelNumber(), stored[k].channel);
    EXPECT_EQ(t->DateTimeMode(), stored[k].allData);
    EXPECT_EQ(TrimString(t->Legend()), stored[k].legend);
  }
  g.SetTraceIndex(0);
  EXPECT_EQ(g.TraceConfig()->StepNumber(), first.step);
  EXPECT_EQ(g.TraceConfig()->StepRepeatNumber(), first.stepRepeat);
  EXPECT_EQ(g.TraceConfig()->CycleNumber(), first.cycle);

  // Each trace holds exactly the readings of its selection, in file order.
  const std::vector<Reading>* expected[] = {&charge, &run2};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ExpectVoltages(w->Chart().Points(1, k + 1), *expected[k]);
  }
  // The charge trace ends where the step ended; channel 2 runs on through
  // the rest.
  EXPECT_LT(w->Chart().Points(1, 1).back().x + 20, w->Chart().Points(1, 2).back().x);
  testsupport::SaveScreenshot(w->grab(), "graphe2e_setup_graph");

  // The graph's pop-up opens the set-up again on the window's own traces;
  // the first trace moves to the rest step and the graph is drawn again.
  const Reading& last = run.back();
  ASSERT_NE(last.step, first.step);
  const std::vector<Reading> rest = StepRunOf(run, last);
  ASSERT_GT(rest.size(), 20u);
  modals.setup = [&](frmGraphConfiguration& f) {
    f.tabGraphConfiguration->setCurrentIndex(1);
    EXPECT_EQ(f.spnTraceSelector->value(), 1);
    EXPECT_TRUE(f.chkTraceEnabled->isChecked());
    EXPECT_EQ(CreateAbsolutePath(f.cboSelected7350DataFilename->currentText().toStdString()), data);
    EXPECT_EQ(f.cboMain->currentText().toStdString(), "1");
    EXPECT_TRUE(f.optStep->isChecked());
    EXPECT_EQ(f.com7350StepNumber->currentText().toStdString(), std::to_string(first.step));
    gstest::Choose(f.com7350StepNumber, QString::number(last.step));
    gstest::Choose(f.com7350StepRepeatNumber, QString::number(last.stepRepeat));
    gstest::Type(f.txtTraceLegendText, "Channel 1, rest");
    f.btnOK->click();
    return f.result();
  };
  PopUp("mnuGraphOptions");
  w->Chart().UpdatePlotArea();
  EXPECT_TRUE(w->Chart().View()->isVisible());
  g.SetTraceIndex(0);
  EXPECT_EQ(g.TraceConfig()->StepNumber(), last.step);
  ExpectVoltages(w->Chart().Points(1, 1), rest);
  EXPECT_EQ(w->Chart().Points(1, 2).size(), run2.size());
  testsupport::SaveScreenshot(w->grab(), "graphe2e_setup_graph_rest");
}

}  // namespace
