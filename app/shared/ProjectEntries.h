#pragma once
// GnrlFunc's project entry names: a project list entry's parent
// experiment prefix and a tree node's comment.
//
// An entry is "[parent]member" or "member": each part a stored name (one
// "\" and the path below the project folder, or a full path). It is read,
// written and made relative or absolute as a whole by the functions here,
// so that every reader finds the same member and the same parent, whatever
// characters the experiment's name holds (brackets and dots too).
#include <functional>
#include <string>
#include <string_view>

// The two parts of a list entry. `member` is trimmed; `parent` is the text
// inside the prefix as stored (empty without a prefix).
struct ProjectEntryParts {
  bool prefixed = false;
  std::string parent;
  std::string member;
};

// True when `parent` (the text inside a prefix) names an experiment the
// project lists.
using ListedExperiment = std::function<bool(const std::string& parent)>;

// The parts of a trimmed entry. Only an entry that begins with "[" and
// holds a "]" after it has a prefix. The prefix ends at the "]" that
// leaves, in this order of preference: a parent the project lists (when
// `listed` is given); a parent ending in an experiment file's extension
// (".exp", any letter case) before a member that begins as a stored name
// does ("\", "/" or a drive letter and ":"); any parent before such a
// member; the first "]". The first such "]" of the most preferred kind is
// taken.
ProjectEntryParts SplitProjectEntry(std::string_view entry, const ListedExperiment& listed = nullptr);

// The entry with `convert` applied to its member and to its parent alike
// (CreateRelativePath or CreateAbsolutePath against one folder): both
// parts change their form together.
std::string ConvertProjectEntry(std::string_view entry, const std::function<std::string(const std::string&)>& convert,
                                const ListedExperiment& listed = nullptr);

// The entry to store for `member` filed under `parent` (both stored names;
// an empty parent files it under no experiment): "[parent]member" when the
// record can hold it whole and it reads back as these two parts (with and
// without `listed`); otherwise the member alone, which still names its own
// file; empty when not even the member can be stored as it is.
std::string StorableProjectEntry(const std::string& parent, const std::string& member,
                                 const ListedExperiment& listed = nullptr);

// The text an entry is stored as when `entry` itself cannot be: the entry
// when it fits, else its member alone when that fits, else empty.
std::string StorableProjectEntry(const std::string& entry, const ListedExperiment& listed = nullptr);

// "[parent.exp]member.tsc": the entry has a parent experiment prefix.
bool HasParentExperiment(const std::string& sFullFile);
// The parent inside the prefix (the first character stands for the "[");
// a text without a "]" after its first character is an error.
std::string GetParentExperiment(const std::string& sFullFile);
// The member's own path, trimmed.
std::string TrimOffParentExperiment(const std::string& sFullFile);
// "[parent]member": the entry text of a member of the parent experiment.
std::string WithParentExperiment(const std::string& parent, const std::string& member);
// A tree node text without its trailing " [comment]".
std::string TrimOffComment(const std::string& sFullFile);
