/*
 * Turns a choice in the start list into a running experiment, and lets the user add further
 * experiment files to the project. Both work through the project's experiment cursor, which
 * selects the entry that Experiment() returns, so loops that move it restore it by a scope object.
 * A start goes from the selection to the absolute file path, then either to the sweep window or to
 * a free slot and the starter it was handed. Another scope object keeps the Start command disabled
 * until the attempt returns.
 */
#include "run/StartDialog.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "shared/FrameServices.h"
#include "shared/DialogPaths.h"
#include "shared/FileHeads.h"
#include "shared/PathText.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "shared/MainFrame.h"
#include "shared/RunningExperiments.h"
#include "shared/WindowRegistry.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/ProgramEnd.h"

namespace run {

namespace {

constexpr const char* kExperimentId = "Galvora_Experiment";
constexpr size_t kCommentChars = 32;

// The first n characters of a UTF-8 text (a character may take more than
// one byte).
std::string FirstChars(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls only
    // before a first byte: with n = 2, "aéb" (4 bytes) is cut at byte 3 and gives "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == n) return text.substr(0, i);
  }
  return text;
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower on a negative char, as bytes above 127 can be, is
  // undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The project's experiment cursor is put back when the scope ends.
class KeepExperimentIndex {
 public:
  explicit KeepExperimentIndex(ProjectClass& p) : p_(p), saved_(p.ExperimentIndex()) {}
  ~KeepExperimentIndex() {
    const platform::InDestructor inDestructor;
    p_.SetExperimentIndex(saved_);
  }
  KeepExperimentIndex(const KeepExperimentIndex&) = delete;
  KeepExperimentIndex& operator=(const KeepExperimentIndex&) = delete;

 private:
  ProjectClass& p_;
  int16_t saved_;
};

// The Start command disabled and the start flagged for the length of a
// start attempt; both restored however the attempt ends.
class StartInProgress {
 public:
  StartInProgress(StartCommandControls& c, RunControl& runs) : c_(c), runs_(runs) {
    c_.SetStartCommandEnabled(false);
    runs_.ExperimentStartInProgress = true;
  }
  ~StartInProgress() {
    const platform::InDestructor inDestructor;
    c_.SetStartCommandEnabled(true);
    runs_.ExperimentStartInProgress = false;
  }
  StartInProgress(const StartInProgress&) = delete;
  StartInProgress& operator=(const StartInProgress&) = delete;

