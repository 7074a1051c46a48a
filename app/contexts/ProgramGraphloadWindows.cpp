#include "contexts/ProgramGraphloadWindows.h"

#include "graph/SessionGraph.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"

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

GraphLoadWindowsContext ProgramGraphloadWindowsContext() {
  return {.loader = app::SessionPart(&app::SessionParts::graphDataLoader).loader,
          .offer = [](graph::GraphDataService* loader) { app::InstallService<graph::GraphDataService>(loader); }};
}
