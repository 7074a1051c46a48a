#pragma once
// What the historic loading's registration is handed by the program
// (contexts/ProgramGraphloadWindows.h) and by the tests: the program's
// loader, which plots with the program's graph options, shared graph
// reading, hardware list and decimal character, and how to offer it to
// the graph windows as their data service.
#include <functional>

#include "graph/GraphServices.h"
#include "graphload/GraphDataLoader.h"

namespace app {
class WindowRegistry;
}

struct GraphLoadWindowsContext {
  graphload::GraphDataLoader& loader;
  std::function<void(graph::GraphDataService*)> offer;
};

// Offers the loader to the graph windows.
void RegisterGraphLoadWindows(app::WindowRegistry& registry, const GraphLoadWindowsContext& cx);
