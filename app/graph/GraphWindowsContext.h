#pragma once
// What the graph windows' registration is handed by the program
// (contexts/ProgramGraphWindows.h) and by the tests: the graph context of
// each graph window it opens (taken as the window opens: the options it
// holds are those of that moment) and the graph the pop-up menu was last
// opened on, which the menu's commands act on. A run's live graphs are
// made with the run's context (kNewGraphWindow).
#include <functional>
#include <memory>

#include "graph/GraphContext.h"

namespace app {
class WindowRegistry;
}

struct GraphWindowsContext {
  std::function<graph::GraphContext()> graph;
  std::weak_ptr<graph::GraphDisplay>& popUp;
};

// Registers "frmGraphDisplay", the graph windows' calls
// (graph/GraphWindowCalls.h) and the graph pop-up menu's commands.
void RegisterGraphWindows(app::WindowRegistry& r, const GraphWindowsContext& cx);
