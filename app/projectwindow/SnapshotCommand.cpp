#include "SnapshotCommand.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "datafiles/Snapshot.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/ErrorReport.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/FreshName.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/FileHeads.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

namespace projectwindow {

namespace fs = std::filesystem;

bool CopyPrefixInBlocks(platform::Ui& ui, const std::string& from, const std::string& to, std::uintmax_t bytes,
                        const std::function<bool(const std::string&)>& complete, std::string* failure) {
  try {
    binio::BinFile in(from, binio::BinFile::Mode::Read);
    // The snapshot's name is made from the data file's: a link planted
    // there is replaced, never written through.
    binio::AtomicSave save(to, binio::AtomicSave::AtLink::Replace);
    std::vector<char> block(kSnapshotBlockBytes);
    std::uintmax_t copied = 0;
    while (copied < bytes) {
      const auto n = static_cast<size_t>(std::min<std::uintmax_t>(kSnapshotBlockBytes, bytes - copied));
      in.Read(block.data(), n);
      save.File().Write(block.data(), n);
      copied += n;
      ui.SetProgress(static_cast<int>(copied * 80 / (bytes ? bytes : 1)));
      ui.DoEvents();
    }
    // The copy is completed under its temporary name, so an earlier file
    // of the target's name stays until the new one is whole. Completing
    // reads the copy by that name and may save a completed file there in
    // its place (the copy is closed first, so that save does not find it
    // held open); the rename takes whatever file has the name then.
    save.FinishWriting();
    if (complete && !complete(save.TempPath())) return false;
    save.Commit();
    return true;
  } catch (const binio::IoError& e) {
    if (failure) *failure = e.what();
  } catch (const binio::FormatError& e) {
    // The data file is shorter than the length measured: cut meanwhile.
    if (failure) *failure = e.what();
  }
  return false;
}

namespace {

// Why no snapshot may be written at its name: the name leads to the data
// file itself (a link, another name of it) or to a file a run records into.
std::string SnapshotTargetRefusal(const std::string& source, const std::string& snapshot,
                                  const datafiles::DataFileHooks* hooks) {
  if (binio::SameFile(snapshot, source) || datafiles::FileOpenForRun(hooks, snapshot))
    return "The snapshot '" + snapshot + "' would be written over " +
           (binio::SameFile(snapshot, source) ? "the data file '" + source + "' itself"
                                              : std::string("a data file that an experiment is recording into")) +
           ", so no snapshot was made.";
  return {};
}

}  // namespace

std::string SnapshotOfDataFile(platform::Ui& ui, const std::string& source, const datafiles::DataFileHooks* hooks,
                               const SnapshotExperimentProvider& provider) {
  std::error_code ec;
  // The length now: what the run appends during the copy is left out.
  const std::uintmax_t size = fs::file_size(source, ec);
  if (ec) {
    ui.MsgBox("The data file '" + source + "' could not be found, so no snapshot was made.", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
    return {};
  }
  const std::string snapshot = SnapshotFileName(source);
  if (const std::string refusal = SnapshotTargetRefusal(source, snapshot, hooks); !refusal.empty()) {
    ui.MsgBox(refusal, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return {};
  }
  std::string failure;
  bool made = false;
  // A finished run's file is complete already: its snapshot is the file as
  // it is. A file still recorded gets its stream closed and a summary.
  const auto complete = [&ui, &provider](const std::string& copy) {
    return IsCompleteDataFile(copy) || BuildSnapshotSummary(ui, copy, provider);
  };
  try {
    made = CopyPrefixInBlocks(ui, source, snapshot, size, complete, &failure);
  } catch (const platform::AppError& e) {
    failure = e.what();
  }
  if (!made) {
    ui.MsgBox("The snapshot '" + snapshot + "' could not be written" + (failure.empty() ? "" : ": " + failure) +
                  ". An earlier snapshot of that name has been kept as it was.",
              platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return {};
  }
  ui.SetProgress(100);
  return snapshot;
}

std::string TakeSnapshotOfExperiment(platform::Ui& ui, const std::string& experimentPath, ProjectClass& project,
                                     const datafiles::DataFileHooks* hooks) {
  if (GetFileID(experimentPath) != "Galvora_Experiment") return {};
  // The snapshot is of this project's run and is filed in this project,
  // whatever the user tries to open while it is copied.
  ProjectHold hold(project.Holds(), kHeldBySnapshot);
  ExperimentClass e(project);
  e.Load(ui, experimentPath);
  const std::string data = TrimString(e.DataFile());
  const std::string source = data.empty() ? data : CreateAbsolutePath(data);
  ui.SetStatusText("Generating a snapshot of data file '" + data + "'...");
  ui.DoEvents();
  std::string snapshot;
  if (data.empty()) {
    ui.MsgBox("The data file '' could not be found, so no snapshot was made.", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
  } else {
    snapshot = SnapshotOfDataFile(ui, source, hooks);
    if (!snapshot.empty()) {
      std::string filed = snapshot;
      project.AddFile(filed, experimentPath, false, false, "Galvora_Data");
    }
  }
  ui.SetStatusText("");
  ui.SetProgress(0);
  return snapshot;
}

}  // namespace projectwindow
