#pragma once
// Renaming the selected project file on disk and copying it under a new
// name, with the project's list entries that name it rewritten.
#include <string>
#include <vector>

#include "ProjectTree.h"

class ProjectClass;
namespace platform {
class Ui;
}
namespace datafiles {
struct DataFileHooks;
}

namespace projectwindow {

// The save dialog's filter by the kind of node ("sch", "exp", "dat", ...).
std::string RenameFilter(const std::string& nodeKey);

// Points the first entry named `oldName` (lists in the order schedule,
// experiment, data, graph, report, other) at `newEntry`, keeping its parent
// prefix; a renamed experiment takes every entry filed under it along.
// True when an entry was rewritten.
bool RewriteEntries(ProjectClass& project, const std::string& oldName, const std::string& newEntry);

enum class FileAction { Rename, Copy };

// Asks for the new name (on `ui`, which shows its messages too) and renames or copies the selected node's file.
// Choosing the file itself changes nothing. Another file under the new
// name is replaced only by the complete result (a rename over it, or a
// finished copy renamed over it), so a failure leaves both files whole.
// Returns the position of the node in `nodes` when the project's lists
// changed (the caller refreshes, selects that position and saves), else -1.
// The hooks answer whether a run records into the file.
int RenameOrCopySelected(platform::Ui& ui, FileAction action, const std::vector<TreeNode>& nodes,
                         const std::string& key, ProjectClass& project, const datafiles::DataFileHooks* hooks);

}  // namespace projectwindow
