/*
 * Gathers what the calibration script controls work on from the current session. The interpreter
 * state, station link, run state, runs and project are looked up while the context is built; the
 * run service and the data folder sit behind lambdas that ask for them at each call.
 */
#include "contexts/ProgramCalscriptsWindows.h"

#include "datafiles/SessionDataFiles.h"
#include "experiment/SessionProject.h"
#include "session/Session.h"
#include "session/SessionRuns.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"

CalscriptsWindowsState& ComposeCalscriptsWindowsState(app::Session& session) {
  return session.Compose<CalscriptsWindowsState>();
}

CalibrationScriptWindowsContext ProgramCalscriptsWindowsContext() {
  sessionparts::ScriptWindowState& window = app::CurrentSession().State<CalscriptsWindowsState>().script;
  return {.state = window.state,
          .station = window.dde,
          .run = app::CurrentSession().State<calscripts::ScriptRunState>(),
          .runs = Runs(),
          .project = Project(),
          .runService = []() -> app::RunService& { return app::Service<app::RunService>(); },
          .readerOptions = datafiles::ProgramDataFileOptions,
          .dataFolder = [] { return GetPathMyData(); }};
}

// Reads the same ScriptRunState that the context gives the controls as its run.
bool calscripts::ScriptRunning() { return app::CurrentSession().State<calscripts::ScriptRunState>().running; }
