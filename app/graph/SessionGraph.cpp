/*
 * Ties the graph code to the program session: it creates and finds the session's shared trace
 * reading and pop-up graph, and gathers what a graph window needs into one GraphContext. Graph
 * code given that context need not look up the session itself. The states are held by the session,
 * so callers receive references into it and not copies.
 */
#include "graph/SessionGraph.h"

#include "datafiles/SessionDataFiles.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "graph/GraphStates.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "session/Session.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"
#include "session/SessionPrinter.h"

GraphReadingType& CurrentGraphReading() { return SessionGraphReading(app::CurrentSession()); }
GraphReadingType& SessionGraphReading(app::Session& session) {
  return session.State<graph::GraphReadingState>().reading;
}

namespace graph {

GraphReadingState& ComposeGraphReadingState(app::Session& session) { return session.Compose<GraphReadingState>(); }
PopUpGraphState& ComposePopUpGraphState(app::Session& session) { return session.Compose<PopUpGraphState>(); }

std::weak_ptr<GraphDisplay>& PopUpGraphForm() { return app::CurrentSession().State<PopUpGraphState>().form; }

// The members written as lambdas are looked up at each use, so they follow whatever is current
// then; the project, options, pop-up graph and printer are taken when the context is made.
// Designated initialisers must keep the order in which GraphContext declares its members.
GraphContext SessionGraphContext() {
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .project = Project(),
          .options = GraphOptions(),
          .view = ViewOptions(),
          .popUp = PopUpGraphForm(),
          .projectWindows = []() -> ProjectWindows& { return projectWindows(); },
          .data = []() -> GraphDataService& { return app::Service<GraphDataService>(); },
          .setup = []() -> GraphSetupService& { return app::Service<GraphSetupService>(); },
          .redraw = []() -> GraphRedrawService& { return app::Service<GraphRedrawService>(); },
          .readerOptions = datafiles::ProgramDataFileOptions(),
          .printer = &CurrentPrinter(),
          .ui = platform::ui,
          .clock = platform::clock};
}

}  // namespace graph
