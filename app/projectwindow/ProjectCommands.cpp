#include "ProjectCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "experiment/Project.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Shell.h"
#include "platform/Ui.h"
#include "run/StartDialog.h"
#include "shared/FileHeads.h"
#include "shared/FrameServices.h"
#include "shared/RunningExperiments.h"
#include "shared/WindowRegistry.h"
#include "platform/ProgramEnd.h"

namespace projectwindow {

namespace {

constexpr const char* kCannotOpen = "This item cannot be opened";
constexpr const char* kCrLf2 = "\r\n\r\n";

std::string ParentPath(const std::vector<TreeNode>& nodes, const TreeNode& n) {
  const TreeNode* parent = FindNode(nodes, n.parent);
  return parent ? NodeFilePath(parent->text) : std::string{};
}

}  // namespace

OpenDecision DecideOpen(const std::vector<TreeNode>& nodes, const std::string& selectedKey, bool doubleClick,
                        const std::function<std::string(const std::string&)>& fileId,
                        const std::function<bool(const std::string&)>& exists) {
  const TreeNode* n = FindNode(nodes, selectedKey);
  if (!n || n->key == "project") return {};
  if (n->parent == "project") {
    if (doubleClick && HasChildren(nodes, n->key)) return {};
    if (n->key == "other") return {OpenAction::CannotOpen, {}, std::string(kCannotOpen) + kCrLf2 + n->text};
    const std::string path = NodeFilePath(n->text);
    if (fileId(path) == "Galvora_Experiment") return {OpenAction::NewExperimentEditor, path, {}};
    return {OpenAction::CannotOpen, path, std::string(kCannotOpen) + kCrLf2 + path};
  }
  if (n->key.rfind("edit", 0) == 0) return {OpenAction::ExperimentEditor, ParentPath(nodes, *n), {}};

  const std::string path = NodeFilePath(n->text);
  if (!exists(path))
    return {OpenAction::NotFound, path,
            std::string(kCannotOpen) + "." + kCrLf2 + path + kCrLf2 + "File not found or file already open"};
  const std::string id = fileId(path);
  if (id == "Galvora_Schedule") return {OpenAction::ScheduleEditor, path, {}};
  if (id == "Galvora_Experiment") return {OpenAction::ExperimentEditor, path, {}};
  if (id == "Galvora_Data" || id == "Galvora_Fra" || id == "Galvora_DecodedData")
    return {OpenAction::DataInformation, path, {}};
  if (id == "Galvora_Graph") return {OpenAction::Graph, path, {}};
  if (id == "Galvora Experiment Report") return {OpenAction::Report, path, {}};
  return {OpenAction::Shell, path, {}};
}

bool IsLaunchable(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.size() >= 8 && lower.compare(lower.size() - 8, 8, ".desktop") == 0) return true;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

void CarryOutOpen(platform::Ui& ui, const OpenDecision& d, app::WindowRegistry& windows) {
  switch (d.action) {
    case OpenAction::Nothing:
      return;
    case OpenAction::CannotOpen:
    case OpenAction::NotFound:
      ui.MsgBox(d.message, platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
      return;
    case OpenAction::NewExperimentEditor:
    case OpenAction::ExperimentEditor:
      // The editor's own open brings forward an editor that holds this
      // very file (by its full path) and loads a new one otherwise.
      windows.Open("frmExp", d.path);
      return;
    case OpenAction::ScheduleEditor:
      windows.Open("frmSched", d.path);
      return;
    case OpenAction::DataInformation:
      windows.Open("frmDataInfo", d.path);
      return;
    case OpenAction::Graph:
      windows.Open("frmGraphDisplay", d.path);
      return;
    case OpenAction::Report:
      windows.Open("frmTextView", d.path);
      return;
    case OpenAction::Shell:
      if (IsLaunchable(d.path) || !platform::shell().OpenDocument(d.path))
        ui.MsgBox(kLaunchFailedText, platform::MsgButtons::OK, platform::MsgIcon::Critical);
      return;
  }
}

std::string TooManyRunsText() {
  return "You cannot run more than " + std::to_string(kExperimentSlots) + " experiments at the same time";
}

namespace {

// The start controls locked and the start flagged for as long as a start
// lasts, however it ends. A start begun while another is under way (a
// second click handled while the first processes messages) leaves both to
// the start that set them, so the first is never unlocked early.
class StartLock {
 public:
  StartLock(run::StartCommandControls& c, RunControl& runs)
      : c_(c), runs_(runs), outermost_(!runs.ExperimentStartInProgress) {
    if (!outermost_) return;
    c_.SetStartCommandEnabled(false);
    runs_.ExperimentStartInProgress = true;
  }
  ~StartLock() {
    const platform::InDestructor inDestructor;
    if (!outermost_) return;
    c_.SetStartCommandEnabled(true);
    runs_.ExperimentStartInProgress = false;
  }
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

 private:
  run::StartCommandControls& c_;
  RunControl& runs_;
  bool outermost_;
};

// The busy pointer for the length of the command; the status text is
// cleared at its end.
class BusyCommand {
 public:
  explicit BusyCommand(platform::Ui& ui) : ui_(ui) { ui_.SetBusyCursor(true); }
  ~BusyCommand() {
    const platform::InDestructor inDestructor;
    ui_.SetBusyCursor(false);
    ui_.SetStatusText("");
  }
  BusyCommand(const BusyCommand&) = delete;
  BusyCommand& operator=(const BusyCommand&) = delete;

 private:
  platform::Ui& ui_;
};

}  // namespace

int RunExperimentFile(const std::string& path, const RunFileContext& c) {
  platform::Ui& ui = c.ui;
  if (GetFileID(path) != "Galvora_Experiment") return -1;
  BusyCommand busy(ui);
  StartLock lock(c.controls, c.runs);
  ProjectHold hold(c.project.Holds(), kHeldByStart);
  // An experiment under temperature control starts its sweep, as from the
  // start dialog; the sweep's runs take their slots as its points come.
  if (run::StartAsTemperatureSweep(ui, c.windows, c.project, path)) return -1;
  ui.DoEvents();
  const int slot = c.runs.FirstFreeSlot();
  if (slot < 0) {
    ui.MsgBox(TooManyRunsText(), platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return -1;
  }
  return c.starter.StartExperimentInSlot(slot, path) ? slot : -1;
}

}  // namespace projectwindow
