/*
 * Keeps the historic loader in a session and builds the loading windows' context around it.
 * ComposeGraphloadState puts the loader into the session it is given, while
 * ProgramGraphloadWindowsContext takes it from the session current at its call.
 */
#include "contexts/ProgramGraphloadWindows.h"

#include "graph/SessionGraph.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "session/SessionState.h"
#include "shared/Options.h"
#include "session/SessionServices.h"
#include "shared/GraphOptions.h"
#include "shared/ViewOptions.h"

GraphloadState& ComposeGraphloadState(app::Session& session) {
  // The one options object of the session serves as both options and view. The hardware list and
  // Ui are passed as functions, so they are looked up when the loader needs them.
  return session.Compose<GraphloadState>(graphload::HistoricContext{.options = *session.options,
                                                                    .view = *session.options,
                                                                    .reading = SessionGraphReading(session),
                                                                    .system = []() -> SystemClass& { return TheSystem(); },
                                                                    .decimalChar = session.state->decimalChar,
                                                                    .ui = platform::ui});
}

GraphLoadWindowsContext ProgramGraphloadWindowsContext() {
  return {.loader = app::CurrentSession().State<GraphloadState>().loader,
          .offer = [](graph::GraphDataService* loader) { app::InstallService<graph::GraphDataService>(loader); }};
}
