#pragma once
// The data-file readers' options and hooks of the current program session,
// for the callers that are not yet handed them (the entry points, the
// windows' registration, the tests' fixtures). The readers themselves are
// handed their options.
#include <string>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "datafiles/RepairWizard.h"

namespace datafiles {

// The session's data-file hooks; their run owner is the session's.
DataFileHooks& dataFileHooks();
// The options a reader of the program follows: the session's file options,
// decimal character and data-file hooks.
DataFileOptions ProgramDataFileOptions();

// The repair wizard's choices over the session's project and hardware list.
std::vector<std::string> ProjectRepairCandidates();
void AuxMapsFromHardwareList(RepairChoices& choices);
void BoostersFromHardwareList(RepairChoices& choices);
std::string ProjectDataDefaultFileName();
void SetProjectDataDefaultFileName(const std::string& path);

}  // namespace datafiles
