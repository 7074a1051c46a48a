#include "RenameCopy.h"

#include "ProjectFileCommands.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "datafiles/DataFileCodes.h"
#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/AtomicSave.h"
#include "platform/binio.h"
#include "shared/DialogPaths.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/StoredNames.h"
#include "shared/TextHelpers.h"

namespace projectwindow {

namespace {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;

constexpr ProjectList kScanOrder[] = {ProjectList::Schedule, ProjectList::Experiment, ProjectList::Data,
                                      ProjectList::Graph,    ProjectList::Report,     ProjectList::Other};

void Failed(platform::Ui& ui, FileAction action, const std::error_code& ec) {
  const bool rename = action == FileAction::Rename;
  if (ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy) {
    ui.MsgBox(rename ? "The file cannot be renamed because it is open. Close the file and try again."
                     : "The file cannot be copied because it is open. Close the file and try again.",
              MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  ui.MsgBox(std::string("An error has occured whilst trying to ") + (rename ? "rename" : "copy") +
                " the selected file\r\n\r\n" + std::to_string(ec.value()) + " : " + ec.message(),
            MsgButtons::OK, MsgIcon::Critical);
}

}  // namespace

std::string RenameFilter(const std::string& nodeKey) {
  const std::string kind = nodeKey.substr(0, 3);
  if (kind == "sch") return "Test Schedule (*.tsc)|*.tsc|All Files (*.*)|*.*";
  if (kind == "exp") return "Experiment Setup (*.exp)|*.exp|All Files (*.*)|*.*";
  if (kind == "dat") return "Data Files (*.dat,*.fra,*.res)|*.dat;*.fra;*.res|All Files (*.*)|*.*";
  if (kind == "gra") return "Graph (*.gra)|*.gra|All Files (*.*)|*.*";
  if (kind == "rep") return "Report (*.txt)|*.txt|All Files (*.*)|*.*";
  if (kind == "oth") return "All Files (*.*)|*.*";
  return "All Files (*.*)|*.*|Test Schedule (*.tsc)|*.tsc|Experiment Setup (*.exp)|*.exp|Data Files(*.dat,*.fra,*.res)|"
         "*.dat;*.fra;*.res|Graph (*.gra)|*.gra|Report (*.txt)|*.txt|CSV Files (*.csv)|*.csv";
}

namespace {

// An entry to be stored at a list's position.
struct Refiled {
  ProjectList list;
  int position;
  std::string member;
};

// The entries filed under the experiment `oldName`, read while the
// project still lists it.
std::vector<Refiled> ChildrenOf(ProjectClass& project, const std::string& oldName) {
  std::vector<Refiled> children;
  const ListedExperiment listed = project.Listed();
  for (ProjectList child : kScanOrder) {
    if (child == ProjectList::Experiment) continue;
    for (int j = 0; j < project.Count(child); ++j) {
      project.SetIndex(child, static_cast<int16_t>(j));
      const ProjectEntryParts parts = SplitProjectEntry(project.Entry(child), listed);
      if (parts.prefixed && project.NamesExperiment(parts.parent, oldName)) children.push_back({child, j, parts.member});
    }
  }
  return children;
}

// Stores `member` filed under `parent` at the list's position: whole, or
// its member alone where the prefix keeps it from being stored whole.
void StoreAt(ProjectClass& project, ProjectList l, int position, const std::string& parent,
             const std::string& member) {
  const std::string entry = project.StorableEntry(parent, member);
  if (entry.empty()) return;  // refused before the file was renamed
  project.SetIndex(l, static_cast<int16_t>(position));
  project.SetEntry(l, entry);
}

}  // namespace

bool RewriteEntries(ProjectClass& project, const std::string& oldName, const std::string& newEntry) {
  for (ProjectList l : kScanOrder) {
    for (int i = 0; i < project.Count(l); ++i) {
      project.SetIndex(l, static_cast<int16_t>(i));
      const ProjectEntryParts parts = project.EntryParts(TrimString(project.Entry(l)));
      if (parts.member != oldName) continue;
      // A renamed experiment takes every entry filed under it along.
      const std::vector<Refiled> children =
          l == ProjectList::Experiment ? ChildrenOf(project, oldName) : std::vector<Refiled>{};
      StoreAt(project, l, i, parts.parent, newEntry);
      for (const Refiled& c : children) StoreAt(project, c.list, c.position, newEntry, c.member);
      return true;
    }
  }
  return false;
}

int RenameOrCopySelected(platform::Ui& ui, FileAction action, const std::vector<TreeNode>& nodes,
                         const std::string& key, ProjectClass& project, const datafiles::DataFileHooks* hooks) {
  const int pos = FileNodePosition(ui, nodes, key,
                                   action == FileAction::Rename ? "You can't rename this item" : "You can't copy this item");
  if (pos < 0) return -1;
  const TreeNode& n = nodes[static_cast<size_t>(pos)];
  const std::string name = TrimOffComment(n.text);
  const std::string source = CreateAbsolutePath(name);
  platform::FileDialogOptions o;
  o.title = "Choose a new filename...";
  o.filter = RenameFilter(n.key);
  o.initialDir = fs::path(source).parent_path().string();
  o.fileName = source;
  o.overwritePrompt = true;
  o.fileMustExist = false;
  const std::string chosen = ui.SaveFileDialog(o);
  if (chosen.empty()) return -1;

  std::error_code ec;
  // The file itself chosen again: nothing to do (replacing the target
  // first would delete the file).
  if (chosen == source || fs::equivalent(chosen, source, ec)) return -1;
  if (action == FileAction::Rename && datafiles::FileOpenForRun(hooks, source)) {
    ui.MsgBox("The file " + source + " is being recorded by a running experiment and cannot be renamed until the run ends.",
              MsgButtons::OK, MsgIcon::Exclamation);
    return -1;
  }
  // A file a run records into (or whose readings wait for the disk) is
  // never replaced, by whatever name it was chosen: the run would go on
  // writing a file no one can open, and its readings would be lost.
  if (datafiles::FileOpenForRun(hooks, chosen)) {
    ui.MsgBox("The file " + chosen + " is being recorded by a running experiment and cannot be replaced until the run ends.",
              MsgButtons::OK, MsgIcon::Exclamation);
    return -1;
  }
  // A name the project's file cannot hold is refused before the file is
  // touched: the entry would no longer name it.
  if (!project.CanStoreFileName(chosen, action == FileAction::Rename ? kNameNotRenamed : kNameNotAdded)) return -1;
  ec.clear();
  // A rename replaces the name, whatever the file there allows: a file the
  // user made read-only is refused as the copy's save refuses it.
  struct stat there {};
  if (action == FileAction::Rename && ::lstat(chosen.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
      binio::IsReadOnlyFile(chosen, there))
    ec = std::make_error_code(std::errc::permission_denied);
  else if (action == FileAction::Rename)
    fs::rename(source, chosen, ec);
  else
    // Through a temporary file beside the target, renamed over it once
    // whole, as every document save is.
    ec = binio::CopyFileAtomically(source, chosen);
  if (ec) {
    Failed(ui, action, ec);
    return -1;
  }
  if (action == FileAction::Rename) {
    RewriteEntries(project, name, CreateRelativePath(chosen));
  } else {
    std::string copy = chosen;
    project.AddFile(copy, "", false, true);
  }
  return pos;
}

}  // namespace projectwindow
