/*
 * Turns the project's lists into a flat vector of nodes that refer to their parents by key, and
 * answers lookups on that vector. The root comes first, then the experiments with their edit
 * nodes, then "Other Files", then the entries of the remaining lists, so a parent stands before
 * its children. Labels are an entry plus a bracketed suffix, a comment or a size and date obtained
 * through ProjectFileFacts; the functions that need the file strip that suffix again. Building
 * moves the project's list cursors and can rewrite entries, so it is not a read-only pass over the
 * project.
 */
#include "ProjectTree.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "schedule/Schedule.h"
#include "shared/Conversions.h"
#include "shared/DbgTrace.h"
#include "shared/DialogPaths.h"
#include "shared/FileHeads.h"
#include "shared/Folders.h"
#include "shared/Format.h"
#include "shared/PathText.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"

namespace projectwindow {

namespace {

// Counted in characters, not bytes.
constexpr size_t kCommentChars = 32;

// With alwaysBrackets an empty suffix still shows, as in "a.dat []"; without it the bare name is
// returned.
std::string WithSuffix(const std::string& name, const std::string& inBrackets, bool alwaysBrackets) {
  if (!alwaysBrackets && inBrackets.empty()) return name;
  return name + " [" + inBrackets + "]";
}

}  // namespace

// Besides "Other Files" only one branch is remembered, the one expanded last. It is kept by its
// full label, so a label that changes, for instance through a new comment, no longer matches.
void ExpansionMemory::Expanded(const std::string& nodeText) {
  if (nodeText == "Other Files")
    otherFilesExpanded = true;
  else
    lastExpandedNodeText = nodeText;
}

// Collapsing any other branch leaves the remembered label in place.
void ExpansionMemory::Collapsed(const std::string& nodeText) {
  if (nodeText == "Other Files") otherFilesExpanded = false;
}

std::string TreeComment(const std::string& comment) {
  std::string c = TrimString(comment);
  // Cut after 32 characters, never inside a multi-byte character.
  size_t chars = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    if ((static_cast<unsigned char>(c[i]) & 0xC0) != 0x80) {
      // Byte i starts character 33 here, so the cut keeps all bytes of character 32. Text of 32
      // characters or fewer comes back whole, apart from the trimming.
      if (chars == kCommentChars) return c.substr(0, i);
      ++chars;
    }
  }
  return c;
}

