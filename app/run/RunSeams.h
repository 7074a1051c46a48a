#pragma once
// What a run asks of parts around it: the stand-alone analysers of GPIB
// mode (RunFraService, shared with the analyser part) and the windows of
// its live graphs. The members here are what a part that offers nothing
// more does: a live graph is a graph without a window that the run keeps.
#include <memory>

#include "run/ExperimentRun.h"
#include "shared/AppServices.h"

namespace graph {
class GraphDisplay;
struct GraphContext;
}

namespace run {

class LiveGraphWindows {
 public:
  virtual ~LiveGraphWindows() = default;
  // A new graph window for one of a run's live graphs, made with the
  // context, not shown yet. The windows own it and the run keeps its
  // handle; without windows the graph is made in `keep`, which the run
  // holds for its life.
  virtual std::weak_ptr<graph::GraphDisplay> NewGraphWindow(std::unique_ptr<graph::GraphDisplay>& keep,
                                                            const graph::GraphContext& context);
  // Makes the window visible (which loads it).
  virtual void ShowGraphWindow(graph::GraphDisplay& graph);
  // Lays the main window's windows out with the graphs below the grids.
  virtual void ArrangeWindows() {}
};

}  // namespace run
