// The windows of a run's live graphs in the program: each is a graph window
// of the main window's document area, which owns it; the run keeps its
// handle. The graph windows make and show them (graph/GraphWindowCalls.h).
// A started run has the main window lay its windows out.
#include "graph/GraphWindowCalls.h"
#include "run/RunSeams.h"
#include "shared/MainFrame.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "session/SessionServices.h"

namespace sessionparts {
class GraphWindowsOfRuns : public run::LiveGraphWindows {
 public:
  void Use(const app::WindowRegistry& windows) { windows_ = &windows; }
  std::weak_ptr<graph::GraphDisplay> NewGraphWindow(std::unique_ptr<graph::GraphDisplay>&,
                                                    const graph::GraphContext& context) override {
    return windows_->Call(graph::kNewGraphWindow, context);
  }
  void ShowGraphWindow(graph::GraphDisplay& graph) override { windows_->Call(graph::kShowGraphWindow, graph); }
  void ArrangeWindows() override {
    app::Service<app::MainFrame>().OrganizeWindows();
  }

 private:
  const app::WindowRegistry* windows_ = nullptr;
};
}  // namespace sessionparts
using sessionparts::GraphWindowsOfRuns;

void RegisterRunGraphWindows(app::WindowRegistry& registry) {
  GraphWindowsOfRuns& windows = app::SessionPart(&app::SessionParts::graphWindowsOfRuns);
  windows.Use(registry);
  app::InstallService<run::LiveGraphWindows>(&windows);
}
