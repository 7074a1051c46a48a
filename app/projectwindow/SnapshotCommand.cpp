#include "SnapshotCommand.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "datafiles/Snapshot.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/Ui.h"
#include "shared/GnrlFunc.h"

namespace projectwindow {

namespace fs = std::filesystem;

namespace {

// Removes the temporary file on every way out until it has been renamed.
class TempFile {
 public:
  explicit TempFile(fs::path p) : path_(std::move(p)) {}
  ~TempFile() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const fs::path& Path() const { return path_; }
  bool RenameTo(const fs::path& target) {
    std::error_code ec;
    fs::rename(path_, target, ec);
    if (!ec) path_.clear();
    return !ec;
  }

 private:
  fs::path path_;
};

}  // namespace

bool CopyPrefixInBlocks(const std::string& from, const std::string& to, std::uintmax_t bytes,
                        const std::function<bool(const std::string&)>& complete) {
  auto& ui = platform::ui();
  const fs::path target(to);
  std::random_device rd;
  TempFile temp(target.parent_path() / ("." + target.filename().string() + "." + std::to_string(rd()) + ".tmp~"));
  bool ok = true;
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(temp.Path(), std::ios::binary | std::ios::trunc);
    ok = in.good() && out.good();
    std::vector<char> block(kSnapshotBlockBytes);
    std::uintmax_t copied = 0;
    while (ok && copied < bytes) {
      const auto n = static_cast<std::streamsize>(std::min<std::uintmax_t>(kSnapshotBlockBytes, bytes - copied));
      in.read(block.data(), n);
      ok = in.gcount() == n && out.write(block.data(), n).good();
      copied += static_cast<std::uintmax_t>(n);
      ui.SetProgress(static_cast<int>(copied * 80 / (bytes ? bytes : 1)));
      ui.DoEvents();
    }
    out.close();
    ok = ok && !out.fail();
  }
  // The copy is completed under its temporary name, so an earlier file of
  // the target's name stays until the new one is whole.
  if (ok && complete) ok = complete(temp.Path().string());
  return ok && temp.RenameTo(target);
}

std::string SnapshotOfDataFile(const std::string& source) {
  auto& ui = platform::ui();
  std::error_code ec;
  // The length now: what the run appends during the copy is left out.
  const std::uintmax_t size = fs::file_size(source, ec);
  if (ec) {
    ui.MsgBox("The data file '" + source + "' could not be found, so no snapshot was made.", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
    return {};
  }
  const std::string snapshot = SnapshotFileName(source);
  std::string failure;
  bool made = false;
  try {
    made = CopyPrefixInBlocks(source, snapshot, size, [](const std::string& copy) { return BuildSnapshotSummary(copy); });
  } catch (const platform::AppError& e) {
    failure = std::string(": ") + e.what();
  }
  if (!made) {
    ui.MsgBox("The snapshot '" + snapshot + "' could not be written" + failure +
                  ". An earlier snapshot of that name has been kept as it was.",
              platform::MsgButtons::OK, platform::MsgIcon::Critical);
    return {};
  }
  ui.SetProgress(100);
  return snapshot;
}

std::string TakeSnapshotOfExperiment(const std::string& experimentPath) {
  auto& ui = platform::ui();
  if (GetFileID(experimentPath) != "Galvora_Experiment") return {};
  ExperimentClass e;
  e.Load(experimentPath);
  const std::string data = TrimString(e.DataFile());
  ui.SetStatusText("Generating a snapshot of data file '" + data + "'...");
  ui.DoEvents();
  std::string snapshot;
  if (data.empty()) {
    ui.MsgBox("The data file '' could not be found, so no snapshot was made.", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
  } else {
    snapshot = SnapshotOfDataFile(CreateAbsolutePath(data));
    if (!snapshot.empty()) {
      std::string filed = snapshot;
      Project().AddFile(filed, experimentPath, false, false, "Galvora_Data");
    }
  }
  ui.SetStatusText("");
  ui.SetProgress(0);
  return snapshot;
}

}  // namespace projectwindow
