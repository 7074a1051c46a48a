/*
 * Copies a project's member files into a new dated folder and reports what could not be copied.
 * PerformBackUp first turns the member entries into absolute paths, then checks and makes the
 * folders, then copies file by file while noting which source took each name. Each failure is
 * collected with its reason and shown in a single message at the end; the progress run comes only
 * when nothing failed.
 */
#include "Backup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "DbgTrace.h"
#include "Diagnostics.h"
#include "Folders.h"
#include "Format.h"
#include "PathText.h"
#include "ProjectEntries.h"
#include "ProjectPaths.h"
#include "TextHelpers.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"

namespace {

constexpr size_t kListedFiles = 20;  // files named in the message; the rest are counted

// Trailing slashes go first, so "/a/b/" gives "/a"; "/a" gives "/" and a bare "backup" gives ".".
std::string ParentOf(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  auto slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : dir.substr(0, slash);
}

// One level: the parent must exist. An existing folder is fine.
bool MakeFolder(const std::string& dir, std::string& why) {
  if (DirExists(dir)) return true;
  if (::mkdir(dir.c_str(), 0777) == 0 || DirExists(dir)) return true;
  why = std::strerror(errno);
  return false;
}

// A failed copy never spoils an earlier backup's file of the same name.
bool CopyMember(const std::string& source, const std::string& target, std::string& why) {
  std::error_code ec;
  // A folder or other non-regular entry is refused here too, with the same reason as a missing
  // file.
  if (!std::filesystem::is_regular_file(source, ec)) {
    why = "the file does not exist";
    return false;
  }
  if ((ec = binio::CopyFileAtomically(source, target))) {
    why = ec.message();
    return false;
  }
  return true;
}

void ReportNotCopied(platform::Ui& ui, const BackupResult& r, const std::string& headline) {
  std::string text = "Automatic Backup Failed\r\n\r\n" + headline + "\r\n";
  // With 23 failures, 20 are named and the last line reads "... and 3 more".
  for (size_t i = 0; i < r.NotCopied.size() && i < kListedFiles; ++i) text += "\r\n" + r.NotCopied[i];
  if (r.NotCopied.size() > kListedFiles)
    text += "\r\n... and " + std::to_string(r.NotCopied.size() - kListedFiles) + " more";
  ui.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Critical);
}

}  // namespace

BackupResult PerformBackUp(platform::Ui& ui, platform::Clock& clock, const BackupProject& project) {
  BackupResult r;
  // The order matters when two members share a file name: the earlier one is copied, so data files
  // win over the other lists.
  const std::vector<const std::vector<std::string>*> lists =
      project.BackupAllFiles ? std::vector<const std::vector<std::string>*>{&project.Data, &project.Schedules,
                                                                            &project.Experiments, &project.Graphs,
                                                                            &project.Reports}
                             : std::vector<const std::vector<std::string>*>{&project.Data};
  std::vector<std::string> sources;
  for (const auto* list : lists)
    for (const auto& entry : *list) {
      // The parent prefix has to come off before the rest can be resolved as a path. Entries that
      // resolve to nothing are dropped and appear in neither result list.
      std::string source = CreateAbsolutePath(TrimOffParentExperiment(entry));
      if (!source.empty()) sources.push_back(source);
    }

  std::string backupDir = TrimString(project.BackupDirectory);
  // Only the last level of the backup folder may be missing, because MakeFolder creates a single
  // level.
  if (backupDir.empty() || (!DirExists(backupDir) && !DirExists(ParentOf(backupDir)))) {
    ui.MsgBox(
        "Automatic Backup Failed\r\n\r\nError : 76 Path not found\r\n\r\nCheck that the backup directory exists",
        platform::MsgButtons::OK, platform::MsgIcon::Critical);
    // TargetFolder is still empty here, so Complete() is false although NotCopied is empty.
    return r;
  }

  std::string why;
  std::string target = backupDir;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  target += "/" + FormatDate(OleNow(clock), "yyyy_mm_dd_hh_nn_ss");
  // The backup folder must come first, since the dated folder is made inside it; a failure there
  // skips the second call.
  if (!MakeFolder(backupDir, why) || !MakeFolder(target, why)) {
    for (const auto& s : sources) r.NotCopied.push_back(s);
    DbgBox("Backup folder " + target + " could not be created : " + why);
    ReportNotCopied(ui, r, "The folder " + target + " could not be created (" + why + "). No file was copied:");
    return r;
  }
  // Set only once the folder exists, as Complete() takes a non-empty value to mean that it was
  // made.
  r.TargetFolder = target;
  DbgBox("Backing up files to directory : " + target);

  std::map<std::string, std::string> names;  // file name in the backup -> its source
  for (const auto& source : sources) {
    std::string name = TrimToFile(source);
    std::string reason;
    // emplace leaves an existing entry alone, so on a clash it->second is still the source that
    // took the name first.
    auto [it, fresh] = names.emplace(name, source);
    if (!fresh) {
      // The same file listed twice (for example under two experiments) is
      // already in the backup; another file of that name is not copied.
      if (it->second == source) continue;
      // Both files are named, so the user can tell which to rename.
      reason = "another file named " + name + ", " + it->second + ", is already in this backup";
    } else if (!CopyMember(source, target + "/" + name, reason)) {
      // Frees the name after a failed copy, so a later member with the same file name can still be
      // backed up.
      names.erase(it);
    } else {
      r.Copied.push_back(target + "/" + name);
      continue;
    }
    r.NotCopied.push_back(source + " (" + reason + ")");
    DbgBox("Backup : " + r.NotCopied.back());
  }

  if (!r.NotCopied.empty()) {
    ReportNotCopied(ui, r, "These files were not copied to " + target + ":");
    return r;
  }
  // Reached only when no member failed, including when the project lists no files at all.
  RunProgressMeter(ui, clock, 2, " Automatic file backup in progress...");
  return r;
}
