/*
 * Decides which tree rows can be dragged and which take a drop, and carries a drop out by refiling
 * the dragged entry under another experiment or under none. A row's picture tells what it is, and
 * its key gives the list and position to change, so the rows must match the project's present
 * lists. Paths handed to AddDroppedFiles bypass the rows and are added to the project one by one.
 */
#include "TreeDrop.h"

#include <vector>

#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"

namespace projectwindow {

namespace {

// The list a file node's key names; false for any other node.
bool ListOfKey(const std::string& key, ProjectList& list) {
  // Experiments have no row here, so their keys give false and leave list unset.
  static const std::pair<const char*, ProjectList> prefixes[] = {{"scheduleitem", ProjectList::Schedule},
                                                                 {"dataitem", ProjectList::Data},
                                                                 {"graphitem", ProjectList::Graph},
                                                                 {"reportitem", ProjectList::Report},
                                                                 {"otheritem", ProjectList::Other}};
  for (const auto& [prefix, l] : prefixes)
    if (key.rfind(prefix, 0) == 0) {
      list = l;
      return true;
    }
  return false;
}

}  // namespace

// The parent's picture decides, not the node's own: a data file under an "experiment" parent can
// be dragged, one under a "data" parent cannot.
bool CanDrag(const std::vector<TreeNode>& nodes, const std::string& key) {
  const TreeNode* n = FindNode(nodes, key);
  if (!n || n->key == "project") return false;
  const TreeNode* parent = FindNode(nodes, n->parent);
  return parent && (parent->image == "experiment" || parent->image == "other");
}

// ApplyDrop tests for the same two pictures, so a change here has to be made there too.
bool AcceptsDrop(const std::vector<TreeNode>& nodes, const std::string& key) {
  const TreeNode* n = FindNode(nodes, key);
  return n && (n->image == "experiment" || n->image == "other");
}

// False means only that a node was not found or both have the same text, as when a node is dropped
// on itself. True also covers refused drops and those that change nothing.
bool ApplyDrop(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& draggedKey,
               const std::string& targetKey, ProjectClass& project,
               const std::function<std::string(const std::string&)>& fileId) {
  const TreeNode* d = FindNode(nodes, draggedKey);
  const TreeNode* t = FindNode(nodes, targetKey);
  if (!d || !t || t->text == d->text) return false;
  DbgBox(d->text + " (Key = " + d->key + ") dropped on " + TrimOffComment(t->text) + " (Key = " + t->key + ")");
  if (t->image != "experiment" && t->image != "other") return true;
  const std::string name = TrimOffComment(d->text);
  // The kind is asked of the file, not the key, so an experiment listed among the other files is
  // refused too.
  if (fileId(CreateAbsolutePath(name)) == "Galvora_Experiment") {
    ui.Beep();
    ui.MsgBox(t->image == "experiment" ? "You can't place an experiment underneath another experiment"
                                       : "You can't place an experiment here",
              platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return true;
  }
  ProjectList list;
  if (!ListOfKey(d->key, list)) return true;
  // SetEntry writes at the position chosen here: "scheduleitem3" selects entry 3 of the schedule
  // list.
  project.SetIndex(list, static_cast<int16_t>(ExtractVal(d->key)));
  // Filed under the experiment whole, or under no experiment where its
  // prefix keeps the entry from being stored whole.
  const std::string entry = project.StorableEntry(t->image == "experiment" ? TrimOffComment(t->text) : std::string(), name);
  // An empty result leaves the entry filed as it was.
  if (!entry.empty()) project.SetEntry(list, entry);
  return true;
}

void AddDroppedFiles(const std::vector<std::string>& paths, ProjectClass& project) {
  // Each file added saves the project; a project file the user keeps as
  // another program saved it ends the adding.
  ProjectClass::SaveCommand saves(project);
  for (std::string path : paths) {
    // Checked before each file, so those already added stay and only the rest are skipped.
    if (saves.Kept()) break;
    project.AddFile(path, "", false, true);
  }
}

}  // namespace projectwindow
