#pragma once
// Taking files out of the project, deleting them and filing them in, on the
// project tree's selected node.
#include <cstdint>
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

// Files larger than this are asked about before they go to the trash.
inline constexpr std::uintmax_t kLargeFileBytes = 104857600;

inline constexpr const char* kRemoveQuestion = "Are you sure you wish to remove the selected file from your project?";
inline constexpr const char* kLargeFileQuestion =
    "This file is very large!\r\n\r\nWould you like to place it in the Recycle Bin?\r\n\r\nClick 'No' to "
    "permanently delete the file.";

// The position of the selected node in `nodes` when it stands for a file
// of its own; with nothing selected a beep, for the root, "Other Files" or
// an edit node the refusal message, and -1. The beep and the message go to
// `ui`, as do the questions and messages of the commands below.
int FileNodePosition(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& key, const std::string& refusal);

// A running experiment records into the file: it may be neither deleted
// nor renamed.
std::string RecordingFileText(const std::string& path);

// Takes the selected node's entry out of the project (the file stays on
// disk), after the confirmation question when the option asks for it.
// Returns the position of the removed node in `nodes`, or -1 when nothing
// was removed. The caller refreshes the tree, selects the node just above
// and saves the project.
int RemoveSelected(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& key,
                   ProjectClass& project, bool confirmRemoval);

// Deletes the selected node's file (to the trash, or for good when the
// user says so for a large file) and removes its entry. Every question is
// asked before the file is touched; a file that a run records into, or one
// that cannot be moved or deleted, keeps its entry. Returns as
// RemoveSelected. The hooks answer whether a run records into the file.
int DeleteSelected(platform::Ui& ui, const std::vector<TreeNode>& nodes, const std::string& key,
                   ProjectClass& project, bool confirmRemoval, const datafiles::DataFileHooks* hooks);

// Files the file into the project, under the selected experiment when an
// experiment branch is selected. Returns the name AddFile left (that of the
// copy when the file was copied into the project folder).
std::string AddSelected(const std::vector<TreeNode>& nodes, const std::string& key, ProjectClass& project,
                        std::string path);

// True when the node stands for a file whose id is an experiment (the
// pop-up's run and snapshot items).
bool IsExperimentNode(const std::vector<TreeNode>& nodes, const std::string& key);

// The file a node stands for; an edit node stands for its experiment's.
std::string SelectedFilePath(const std::vector<TreeNode>& nodes, const std::string& key);

}  // namespace projectwindow
