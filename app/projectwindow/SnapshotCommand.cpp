#include "SnapshotCommand.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "datafiles/Snapshot.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "platform/Ui.h"
#include "shared/GnrlFunc.h"

namespace projectwindow {

namespace fs = std::filesystem;

bool CopyPrefixInBlocks(const std::string& from, const std::string& to, std::uintmax_t bytes) {
  auto& ui = platform::ui();
  const fs::path target(to);
  std::random_device rd;
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(rd()) + ".tmp~");
  bool ok = true;
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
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
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

std::string TakeSnapshotOfExperiment(const std::string& experimentPath) {
  auto& ui = platform::ui();
  if (GetFileID(experimentPath) != "Galvora_Experiment") return {};
  ExperimentClass e;
  e.Load(experimentPath);
  const std::string data = TrimString(e.DataFile());
  ui.SetStatusText("Generating a snapshot of data file '" + data + "'...");
  ui.DoEvents();
  const std::string source = CreateAbsolutePath(data);
  std::error_code ec;
  // The length now: what the run appends during the copy is left out.
  const std::uintmax_t size = data.empty() ? 0 : fs::file_size(source, ec);
  std::string snapshot;
  if (data.empty() || ec) {
    ui.MsgBox("The data file '" + source + "' could not be found, so no snapshot was made.", platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation);
  } else {
    snapshot = SnapshotFileName(source);
    if (!CopyPrefixInBlocks(source, snapshot, size)) {
      ui.MsgBox("The snapshot '" + snapshot + "' could not be written.", platform::MsgButtons::OK,
                platform::MsgIcon::Critical);
      snapshot.clear();
    } else {
      BuildSnapshotSummary(snapshot);
      ui.SetProgress(100);
      std::string filed = snapshot;
      Project().AddFile(filed, experimentPath, false, false, "Galvora_Data");
    }
  }
  ui.SetStatusText("");
  ui.SetProgress(0);
  return snapshot;
}

}  // namespace projectwindow
