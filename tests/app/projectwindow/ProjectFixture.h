#pragma once
// Builds projects with given raw list entries, and file facts by file name.
#include <map>
#include <string>
#include <vector>

#include "projectwindow/ProjectTree.h"
#include "experiment/Project.h"
#include "shared/TextHelpers.h"

namespace projecttest {

inline const char* IdOf(ProjectList l) {
  switch (l) {
    case ProjectList::Schedule: return "Galvora_Schedule";
    case ProjectList::Experiment: return "Galvora_Experiment";
    case ProjectList::Data: return "Galvora_Data";
    case ProjectList::Graph: return "Galvora_Graph";
    case ProjectList::Report: return "Galvora Experiment Report";
    default: return "Something_Else";
  }
}

// Puts the entries into the list exactly as given (prefixes and all).
inline void SetList(ProjectClass& p, ProjectList l, const std::vector<std::string>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string placeholder = "/placeholder/" + std::to_string(static_cast<int>(l)) + "_" + std::to_string(i);
    p.AddFile(placeholder, "", false, false, IdOf(l));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    p.SetIndex(l, static_cast<int16_t>(i));
    p.SetEntry(l, entries[i]);
  }
}

// The entries of a list in order, without the padding they are kept with.
inline std::vector<std::string> Entries(ProjectClass& p, ProjectList l) {
  std::vector<std::string> e;
  for (int i = 0; i < p.Count(l); ++i) {
    p.SetIndex(l, static_cast<int16_t>(i));
    e.push_back(TrimString(p.Entry(l)));
  }
  return e;
}

inline std::string FileName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Facts by file name; a name not listed is a missing file.
class FakeFacts : public projectwindow::ProjectFileFacts {
 public:
  std::map<std::string, std::string> comments;
  std::map<std::string, std::string> sizes;
  std::optional<std::string> ExperimentComment(const std::string& path) const override { return Find(comments, path); }
  std::optional<std::string> ScheduleComment(const std::string& path) const override { return Find(comments, path); }
  std::string SizeAndDate(const std::string& path) const override { return Find(sizes, path).value_or(""); }

 private:
  static std::optional<std::string> Find(const std::map<std::string, std::string>& m, const std::string& path) {
    auto it = m.find(FileName(path));
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace projecttest
