#pragma once
// What the calibration script controls work with, handed to their
// registration by the program (contexts/ProgramCalscriptsWindows.h) and by
// the tests: the interpreter's state and the station link (both live as
// long as the program, across calibration windows), whether a script runs,
// the run owner and project a script's test runs use, the run service that
// starts a run, the data folder the log folder's browsing starts in, and
// the options the readers of a script's data files
// follow (taken when a script starts).
#include <functional>
#include <string>

#include "calscripts/CalStart.h"
#include "datafiles/DataFileCodes.h"
#include "platform/LocalDde.h"

class ProjectClass;
class RunControl;

namespace app {
class RunService;
class WindowRegistry;
}  // namespace app

namespace sessionparts {
// The interpreter's state and the station link, kept by the program
// session.
struct ScriptWindowState {
  calscripts::ScriptState state;
  platform::LocalDde dde;
};
}  // namespace sessionparts

struct CalibrationScriptWindowsContext {
  calscripts::ScriptState& state;
  platform::Dde& station;
  calscripts::ScriptRunState& run;
  RunControl& runs;
  ProjectClass& project;
  std::function<app::RunService&()> runService;
  std::function<datafiles::DataFileOptions()> readerOptions;
  std::function<std::string()> dataFolder;
};

// Offers the script controls to each calibration window
// (caltables::kAddScriptControls).
void RegisterCalibrationScriptWindows(app::WindowRegistry& registry, const CalibrationScriptWindowsContext& cx);
