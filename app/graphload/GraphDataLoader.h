#pragma once
// The program's historic loading of graph windows: one HistoricPlot per
// window, made when the window first plots and dropped when it goes.
#include <map>
#include <memory>
#include <string>

#include "graph/GraphServices.h"
#include "graphload/HistoricPlot.h"

namespace graphload {

class GraphDataLoader : public graph::GraphDataService {
 public:
  // random: the thinning's generator for every window (tests); none gives
  // each window a clock-seeded one.
  explicit GraphDataLoader(HistoricContext context, HistoricPlot::Random random = {})
      : context_(std::move(context)), random_(std::move(random)) {}
  void PlotData(graph::GraphDisplay& graph, bool bOkForRealTime) override;
  bool RunMember(graph::GraphDisplay& graph, const std::string& member) override;
  void CursorMouseMove(graph::GraphDisplay& graph, int button, int shift, int px, int py) override;
  void CursorBarChange(graph::GraphDisplay& graph, int value) override;
  bool Loading(graph::GraphDisplay& graph) override;
  void CancelLoad(graph::GraphDisplay& graph) override;
  // The plot state of a window, made when first asked for.
  HistoricPlot& PlotOf(graph::GraphDisplay& graph);

 private:
  struct Entry {
    std::weak_ptr<graph::GraphDisplay> window;
    std::unique_ptr<HistoricPlot> plot;
  };
  // The plot state of a window that has one; none is made here (asking
  // whether a window loads must not give it a plot).
  HistoricPlot* Existing(graph::GraphDisplay& graph);
  HistoricContext context_;
  HistoricPlot::Random random_;
  std::map<const graph::GraphDisplay*, Entry> plots_;
};

}  // namespace graphload
