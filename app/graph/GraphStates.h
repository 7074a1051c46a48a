#pragma once
// What the graph library keeps for the program's whole run, in two states
// composed at their places in the session's order: the reading every
// graph's traces share (before the historic graphs' loader, which plots
// through it) and the graph the pop-up menu was last opened on (with the
// windows' state, so it goes among the first).
#include <memory>

#include "graph/TraceConfig.h"

namespace app {
class Session;
}

namespace graph {

class GraphDisplay;

struct GraphReadingState {
  GraphReadingType reading;
};

struct PopUpGraphState {
  std::weak_ptr<GraphDisplay> form;
};

GraphReadingState& ComposeGraphReadingState(app::Session& session);
PopUpGraphState& ComposePopUpGraphState(app::Session& session);

}  // namespace graph
