/*
 * Gathers what run control needs from the current session and holds the entry points to its
 * states. ProgramRunContext draws on the engine state, the timers and the installed services; the
 * small functions below reach the same states, so an engine installed through SetRunEngine goes
 * into the slot the context hands out. The Compose functions put those states into a session.
 */
#include "contexts/ProgramRunContext.h"

#include "contexts/ProgramLinkContext.h"
#include "datafiles/SessionDataFiles.h"
#include "platform/Clock.h"

namespace run {

namespace {
app::Session& Current() { return app::CurrentSession(); }
RunEngineState& Engines() { return Current().State<RunEngineState>(); }
}  // namespace

ProgramTimers& SessionTimers() { return Current().State<TimersState>().timers; }

// Options, project and runs are taken from the session current at this call. Services such as fra
// and graphWindows are functions instead, so their providers may be installed after the context is
// built.
RunContext ProgramRunContext() {
  // Held once so that both engine slots and the GPIB board handles come from the same session's
  // state.
  RunEngineState& engines = Engines();
  // The current service set's Ui and bus, reached at each call.
  const GpibFunctions::GpibPorts gpib = ProgramGpibPorts();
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
          .engine = engines.engine,
          .impedanceEngine = engines.impedanceEngine,
          .commands = ProgramCommandHost(),
          .gpibBoards = engines.gpibBoards.GpibBoardHandles,
          .timers = SessionTimers(),
          .nextBackup = dialogs::NextBackupTime(),
          .windows = app::Windows(),
          .projectWindows = projectWindows(),
          .fra = []() -> RunFraService& { return app::Service<RunFraService>(); },
          .graphWindows = []() -> LiveGraphWindows& { return app::Service<LiveGraphWindows>(); },
          .redraw = []() -> graph::GraphRedrawService& { return app::Service<graph::GraphRedrawService>(); },
          .projectTree = []() -> app::ProjectTreeService& { return app::Service<app::ProjectTreeService>(); },
          .calTables = []() -> CalTableEngine& { return SessionCalTableEngine(); },
          .graph = graph::SessionGraphContext(),
          .ui = gpib.ui,
          .clock = []() -> platform::Clock& { return platform::clock(); },
          .gpibBus = gpib.bus,
          .dataFileHooks = &datafiles::dataFileHooks()};
}

ProgramRunService& RunServices() { return Current().State<RunServiceState>().service; }

StartCommandControls& MainWindowStartControls() { return Current().State<StartCommandState>().command; }

frmTimers* Timers() { return SessionTimers().Timers(); }
// Passes the interval, in milliseconds, on to the session's timers. Project, runs, disk options
// and next backup time are those of the current session at this call, while the data folder, Ui
// and clock are passed as functions to be asked at use.
frmTimers& LoadTimers(int32_t graphUpdateIntervalMs) {
  return SessionTimers().Load(graphUpdateIntervalMs, {Project(), Runs(), DiskOptions(), dialogs::NextBackupTime(),
                                                      [] { return GetPathMyData(); }, ProgramGpibPorts().ui,
                                                      []() -> platform::Clock& { return platform::clock(); }});
}
void UnloadTimers() { SessionTimers().Unload(); }
// Returned by reference, so a caller can clear the flag as well as read it.
bool& AntiLockExpStartTimedOut() { return SessionTimers().AntiLockExpStartTimedOut; }
void ArmExpStartWatchdog() { SessionTimers().ArmExpStartWatchdog(); }
void DisarmExpStartWatchdog() { SessionTimers().DisarmExpStartWatchdog(); }

// Goes through the slot in the engine state and does not touch contexts, which are handed that
// same slot.
void SetRunEngine(RunEngine* engine) { Engines().engine.Install(engine); }
void SetImpedanceStepEngine(ImpedanceStepEngine* engine) { Engines().impedanceEngine.Install(engine); }
// The same four handles the run context receives as gpibBoards, with valid indexes 0 to 3.
std::array<int16_t, 4>& GpibBoardHandles() { return Engines().gpibBoards.GpibBoardHandles; }

RunEngineState& ComposeRunEngineState(app::Session& session) { return session.Compose<RunEngineState>(); }

RunServiceState& ComposeRunServiceState(app::Session& session) {
  // Both functions are passed uncalled, because the timers state is composed after this one and
  // could not be handed over yet.
  return session.Compose<RunServiceState>(ProgramRunContext, SessionTimers);
}

TimersState& ComposeTimersState(app::Session& session) { return session.Compose<TimersState>(); }

StartCommandState& ComposeStartCommandState(app::Session& session) {
  // Passes a lookup and not the frame itself, so the Start command can find a main frame that is
  // installed later.
  return session.Compose<StartCommandState>([]() -> app::MainFrame& { return app::Service<app::MainFrame>(); });
}

}  // namespace run
