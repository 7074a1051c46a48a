// The live graphs of a run: the windows a run opens its graphs in when the
// program's windows are not there, and the run's lookups of its graphs.
#include <memory>
#include <string>

#include "graph/GraphDisplay.h"
#include "run/RunSeams.h"
#include "run/frmExpRunning.h"

namespace run {

std::weak_ptr<graph::GraphDisplay> LiveGraphWindows::NewGraphWindow(std::unique_ptr<graph::GraphDisplay>& keep,
                                                                    const graph::GraphContext& context) {
  keep = std::make_unique<graph::GraphDisplay>(context);
  return keep->Handle();
}

void LiveGraphWindows::ShowGraphWindow(graph::GraphDisplay& graph) { graph.Load(); }

}  // namespace run

graph::GraphDisplay* frmExpRunning::LiveGraphOf(int kind) const {
  if (kind < 0 || kind > 2 || !has_[kind]) return nullptr;
  auto g = graphs_[kind].lock();
  return g && !g->Unloaded() ? g.get() : nullptr;
}

LiveGraph* frmExpRunning::Graph() { return LiveGraphOf(0); }
LiveGraph* frmExpRunning::Graph2() { return LiveGraphOf(1); }
LiveGraph* frmExpRunning::Graph3() { return LiveGraphOf(2); }

void frmExpRunning::PlotPointInRealTimeFRA() {
  for (int kind = 0; kind < 3; ++kind)
    if (graph::GraphDisplay* g = LiveGraphOf(kind)) g->PlotPointInRealTimeFRA();
}

void frmExpRunning::PrepareSweepGraphs(bool keep, const std::string& title, const std::string& caption) {
  for (int kind = 0; kind < 3; ++kind) {
    graph::GraphDisplay* g = LiveGraphOf(kind);
    if (!g) continue;
    if (keep)
      g->GraphConfig().SetGraphTitle(title);
    else
      g->CloseAfterRT = true;
    g->Controls().caption = caption;
    g->ApplyControls();
  }
}
