#pragma once
// Snapshot of a running experiment's DC data file: a copy whose word
// stream is closed with the end words and given the summary the engine
// would write at the end of the run, so it opens like a finished file.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What the running experiment's definition gives the snapshot's summary.
struct SnapshotExperimentMaps {
  std::array<std::array<int16_t, 8>, 12> AuxTMap{};
  std::array<std::array<int16_t, 16>, 12> AuxVMap{};
  std::array<std::array<float, 8>, 12> PowerBoosterCode{};  // booster model + 2, 0 = none
};
namespace platform {
class Ui;
}

// Finds the running experiment whose data file the snapshot copies, handed
// in by the caller; none gives empty maps.
using SnapshotExperimentProvider = std::function<std::optional<SnapshotExperimentMaps>(const std::string& snapshotPath)>;

// The snapshot name of a data file: the path without its own extension
// (the one of its kind, DataFileBase), followed by "_Snapshot.dat", so two
// data files whose names differ after a dot have snapshots of their own.
std::string SnapshotFileName(const std::string& dataFile);

// Completes the snapshot copy in place. The new file is written beside it
// and replaces it only when whole: a read-only file (message) or a damaged
// stream (platform::AppError thrown) leaves it as it was. The end words
// follow the last complete result; a result cut short by the copy is
// dropped. Returns false when the file was left alone. The read-only
// refusal is shown on the Ui given.
bool BuildSnapshotSummary(platform::Ui& ui, const std::string& sFilename,
                          const SnapshotExperimentProvider& provider = {});

// True when the DC data file ends with a whole summary that fits it, as a
// finished run's file does; its snapshot is then the file as it is.
bool IsCompleteDataFile(const std::string& path);

// Copies a running experiment's data file to its snapshot name and
// completes the copy (a complete file's copy stays as it is); returns the
// snapshot's path.
std::string TakeSnapshotCopy(platform::Ui& ui, const std::string& dataFile,
                             const SnapshotExperimentProvider& provider = {});
