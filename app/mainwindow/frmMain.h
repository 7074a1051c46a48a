#pragma once
// The program's MDI main window: menus built from the menu table, the
// toolbar, the status bar, and the handlers of the menu and toolbar
// commands. Its loading (MDIForm_Load) is the program's start-up and its
// closing (MDIForm_QueryUnload) the orderly shut-down.
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/MainMenu.h"
#include "mainwindow/MainWindowsContext.h"
#include "mainwindow/Shutdown.h"
#include "mainwindow/SingleInstance.h"
#include "mainwindow/Startup.h"
#include "platform/Signal.h"

class QAction;
class QDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QShortcut;
class QToolBar;
class QTimer;
class ActiveXHost;
class frmTitle;
class HardwareRegistry;

class frmMain : public QMainWindow, public mainwindow::FrameControls {
  Q_OBJECT
 public:
  // cx: what the main window works with, built by the program
  // (ProgramMainwindowWindowsContext) or a test.
  explicit frmMain(const MainWindowsContext& cx, QWidget* parent = nullptr);
  ~frmMain() override;

  QMdiArea* MdiArea() const { return mdi_; }

  // ---- Start-up and shut-down --------------------------------------------------
  // The start-up with the program's command line; false when the program
  // must end at once (its message has been shown).
  bool MDIForm_Load(const std::vector<std::string>& args);
  // The shut-down questions and steps; false when the user kept the program.
  bool MDIForm_QueryUnload();
  // The shut-down with nobody to answer (a termination signal, the session
  // manager ending the session): no question and no box, the running
  // experiments ended and their data files completed, the chamber's heater
  // off, the project not saved. Nothing when the program is already ending.
  void EndUnattended();
  // The same once the event loop is lost for good (the display is gone):
  // a shut-down under way, waiting for what never comes now (a question
  // nobody can answer, its steps' waits), is done here with nobody to
  // answer, each of its steps finding done what is done. Nothing once the
  // shut-down has ended the process.
  void EndWithoutEventLoop();
  // What ends the process once the shut-down is done (the program quits
  // the event loop; tests record it).
  void SetEndProcessHandler(std::function<void()> f) { endProcess_ = std::move(f); }
  // Where the start-up finds the program folder, data folder and log file.
  void SetStartupPaths(mainwindow::StartupPaths p) { paths_ = std::move(p); }
  // The start-up's hooks into the engine and the instance lock; tests
  // replace them.
  void SetStartupHostOverride(mainwindow::StartupHost* h) { startupOverride_ = h; }
  // How long the splash stays at least (3000 ms).
  void SetSplashInterval(int ms) { splashMs_ = ms; }
  ActiveXHost* ActiveX() const { return activeX_; }

  // ---- Frame controls ------------------------------------------------------------
  QAction* Action(const std::string& name) const;        // menu item or toolbar button
  QMenu* Menu(const std::string& name) const;            // a submenu or pop-up
  QAction* ArrayItem(const std::string& name, int index) const;
  QLabel* lblStatus() const { return lblStatus_; }
  // The program's status text, painted at once: work that holds the user
  // interface thread (loading and validating an experiment at Start) shows
  // what it does while it does it.
  void ShowStatus(const std::string& text);
  QProgressBar* proProgress() const { return proProgress_; }
  QLabel* imgActiveX() const { return imgActiveX_; }
  QWidget* picStatusbar() const { return picStatusbar_; }
  QToolBar* picToolbar() const { return picToolbar_; }
  void EnableMenus(bool bEnabled);
  // The recent-project items from the recent-file list.
  void RefreshRecentMenu();
  // The hidden pop-ups at a screen position (project window, graph windows).
  void ShowProjectPopUp(const QPoint& globalPos);
  void ShowGraphPopUp(const QPoint& globalPos);
  // Layout Below (run control calls it after starting an experiment).
  void OrganizeWindows();
  // The picture a toolbar button now shows ("imgNew", "imgNewG", ...).
  std::string ButtonPicture(const std::string& button) const;

  // FrameControls
  void SetMenuEnabled(const std::string& name, bool enabled) override;
  void SetButtonPicture(const std::string& button, const std::string& picture) override;
  void SetButtonEnabled(const std::string& button, bool enabled) override;
  void DoEvents() override;

