// The windows of a run's live graphs in the program: each is a graph window
// of the main window's document area, which owns it; the run keeps its
// handle. A started run has the main window lay its windows out.
#include "graph/frmGraphDisplay.h"
#include "run/RunSeams.h"
#include "shared/MainFrame.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "session/SessionServices.h"

namespace sessionparts {
class GraphWindowsOfRuns : public run::LiveGraphWindows {
 public:
  std::weak_ptr<graph::GraphDisplay> NewGraphWindow(std::unique_ptr<graph::GraphDisplay>&,
                                                    const graph::GraphContext& context) override {
    return frmGraphDisplay::Create(context)->Handle();
  }
  void ShowGraphWindow(graph::GraphDisplay& graph) override {
    if (auto* window = dynamic_cast<frmGraphDisplay*>(&graph))
      window->ShowWindow();
    else
      graph.Load();
  }
  void ArrangeWindows() override {
    app::Service<app::MainFrame>().OrganizeWindows();
  }
};
}  // namespace sessionparts
using sessionparts::GraphWindowsOfRuns;

void RegisterRunGraphWindows(app::WindowRegistry&) {
  app::InstallService<run::LiveGraphWindows>(&app::SessionPart(&app::SessionParts::graphWindowsOfRuns));
}
