#pragma once
// The start dialog's rules: the list of the project's experiments, Start
// (a temperature-sweep experiment goes to the sweep window, any other to a
// new run in the lowest free slot) and Browse (an experiment file the
// project lacks may be added to it). The window (frmGo) shows the rows and
// hands its buttons to these functions.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DialogTypes.h"
#include "run/RunContext.h"

class ProjectClass;

namespace app {
class MainFrame;
}

namespace run {

inline constexpr const char* kStartDialogCaption = "Please choose an experiment to start...";
inline constexpr const char* kSelectExperimentText = "Please select an experiment to start";
inline constexpr const char* kNotAnExperimentText = "The file you have chosen is not a Galvora Experiment file";
inline constexpr const char* kAddExperimentText =
    "This experiment file isn't in your project. Would you like to add it now?";
inline constexpr const char* kOpenErrorText = "An error occurred whilst trying to open the requested file";

// "You cannot run more than 16 experiments at the same time."
std::string TooManyExperimentsText();

// One row of the list: the text shown and the entry's index in the
// project's experiment list.
struct StartListRow {
  std::string text{};
  int16_t index = 0;
};

// The stored name (shortened when long) and, when the comment is not
// blank, " [" and its first 32 characters "]".
std::string StartListRowText(const std::string& storedName, const std::string& comment);

// Every non-blank experiment entry of the project, in the project's order.
// Each file is loaded for its comment (a file that does not load shows the
// loader's message and is listed without one).
std::vector<StartListRow> StartListRows(platform::Ui& ui, ProjectClass& project);

// What the start dialog asks of the main window: its Start button
// (with the normal or grey picture) and Start menu item.
class StartCommandControls {
 public:
  virtual ~StartCommandControls() = default;
  virtual void SetStartCommandEnabled(bool enabled) = 0;
};

// The main window's Start button (normal or grey picture) and Start menu
// item, through the main window's frame service `frame` gives when used.
class MainWindowStartCommand : public StartCommandControls {
 public:
  explicit MainWindowStartCommand(std::function<app::MainFrame&()> frame) : frame_(std::move(frame)) {}
  void SetStartCommandEnabled(bool enabled) override;

 private:
  std::function<app::MainFrame&()> frame_;
};

enum class StartOutcome { NoSelection, TemperatureSweep, Started, StartFailed, NoFreeSlot };

// An experiment under temperature control runs as a temperature sweep: its
// window opens and runs it once per set point. True when the file is such
// an experiment (the sweep window was opened); false when it runs as a
// plain run. Every way of starting an experiment asks this first; the
// look at the file makes it the project's last experiment file.
bool StartAsTemperatureSweep(platform::Ui& ui, app::WindowRegistry& windows, ProjectClass& project,
                             const std::string& experimentFile);

// Start with the selected row's index in the context's project (nothing when no row is
// selected). From the moment past the selection check until it returns
// (by any way, an error included) the Start command is disabled and
// ExperimentStartInProgress is set; hide runs as the dialog is to
// disappear. After every outcome but NoSelection the dialog is closed.
// startRun starts the file in the free slot it is given (the run
// creator's StartRunInSlot); false when the run did not start.
using RunStarter = std::function<bool(int slot, const std::string& experimentFile)>;
StartOutcome StartSelectedExperiment(const RunContext& context, std::optional<int16_t> selectedIndex,
                                     StartCommandControls& controls, const std::function<void()>& hide,
                                     const RunStarter& startRun);

// The file-open dialog of Browse.
platform::FileDialogOptions BrowseDialogOptions(const ProjectClass& project);
// Browse: picks an experiment file and offers to add it to the context's
// project when the project lacks it. Neither selects nor starts anything.
void BrowseForExperiment(const RunContext& context);

}  // namespace run
