#include <algorithm>
#include <unordered_set>

#include "experiment/Project.h"
#include "hardware/HardwareRecord.h"
#include "shared/DbgTrace.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/StoredNames.h"
#include "shared/TextHelpers.h"

// The project's list entries: each read and stored as a whole by the
// rule of shared/ProjectEntries.h, its prefix read against the
// experiments the project lists.

std::string ProjectClass::Entry(ProjectList l) const {
  const ProjectFileList& f = list(l);
  if (f.Index < 0 || static_cast<size_t>(f.Index) >= f.entries.size())
    hardware::SubscriptOutOfRange();
  return f.entries[static_cast<size_t>(f.Index)].Get();
}

bool ProjectClass::SetEntry(ProjectList l, const std::string& v) {
  ProjectFileList& f = list(l);
  if (f.Index < 0 || static_cast<size_t>(f.Index) >= f.entries.size())
    hardware::SubscriptOutOfRange();
  // Stored whole or not at all: a cut entry would name another file.
  const std::string stored = StoredNameProblem(v).empty() ? v : StorableProjectEntry(v, Listed());
  if (stored.empty() && !TrimString(v).empty()) return false;
  if (stored != v) DbgBox("Project entry filed without its experiment, which it cannot be stored with: " + v);
  f.entries[static_cast<size_t>(f.Index)].Set(stored);
  return true;
}

namespace {
// True when a trimmed parent names one of `experiments` (entries of the
// Experiment list), both resolved against `folder`.
ListedExperiment ListedAmong(const std::vector<std::string>& experiments, const std::string& folder) {
  std::unordered_set<std::string> resolved;
  for (const std::string& e : experiments)
    if (!TrimString(e).empty()) resolved.insert(CreateAbsolutePath(TrimString(e), folder));
  return [resolved = std::move(resolved), folder](const std::string& parent) {
    const std::string p = TrimString(parent);
    return !p.empty() && resolved.count(CreateAbsolutePath(p, folder)) > 0;
  };
}
}  // namespace

ListedExperiment ProjectClass::Listed() const {
  const ProjectFileList& f = list(ProjectList::Experiment);
  std::vector<std::string> experiments;
  const size_t n = std::min(f.entries.size(), static_cast<size_t>(std::max<int16_t>(f.Count, 0)));
  for (size_t i = 0; i < n; ++i)
    if (!f.entries[i].IsBlank()) experiments.push_back(f.entries[i].Get());
  return ListedAmong(experiments, ProjectFolder());
}

ProjectEntryParts ProjectClass::EntryParts(const std::string& entry) const {
  return SplitProjectEntry(entry, Listed());
}

std::string ProjectClass::StorableEntry(const std::string& parent, const std::string& member) const {
  return StorableProjectEntry(parent, member, Listed());
}

bool ProjectClass::NamesExperiment(const std::string& parent, const std::string& experiment) const {
  return ListedAmong({experiment}, ProjectFolder())(parent);
}

void ProjectClass::KeepReadEntries(const std::array<std::vector<std::string>, kProjectListCount>& read, int& dropped) {
  const std::string folder = ProjectFolder();
  const ListedExperiment listed =
      ListedAmong(read[static_cast<size_t>(ProjectList::Experiment)], folder);
  const auto relative = [&folder](const std::string& name) { return CreateRelativePath(name, folder); };
  // Resolved names of the entries kept so far, in every list: an entry
  // naming a file already kept is a duplicate and is dropped.
  std::unordered_set<std::string> kept;
  for (int k = 0; k < kProjectListCount; ++k) {
    ProjectFileList& f = lists_[static_cast<size_t>(k)];
    const size_t stored = static_cast<size_t>(std::max<int16_t>(f.Count, 0));
    f.entries.clear();
    for (const std::string& entry : read[static_cast<size_t>(k)]) {
      if (!kept.insert(CreateAbsolutePath(SplitProjectEntry(entry, listed).member, folder)).second) {
        ++dropped;
        continue;
      }
      f.entries.emplace_back().Set(ConvertProjectEntry(entry, relative, listed));
    }
    f.Count = static_cast<int16_t>(f.entries.size());
    f.entries.resize(std::max<size_t>(stored, 1));
  }
}

