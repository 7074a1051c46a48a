#pragma once
// What the project window's commands do with the selected node: opening
// its file in the window that shows such files, and running an experiment
// in the first free run slot.
#include <functional>
#include <string>
#include <vector>

#include "ProjectTree.h"

class ProjectClass;
class RunControl;

namespace app {
class RunService;
class WindowRegistry;
}  // namespace app

namespace run {
class StartCommandControls;
}

namespace projectwindow {

enum class OpenAction {
  Nothing,
  CannotOpen,            // "This item cannot be opened" + the node text or path
  NotFound,              // the file vanished since the tree was built
  NewExperimentEditor,   // an experiment branch opened from the menu
  ExperimentEditor,      // bring forward the editor of that file, else a new one
  ScheduleEditor,
  DataInformation,
  Graph,
  Report,                // shown as text in the program
  Shell,                 // the user's program for that kind of file
};

struct OpenDecision {
  OpenAction action = OpenAction::Nothing;
  std::string path{};     // the file to open
  std::string message{};  // the warning of CannotOpen and NotFound
};

// Decides what opening the node does. `fileId` reads a file's type id
// ("" for a missing file), `exists` says whether a file is there.
OpenDecision DecideOpen(const std::vector<TreeNode>& nodes, const std::string& selectedKey, bool doubleClick,
                        const std::function<std::string(const std::string&)>& fileId,
                        const std::function<bool(const std::string&)>& exists);

// Carries the decision out: the windows through the window registry it is
// given, the messages through the Ui it is given, other files through the
// Shell service. A program or desktop launcher is never started from the
// tree.
void CarryOutOpen(platform::Ui& ui, const OpenDecision& d, app::WindowRegistry& windows);

// True for a file the shell would run rather than open: an executable file
// or a .desktop launcher.
bool IsLaunchable(const std::string& path);

inline constexpr const char* kLaunchFailedText =
    "The file could not be launched. This was probably because the file extension was not associated with an "
    "application, the file was locked open by another program, or the file was of zero length";

// "You cannot run more than 16 experiments at the same time".
std::string TooManyRunsText();

// What running an experiment file works with: the run owner (its free
// slots and its start flag), the starter that puts an experiment into a
// slot, the start controls locked while the start lasts, the window
// registry (a temperature sweep opens its window), the project whose
// last experiment file the look at the experiment sets, and the Ui the
// busy pointer, the status line and the messages of the start go to.
struct RunFileContext {
  RunControl& runs;
  app::RunService& starter;
  run::StartCommandControls& controls;
  app::WindowRegistry& windows;
  ProjectClass& project;
  platform::Ui& ui;
};

// Runs the experiment file in the first free slot; does nothing for a file
// that is not an experiment. An experiment under temperature control opens
// its temperature sweep instead (-1: the sweep takes slots as it goes).
// While the start lasts the start controls are locked and the run owner's
// ExperimentStartInProgress is set. Returns the slot used, or -1.
int RunExperimentFile(const std::string& path, const RunFileContext& c);

}  // namespace projectwindow
