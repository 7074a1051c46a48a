#pragma once
// The channel settings form: repetitions and the cell's weight, volume and
// capacity as typed, with the checks made on OK. The checks normalise what
// they may (repetitions cut to a whole number and capped, empty cell
// values set to 1) and tell the first fault.
#include <string>
#include <vector>

class MainChannelClass;
class ProjectClass;
class ProjectWindows;
namespace platform {
class Ui;
}

namespace expedit {

struct ChannelForm {
  std::string repetitions;
  std::string weight;
  std::string volume;
  std::string capacity;
};

// Numbers are read with the user's decimal character; a fault is told on
// `ui`.
bool ValidChannelEntries(platform::Ui& ui, ChannelForm& form, char decimal);

// Everything the channel settings dialog shows of one main channel.
struct ChannelSetup {
  bool configured = false;               // "Schedule to run..." rather than "Not used"
  std::vector<std::string> schedules{};  // the project's schedules, project order
  int selected = -1;                     // entry of `schedules`, -1 for none
  bool repeat = false;
  ChannelForm entries{"0", "", "", ""};
  bool weGrounded = true;  // "Internal"
};

// The project's schedule entries as the dialog lists them: without their
// parent-experiment prefix, empty entries left out, duplicates kept.
std::vector<std::string> ProjectScheduleEntries(ProjectClass& project);

// The dialog's fields for a channel and the list. A configured channel
// selects the first entry equal to its schedule name (else the first
// entry) and shows its repeat settings; a channel that is not used keeps
// the dialog's own repeat settings.
ChannelSetup FillChannelSetup(const MainChannelClass& channel, std::vector<std::string> schedules, char decimal);
// The same from the project's list; an empty list is told to the user on
// `ui`.
ChannelSetup ChannelSetupFromProject(platform::Ui& ui, const MainChannelClass& channel, ProjectClass& project,
                                     char decimal);
// Writes the fields back after OK, also for a channel that is not used
// (it keeps the schedule selected and the repeat settings). The entries
// must have passed ValidChannelEntries.
void StoreChannelSetup(const ChannelSetup& setup, MainChannelClass& channel, char decimal);

// Browse: a chosen schedule file that is not yet in the project is offered
// to be added to it (on `ui`). The dialog's list is not changed.
enum class BrowseOutcome { NotASchedule, AlreadyInProject, Added, Declined, Failed };
// An added schedule shows in the project window when that is open.
BrowseOutcome OfferScheduleToProject(platform::Ui& ui, const std::string& chosenPath, ProjectClass& project,
                                     ProjectWindows& windows);
// The file dialog for Browse, starting in the folder of the schedule used last.
BrowseOutcome BrowseForSchedule(platform::Ui& ui, ProjectClass& project, ProjectWindows& windows);

}  // namespace expedit
