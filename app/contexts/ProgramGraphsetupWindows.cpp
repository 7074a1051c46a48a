/*
 * Builds the graph set-up dialog's context from two kinds of parts. What the dialog works on is
 * gathered by a function at each opening call, while the kept state is taken from the session
 * current when the context is built. A callback installs the set-up service that the dialog
 * offers.
 */
#include "contexts/ProgramGraphsetupWindows.h"

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "graphsetup/GraphSetupState.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "session/CurrentSettings.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"

GraphSetupWindowsContext ProgramGraphsetupWindowsContext() {
  // Calling this again gathers the project, options and decimal character afresh, so a change made
  // since the last call is picked up.
  return {.setup = []() -> graphsetup::GraphSetupContext {
            return {.project = Project(),
                    .system = TheSystem(),
                    .windows = projectWindows(),
                    .graph = GraphOptions(),
                    .view = ViewOptions(),
                    .decimal = UserDecimalChar(),
                    .ui = platform::ui(),
                    .clock = platform::clock()};
          },
          .kept = app::CurrentSession().State<GraphSetupState>().kept,
          .offer = [](graph::GraphSetupService* service) { app::InstallService<graph::GraphSetupService>(service); }};
}
