#pragma once
// A command that keeps the open project from its first question to its
// last write (a run's start, a snapshot, a temperature sweep) holds it:
// while held, the project is neither loaded over nor replaced, so the
// files the command settled and the project it files its results in stay
// the ones it started with. Commands that would change the project ask
// RefuseProjectChange first; the project's own Load asks it too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Ui;
}

// The holds on one project record. A copy of a record is a record of its
// own, unheld; a record assigned another's contents keeps its own holds.
class ProjectHolds {
 public:
  ProjectHolds() = default;
  ProjectHolds(const ProjectHolds&) {}
  ProjectHolds& operator=(const ProjectHolds&) { return *this; }

  // What holds the project now, as the refusal names it ("an experiment is
  // being started"); empty while nothing holds it.
  std::string HeldBy() const { return list_->empty() ? std::string() : list_->front().what; }

 private:
  friend class ProjectHold;
  struct Entry {
    uint64_t id;
    std::string what;
  };
  struct List : std::vector<Entry> {
    uint64_t next = 1;
  };
  std::shared_ptr<List> list_ = std::make_shared<List>();
};

// One command's hold for as long as it lives. `what` names the command as
// the refusal tells it. The hold may outlive the record it holds.
class ProjectHold {
 public:
  ProjectHold(ProjectHolds& holds, std::string what);
  ~ProjectHold();
  ProjectHold(const ProjectHold&) = delete;
  ProjectHold& operator=(const ProjectHold&) = delete;

 private:
  std::weak_ptr<ProjectHolds::List> list_;
  uint64_t id_ = 0;
};

// What holds name themselves by.
inline constexpr const char* kHeldByStart = "an experiment is being started";
inline constexpr const char* kHeldBySnapshot = "a snapshot is being generated";
inline constexpr const char* kHeldBySweep = "a temperature sweep is running";

// "The project cannot be changed while <what>. ..." as the refusal says it.
std::string ProjectHeldText(const std::string& heldBy);

// True when a command holds the project: the user has been told why the
// project cannot be changed now, and nothing was changed.
bool RefuseProjectChange(platform::Ui& ui, const ProjectHolds& holds);
