#pragma once
// The graph state of the current program session, for the callers that are
// not handed it (the entry points, the windows' registration, the windows
// and the tests): the reading every graph's traces share, the graph the
// pop-up menu was last opened on, and the context a graph window of this
// session is made with. The graph model itself receives them (GraphContext.h).
#include <memory>

#include "graph/GraphContext.h"
#include "graph/TraceConfig.h"

namespace app {
class Session;
}

// The reading shared by every graph window and trace: the current
// session's, or that of `session`.
GraphReadingType& CurrentGraphReading();
GraphReadingType& SessionGraphReading(app::Session& session);

namespace graph {

// The graph window on which the graph pop-up menu was last opened.
std::weak_ptr<GraphDisplay>& PopUpGraphForm();

// The current session's hardware list, project, graph and view options,
// pop-up graph, project window and graph services.
GraphContext SessionGraphContext();

}  // namespace graph
