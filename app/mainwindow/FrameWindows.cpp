/*
 * Supplies the fallback for windows and services that other parts install. Callers go through
 * frameWindows(), which hands out the installed object or else the default one, whose Show and
 * Open methods report through NotAvailable and return. A derived class therefore overrides just
 * what it offers, and the rest goes on reporting.
 */
#include "FrameWindows.h"

#include "platform/Ui.h"
#include "shared/GnrlFunc.h"

namespace mainwindow {

bool NewProjectPending = false;

namespace {
FrameWindows gDefault;
// Not owned: nothing here deletes it. Whoever installs an object must call
// SetFrameWindows(nullptr) before that object goes away, after which gDefault serves again.
FrameWindows* gWindows = nullptr;
}  // namespace

// The choice is made at each call, so a caller that keeps the reference would miss a later
// installation.
FrameWindows& frameWindows() { return gWindows ? *gWindows : gDefault; }
void SetFrameWindows(FrameWindows* w) { gWindows = w; }

// The text passed in opens the sentence and so brings its own capital: "The hardware editor"
// becomes "The hardware editor is not available in this version", with a leading blank in the
// status bar only.
void FrameWindows::NotAvailable(const std::string& what) {
  platform::ui().SetStatusText(" " + what + " is not available in this version");
  DbgBox(what + " is not available in this version");
}

void FrameWindows::ShowProjectWindow() { NotAvailable("The project window"); }
void FrameWindows::AddFileToProject(const std::string&) { NotAvailable("The project window"); }
void FrameWindows::OpenSelectedFile() { NotAvailable("The project window"); }
void FrameWindows::RemoveSelectedFile() { NotAvailable("The project window"); }
void FrameWindows::CopySelectedFile() { NotAvailable("The project window"); }
void FrameWindows::RenameSelectedFile() { NotAvailable("The project window"); }
void FrameWindows::DeleteSelectedFile() { NotAvailable("The project window"); }
void FrameWindows::RunSelectedFile() { NotAvailable("The project window"); }
void FrameWindows::TakeSnapShot() { NotAvailable("The project window"); }
void FrameWindows::ShowProjectSettings() {
  // Cleared although no dialog appears: left set, the flag would make the next opening work on a
  // new project. An override replaces this step too and has to see to the flag itself.
  NewProjectPending = false;
  NotAvailable("The project settings dialog");
}
void FrameWindows::NewScheduleEditor() { NotAvailable("The schedule editor"); }
void FrameWindows::NewExperimentEditor() { NotAvailable("The experiment editor"); }
void FrameWindows::OpenInScheduleEditor(const std::string&) { NotAvailable("The schedule editor"); }
void FrameWindows::OpenInExperimentEditor(const std::string&) { NotAvailable("The experiment editor"); }
void FrameWindows::NewHistoricGraph() { NotAvailable("The graph window"); }
// The false result tells the caller that there is no graph window to go on with.
bool FrameWindows::OpenGraph(const std::string&) {
  NotAvailable("The graph window");
  return false;
}
void FrameWindows::CallGraphPopupMember(const std::string&) { NotAvailable("The graph window"); }
void FrameWindows::ShowDataInfo(const std::string&) { NotAvailable("The data file information dialog"); }
void FrameWindows::ShowReports() { NotAvailable("The report dialog"); }
void FrameWindows::ShowStartExperimentDialog() { NotAvailable("The start experiment dialog"); }
void FrameWindows::ShowStatusGrid() { NotAvailable("The system status grid"); }
void FrameWindows::ShowListenerSearch() { NotAvailable("The listener search"); }
void FrameWindows::ShowSendCommand() { NotAvailable("The instrument command window"); }
void FrameWindows::ShowHexViewer() { NotAvailable("The data file hex viewer"); }
void FrameWindows::ShowFirmwareUpgrade() { NotAvailable("The firmware upgrade"); }
void FrameWindows::ShowOptions() { NotAvailable("The options dialog"); }
void FrameWindows::ShowHardware() { NotAvailable("The hardware editor"); }
void FrameWindows::ShowFileConversion() { NotAvailable("The file conversion dialog"); }
void FrameWindows::ShowFraJobQueue() { NotAvailable("The FRA job queue"); }
void FrameWindows::ShowCalibration() { NotAvailable("The calibration window"); }
void FrameWindows::ShowBackupSettings() { NotAvailable("The backup settings dialog"); }
void FrameWindows::ShowGettingStarted() { NotAvailable("The getting started guide"); }
void FrameWindows::ShowTipOfDay() { NotAvailable("The tip of the day"); }
void FrameWindows::ShowDiagnostics() { NotAvailable("The diagnostics window"); }
// Reads a flag kept outside this class, so the default instance can answer truthfully without
// knowing the window.
bool FrameWindows::DiagnosticsLoaded() const { return DebugWindowLoaded; }
void FrameWindows::UnloadDiagnostics() {}
bool FrameWindows::StartExperimentInSlot(int, const std::string&) {
  NotAvailable("Running experiments");
  return false;
}

}  // namespace mainwindow
