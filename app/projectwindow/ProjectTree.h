#pragma once
// The project tree's content as a function of the open project: one row per
// node with its key, text, picture key, parent key and whether it opens
// expanded. Keys follow list positions ("scheduleitem3" is entry 3 of the
// schedule list), so every command finds its entry from the selected key.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ProjectClass;
namespace platform {
class Ui;
}

namespace projectwindow {

struct TreeNode {
  std::string key{};
  std::string text{};
  std::string image{};   // "project", "experiment", "edit", "schedule", "data", "graph", "report", "other"
  std::string parent{};  // "" for the root
  bool expanded = false;
};

struct TreeOptions {
  bool collapse = false;  // branches start collapsed unless remembered
  bool editIcon = false;  // an "Edit this experiment" node under each experiment
};

// Which branches the user opened while the window is loaded.
struct ExpansionMemory {
  std::string lastExpandedNodeText{};
  bool otherFilesExpanded = false;
  void Expanded(const std::string& nodeText);
  void Collapsed(const std::string& nodeText);
};

// What the tree shows of a member file besides its name. A file that is
// missing, of another kind or unreadable has no comment and no size: the
// tree shows the entry alone (the file's own window reports the fault when
// it is opened), never a message box at each refresh.
class ProjectFileFacts {
 public:
  virtual ~ProjectFileFacts() = default;
  virtual std::optional<std::string> ExperimentComment(const std::string& path) const = 0;
  virtual std::optional<std::string> ScheduleComment(const std::string& path) const = 0;
  // "<size>, <date>" of a data file; "" when its length or date cannot be read.
  virtual std::string SizeAndDate(const std::string& path) const = 0;
};

// Reads the facts from the files on disk, quietly; sizes are written with
// the user's decimal character. An experiment read for its comment becomes
// the project's last experiment file, and a schedule read for its comment
// its last schedule file, as every experiment or schedule loaded does; the
// loads show their status on `ui`.
class DiskFileFacts : public ProjectFileFacts {
 public:
  DiskFileFacts(platform::Ui& ui, ProjectClass& project, char decimalChar)
      : ui_(ui), project_(project), decimalChar_(decimalChar) {}
  std::optional<std::string> ExperimentComment(const std::string& path) const override;
  std::optional<std::string> ScheduleComment(const std::string& path) const override;
  std::string SizeAndDate(const std::string& path) const override;

 private:
  platform::Ui& ui_;
  ProjectClass& project_;
  char decimalChar_;
};

// The comment as the tree shows it: trimmed, at most 32 characters.
std::string TreeComment(const std::string& comment);

// Builds the rows, parents before children. An entry whose parent prefix
// names no experiment of the project loses the prefix in the project (in
// memory only; the project is not saved).
std::vector<TreeNode> BuildProjectTree(ProjectClass& project, const TreeOptions& options,
                                       const ExpansionMemory& memory, const ProjectFileFacts& facts);

// The window's caption: "Project Viewer", with the shortened project file
// path once the project has one.
std::string ProjectCaption(const ProjectClass& project);

// The file a node stands for: its text without the bracketed ending, made
// absolute against the project folder.
std::string NodeFilePath(const std::string& nodeText);

// The data nodes of files that runs are recording into get their size and
// date read again, so a file shows its size as it grows. Returns the keys
// of the nodes whose text changed.
std::vector<std::string> RefreshRecordingSizes(std::vector<TreeNode>& nodes, const std::vector<std::string>& recording,
                                               const ProjectFileFacts& facts);

// A node's text as the tree shows it: a project-relative entry
// ("\\Data\\cell.dat [2.0 kB, ...]") as Linux writes a relative path
// ("Data/cell.dat [2.0 kB, ...]"); the bracketed ending as it is.
std::string ShownNodeText(const std::string& text);

const TreeNode* FindNode(const std::vector<TreeNode>& nodes, const std::string& key);
bool HasChildren(const std::vector<TreeNode>& nodes, const std::string& key);

}  // namespace projectwindow
