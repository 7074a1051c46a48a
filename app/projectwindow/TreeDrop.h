#pragma once
// Moving a file between experiments by dragging its node in the project
// tree, and files dropped from other programs.
#include <functional>
#include <string>
#include <vector>

#include "ProjectTree.h"

class ProjectClass;
namespace platform {
class Ui;
}

namespace projectwindow {

// Only files directly under an experiment branch or "Other Files" move.
bool CanDrag(const std::vector<TreeNode>& nodes, const std::string& key);
// The drop target accepts a file: an experiment branch, "Other Files" or a
// file of the Other list.
bool AcceptsDrop(const std::vector<TreeNode>& nodes, const std::string& key);

// Files the dragged node under the target experiment, or out of every
// experiment for an "other" target. Only the entry of the list that the
// dragged node's key names changes; an experiment file is refused with a
// message. False when nothing is to be done (dropped on itself or on no
// node): the tree needs no refresh.
bool ApplyDrop(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& draggedKey,
               const std::string& targetKey, ProjectClass& project,
               const std::function<std::string(const std::string&)>& fileId);

// Files dropped from another program join the project without a parent.
void AddDroppedFiles(const std::vector<std::string>& paths, ProjectClass& project);

}  // namespace projectwindow
