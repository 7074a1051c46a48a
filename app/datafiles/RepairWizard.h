#pragma once
// What the repair wizard decides that is not drawing: the project's data
// files it offers, the kind of a chosen file, and the maps taken from the
// hardware list.
#include <string>
#include <vector>

#include "datafiles/DataFileRepair.h"

class ProjectClass;
class SystemClass;

namespace datafiles {

// The project's data-list entries whose files are DC or impedance data
// files, blank entries and files a run is recording into skipped, parent-
// experiment prefixes removed, sorted.
std::vector<std::string> RepairCandidateEntries(ProjectClass& project, const DataFileHooks* hooks);

// The file the wizard starts on. Without a preset file: the first project
// entry, if any. With one (the file the user opened): that file, as its
// project entry when the list offers it, else as another file; never
// another entry of the list.
struct RepairFileChoice {
  bool fromProject = false;
  int row = -1;           // the selected project entry, -1: none
  std::string otherFile;  // the preset file, when it is not a project entry
};
RepairFileChoice ChooseRepairFile(const std::vector<std::string>& entries, const std::string& preset);


enum class RepairFileKind { Dc, Impedance, NotValid };
RepairFileKind RepairFileKindOf(const std::string& path);

// The auxiliary maps of every unit slot from the hardware list.
void AuxMapsFromHardware(SystemClass& system, RepairChoices& choices);
// Booster codes (model + 2) from the hardware list's named boosters; a
// channel without one keeps 1 (no booster).
void BoostersFromHardware(SystemClass& system, RepairChoices& choices);

}  // namespace datafiles