// A missing file, another file id, a failed load and an exception all give nullopt, so one bad
// file costs its label the comment and does not stop the tree from being built.
std::optional<std::string> DiskFileFacts::ExperimentComment(const std::string& path) const {
  try {
    if (!FileExists(path) || GetFileID(path) != "Galvora_Experiment") return std::nullopt;
    ExperimentClass e(project_);
    if (!e.Load(ui_, path)) return std::nullopt;
    return e.Comment();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> DiskFileFacts::ScheduleComment(const std::string& path) const {
  try {
    if (!FileExists(path) || GetFileID(path) != "Galvora_Schedule") return std::nullopt;
    ScheduleClass s;
    // The callback passes a path on to the project, so loading a schedule for its comment can
    // change the project's default schedule name if Load calls it.
    if (!s.Load(ui_, path, [this](const std::string& p) { project_.SetScheduleDefaultFileName(p); })) return std::nullopt;
    return s.Comment();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string DiskFileFacts::SizeAndDate(const std::string& path) const {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return {};
  const auto written = std::filesystem::last_write_time(path, ec);
  if (ec) return {};
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it becomes a date.
  const auto sys = std::chrono::file_clock::to_sys(written);
  // The size formatter is given a 32-bit value; anything larger is held at 2147483647 bytes, so a
  // 3 GB file shows as about 2 GB instead of wrapping to a negative size.
  const int32_t bytes = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
  return ConvertFileSizeToKiloMegs(bytes, decimalChar_) + ", " +
         GeneralDateText(OleDateFromTimePoint(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys)));
}

namespace {

// The project's experiments as tree nodes, and the node of each
// experiment file by its full path: an entry is listed under the
// experiment its parent resolves to.
class ExperimentNodes {
 public:
  // Appends the experiment nodes to `nodes` as it goes and fills keys_ for KeyOf. The project's
  // experiment cursor is left on the last index it was set to.
  ExperimentNodes(ProjectClass& project, const TreeOptions& options, const ExpansionMemory& memory,
                  const ProjectFileFacts& facts, std::vector<TreeNode>& nodes)
      : folder_(project.ProjectFolder()) {
    for (int i = 0; i < project.ExperimentCount(); ++i) {
      std::string entry;
      try {
        project.SetExperimentIndex(static_cast<int16_t>(i));
        entry = TrimString(project.Experiment());
      } catch (const std::exception& e) {
        // The entry is left out of the tree; the project keeps it.
        DbgBox("Project entry " + std::to_string(i + 1) + " not shown: " + e.what());
      }
      if (entry.empty()) continue;
      // The number is the index in the project's list, not a running count of nodes: if entry 1 is
      // empty, the keys go from "experimentitem0" to "experimentitem2".
      const std::string key = "experimentitem" + std::to_string(i);
      // emplace keeps an existing key, so when a file is listed twice its entries gather under the
      // first of the two nodes.
      keys_.emplace(CreateAbsolutePath(entry, folder_), key);
      std::string comment;
      if (auto c = facts.ExperimentComment(CreateAbsolutePath(entry))) comment = TreeComment(*c);
      TreeNode branch{key, WithSuffix(entry, comment, false), "experiment", "project"};
      // Without the collapse option every branch opens; with it only the one whose whole label,
      // comment included, was expanded last.
      branch.expanded = !options.collapse || branch.text == memory.lastExpandedNodeText;
      nodes.push_back(branch);
      if (options.editIcon) nodes.push_back({"edit" + std::to_string(i), "Edit this experiment", "edit", key, false});
    }
  }
  // The node of the experiment `parent` names; empty for none.
  std::string KeyOf(const std::string& parent) const {
    const std::string p = TrimString(parent);
    if (p.empty()) return {};
    // Both sides are made absolute against the same project folder, so a relative and a full
    // spelling of one file can meet.
    auto it = keys_.find(CreateAbsolutePath(p, folder_));
    return it == keys_.end() ? std::string() : it->second;
  }

 private:
  std::string folder_;
  std::unordered_map<std::string, std::string> keys_;  // the first experiment node of each file
};

// The node the entry at the list's cursor is listed under: its
// experiment's, or "other". A prefix that names no experiment of the
// project is dropped from the entry.
std::string ParentKey(ProjectClass& project, ProjectList l, const ProjectEntryParts& parts,
                      const ExperimentNodes& experiments) {
  if (!parts.prefixed) return "other";
  const std::string key = experiments.KeyOf(parts.parent);
  if (!key.empty()) return key;
  // Writes at the list's current index, so the caller must have set the cursor to this very entry.
  // The change stays in the project after the tree is built.
  project.SetEntry(l, parts.member);
  return "other";
}

}  // namespace

std::vector<TreeNode> BuildProjectTree(ProjectClass& project, const TreeOptions& options,
                                       const ExpansionMemory& memory, const ProjectFileFacts& facts) {
  std::vector<TreeNode> nodes;
  nodes.push_back({"project", "Project '" + TrimString(project.Name()) + "'", "project", "", true});
  // Constructing this object is what adds the experiment branches, so it has to stand between the
  // root and "Other Files". The entries below need its finished key map to find their parents.
  const ExperimentNodes experiments(project, options, memory, facts, nodes);
  nodes.push_back({"other", "Other Files", "other", "project", !options.collapse || memory.otherFilesExpanded});
  const ListedExperiment listed = project.Listed();

  struct Kind {
    ProjectList list;
    const char* prefix;
    const char* image;
  };
  static constexpr Kind kinds[] = {{ProjectList::Schedule, "scheduleitem", "schedule"},
                                   {ProjectList::Data, "dataitem", "data"},
                                   {ProjectList::Graph, "graphitem", "graph"},
                                   {ProjectList::Report, "reportitem", "report"},
                                   {ProjectList::Other, "otheritem", "other"}};
  for (const Kind& kind : kinds) {
    for (int i = 0; i < project.Count(kind.list); ++i) {
      std::string entry;
      try {
        // Sets the cursor that Entry reads here and that ParentKey may write through below.
        project.SetIndex(kind.list, static_cast<int16_t>(i));
        entry = TrimString(project.Entry(kind.list));
      } catch (const std::exception&) {
        // An entry that cannot be read is left out; the later ones keep their own indexes in their
        // keys.
        continue;
      }
      if (entry.empty()) continue;
      const ProjectEntryParts parts = SplitProjectEntry(entry, listed);
      const std::string parent = ParentKey(project, kind.list, parts, experiments);
      const std::string& name = parts.member;
      std::string text = name;
      // Built from the member part, since a prefixed entry also names its experiment and is not a
      // path as a whole.
      const std::string path = CreateAbsolutePath(name);
      if (kind.list == ProjectList::Schedule) {
        if (auto c = facts.ScheduleComment(path)) text = WithSuffix(name, TreeComment(*c), false);
      } else if (kind.list == ProjectList::Data) {
        // Data labels have brackets even when the size and date are unknown, unlike schedules,
        // which get them only for a comment.
        text = WithSuffix(name, facts.SizeAndDate(path), true);
      }
      nodes.push_back({kind.prefix + std::to_string(i), text, kind.image, parent, false});
    }
  }
  return nodes;
}

std::string ProjectCaption(const ProjectClass& project) {
  const std::string saved = TrimString(project.LastSaveLocation());
  if (saved.empty()) return "Project Viewer";
  return "Project Viewer : " + TrimPath(saved);
}

// Updates the labels in place and returns the keys of those that changed, so the caller can limit
// its redrawing to them.
std::vector<std::string> RefreshRecordingSizes(std::vector<TreeNode>& nodes, const std::vector<std::string>& recording,
                                               const ProjectFileFacts& facts) {
  std::vector<std::string> changed;
  for (TreeNode& n : nodes) {
    if (n.image != "data" || n.key.rfind("dataitem", 0) != 0) continue;
    const std::string path = NodeFilePath(n.text);
    // A plain text comparison: `recording` must hold full paths spelled as CreateAbsolutePath
    // gives them, or the node is passed over.
    if (std::find(recording.begin(), recording.end(), path) == recording.end()) continue;
    // The old suffix comes off first; otherwise each refresh would add another pair of brackets.
    const std::string text = WithSuffix(TrimOffComment(n.text), facts.SizeAndDate(path), true);
    if (text == n.text) continue;
    n.text = text;
    changed.push_back(n.key);
  }
  return changed;
}

std::string ShownNodeText(const std::string& text) {
  const std::string path = TrimOffComment(text);
  // The suffix is cut out by the length of the trimmed path, which is right only if the label
  // starts with that path. If it does not, the label is shown unchanged.
  if (text.compare(0, path.size(), path) != 0) return text;
  return ShownProjectEntry(path) + text.substr(path.size());
}

std::string NodeFilePath(const std::string& nodeText) { return CreateAbsolutePath(TrimOffComment(nodeText)); }

// The pointer refers into `nodes` and is good only until that vector is changed or destroyed. A
// key that is not there gives null, which callers must check.
const TreeNode* FindNode(const std::vector<TreeNode>& nodes, const std::string& key) {
  for (const TreeNode& n : nodes)
    if (n.key == key) return &n;
  return nullptr;
}

// Looks at direct children only, and gives false for an unknown key.
bool HasChildren(const std::vector<TreeNode>& nodes, const std::string& key) {
  for (const TreeNode& n : nodes)
    if (n.parent == key) return true;
  return false;
}

}  // namespace projectwindow
