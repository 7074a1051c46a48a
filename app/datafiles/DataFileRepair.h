#pragma once
// Repair of data files that a run left incomplete: a DC data file (.dat)
// gets its end words and a summary rebuilt from its word stream; an
// impedance data file (.fra) gets its end marker. The choices the repair
// cannot read back from the data (auxiliary maps, power boosters, backup)
// come in as plain arguments.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileIdentity.h"

namespace platform {
class Ui;
}

namespace datafiles {

struct DataFileHooks;

struct RepairChoices {
  bool Backup = true;
  // Auxiliary channels used; the maps then hold the thermocouple code of
  // each auxiliary temperature channel and the 1-based main channel of
  // each auxiliary voltage channel, per unit.
  bool AuxUsed = false;
  std::array<std::array<int16_t, 8>, 12> AuxTMap{};
  std::array<std::array<int16_t, 16>, 12> AuxVMap{};
  // Power boosters used; the codes are the booster model + 2 (1 = none).
  bool BoostersUsed = false;
  std::array<std::array<float, 8>, 12> BoosterCodes{};

  // Hand-entered maps: one row per channel, alike for all 12 units
  // (combo list indices: thermocouple code, linked main channel, booster).
  void SetManualAuxMaps(const std::array<int, 8>& thermoType, const std::array<int, 16>& auxVMain);
  void SetManualBoosters(const std::array<int, 8>& boosterModelIndex);
};

// Where a repair reports: the wizard's progress list, and its Cancel.
// Its figures are written with the user's decimal character.
struct RepairProgress {
  std::function<void(const std::string& line, bool select)> AddLine;
  std::function<bool()> Cancelled;
  char DecimalChar = '.';
};

enum class RepairResult { Repaired, NothingToDo, Cancelled, Refused, Failed };

// The backup copy's first name: the path without the repaired file's own
// extension `ownExtension` (".dat", ".fra"), followed by ".old":
// "cell 18.12.dat" gives "cell 18.12.old", never the "cell 18.old" of
// "cell 18.dat". Where that name is taken, the backup takes the first free
// one of "<cut>.2.old", "<cut>.3.old", ...: an earlier backup is never
// replaced, and the repair's message names the one made.
std::string RepairBackupName(const std::string& path, const std::string& ownExtension);

// Why a file may not be repaired while a run records into it, naming the
// run when one of the program's runs does; empty when none does. The
// hooks answer whether a run holds the file (none: no run does).
std::string RecordingRefusal(const DataFileHooks* hooks, const std::string& path);

// The repairs show their refusals, outcome, progress bar and status text
// on the Ui given.
RepairResult RepairDC(platform::Ui& ui, const std::string& path, const RepairChoices& choices,
                      const RepairProgress& progress, const DataFileHooks* hooks = nullptr);
RepairResult RepairImped(platform::Ui& ui, const std::string& path, bool backup, const RepairProgress& progress,
                         const DataFileHooks* hooks = nullptr);

// Where the word stream of a DC data file that holds a whole summary ends
// (the summary's offset); 0 when it holds none, or a damaged one.
int64_t SummaryOffsetOf(const std::string& path);

// True when the DC data file ends with its summary's tag, or does not
// exist (there is nothing to complete).
bool DataFileComplete(const std::string& path);
// A DC data file that a run left without its summary (the program ended
// while it recorded) is repaired, keeping a backup; a complete file is
// left as it is.
RepairResult CompleteDataFile(platform::Ui& ui, const std::string& path);
// CompleteDataFile of a run's data file, only while `path` still leads to
// the file the engine created for the run (`written`): a file put in its
// place since (a copy, another run's), or none, is left as it is
// (NothingToDo, with a line in the log).
RepairResult CompleteRunDataFile(platform::Ui& ui, const std::string& path, const platform::FileIdentity& written);

}  // namespace datafiles
