#pragma once
// What the instrument link works with in the program: the current
// session's hardware list, run owner, view options, decimal character and
// engine, and the status grid and run control the other parts install. The
// link windows' registration hands it to the windows it makes; the engine
// host takes it when it subscribes to the engine's events. The link's
// model itself never reaches for the session: it is handed this.
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/LinkContext.h"
#include "link/LinkEngine.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "shared/FrameServices.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "shared/StatusGridService.h"
#include "shared/ViewOptions.h"
#include "session/SessionServices.h"
#include "session/SessionStatusGrid.h"
#include "session/SessionOptions.h"

// Where the current session's engine host is installed.
inline LinkEngineSlot& SessionLinkEngine() { return app::SessionPart(&app::SessionParts::linkEngine); }

// The current session's parts, the engine the one installed in `engine`
// (a test hands a slot of its own).
inline LinkContext SessionLinkContext(LinkEngineSlot& engine) {
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .runs = Runs(),
          .view = ViewOptions(),
          .decimalChar = DecimalChar(),
          .engine = engine,
          .commands = ProgramCommandHost(),
          .statusGrid = []() -> app::StatusGridService& { return app::StatusGrid(); },
          .runService = []() -> app::RunService& { return app::Service<app::RunService>(); }};
}

inline LinkContext ProgramLinkContext() { return SessionLinkContext(SessionLinkEngine()); }
