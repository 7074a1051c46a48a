#pragma once
// What run control works with in the program: the current session's run
// owner, hardware list, project, calibration tables, options, engine
// calls, GPIB boards, timers and windows, the services the other parts
// install and the session's graph context for the live graphs. The run windows' registration hands it to the run service and
// the start dialog; test fixtures take it for their own session. Run
// control itself never reaches for the session: it is handed this.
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

// The current session's program timers.
inline ProgramTimers& SessionTimers() { return app::SessionPart(&app::SessionParts::timers); }

inline RunContext ProgramRunContext() {
  return {.runs = Runs(),
          .system = TheSystem(),
          .project = Project(),
          .calibration = Calibration(),
          .prompts = PromptOptions(),
          .files = FileOptions(),
          .dataFolder = SessionDataFolder(),
          .graphs = GraphOptions(),
          .instrument = InstrumentOptions(),
          .disk = DiskOptions(),
          .boosters = PowerBoosterTable(),
          .engine = app::SessionPart(&app::SessionParts::runEngine),
          .impedanceEngine = app::SessionPart(&app::SessionParts::impedanceEngine),
          .commands = ProgramCommandHost(),
          .gpibBoards = app::SessionPart(&app::SessionParts::gpibBoards).GpibBoardHandles,
          .timers = SessionTimers(),
          .nextBackup = dialogs::NextBackupTime(),
          .windows = app::Windows(),
          .projectWindows = projectWindows(),
          .fra = []() -> RunFraService& { return app::Service<RunFraService>(); },
          .graphWindows = []() -> LiveGraphWindows& { return app::Service<LiveGraphWindows>(); },
          .redraw = []() -> graph::GraphRedrawService& { return app::Service<graph::GraphRedrawService>(); },
          .projectTree = []() -> app::ProjectTreeService& { return app::Service<app::ProjectTreeService>(); },
          .calTables = []() -> CalTableEngine& { return SessionCalTableEngine(); },
          .graph = graph::SessionGraphContext()};
}

// The run service on the current session.
class SessionRunService : public ProgramRunService {
 public:
  SessionRunService() : ProgramRunService(ProgramRunContext, SessionTimers) {}
};

// The current session's run service (tests use this one; the windows
// library installs its own, once, at start-up).
inline ProgramRunService& RunServices() {
  return app::SessionPart(&app::SessionParts::programRunService);
}

// The main window's Start button and Start menu item through the current
// session's main-window frame.
class SessionStartCommand : public MainWindowStartCommand {
 public:
  SessionStartCommand() : MainWindowStartCommand([]() -> app::MainFrame& { return app::Service<app::MainFrame>(); }) {}
};
inline StartCommandControls& MainWindowStartControls() {
  return app::SessionPart(&app::SessionParts::startCommand);
}

// The current session's timers, as the start-up and the tests load and
// look at them.
inline frmTimers* Timers() { return SessionTimers().Timers(); }
inline frmTimers& LoadTimers(int32_t graphUpdateIntervalMs) {
  return SessionTimers().Load(graphUpdateIntervalMs, {Project(), Runs(), DiskOptions(), dialogs::NextBackupTime(), [] { return GetPathMyData(); }});
}
inline void UnloadTimers() { SessionTimers().Unload(); }
inline bool& AntiLockExpStartTimedOut() { return SessionTimers().AntiLockExpStartTimedOut; }
inline void ArmExpStartWatchdog() { SessionTimers().ArmExpStartWatchdog(); }
inline void DisarmExpStartWatchdog() { SessionTimers().DisarmExpStartWatchdog(); }

// The current session's engine calls and GPIB boards.
inline void SetRunEngine(RunEngine* engine) { app::SessionPart(&app::SessionParts::runEngine).Install(engine); }
inline void SetImpedanceStepEngine(ImpedanceStepEngine* engine) {
  app::SessionPart(&app::SessionParts::impedanceEngine).Install(engine);
}
inline std::array<int16_t, 4>& GpibBoardHandles() {
  return app::SessionPart(&app::SessionParts::gpibBoards).GpibBoardHandles;
}

}  // namespace run
