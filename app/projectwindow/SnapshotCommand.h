#pragma once
// A snapshot of the selected experiment's data file while it is recorded:
// the present contents copied in blocks and completed as a finished file,
// filed in the project under the experiment.
#include <cstdint>
#include <string>

namespace projectwindow {

inline constexpr size_t kSnapshotBlockBytes = 1048576;

// Copies the first `bytes` bytes of `from` to a temporary file beside `to`
// in blocks, reporting progress 0-80, and renames it over `to` when whole.
// False (the target untouched) when a read or write fails.
bool CopyPrefixInBlocks(const std::string& from, const std::string& to, std::uintmax_t bytes);

// Takes the snapshot of the experiment file's data file; returns the
// snapshot's path, or "" when none was made (not an experiment: silently;
// a missing data file: with a message).
std::string TakeSnapshotOfExperiment(const std::string& experimentPath);

}  // namespace projectwindow
