#pragma once
// What the experiment library keeps for a program session: the open
// project and the project windows installed for it. Composed after the
// session's own state (session/Session.h) by the program, the try-out and
// the tests' fixtures.
#include <memory>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"

struct PromptOptionsType;
class RecentFileList;
namespace app {
class Session;
}
namespace platform {
struct Services;
}

struct ExperimentState {
  // The project is made with the installed windows, the prompt options and
  // the recent files, and becomes the source of the project folder of
  // `services` (the session's).
  ExperimentState(const PromptOptionsType& prompts, RecentFileList& recentFiles, platform::Services& services);
  ~ExperimentState();
  ExperimentState(const ExperimentState&) = delete;
  ExperimentState& operator=(const ExperimentState&) = delete;

  // The project windows installed by the project window (nullptr: none is
  // loaded).
  ProjectWindows* installedWindows = nullptr;
  // The windows the project shows in: the installed ones at the time of
  // each call, or ones of which none is loaded.
  std::unique_ptr<ProjectWindows> windows;
  ProjectClass project;

 private:
  platform::Services& services_;
};

// Composes the session's experiment state from its options, recent files
// and services.
ExperimentState& ComposeExperimentState(app::Session& session);
