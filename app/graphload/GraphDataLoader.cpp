#include "graphload/GraphDataLoader.h"

#include "graph/GraphDisplay.h"
#include "graphload/Navigation.h"
#include "shared/Options.h"

namespace graphload {

HistoricPlot& GraphDataLoader::PlotOf(graph::GraphDisplay& g) {
  // Windows that have gone leave their entries; an address used again by a
  // new window must not find the old window's state.
  for (auto it = plots_.begin(); it != plots_.end();)
    it = it->second.window.expired() && !it->second.plot->Loading() ? plots_.erase(it) : std::next(it);
  Entry& e = plots_[&g];
  if (!e.plot || e.window.expired()) {
    e.window = g.Handle();
    e.plot = std::make_unique<HistoricPlot>(random_);
  }
  return *e.plot;
}

void GraphDataLoader::PlotData(graph::GraphDisplay& g, bool bOkForRealTime) {
  PlotOf(g).PlotData(g, bOkForRealTime);
}

bool GraphDataLoader::RunMember(graph::GraphDisplay& g, const std::string& member) {
  HistoricPlot& plot = PlotOf(g);
  // While a plot loads, the window's navigation commands wait for it.
  if (plot.Loading()) return true;
  // The zoom commands work on the chart's axes only and do not replot.
  if (member == "ZoomUpOneLevel") {
    plot.ZoomUpOneLevel(g);
    return true;
  }
  if (member == "Set1") return plot.Set1(), true;
  if (member == "Set2") return plot.Set2(), true;
  if (member == "CalcdV") return plot.CalcdV(g), true;
  if (member == "CalcdI") return plot.CalcdI(g), true;
  if (member == "CalcOhmDrop") return plot.CalcOhmDrop(g), true;
  if (member == "ResetZoom") {
    plot.ResetZoom(g);
    return true;
  }
  GraphConfigClass& cfg = g.GraphConfig();
  if (const auto step = FilterStep(member)) {
    cfg.SetGraphPlotted(false);
    plot.DecimationStep = *step;
  } else {
    double lo = cfg.XAxisMin(), hi = cfg.XAxisMax();
    if (!ScrollLimits(member, lo, hi, Options.GraphTimeScale)) return false;
    plot.ScrollPending = true;
    cfg.SetXAxisMin(lo);
    cfg.SetXAxisMax(hi);
  }
  g.PrepareChart();
  plot.PlotData(g, false);
  return true;
}

GraphDataLoader& ProgramGraphDataLoader() {
  static GraphDataLoader loader;
  return loader;
}

}  // namespace graphload