 private:
  StartCommandControls& c_;
  RunControl& runs_;
};

}  // namespace

void MainWindowStartCommand::SetStartCommandEnabled(bool enabled) {
  app::MainFrame& frame = frame_();
  frame.SetButtonPicture("btnStart", enabled ? "imgGo" : "imgGoG");
  frame.SetButtonEnabled("btnStart", enabled);
  frame.SetMenuEnabled("mnuStart", enabled);
}

std::string TooManyExperimentsText() {
  return "You cannot run more than " + std::to_string(kExperimentSlots) + " experiments at the same time.";
}

std::string StartListRowText(const std::string& storedName, const std::string& comment) {
  // A project-relative entry shows as Linux writes a relative path.
  std::string text = TrimPath(ShownProjectEntry(TrimString(storedName)));
  std::string c = FirstChars(TrimString(comment), kCommentChars);
  // A blank comment adds no empty brackets.
  if (!c.empty()) text += " [" + c + "]";
  return text;
}

std::vector<StartListRow> StartListRows(platform::Ui& ui, ProjectClass& project) {
  std::vector<StartListRow> rows;
  KeepExperimentIndex keep(project);
  for (int16_t i = 0; i < project.ExperimentCount(); ++i) {
    if (static_cast<size_t>(i) >= project.StoragePlaces(ProjectList::Experiment)) break;
    project.SetExperimentIndex(i);
    const std::string stored = project.Experiment();
    if (TrimString(stored).empty()) continue;
    ExperimentClass exp(project);
    const bool loaded = exp.Load(ui, CreateAbsolutePath(TrimString(stored)));
    // The row carries the project index because skipped blank entries shift positions: entries A,
    // blank, B give rows with indices 0 and 2. A file that does not load is still listed, without
    // its comment.
    rows.push_back({StartListRowText(stored, loaded ? exp.Comment() : std::string()), i});
  }
  return rows;
}

bool StartAsTemperatureSweep(platform::Ui& ui, app::WindowRegistry& windows, ProjectClass& project,
                             const std::string& experimentFile) {
  // Only a look at the file: one that does not load is reported by the
  // run's own start.
  ExperimentClass exp(project);
  const bool loaded = exp.Load(ui, experimentFile, ExperimentClass::LoadPrompts::Unshown);
  // False sends the caller on to an ordinary start, also for a file that did not load.
  if (!loaded || exp.UsingTemperatureControl() == 0) return false;
  // The sweep window runs the sweep by itself, one run per set point.
  windows.Open("frmTempMan", experimentFile);
  return true;
}

StartOutcome StartSelectedExperiment(const RunContext& context, std::optional<int16_t> selectedIndex,
                                     StartCommandControls& controls, const std::function<void()>& hide,
                                     const RunStarter& startRun) {
  platform::Ui& ui = context.ui();
  if (!selectedIndex) {
    ui.MsgBox(kSelectExperimentText, platform::MsgButtons::OK, platform::MsgIcon::Information, "Start Experiment");
    return StartOutcome::NoSelection;
  }
  // Called only once there is a selection, so the prompt above does not hide the dialog.
  if (hide) hide();
  StartInProgress inProgress(controls, context.runs);
  ProjectClass& project = context.project;
  ProjectHold hold(project.Holds(), kHeldByStart);
  // Unlike the list loops, this leaves the cursor on the chosen entry.
  project.SetExperimentIndex(*selectedIndex);
  const std::string file = CreateAbsolutePath(TrimString(project.Experiment()));

  // Comes before the slot search, so a sweep's window opens even when every slot is taken.
  if (StartAsTemperatureSweep(context.ui(), context.windows, project, file)) return StartOutcome::TemperatureSweep;

  // Pending events run first, so the slot search sees whatever they changed.
  ui.DoEvents();
  const int slot = context.runs.FirstFreeSlot();
  if (slot < 0) {
    ui.MsgBox(TooManyExperimentsText(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    ui.SetStatusText("");
    return StartOutcome::NoFreeSlot;
  }
  return startRun(slot, file) ? StartOutcome::Started : StartOutcome::StartFailed;
}

platform::FileDialogOptions BrowseDialogOptions(const ProjectClass& project) {
  platform::FileDialogOptions opt;
  opt.title = "Choose an experiment file to open...";
  opt.filter = "Experiment Setup (*.exp)|*.exp|All Files (*.*)|*.*";
  opt.initialDir = TrimToDir(TrimString(project.ExperimentDefaultFileName()));
  opt.fileMustExist = true;
  opt.overwritePrompt = false;
  return opt;
}

void BrowseForExperiment(const RunContext& context) {
  platform::Ui& ui = context.ui();
  ProjectClass& project = context.project;
  const auto chosen = ui.OpenFileDialog(BrowseDialogOptions(project));
  // An empty choice ends here without a message.
  if (chosen.empty() || chosen.front().empty()) return;
  const std::string path = chosen.front();
  try {
    if (TrimString(GetFileID(path)) != kExperimentId) {
      ui.MsgBox(kNotAnExperimentText, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "Error");
      return;
    }
    {
      // The block puts the cursor back before AddFile runs below, and also on the early return.
      KeepExperimentIndex keep(project);
      for (int16_t i = 0; i < project.ExperimentCount(); ++i) {
        if (static_cast<size_t>(i) >= project.StoragePlaces(ProjectList::Experiment)) break;
        project.SetExperimentIndex(i);
        const std::string stored = TrimString(project.Experiment());
        // Stored names are made absolute and both sides lowered, so an entry that differs from the
        // chosen path only in ASCII case counts as already listed, and nothing is asked or added.
        if (!stored.empty() && Lower(CreateAbsolutePath(stored)) == Lower(path)) return;
      }
    }
    if (ui.MsgBox(kAddExperimentText, platform::MsgButtons::YesNo, platform::MsgIcon::Question) !=
        platform::MsgResult::Yes)
      return;
    // The project files the entry under its project-relative name when the
    // file lies inside the project folder.
    std::string file = path;
    project.AddFile(file, "", false, false, kExperimentId);
    // The tree is refreshed only while frmProject is loaded; otherwise projectTree is not asked
    // for.
    if (context.windows.Loaded("frmProject")) context.projectTree().RefreshProject();
  } catch (const std::exception& e) {
    // Reports a standard exception from the id check, the duplicate scan or the filing; one from
    // the file dialog itself passes on to the caller.
    ui.MsgBox(std::string(kOpenErrorText) + "\n\n" + e.what(), platform::MsgButtons::OK,
              platform::MsgIcon::Exclamation, "Error");
  }
}

}  // namespace run
