#pragma once
// What the project window and the project settings dialog work with,
// handed to their registration by the program
// (contexts/ProgramProjectwindowWindows.h) and by the tests: the program's
// window registry (a node opens its editor or viewer through it), the open
// project, the run owner, the option areas they read, the data files'
// hooks, the new-project flag, the slot that keeps the one project window
// and the tree service that works on it. Services offered after start-up
// and values the user may change in between are functions reached when
// used.
#include <QPointer>
#include <functional>
#include <string>

class ProjectClass;
class RunControl;
class frmProject;
struct PromptOptionsType;
struct ViewOptionsType;

namespace app {
class MainFrame;
class ProjectTreeService;
class RunService;
class Session;
class WindowRegistry;
}  // namespace app
namespace datafiles {
struct DataFileHooks;
}
namespace projectwindow {
class WindowTree;
}

// The project window's slot: the window while it is loaded. Composed with
// the other window slots, after the states the window uses.
struct ProjectWindowsState {
  QPointer<frmProject> window;
};

ProjectWindowsState& ComposeProjectWindowsState(app::Session& session);

struct ProjectWindowsContext {
  app::WindowRegistry& windows;
  ProjectClass& project;
  RunControl& runs;
  const ViewOptionsType& view;
  const PromptOptionsType& prompt;
  datafiles::DataFileHooks& dataFileHooks;
  // Set while the settings dialog is to make a new project.
  bool& newProjectPending;
  QPointer<frmProject>& window;
  // The tree service the registration attaches to these windows and offers.
  projectwindow::WindowTree& tree;
  std::function<char()> decimalChar;
  std::function<std::string()> dataFolder;
  std::function<app::RunService&()> runService;
  std::function<app::MainFrame&()> mainFrame;
  // The project tree service installed (the tree above, or a test's own).
  std::function<app::ProjectTreeService&()> projectTree;
  std::function<void(app::ProjectTreeService*)> offerProjectTree;
};

// Registers frmProject and the project pop-up's commands, attaches the tree
// service to the window and offers it.
void RegisterProjectForms(app::WindowRegistry& registry, const ProjectWindowsContext& cx);
// Registers frmPrSet.
void RegisterProjectSettingsForm(app::WindowRegistry& registry, const ProjectWindowsContext& cx);
// Both.
void RegisterProjectWindows(app::WindowRegistry& registry, const ProjectWindowsContext& cx);
