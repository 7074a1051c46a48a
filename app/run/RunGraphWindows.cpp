/*
 * Lets runs open their live graphs in the program's windows, by calls through the window registry
 * and the main frame. Registration hands over the registry first and offers the graph windows
 * after.
 */
#include "graph/GraphWindowCalls.h"
#include "run/RunWindowsContext.h"
#include "session/Session.h"
#include "shared/MainFrame.h"
#include "shared/WindowRegistry.h"

namespace run {

// The caller's owning pointer stays untouched: the weak handle returned keeps no window alive, so
// it must be locked before use.
std::weak_ptr<graph::GraphDisplay> GraphWindowsOfRuns::NewGraphWindow(std::unique_ptr<graph::GraphDisplay>&,
                                                                      const graph::GraphContext& context) {
  return windows_->Call(graph::kNewGraphWindow, context);
}

void GraphWindowsOfRuns::ShowGraphWindow(graph::GraphDisplay& graph) { windows_->Call(graph::kShowGraphWindow, graph); }

void GraphWindowsOfRuns::ArrangeWindows() { frame_().OrganizeWindows(); }

RunGraphWindowsState& ComposeRunGraphWindowsState(app::Session& session, std::function<app::MainFrame&()> frame) {
  return session.Compose<RunGraphWindowsState>(std::move(frame));
}

}  // namespace run

void RegisterRunGraphWindows(app::WindowRegistry& registry, const RunWindowsContext& context) {
  context.graphs.Use(registry);
  context.offerGraphWindows(context.graphs);
}
