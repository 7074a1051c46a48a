// The windows of a run's live graphs in the program: each is a graph window
// of the main window's document area, which owns it; the run keeps its
// handle.
#include "graph/frmGraphDisplay.h"
#include "run/RunSeams.h"
#include "shared/WindowRegistry.h"

namespace {

class GraphWindowsOfRuns : public run::LiveGraphWindows {
 public:
  std::weak_ptr<graph::GraphDisplay> NewGraphWindow(std::unique_ptr<graph::GraphDisplay>&) override {
    return frmGraphDisplay::Create()->Handle();
  }
  void ShowGraphWindow(graph::GraphDisplay& graph) override {
    if (auto* window = dynamic_cast<frmGraphDisplay*>(&graph))
      window->ShowWindow();
    else
      graph.Load();
  }
};

}  // namespace

void RegisterRunGraphWindows(app::WindowRegistry&) {
  static GraphWindowsOfRuns windows;
  app::InstallService<run::LiveGraphWindows>(&windows);
}
