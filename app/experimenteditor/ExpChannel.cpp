/*
 * Carries a channel's settings from the experiment to the dialog and back, and offers schedule
 * files picked by the user to the project. ChannelSetupFromProject gathers the project's list and
 * passes it to FillChannelSetup; after OK, ValidChannelEntries must pass before StoreChannelSetup
 * turns the typed text into numbers again. Browsing is a separate path that ends in
 * OfferScheduleToProject and changes the project, not the channel.
 */
#include "experimenteditor/ExpChannel.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "hardware/MainCh.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "shared/FileHeads.h"
#include "shared/Format.h"
#include "shared/PathText.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "shared/Resources.h"
#include "shared/TextHelpers.h"
#include "shared/StoredNames.h"

namespace expedit {
namespace {

// Returns false so that a check can tell its fault and fail in one statement.
bool Warn(platform::Ui& ui, const std::string& message) {
  ui.MsgBox(message, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  return false;
}

// A cell value that must be above zero; empty becomes "1" silently.
bool CheckCellValue(platform::Ui& ui, std::string& text, const std::string& message, char decimal) {
  if (text.empty()) {
    text = '1';
    return true;
  }
  // The test is made on the float, the type the channel stores, so a positive number too small for
  // a float counts as 0 and is refused.
  const auto v = ParseNumber(text, decimal);
  if (!v || static_cast<float>(*v) <= 0) return Warn(ui, message);
  return true;
}

}  // namespace

bool ValidChannelEntries(platform::Ui& ui, ChannelForm& f, char decimal) {
  if (f.repetitions.empty()) return Warn(ui, "You must enter the number of times to repeat this schedule.");
  const auto reps = ParseNumber(f.repetitions, decimal);
  if (!reps) return Warn(ui, "The number of repetitions must be a whole positive non-zero value.");
  if (*reps < 0) return Warn(ui, "The number of repetitions must not be a negative value.");
  // Fractions are cut downwards and the text is rewritten at once: "2.7" becomes "2", and stays so
  // even when a later check fails.
  const double whole = std::floor(static_cast<double>(static_cast<float>(*reps)));
  f.repetitions = std::to_string(static_cast<long long>(whole));
  // Too many repetitions are not a failure: the user is told, the entry becomes 65536 and the
  // checks go on with the cell values.
  if (whole > 65536) {
    ui.MsgBox("The maximum number of schedule repetitions allowed is 65536", platform::MsgButtons::OK,
                          platform::MsgIcon::Exclamation);
    f.repetitions = "65536";
  }
  // The chain stops at the first fault, so one message shows at a time and an empty field behind
  // the faulty one is not yet set to "1".
  return CheckCellValue(ui, f.weight, "The battery weight must be a positive non-zero value.", decimal) &&
         CheckCellValue(ui, f.volume, "The battery volume must be a positive non-zero value.", decimal) &&
         CheckCellValue(ui, f.capacity, "The battery capacity must be a positive non-zero value.", decimal);
}

namespace {

// Every entry of the project's schedule list, trimmed, in project order.
std::vector<std::string> TrimmedScheduleEntries(ProjectClass& project) {
  std::vector<std::string> all;
  // Reading an entry means moving the project's schedule index, which is not put back afterwards.
  for (int16_t i = 0; i < project.ScheduleCount(); ++i) {
    project.SetScheduleIndex(i);
    all.push_back(TrimString(project.Schedule()));
  }
  return all;
}

}  // namespace

std::vector<std::string> ProjectScheduleEntries(ProjectClass& project) {
  std::vector<std::string> entries;
  for (const std::string& entry : TrimmedScheduleEntries(project))
    if (!entry.empty()) entries.push_back(TrimOffParentExperiment(entry));
  return entries;
}

ChannelSetup FillChannelSetup(const MainChannelClass& ch, std::vector<std::string> schedules, char decimal) {
  ChannelSetup s;
  s.schedules = std::move(schedules);
  // Preselects the first entry, which stands when the channel's name is not in the list; -1 marks
  // an empty list.
  s.selected = s.schedules.empty() ? -1 : 0;
  s.configured = ch.Configured();
  if (s.configured) {
    const std::string name = TrimString(ch.ScheduleFilename());
    for (size_t i = 0; i < s.schedules.size(); ++i)
      if (s.schedules[i] == name) {
        s.selected = static_cast<int>(i);
        break;
      }
    s.repeat = ch.Repeat();
    s.entries.repetitions = std::to_string(ch.Repetitions());
  }
  // Cell values and grounding are read for an unused channel too, unlike the schedule and repeat
  // settings above.
  s.entries.volume = SingleText(ch.Volume(), decimal);
  s.entries.weight = SingleText(ch.Weight(), decimal);
  s.entries.capacity = SingleText(ch.Capacity(), decimal);
  s.weGrounded = ch.WeGrounded();
  return s;
}

ChannelSetup ChannelSetupFromProject(platform::Ui& ui, const MainChannelClass& ch, ProjectClass& project, char decimal) {
  auto entries = ProjectScheduleEntries(project);
  if (entries.empty())
    ui.MsgBox(
        "No schedule files were found in this project. Click on the 'open file' button to specify schedules.",
        platform::MsgButtons::OK, platform::MsgIcon::Information);
  return FillChannelSetup(ch, std::move(entries), decimal);
}

void StoreChannelSetup(const ChannelSetup& s, MainChannelClass& ch, char decimal) {
  // Text that is no number is stored as 0, which is why the entries have to be validated first.
  const auto number = [decimal](const std::string& text) {
    return static_cast<float>(ParseNumber(text, decimal).value_or(0));
  };
  ch.SetConfigured(s.configured);
  // Guards the index: -1, or a selection past the end of the list, stores an empty schedule name.
  const bool hasEntry = s.selected >= 0 && static_cast<size_t>(s.selected) < s.schedules.size();
  ch.SetScheduleFilename(hasEntry ? s.schedules[static_cast<size_t>(s.selected)] : std::string());
  ch.SetVolume(number(s.entries.volume));
  ch.SetWeight(number(s.entries.weight));
  ch.SetCapacity(number(s.entries.capacity));
  ch.SetWeGrounded(s.weGrounded);
  ch.SetRepeat(s.repeat);
  ch.SetRepetitions(static_cast<int32_t>(std::floor(number(s.entries.repetitions))));
}

BrowseOutcome OfferScheduleToProject(platform::Ui& ui, const std::string& chosenPath, ProjectClass& project,
                                     ProjectWindows& windows) {
  try {
    std::string id = GetFileID(chosenPath);
    if (id.size() > 32) id.resize(32);
    if (TrimString(id) != "Galvora_Schedule") {
      ui.MsgBox("The file you have chosen is not a Galvora Schedule file", platform::MsgButtons::OK,
                            platform::MsgIcon::Exclamation, "Error");
      return BrowseOutcome::NotASchedule;
    }
    std::string relative = CreateRelativePath(chosenPath);
    // Compares with the entries as the project holds them, not with the shortened ones of
    // ProjectScheduleEntries, because the relative path is also what AddFile receives below.
    if (const auto entries = TrimmedScheduleEntries(project); std::find(entries.begin(), entries.end(), relative) != entries.end())
      return BrowseOutcome::AlreadyInProject;
    // A name the project cannot store is refused before the question.
    if (!project.CanStoreFileName(chosenPath, kNameNotAdded)) return BrowseOutcome::Failed;
    if (ui.MsgBox("This schedule file isn't in your project. Would you like to add it now?",
                              platform::MsgButtons::YesNo, platform::MsgIcon::Question) != platform::MsgResult::Yes)
      return BrowseOutcome::Declined;
    project.AddFile(relative, "", false, false, "Galvora_Schedule");
    // RefreshProject would load a closed project window, so it is called only when the window is
    // already there.
    if (windows.IsLoaded(ProjectWindow::Project)) windows.RefreshProject();
    return BrowseOutcome::Added;
  } catch (const std::exception& e) {
    ui.MsgBox(std::string("An error occurred whilst trying to open the requested file") + "\r\n\r\n" +
                              e.what(),
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "Error");
    return BrowseOutcome::Failed;
  }
}

BrowseOutcome BrowseForSchedule(platform::Ui& ui, ProjectClass& project, ProjectWindows& windows) {
  platform::FileDialogOptions opt;
  opt.title = "Choose a schedule file to open...";
  opt.filter = "Schedule Setup (*.tsc)|*.tsc|All Files (*.*)|*.*";
  opt.initialDir = TrimToDir(TrimString(project.ScheduleDefaultFileName()));
  opt.overwritePrompt = false;
  opt.fileMustExist = true;
  const auto chosen = ui.OpenFileDialog(opt);
  // An empty result means the dialog was cancelled, which counts as declined; otherwise the first
  // path is used.
  if (chosen.empty()) return BrowseOutcome::Declined;
  return OfferScheduleToProject(ui, chosen.front(), project, windows);
}

}  // namespace expedit