  // ---- Commands (menu and toolbar handlers) -------------------------------------
  // Runs a menu item by name: the main window's own handler, or what the
  // window registry offers for it (a registered command, or the form the
  // item opens); what nobody offers says so in the status bar.
  void RunCommand(const std::string& item);
  void mnuNewProject_Click();
  void mnuOpen_Click();
  // Open From Disk's hand-over of a chosen file, by its file id.
  void OpenFileById(const std::string& path);
  void mnuAdd_Click();
  void mnuAddAll_Click();
  void mnuSaveProject_Click();
  void mnuSaveProjectAs_Click();
  void mnuViewProject_Click();
  void mnuPrinterSetup_Click();
  void mnuRecent_Click(int index);
  void mnuExit_Click();
  void mnuStart_Click();
  void mnuStopExperiment_Click();
  void mnuRunningExp_Click(int index);
  void mnuStop_Click();
  void mnuDecode_Click();
  void mnuEfficiency_Click();
  void mnuDeleteLog_Click();
  void mnuOpenLog_Click();
  void mnuKillActiveX_Click();
  // Tools > Advanced Features > Shutdown Data Collection ActiveX without
  // its status texts, as a data viewer asks for it too: every transfer
  // stopped, every run ended with its data file complete, the units ready
  // for the next run. False when the engine could not be reached.
  bool ShutDownDataCollection();
  void mnuAddin_Click(int index);
  void mnuCascade_Click();
  void mnuTileHor_Click();
  void mnuTileVer_Click();
  void mnuArrangeIcons_Click();
  void mnuMinimizeAll_Click();
  void mnuOrganizeGraphsBelowGrids_Click();
  void mnuOrganizeGraphsNextToGrids_Click();
  void mnuContents_Click();
  void mnuManual_Click();
  void mnuHelpTipOfDay_Click();
  void mnuFAQ_Click();
  void mnuTechSupport_Click();
  void mnuWeb_Click();
  void mnuNewerVersion_Click();
  void mnuHistory_Click();
  void mnuAbout_Click();
  void mnuSnapShot_Click();
  // Opens a text file (log, report) in the user's text editor with the file
  // as its one argument, or shows it inside the program.
  void ShowTextFile(const std::string& path, const std::string& title);

  // Status-bar gestures.
  void lblStatus_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods);
  void imgActiveX_DblClick();
  void imgActiveX_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  class Host;
  class Windows;
  class Frame;
  void BuildMenus();
  void BuildToolbar();
  void BuildStatusBar();
  void LayoutStatus();
  void Tile(bool horizontal);
  // Makes a document window the active one and puts it on top of the others.
  void BringForward(QMdiSubWindow& window);
  void Connect(const std::string& name, std::function<void()> handler);
  // The items the main window answers itself, by name.
  static const std::map<std::string, void (frmMain::*)()>& OwnCommands();
  void RunGuarded(const char* procedure, const std::function<void()>& f);
  std::string AppFolder() const;

  MainWindowsContext cx_;
  QMdiArea* mdi_;
  QToolBar* picToolbar_ = nullptr;
  QWidget* picStatusbar_ = nullptr;
  QLabel* lblStatus_ = nullptr;
  QProgressBar* proProgress_ = nullptr;
  QLabel* imgActiveX_ = nullptr;
  QShortcut* f1_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, QAction*> buttons_;
  std::map<std::string, std::string> buttonPictures_;
  ActiveXHost* activeX_ = nullptr;
  std::unique_ptr<HardwareRegistry> registry_;
  platform::Connection recentChanged_;  // the recent-projects menu follows the list
  std::unique_ptr<Host> host_;
  std::unique_ptr<Windows> projectWindows_;  // the project model's view of its windows
  std::unique_ptr<Frame> frame_;             // what the windows libraries ask of the main window
  mainwindow::StartupHost* startupOverride_ = nullptr;
  mainwindow::StartupPaths paths_;
  mainwindow::SingleInstanceLock instanceLock_;
  std::function<void()> endProcess_;
  frmTitle* splash_ = nullptr;
  std::string lastDialogFile_;  // the file last chosen in the main window's file dialogs
  bool shuttingDown_ = false;
  // The shut-down is under way (its questions, its steps): an end asked from
  // outside meanwhile leaves it to finish, or to the program's last call of
  // EndUnattended once the event loop has ended.
  bool inShutdown_ = false;
  int splashMs_ = 3000;
};
