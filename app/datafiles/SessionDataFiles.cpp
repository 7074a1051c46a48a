/*
 * Binds the data-file code, which takes its project, hardware list and hooks as arguments, to
 * those of the current session. Each wrapper looks its objects up when called, so a later call
 * follows a change of project or hardware list.
 */
#include "datafiles/SessionDataFiles.h"

#include "datafiles/DataFilesState.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "session/SessionRuns.h"
#include "shared/FileOptions.h"
#include "session/SessionBoosters.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "session/CurrentSettings.h"
#include "session/SessionOptions.h"

namespace datafiles {

DataFilesState& ComposeDataFilesState(app::Session& session) { return session.Compose<DataFilesState>(); }

DataFileHooks& dataFileHooks() {
  DataFileHooks& hooks = app::CurrentSession().State<DataFilesState>().hooks;
  // Set on every call, so the hooks handed out carry the run list that Runs() gives at that
  // moment. The reference is to the session's own state, not a copy.
  hooks.runs = &Runs();
  return hooks;
}

// The options receive the addresses of the hooks and the booster table.
DataFileOptions ProgramDataFileOptions() {
  // The options are looked up once: every reader made takes them.
  return ReaderOptions(FileOptions(), UserDecimalChar(), &dataFileHooks(), &PowerBoosterTable(), platform::ui,
                       platform::clock);
}

std::vector<std::string> ProjectRepairCandidates() { return RepairCandidateEntries(Project(), &dataFileHooks()); }
void AuxMapsFromHardwareList(RepairChoices& c) { AuxMapsFromHardware(TheSystem(), c); }
void BoostersFromHardwareList(RepairChoices& c) { BoostersFromHardware(TheSystem(), c); }
std::string ProjectDataDefaultFileName() { return Project().DataDefaultFileName(); }
void SetProjectDataDefaultFileName(const std::string& path) { Project().SetDataDefaultFileName(path); }

}  // namespace datafiles
