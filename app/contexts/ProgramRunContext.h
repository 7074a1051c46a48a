#pragma once
// What run control works with in the program: the current session's run
// owner, hardware list, project, calibration tables, options, engine
// calls, GPIB boards, timers and windows, the services the other parts
// install, the session's graph context for the live graphs and the
// current service set's Ui, clock and GPIB bus. The program
// hands it to the run service and the run windows; test fixtures take it
// for their own session. Run control itself never reaches for the session:
// it is handed this. Also the composition of run control's states
// (run/RunStates.h) and their accessors for the entry points and tests.
#include <array>
#include <cstdint>
#include <functional>

#include "caltables/CaliFunc.h"
#include "caltables/CalibrationState.h"
#include "caltables/SessionCalibration.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "graph/GraphServices.h"
#include "graph/SessionGraph.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "run/ExperimentRun.h"
#include "run/RunContext.h"
#include "run/RunEngine.h"
#include "run/RunSeams.h"
#include "run/RunService.h"
#include "run/RunStates.h"
#include "run/StartDialog.h"
#include "run/TransmitSchedules.h"
#include "run/Validation.h"
#include "run/frmTimers.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "session/SessionBoosters.h"
#include "session/SessionDialogState.h"
#include "session/SessionServices.h"
#include "shared/DialogState.h"
#include "shared/DiskOptions.h"
#include "shared/FileOptions.h"
#include "shared/FrameServices.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentOptions.h"
#include "shared/MainFrame.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "session/SessionOptions.h"

namespace run {

RunContext ProgramRunContext();

// The current session's program timers.
ProgramTimers& SessionTimers();

// The current session's run service (tests use this one; the windows
// library installs its own, once, at start-up).
ProgramRunService& RunServices();

// The main window's Start button and Start menu item through the current
// session's main-window frame.
StartCommandControls& MainWindowStartControls();

// The current session's timers, as the start-up and the tests load and
// look at them.
frmTimers* Timers();
frmTimers& LoadTimers(int32_t graphUpdateIntervalMs);
void UnloadTimers();
bool& AntiLockExpStartTimedOut();
void ArmExpStartWatchdog();
void DisarmExpStartWatchdog();

// The current session's engine calls and GPIB boards.
void SetRunEngine(RunEngine* engine);
void SetImpedanceStepEngine(ImpedanceStepEngine* engine);
std::array<int16_t, 4>& GpibBoardHandles();

// Composes run control's states into `session`, each at its place in the
// program's order: the engine calls first, then the run service (on this
// program's run context), then the timers and the Start command (on the
// session's main frame) after the runs.
RunEngineState& ComposeRunEngineState(app::Session& session);
RunServiceState& ComposeRunServiceState(app::Session& session);
TimersState& ComposeTimersState(app::Session& session);
StartCommandState& ComposeStartCommandState(app::Session& session);

}  // namespace run
