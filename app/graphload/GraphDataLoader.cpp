#include "graphload/GraphDataLoader.h"

#include <algorithm>

#include "graph/GraphDisplay.h"
#include "graphload/Navigation.h"
#include "platform/Ui.h"
#include "shared/GraphOptions.h"

namespace graphload {

namespace {

void ShowReadOut(graph::GraphDisplay& g, const HistoricPlot& plot, bool barMoved = false) {
  if (!barMoved && g.Controls().dataLabelCaption == plot.ReadOut) return;
  g.Controls().dataLabelCaption = plot.ReadOut;
  g.ApplyControls();
}

}  // namespace

HistoricPlot& GraphDataLoader::PlotOf(graph::GraphDisplay& g) {
  // Windows that have gone leave their entries; an address used again by a
  // new window must not find the old window's state.
  for (auto it = plots_.begin(); it != plots_.end();)
    it = it->second.window.expired() && !it->second.plot->Loading() ? plots_.erase(it) : std::next(it);
  Entry& e = plots_[&g];
  if (!e.plot || e.window.expired()) {
    e.window = g.Handle();
    e.plot = std::make_unique<HistoricPlot>(context_, random_);
    // A finished zoom box asks the plot first; the zoom level and its
    // message follow. The chart lives in the window, so the hook never
    // outlives it; the plot outlives both while the window is loaded.
    HistoricPlot* plot = e.plot.get();
    g.Chart2D1().ZoomAxisModify = [plot, &g](const graph::ZoomLimits&, bool& isOK) {
      isOK = plot->ZoomAxisModify(g);
      ShowReadOut(g, *plot);
    };
    g.Chart2D1().ModifyEnd = [plot, &g] { plot->ModifyEnd(g); };
  }
  return *e.plot;
}

void GraphDataLoader::PlotData(graph::GraphDisplay& g, bool bOkForRealTime) {
  HistoricPlot& plot = PlotOf(g);
  const auto handle = g.Handle();
  // A finished live graph turned historic limits its traces to each
  // channel's test (the window's conversion flag says so).
  const bool refused = plot.Loading();
  if (!refused) plot.DrawingFromRealTime = g.ConvertingToHistoric;
  plot.PlotData(g, bOkForRealTime);
  if (handle.expired()) return;
  if (!refused) plot.DrawingFromRealTime = false;
  if (handle.expired() || plot.Loading() || plot.Cancelled() || g.GraphConfig().RealTime()) return;
  // The cursor bar grows to reach the last point of the longest trace,
  // its large change a tenth of its range; a later plot of fewer points
  // leaves it as it was.
  int32_t longest = 0;
  for (int group = 1; group <= graph::Chart::kGroups; ++group)
    for (int series = 1; series <= graph::Chart::kSeries; ++series)
      longest = std::max(longest, g.Chart2D1().NumPoints(group, series));
  graph::GraphWindowControls& c = g.Controls();
  if (c.cursorBarMax < longest) {
    c.cursorBarMax = longest;
    c.cursorBarLargeChange = std::max<int32_t>(1, longest / 10);
  }
  c.cursorBarValue = std::min(c.cursorBarValue, c.cursorBarMax);
  c.cursorBarVisible = true;
  g.ApplyControls();
}

void GraphDataLoader::CursorMouseMove(graph::GraphDisplay& g, int button, int shift, int px, int py) {
  HistoricPlot& plot = PlotOf(g);
  if (plot.Loading()) return;  // the chart is hidden and half filled
  int value = 0;
  plot.Cursor.MouseMove(g, plot, button, shift, px, py, value, CursorFormatOf(context_.options, context_.decimalChar, context_.view.TemperatureUnit));
  const bool barMoved = value >= 1 && value != g.Controls().cursorBarValue;
  if (barMoved) g.Controls().cursorBarValue = value;
  ShowReadOut(g, plot, barMoved);
}

void GraphDataLoader::CursorBarChange(graph::GraphDisplay& g, int value) {
  HistoricPlot& plot = PlotOf(g);
  g.Controls().cursorBarValue = value;
  if (plot.Loading()) return;
  if (plot.Cursor.ScrollChange(g, plot, value, CursorFormatOf(context_.options, context_.decimalChar, context_.view.TemperatureUnit))) ShowReadOut(g, plot);
}

HistoricPlot* GraphDataLoader::Existing(graph::GraphDisplay& g) {
  const auto it = plots_.find(&g);
  if (it == plots_.end()) return nullptr;
  const auto window = it->second.window.lock();
  return window.get() == &g ? it->second.plot.get() : nullptr;
}

bool GraphDataLoader::Loading(graph::GraphDisplay& g) {
  const HistoricPlot* plot = Existing(g);
  return plot && plot->Loading();
}

void GraphDataLoader::CancelLoad(graph::GraphDisplay& g) {
  if (HistoricPlot* plot = Existing(g)) plot->CancelLoad();
}

bool GraphDataLoader::RunMember(graph::GraphDisplay& g, const std::string& member) {
  HistoricPlot& plot = PlotOf(g);
  // While a plot loads, the window's navigation commands wait for it.
  if (plot.Loading()) {
    context_.ui().Beep();
    return true;
  }
  // The zoom commands work on the chart's axes only and do not replot.
  if (member == "ZoomUpOneLevel") {
    plot.ZoomUpOneLevel(g);
    ShowReadOut(g, plot);
    return true;
  }
  if (member == "Set1") return plot.Set1(), true;
  if (member == "Set2") return plot.Set2(), true;
  if (member == "CalcdV") return plot.CalcdV(g), ShowReadOut(g, plot), true;
  if (member == "CalcdI") return plot.CalcdI(g), ShowReadOut(g, plot), true;
  if (member == "CalcOhmDrop") return plot.CalcOhmDrop(g), ShowReadOut(g, plot), true;
  if (member == "ResetZoom") {
    plot.ResetZoom(g);
    ShowReadOut(g, plot);
    return true;
  }
  GraphConfigClass& cfg = g.GraphConfig();
  if (const auto step = FilterStep(member)) {
    cfg.SetGraphPlotted(false);
    plot.DecimationStep = *step;
  } else {
    double lo = cfg.XAxisMin(), hi = cfg.XAxisMax();
    if (!ScrollLimits(member, lo, hi, context_.options.GraphTimeScale)) return false;
    plot.ScrollPending = true;
    cfg.SetXAxisMin(lo);
    cfg.SetXAxisMax(hi);
  }
  g.PrepareChart();
  plot.PlotData(g, false);
  return true;
}

}  // namespace graphload
