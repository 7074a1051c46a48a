#pragma once
// What the instrument link works with in the program: the current
// session's hardware list, run owner, view options, decimal character and
// engine, the status grid and run control the other parts install, and the
// current service set's Ui and GPIB bus. The
// program hands it to the link windows (contexts/ProgramLinkWindows.h) and
// the engine host, which takes it when it subscribes to the engine's
// events. The link's model itself never reaches for the session: it is
// handed this. Also the composition of the link's state (link/LinkState.h).
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/LinkContext.h"
#include "link/LinkEngine.h"
#include "link/LinkState.h"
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

namespace app {
class Session;
}

// Where the current session's engine host is installed.
LinkEngineSlot& SessionLinkEngine();

// The current session's parts, the engine the one installed in `engine`
// (a test hands a slot of its own).
LinkContext SessionLinkContext(LinkEngineSlot& engine);

LinkContext ProgramLinkContext();

// The current service set's GPIB bus and Ui, reached at each call.
GpibFunctions::GpibPorts ProgramGpibPorts();

// Composes the link's state into `session`, before the engine calls.
LinkState& ComposeLinkState(app::Session& session);
