/*
 * Works out what the repair wizard starts from: the project files it can offer, the one selected
 * first, a file's kind, and the hardware maps. The sorted candidate list is what ChooseRepairFile
 * searches, and its row is an index into that list, so the list must not be reordered between.
 * Kinds rest on the ID from GetFileID, not on the file name. The two map functions fill separate
 * parts of RepairChoices and can be called in either order.
 */
#include "datafiles/RepairWizard.h"

#include <algorithm>

#include "datafiles/DataFileCodes.h"
#include "experiment/Project.h"
#include "hardware/System.h"
#include "hardware/Unit.h"
#include "hardware/AuxTCh.h"
#include "hardware/AuxVCh.h"
#include "hardware/PowerBoo.h"
#include "shared/FileHeads.h"
#include "shared/FileIds.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

namespace datafiles {

std::vector<std::string> RepairCandidateEntries(ProjectClass& project, const DataFileHooks* hooks) {
  std::vector<std::string> out;
  for (int16_t i = 0; i < project.DataCount(); ++i) {
    // Data() returns the entry the index selects, so this comes first; the project's index is not
    // put back afterwards.
    project.SetDataIndex(i);
    const std::string entry = project.Data();
    if (TrimString(entry).empty()) continue;
    const std::string shown = TrimOffParentExperiment(entry);
    const std::string path = CreateAbsolutePath(shown);
    // A file a run is recording into is never offered for repair.
    if (FileOpenForRun(hooks, path)) continue;
    const std::string id = GetFileID(path);
    if (id == kIdData || id == kIdFra) out.push_back(TrimString(shown));
  }
  std::sort(out.begin(), out.end());
  return out;
}

RepairFileChoice ChooseRepairFile(const std::vector<std::string>& entries, const std::string& preset) {
  RepairFileChoice c;
  if (preset.empty()) {
    c.fromProject = !entries.empty();
    c.row = entries.empty() ? -1 : 0;
    return c;
  }
  // Entries are relative to the project, so the preset is made relative too before the exact
  // comparison.
  const std::string relative = CreateRelativePath(preset);
  const auto it = std::find(entries.begin(), entries.end(), relative);
  if (it != entries.end()) {
    c.fromProject = true;
    c.row = static_cast<int>(it - entries.begin());
  } else {
    c.otherFile = preset;
  }
  return c;
}

RepairFileKind RepairFileKindOf(const std::string& path) {
  const std::string id = GetFileID(path);
  if (id == kIdData) return RepairFileKind::Dc;
  if (id == kIdFra) return RepairFileKind::Impedance;
  return RepairFileKind::NotValid;
}

void AuxMapsFromHardware(SystemClass& system, RepairChoices& c) {
  c.AuxUsed = true;
  for (int u = 0; u < 12; ++u) {
    UnitClass& unit = system.UnitAt(u);
    for (int t = 0; t < 8; ++t) c.AuxTMap[u][t] = unit.AuxTChannelAt(t).Thermocouple();
    for (int v = 0; v < 16; ++v) c.AuxVMap[u][v] = unit.AuxVChannelAt(v).UsedWithMainChannel();
  }
}

void BoostersFromHardware(SystemClass& system, RepairChoices& c) {
  c.BoostersUsed = true;
  // Every channel starts at 1, so those that no booster claims below need no further step.
  for (auto& row : c.BoosterCodes) row.fill(1.0f);
  for (int u = 0; u < 12; ++u)
    for (int ch = 0; ch < 8; ++ch)
      for (int slot = 0; slot < SystemClass::kPowerBoosterSlots; ++slot) {
        PowerBoosterClass& b = system.PowerBoosterAt(slot);
        if (TrimString(b.Name()).empty()) continue;
        if (b.AssignedToUnit() == u && b.AssignedToMainChannel() == ch) {
          // Model 0 gives 2, which keeps every model from 0 up apart from the 1 of a channel
          // without a booster. The lowest matching slot wins.
          c.BoosterCodes[u][ch] = static_cast<float>(b.Model() + 2);
          break;
        }
      }
}

}  // namespace datafiles
