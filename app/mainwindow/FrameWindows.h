#pragma once
// The windows and services of other parts of the program that the main
// window's commands open or call: the project window, the editors, the
// graph windows, the dialogs and the run control. Each part installs its
// own implementation (derive from FrameWindows and override what it
// offers); until then a command shows in the status bar that the window
// is not available and does nothing else.
#include <string>

namespace mainwindow {

class FrameWindows {
 public:
  virtual ~FrameWindows() = default;

  // ---- Project window (frmProject) and project settings (frmPrSet) ----------
  virtual void ShowProjectWindow();
  virtual bool ProjectWindowLoaded() const { return false; }
  virtual void RefreshProject() {}
  // Scrolls the project tree back to its first item.
  virtual void SetTopMostTreeItem() {}
  // Key of the selected tree node ("" when none).
  virtual std::string SelectedTreeKey() const { return {}; }
  virtual void AddFileToProject(const std::string& path);
  virtual void OpenSelectedFile();
  virtual void RemoveSelectedFile();
  virtual void CopySelectedFile();
  virtual void RenameSelectedFile();
  virtual void DeleteSelectedFile();
  virtual void RunSelectedFile();
  virtual void TakeSnapShot();
  // Modal; works on a new project while NewProjectPending is set.
  virtual void ShowProjectSettings();

  // ---- Editors and graphs ---------------------------------------------------
  virtual void NewScheduleEditor();
  virtual void NewExperimentEditor();
  // Opens the file in an editor, or brings forward the editor that already
  // shows it.
  virtual void OpenInScheduleEditor(const std::string& path);
  virtual void OpenInExperimentEditor(const std::string& path);
  virtual void NewHistoricGraph();
  // False when the graph configuration could not be loaded (no window).
  virtual bool OpenGraph(const std::string& path);
  // A member of the graph window that opened the graph pop-up, by name.
  virtual void CallGraphPopupMember(const std::string& member);
  // Graph windows in the normal state, in opening order, for the layouts.
  virtual bool StatusGridLoaded() const { return false; }

  // ---- Dialogs and tool windows ----------------------------------------------
  virtual void ShowDataInfo(const std::string& path);
  virtual void ShowReports();
  virtual void ShowStartExperimentDialog();  // frmGo
  virtual void ShowStatusGrid();             // frmOverAll
  virtual void ShowListenerSearch();         // frmAuto
  virtual void ShowSendCommand();            // frmSend
  virtual void ShowHexViewer();              // frmRich
  virtual void ShowFirmwareUpgrade();        // frmProg
  virtual void ShowOptions();                // frmOptions
  virtual void ShowHardware();               // frmHardware
  virtual void ShowFileConversion();         // frmFileConv
  virtual void ShowFraJobQueue();            // frmFraQueue
  virtual void ShowCalibration();            // frmCalib
  virtual void ShowBackupSettings();         // frmBackup
  virtual void ShowGettingStarted();         // frmWelcome
  virtual void ShowTipOfDay();               // frmTip
  virtual void ShowDiagnostics();            // frmDebug (restored, in front)
  virtual bool DiagnosticsLoaded() const;
  virtual void UnloadDiagnostics();

  // ---- Run control -------------------------------------------------------------
  // Loads the program-wide timers (frmTimers) with the graph update interval.
  virtual void LoadTimers(int graphUpdateIntervalMs) {}
  // Starts an experiment file in a free slot; false when it could not start.
  virtual bool StartExperimentInSlot(int slot, const std::string& path);
  virtual void ToggleErrorTestTimer() {}
  // The chamber driver (temperature-chamber control).
  virtual bool ChamberDriverLoaded() const { return false; }
  virtual bool TcTerminate(bool heaterOff) { return true; }
  virtual void SetChamberDriverLoaded(bool) {}

 protected:
  // " <what> is not available in this version" in the status bar.
  static void NotAvailable(const std::string& what);
};

// The installed windows (a default instance until one is installed).
FrameWindows& frameWindows();
void SetFrameWindows(FrameWindows* w);

// Set by whoever opens the project-settings dialog for a new project.
extern bool NewProjectPending;

}  // namespace mainwindow
