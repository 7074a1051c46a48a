/*
 * Turns the node selected in the project tree into an action on its file: dropping its entry,
 * deleting the file, filing a new one, or telling which file it stands for. The removing commands
 * first go through FileNodePosition, which refuses nodes without a file, and then ask their
 * questions; a -1 at any point means the project kept its entry. Node labels carry bracketed
 * suffixes, so they are trimmed before they reach the project or the disk. The node list is only
 * read here, and returned positions refer to the list as it was passed in.
 */
#include "ProjectFileCommands.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/FileHeads.h"
#include "shared/ProjectEntries.h"
#include "shared/Recycle.h"

namespace projectwindow {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

int Position(const std::vector<TreeNode>& nodes, const std::string& key) {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].key == key) return static_cast<int>(i);
  return -1;
}

// The root, "Other Files" and edit nodes stand for no file of their own.
bool IsFileLess(const TreeNode& n) {
  // Experiments hang directly under the root as well, so the image test keeps them out of the
  // second case, which catches the "other" node. The last test is a prefix match on keys such as
  // "edit0".
  return n.key == "project" || (n.parent == "project" && n.image != "experiment") || n.key.rfind("edit", 0) == 0;
}

}  // namespace

int FileNodePosition(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& key,
                     const std::string& refusal) {
  const int pos = Position(nodes, key);
  if (pos < 0) {
    ui.Beep();
    return -1;
  }
  if (IsFileLess(nodes[static_cast<size_t>(pos)])) {
    ui.MsgBox(refusal, MsgButtons::OK, MsgIcon::Information);
    return -1;
  }
  return pos;
}

std::string RecordingFileText(const std::string& path) {
  return "The file " + path + " is being recorded by a running experiment and cannot be changed until the run ends.";
}

int RemoveSelected(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& key,
                   ProjectClass& project, bool confirmRemoval) {
  const int pos = FileNodePosition(ui, nodes, key, "You can't remove this item");
  if (pos < 0) return -1;
  // Any answer but Yes keeps the entry.
  if (confirmRemoval &&
      ui.MsgBox(kRemoveQuestion, MsgButtons::YesNo, MsgIcon::Question, "Remove Item") != MsgResult::Yes)
    return -1;
  project.RemoveFile(TrimOffComment(nodes[static_cast<size_t>(pos)].text));
  return pos;
}

int DeleteSelected(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& key,
                   ProjectClass& project, bool confirmRemoval, const datafiles::DataFileHooks* hooks) {
  const int pos = FileNodePosition(ui, nodes, key, "You can't delete this item");
  if (pos < 0) return -1;
  const TreeNode& n = nodes[static_cast<size_t>(pos)];
  const std::string path = NodeFilePath(n.text);
  // Comes before the questions, so a file being recorded is refused without asking the user
  // anything.
  if (datafiles::FileOpenForRun(hooks, path)) {
    ui.MsgBox(RecordingFileText(path), MsgButtons::OK, MsgIcon::Exclamation);
    return -1;
  }
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  bool toTrash = true;
  // A file whose size cannot be read skips this question and keeps the trash as its way out.
  // Exactly 104857600 bytes is not yet large; one byte more is.
  if (!ec && size > kLargeFileBytes) {
    const MsgResult a = ui.MsgBox(kLargeFileQuestion, MsgButtons::YesNoCancel, MsgIcon::Question);
    if (a == MsgResult::Cancel) return -1;
    // Yes means the trash and No means permanent deletion, so No does not stop the command here;
    // only Cancel does.
    toTrash = a == MsgResult::Yes;
  }
  if (confirmRemoval &&
      ui.MsgBox(kRemoveQuestion, MsgButtons::YesNo, MsgIcon::Question, "Remove Item") != MsgResult::Yes)
    return -1;
  // A file already gone from disk only loses its entry.
  if (std::filesystem::exists(path, ec)) {
    if (toTrash) {
      if (!SendFileToRecycleBin(ui, path, false, false)) return -1;  // the move said why
    } else if (!std::filesystem::remove(path, ec) || ec) {
      // remove also returns false without an error code when there was nothing to remove, hence
      // the substitute text.
      ui.MsgBox("The file " + path + " could not be deleted: " + (ec ? ec.message() : std::string("unknown error")),
                MsgButtons::OK, MsgIcon::Critical);
      return -1;
    }
  }
  // Reached only when the move or deletion did not fail or no file was found, so a failed deletion
  // keeps the entry.
  project.RemoveFile(TrimOffComment(n.text));
  return pos;
}

std::string AddSelected(const std::vector<TreeNode>& nodes, const std::string& key, ProjectClass& project,
                        std::string path) {
  const TreeNode* n = FindNode(nodes, key);
  // Only the experiment branch itself supplies a parent. A data node below it, its edit node or an
  // unknown key gives an empty parent.
  const std::string parent = n && n->image == "experiment" ? NodeFilePath(n->text) : std::string{};
  project.AddFile(path, parent, true, true);
  return path;
}

std::string SelectedFilePath(const std::vector<TreeNode>& nodes, const std::string& key) {
  const TreeNode* n = FindNode(nodes, key);
  if (!n) return {};
  // An edit node has no path in its label, so the lookup moves up to the experiment it hangs
  // under.
  if (n->key.rfind("edit", 0) == 0) n = FindNode(nodes, n->parent);
  if (!n || n->key == "project" || n->key == "other") return {};
  return NodeFilePath(n->text);
}

bool IsExperimentNode(const std::vector<TreeNode>& nodes, const std::string& key) {
  const TreeNode* n = FindNode(nodes, key);
  // Edit nodes are turned away first because SelectedFilePath would resolve them to their
  // experiment and the id test would then pass.
  if (!n || n->key.rfind("edit", 0) == 0) return false;
  const std::string path = SelectedFilePath(nodes, key);
  return !path.empty() && GetFileID(path) == "Galvora_Experiment";
}

}  // namespace projectwindow
