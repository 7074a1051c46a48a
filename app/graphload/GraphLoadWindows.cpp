// Offers the historic loading of graph windows to the program.
#include "graph/SessionGraph.h"
#include "graphload/GraphDataLoader.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "shared/Resources.h"
#include "session/Session.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "session/SessionOptions.h"

namespace sessionparts {
// The program's loader, kept by the session: it plots with the program's
// graph options, shared graph reading, hardware list and decimal character.
struct ProgramLoader {
  graphload::GraphDataLoader loader{{.options = GraphOptions(),
                                     .view = ViewOptions(),
                                     .reading = CurrentGraphReading(),
                                     .system = []() -> SystemClass& { return TheSystem(); },
                                     .decimalChar = DecimalChar()}};
};
}  // namespace sessionparts
using sessionparts::ProgramLoader;

void RegisterGraphLoadWindows(app::WindowRegistry&) {
  app::InstallService<graph::GraphDataService>(&app::SessionPart(&app::SessionParts::graphDataLoader).loader);
}
