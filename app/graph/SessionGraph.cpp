#include "graph/SessionGraph.h"

#include "datafiles/SessionDataFiles.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "session/Session.h"
#include "shared/ViewOptions.h"
#include "session/SessionOptions.h"

namespace {
struct SharedGraphReading {
  GraphReadingType reading;
};
struct PopUpGraph {
  std::weak_ptr<graph::GraphDisplay> form;
};
}  // namespace

GraphReadingType& CurrentGraphReading() { return app::SessionPart<SharedGraphReading>(app::PartSlot::GraphReading).reading; }

namespace graph {

std::weak_ptr<GraphDisplay>& PopUpGraphForm() { return app::SessionPart<PopUpGraph>(app::PartSlot::PopUpGraph).form; }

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
          .readerOptions = datafiles::ProgramDataFileOptions()};
}

}  // namespace graph
