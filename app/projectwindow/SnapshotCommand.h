#pragma once
// A snapshot of the selected experiment's data file while it is recorded:
// the present contents copied in blocks and completed as a finished file,
// filed in the project under the experiment.
#include <cstdint>
#include <functional>
#include <string>

#include "datafiles/Snapshot.h"

class ProjectClass;
namespace platform {
class Ui;
}
namespace datafiles {
struct DataFileHooks;
}

namespace projectwindow {

inline constexpr size_t kSnapshotBlockBytes = 1048576;

// Copies the first `bytes` bytes of `from` to a temporary file beside `to`
// in blocks, reporting progress 0-80 on `ui`, then lets `complete` finish the copy
// under its temporary name and renames it over `to` when whole. False (the
// target untouched, the temporary file gone) when a read or write fails or
// `complete` returns false; an exception of `complete` passes on with the
// target equally untouched. The temporary file is made as every document
// save makes it (binio::AtomicSave): an unguessable name, created
// exclusively, synced before the rename. `to` is a name the program makes
// (the snapshot's): a link there is replaced, never written through. A
// failed read or write leaves its reason in `failure` when given.
bool CopyPrefixInBlocks(platform::Ui& ui, const std::string& from, const std::string& to, std::uintmax_t bytes,
                        const std::function<bool(const std::string&)>& complete = {},
                        std::string* failure = nullptr);

// Copies the data file's present length to its snapshot name and completes
// the copy as a finished file (a file complete already is copied as it
// is); an earlier snapshot is replaced only by a complete one. A snapshot
// name that leads to the data file itself, or to a file a run records into
// (as the hooks answer), is refused. The provider gives the running
// experiment's auxiliary maps and boosters. Returns the snapshot's path,
// or "" after a message (missing data file, refused name, failed copy, a
// stream that could not be completed) on `ui`.
std::string SnapshotOfDataFile(platform::Ui& ui, const std::string& dataFile,
                               const datafiles::DataFileHooks* hooks = nullptr,
                               const SnapshotExperimentProvider& provider = {});

// Takes the snapshot of the experiment file's data file and files it in
// `project` under the experiment; returns the snapshot's path, or "" when
// none was made (not an experiment: silently; a missing data file: with a
// message).
std::string TakeSnapshotOfExperiment(platform::Ui& ui, const std::string& experimentPath, ProjectClass& project,
                                     const datafiles::DataFileHooks* hooks = nullptr);

}  // namespace projectwindow
