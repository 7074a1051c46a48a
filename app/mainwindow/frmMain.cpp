/*
 * The program's main window: it builds the menus, toolbar and status bar, and connects start-up,
 * shut-down and the project model to the real windows and engine. A menu item or toolbar button
 * ends up in RunCommand, which calls one of the window's own handlers or looks for another part of
 * the program that offers the command. Three inner classes, Host, Windows and Frame, hold a
 * reference to the window and answer the interfaces other code calls it through. The constructor
 * registers these with the shared context, and the destructor withdraws them. Two flags,
 * inShutdown_ and shuttingDown_, keep a shut-down from being entered twice and let the window
 * close once the end is decided.
 */
#include "frmMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "datafiles/DataFileRepair.h"
#include "datafiles/DataReaderClass.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "experiment/SessionProject.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "link/HardwareRegistry.h"
#include "link/EngineHostCalls.h"
#include "mainwindow/DataCollection.h"
#include "mainwindow/DocumentCommands.h"
#include "mainwindow/SessionStartup.h"
#include "mainwindow/Efficiency.h"
#include "mainwindow/ToolsCommands.h"
#include "mainwindow/WindowLayout.h"
#include "mainwindow/frmAbout.h"
#include "mainwindow/frmStart.h"
#include "mainwindow/frmTitle.h"
#include "mainwindow/frmMainParts.h"
#include "platform/ProgramEnd.h"
#include "platform/ErrorReport.h"
#include "platform/ServiceSet.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/WindowPlacement.h"
#include "datafiles/DecodeData.h"
#include "dialogs/Transfer.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionWindows.h"
#include "session/SessionBoosters.h"
#include "session/SessionRecentFiles.h"
#include "shared/Diagnostics.h"
#include "session/SessionDiagnostics.h"
#include "shared/FolderNotices.h"
#include "shared/FrameServices.h"
#include "shared/Folders.h"
#include "session/SessionHelp.h"
#include "shared/InstrumentCommand.h"
#include "shared/MainFrame.h"
#include "shared/Options.h"
#include "shared/RecentFiles.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "shared/UnattendedUi.h"
#include "session/Session.h"
#include "session/CurrentSettings.h"
#include "shared/WindowRegistry.h"
#include "session/SessionServices.h"
#include "session/SessionOptions.h"

using namespace mainwindow;
using namespace mainwindow::frame;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {
// Gives an element of a menu array its name: "mnuRecent" and 2 make "mnuRecent(2)". BuildMenus
// tells array items from single ones by the bracket.
std::string ArrayName(const std::string& name, int index) { return name + "(" + std::to_string(index) + ")"; }

// F1 inside a modal dialog: the frame's shortcut is shut out by the
// dialog, so the key is taken here and gives the dialog's help.
class ModalHelpKey : public QObject {
 public:
  using QObject::QObject;
  // Installed on the application, so it sees events on their way to any widget. Returning true
  // uses the key up; without a modal dialog the event goes on and the F1 shortcut answers it.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 &&
        QApplication::activeModalWidget()) {
      platform::Guard("frmMain", "tmrHelpButton_Timer", [] { ShowContextHelp(); });
      return true;
    }
    return QObject::eventFilter(o, e);
  }
};

}  // namespace

// ---- Start-up and shut-down host ---------------------------------------------

class frmMain::Host : public StartupHost, public ShutdownHost, public DataCollectionEngine {
 public:
  explicit Host(frmMain& f) : f_(f) {}

  bool AnotherInstanceRunning() override {
    // Acquire succeeds for the copy that gets the lock, so a failure to get it counts as another
    // instance.
    return !f_.instanceLock_.Acquire(GetPathAppData());
  }
  void LoadEngine() override {
    // The engine comes from whoever registered the call. A null result is turned into an
    // exception, because that is how LoadEngine must report failure. EngineVersion and
    // SetNewReadingInterval use the pointer untested, so they may be called only after this has
    // succeeded.
    f_.activeX_ = f_.cx_.windows.Call(enginehost::kLoadEngineHost);
    if (!f_.activeX_) throw app::MissingService(enginehost::kLoadEngineHost.what);
  }
  std::string EngineVersion() override { return f_.activeX_->GetVersion(); }
  double PhysicalMemory() override { return GetPhysicalMemory(); }
  void ShowSplash() override {
    // The splash is given the same splashDone flag that SplashTimedOut reads, so the wait ends
    // through the shared flag and not by asking the window.
    f_.splash_ = new frmTitle(QApplication::applicationVersion().section('.', 0, 2), f_.cx_.splashDone, f_.splashMs_);
    f_.splash_->show();
  }
  bool SplashTimedOut() override { return f_.cx_.splashDone; }
  void ShowMainWindow() override {
    // Filling the screen first maximises the window also where no window
    // manager acts on the request (a bare X server).
    if (QScreen* screen = f_.screen() ? f_.screen() : QGuiApplication::primaryScreen())
      f_.setGeometry(screen->availableGeometry());
    f_.showMaximized();
    delete f_.splash_;
    // The frame's destructor deletes splash_ too, so the pointer must not keep the old address.
    f_.splash_ = nullptr;
  }
  void SetCaption(const std::string& c) override { f_.setWindowTitle(Q(c)); }
  void EnableMenus(bool e) override { f_.EnableMenus(e); }
  void LoadHardwareList() override { f_.cx_.system().Load(); }
  void LoadTimers(int ms) override { f_.cx_.runService().LoadTimers(ms); }
  void SetNewReadingInterval(int16_t ms) override { f_.activeX_->SetNewReadingInterval(ms); }
  bool LoadProject(const std::string& p) override { return f_.cx_.project.Load(p); }
  void CreateDefaultProject() override { f_.cx_.project.CreateDefault(f_.cx_.dataFolder()); }
  void ShowStartDialog() override {
    frmStart dlg(f_.cx_, &f_);
    platform::RunModal(dlg);
  }
  void ShowProjectWindow() override { f_.cx_.windows.Show("frmProject"); }
  void ShowTipOfDay() override { f_.cx_.windows.Show("frmTip"); }
  bool StartExperiment(int slot, const std::string& p, const std::string& namesFolder) override {
    return f_.cx_.runService().StartExperimentInSlot(slot, p, {.namesFolder = namesFolder});
  }

  void SaveProject() override { f_.mnuSaveProject_Click(); }
  std::string ProjectLastSaveLocation() override { return f_.cx_.project.LastSaveLocation(); }
  // Without a loaded engine there is nothing to abort, and the answer is false.
  bool AbortDataTransfer() override { return f_.activeX_ && f_.activeX_->DoAbortDataTransfer(); }
  void EnsureDataFileComplete(const std::string& path, const platform::FileIdentity& file,
                              platform::Ui& ui) override {
    datafiles::CompleteRunDataFile(ui, path, file);
  }
  void StopEngineHeartbeat() override {
    // A shut-down can come before the engine was loaded; then just the status picture is cleared.
    if (f_.activeX_) f_.cx_.windows.Call(enginehost::kStopEngineHeartbeat);
    f_.imgActiveX_->clear();
  }
  bool ChamberDriverLoaded() override { return f_.cx_.chamber().ChamberDriverLoaded(); }
  bool TcTerminate(bool heaterOff) override { return f_.cx_.chamber().TcTerminate(heaterOff); }
  void SetChamberDriverLoaded(bool l) override { f_.cx_.chamber().SetChamberDriverLoaded(l); }
  void EndProcess() override {
    // Set before the process is ended, so that a close event arriving from now on is accepted
    // without asking again and EndUnattended returns at once. The exit call merely ends the event
    // loop and has no effect before that loop runs.
    f_.shuttingDown_ = true;
    if (f_.endProcess_) f_.endProcess_();
    else QCoreApplication::exit(0);
  }

 private:
  frmMain& f_;
};

// ---- The project model's windows ------------------------------------------------
// The project window and the diagnostics window are children of the MDI
// area, found by their form names; their places are kept in the project
// file in twips of the MDI client area.

class frmMain::Windows : public ProjectWindows {
 public:
  explicit Windows(frmMain& f) : f_(f) {}

  bool IsLoaded(ProjectWindow w) const override {
    // A window counts as loaded when the registry says so, when the context's flag says so for the
    // diagnostics window, or when a document window with its form name is found in the MDI area.
    return f_.cx_.windows.Loaded(Form(w)) || (w == ProjectWindow::Debug && f_.cx_.debugWindowLoaded) || Find(w);
  }
  WindowPlacement Placement(ProjectWindow w) const override {
    WindowPlacement p;
    QMdiSubWindow* s = Find(w);
    if (!s) return p;
    // State 0 is normal, 1 minimised and 2 maximised. For the last two the place kept is the one
    // the window returns to, not the icon or the full area; the current geometry is used when Qt
    // has no such place.
    p.state = s->isMinimized() ? 1 : s->isMaximized() ? 2 : 0;
    QRect r = s->isMinimized() || s->isMaximized() ? s->normalGeometry() : s->geometry();
    if (!r.isValid()) r = s->geometry();
    // 15 twips make a pixel, so a window 100 pixels from the left is kept as 1500. Restore divides
    // by the same number.
    p.left = r.left() * 15.0;
    p.top = r.top() * 15.0;
    p.width = r.width() * 15.0;
    p.height = r.height() * 15.0;
    return p;
  }
  void Restore(ProjectWindow w, int16_t width, int16_t height, int16_t top, int16_t left) override {
    if (!IsLoaded(w)) f_.cx_.windows.Show(Form(w));
    QMdiSubWindow* s = Find(w);
    if (!s) return;
    // The values arrive as width, height, top, left, while QRect wants left and top first.
    // Division cuts off the remainder, so a width of 10 twips would become 0 pixels; the lower
    // bound of 1 keeps the rectangle valid.
    platform::PlaceKept(*s, QRect(left / 15, top / 15, std::max(1, width / 15), std::max(1, height / 15)));
    s->show();
  }
  void RefreshProject() override {
    if (!f_.cx_.windows.Loaded("frmProject")) f_.cx_.windows.Show("frmProject");
    f_.cx_.projectTree().RefreshProject();
  }
  void SetTopMostTreeItem() override { f_.cx_.projectTree().SetTopMostTreeItem(); }
  void FocusMainWindow() override {
    f_.activateWindow();
    f_.setFocus();
  }
  double ScreenWidthTwips() const override { return Screen().width() * 15.0; }
  double ScreenHeightTwips() const override { return Screen().height() * 15.0; }

 private:
  static std::string Form(ProjectWindow w) { return w == ProjectWindow::Project ? "frmProject" : "frmDebug"; }
  QMdiSubWindow* Find(ProjectWindow w) const {
    const QString form = QString::fromStdString(Form(w));
    for (QMdiSubWindow* s : platform::OpenSubWindows(*f_.mdi_))
      if (s->widget() && s->widget()->objectName() == form) return s;
    return nullptr;
  }
  static QSize Screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen the size is taken as 1024 by 768, which the two methods above report as 15360
    // by 11520 twips.
    return screen ? screen->size() : QSize(1024, 768);
  }
  frmMain& f_;
};

// What the windows libraries ask of the main window (app::MainFrame).
class frmMain::Frame : public app::MainFrame {
 public:
  explicit Frame(frmMain& f) : f_(f) {}
  void SetMenuEnabled(const std::string& name, bool enabled) override { f_.SetMenuEnabled(name, enabled); }
  void SetButtonPicture(const std::string& button, const std::string& picture) override {
    f_.SetButtonPicture(button, picture);
  }
  void SetButtonEnabled(const std::string& button, bool enabled) override { f_.SetButtonEnabled(button, enabled); }
  void OrganizeWindows() override { f_.OrganizeWindows(); }
  void ShowTextFile(const std::string& path, const std::string& title) override { f_.ShowTextFile(path, title); }

 private:
  frmMain& f_;
};

// ---- Construction --------------------------------------------------------------

frmMain::frmMain(const MainWindowsContext& cx, QWidget* parent)
    : QMainWindow(parent), cx_(cx), mdi_(new QMdiArea(this)), host_(std::make_unique<Host>(*this)) {
  // The context is shared, so from here on other parts can reach this window through it. The
  // destructor takes the entry back if it is still this window's.
  cx_.form = this;
  platform::SetFrame(this, mdi_);
  setObjectName("frmMain");
  setWindowTitle("Galvora");
  mdi_->setObjectName("MDIClient");
  setCentralWidget(mdi_);
  resize(Twips(15240), Twips(9510));
  BuildMenus();
  BuildToolbar();
  BuildStatusBar();

  // F1 gives the context help of the active window wherever the focus is
  // inside the program; other programs' key presses are never looked at.
  f1_ = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1_->setObjectName("tmrHelpButton");
  f1_->setContext(Qt::ApplicationShortcut);
  connect(f1_, &QShortcut::activated, this,
          [] { platform::Guard("frmMain", "tmrHelpButton_Timer", [] { ShowContextHelp(); }); });
  // The filter is a child of the window and is deleted with it; Qt drops a deleted filter from the
  // application by itself.
  qApp->installEventFilter(new ModalHelpKey(this));
  // The order matters: an open modal dialog comes first, then a separate window that carries a
  // help number, then the active document window. A modal dialog or document window without a
  // number gives 0, and no document window at all gives no value.
  SetActiveHelpContextProvider([this]() -> std::optional<int32_t> {
    // A modal dialog is the active window while it is open.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      QVariant id = modal->property("HelpContextID");
      return id.isValid() ? id.toInt() : 0;
    }
    // A window of its own (not a document window of the frame) that the
    // user works in.
    QWidget* top = QApplication::activeWindow();
    const QVariant own = top && top != this ? top->property("HelpContextID") : QVariant();
    if (own.isValid()) return own.toInt();
    QMdiSubWindow* w = mdi_->activeSubWindow();
    if (!w) return std::nullopt;
    QVariant id = w->widget() ? w->widget()->property("HelpContextID") : QVariant();
    return id.isValid() ? id.toInt() : 0;
  });

  projectWindows_ = std::make_unique<Windows>(*this);
  cx_.projectWindows = projectWindows_.get();
  registry_ = std::make_unique<HardwareRegistry>(cx_.system());
  SetInstrumentRegistry(cx_.commands, registry_.get());
  recentChanged_ = cx_.recentFiles.Changed().Connect([this] { RefreshRecentMenu(); });
  // Just the program folder is known here. MDIForm_Load fills in the log file and the application
  // data folder if they are still empty, and an empty data folder stands for the one the options
  // give.
  paths_ = {GetProgramFolder(), {}, {}, {}};
  frame_ = std::make_unique<Frame>(*this);
  cx_.offerFrame(frame_.get());
  // Text files the program writes (reports) open as File, Open opens them.
  cx_.windows.RegisterForm("frmTextView", {.open = [this](const std::string& path) {
                                                ShowTextFile(path, "Report");
                                                return true;
                                              }, .helpId = 18});
  // A data viewer freeing a file that a run records into shuts data
  // collection down as the Tools menu does.
  cx_.windows.RegisterCall(kShutDownDataCollection, [this] { return ShutDownDataCollection(); });
}

frmMain::~frmMain() {
  const platform::InDestructor inDestructor;
  // What the constructor registered holds pointers to this window or lambdas that use it, so it is
  // all withdrawn before the members are destroyed.
  cx_.withdrawFrame(frame_.get());
  cx_.windows.UnregisterForm("frmTextView");
  cx_.windows.UnregisterCall(kShutDownDataCollection.name);
  recentChanged_.Disconnect();
  SetActiveHelpContextProvider(nullptr);
  // The shared entry is cleared only while it still points to this window's object, so one that
  // has since been set by someone else stays. The registry, form and frame entries below are
  // treated the same way.
  if (cx_.projectWindows == projectWindows_.get()) cx_.projectWindows = nullptr;
  if (instrumentRegistry(cx_.commands) == registry_.get()) SetInstrumentRegistry(cx_.commands, nullptr);
  delete splash_;
  if (cx_.form == this) cx_.form = nullptr;
  if (platform::FrameWindow() == this) platform::SetFrame(nullptr, nullptr);
}

void frmMain::BuildMenus() {
  // The menu tree is a flat list in which the depth of an entry gives its parent. An entry is a
  // menu when the next one lies deeper; otherwise it is an item of the menu on top of the stack.
  const auto& tree = MenuTree();
  std::vector<QMenu*> stack;  // the open menu at each depth
  for (size_t i = 0; i < tree.size(); ++i) {
    const MenuDef& m = tree[i];
    const bool hasChildren = i + 1 < tree.size() && tree[i + 1].depth > m.depth;
    // Closes the menus that the new entry no longer lies in. For depths 0, 1, 2, 1 with a sub-menu
    // at the second entry, the stack holds two menus at the third and is cut back to one at the
    // fourth, whose parent is the top menu again.
    stack.resize(static_cast<size_t>(m.depth));
    QMenu* parentMenu = m.depth > 0 ? stack.back() : nullptr;
    if (hasChildren) {
      // A sub-menu belongs to the menu it opens from, so what acts on a
      // menu (a pop-up greying its entries) reaches its sub-menus too.
      auto* menu = new QMenu(Q(m.caption), parentMenu ? static_cast<QWidget*>(parentMenu) : this);
      menu->setObjectName(m.name);
      menu->menuAction()->setObjectName(m.name);
      menus_[m.name] = menu;
      actions_[m.name] = menu->menuAction();
      if (parentMenu) parentMenu->addMenu(menu);
      else if (!m.hidden) menuBar()->addMenu(menu);
      // A hidden top menu was never added to the menu bar, so only sub-menus need hiding here.
      // Hidden or not, the menu is kept in menus_, from where it can be opened as a pop-up.
      if (m.depth > 0 && m.hidden) menu->menuAction()->setVisible(false);
      if (m.disabled) menu->menuAction()->setEnabled(false);
      stack.push_back(menu);
      continue;
    }
    // An item at depth 0 has no menu to go into and is left out.
    if (!parentMenu) continue;
    // An entry with a count makes that many items, numbered from 0; a count of 0 makes one item
    // under its plain name.
    const int count = m.count > 0 ? m.count : 1;
    for (int k = 0; k < count; ++k) {
      std::string name = m.count > 0 ? ArrayName(m.name, k) : m.name;
      std::string caption = m.caption;
      if (std::string(m.name) == "mnuRunningExp") caption = RunningExpCaption(cx_.runs, k);
      QAction* a = caption == "-" ? parentMenu->addSeparator() : parentMenu->addAction(Q(caption));
      a->setObjectName(Q(name));
      if (*m.shortcut) a->setShortcut(QKeySequence(Q(m.shortcut)));
      // Recent-file items start hidden, and RefreshRecentMenu shows the slots that are in use.
      if (m.hidden || (std::string(m.name) == "mnuRecent")) a->setVisible(false);
      if (m.disabled) a->setEnabled(false);
      actions_[name] = a;
    }
  }
  // The Contents item shows its key; F1 itself is an application shortcut.
  actions_["mnuContents"]->setText("Contents\tF1");

  // The Window menu lists the open document windows below its items.
  QMenu* window = menus_["mnuWindow"];
  connect(window, &QMenu::aboutToShow, this, [this, window] {
    // The list is rebuilt each time the menu opens. actions() returns a copy, so entries may be
    // removed inside the loop. The mark on the separator lets it be removed along with the window
    // entries next time.
    for (QAction* a : window->actions())
      if (a->property("childWindow").isValid()) window->removeAction(a), a->deleteLater();
    auto subs = platform::OpenSubWindows(*mdi_);
    if (!subs.isEmpty()) window->addSeparator()->setProperty("childWindow", true);
    int n = 0;
    for (QMdiSubWindow* s : subs) {
      QAction* a = window->addAction(QString("&%1 %2").arg(++n).arg(s->windowTitle()));
      a->setProperty("childWindow", true);
      a->setCheckable(true);
      a->setChecked(s == mdi_->activeSubWindow());
      // The entry can outlive its window, so it holds a QPointer, which turns null when the window
      // is deleted; choosing the entry then does nothing.
      connect(a, &QAction::triggered, this, [this, s = QPointer<QMdiSubWindow>(s)] {
        if (s) BringForward(*s);
      });
    }
  });
  connect(menus_["mnuStopExperiment"], &QMenu::aboutToShow, this, [this] {
    RunGuarded("mnuStopExperiment_Click", [this] { mnuStopExperiment_Click(); });
  });

  // Every item runs the main window's own handler or, through the window
  // registry, what another part of the program offers for it.
  for (const auto& [name, action] : actions_) {
    // Menus open rather than run, and array items are connected by index below. An item with
    // neither a handler nor a route stays unconnected. The name is copied into the handler because
    // the handler outlives this loop.
    if (menus_.count(name) || name.find('(') != std::string::npos) continue;
    if (OwnCommands().count(name) || FindCommandRoute(name)) Connect(name, [this, name = name] { RunCommand(name); });
  }
  for (int i = 0; i < kRecentSlots; ++i) Connect(ArrayName("mnuRecent", i), [this, i] { mnuRecent_Click(i); });
  for (int i = 0; i < kExperimentSlots; ++i)
    Connect(ArrayName("mnuRunningExp", i), [this, i] { mnuRunningExp_Click(i); });
  Connect(ArrayName("mnuAddin", 0), [this] { mnuAddin_Click(0); });
}

const std::map<std::string, void (frmMain::*)()>& frmMain::OwnCommands() {
  // Built on the first call and then shared, since it depends on no particular window. Two items
  // may name the same handler, as the project pop-up's Add does with the menu's.
  static const std::map<std::string, void (frmMain::*)()> own = {
      {"mnuNewProject", &frmMain::mnuNewProject_Click},
      {"mnuOpen", &frmMain::mnuOpen_Click},
      {"mnuAdd", &frmMain::mnuAdd_Click},
      {"mnuProjectPopUpAdd", &frmMain::mnuAdd_Click},
      {"mnuSaveProject", &frmMain::mnuSaveProject_Click},
      {"mnuSaveProjectAs", &frmMain::mnuSaveProjectAs_Click},
      {"mnuViewProject", &frmMain::mnuViewProject_Click},
      {"mnuPrinterSetup", &frmMain::mnuPrinterSetup_Click},
      {"mnuExit", &frmMain::mnuExit_Click},
      {"mnuStart", &frmMain::mnuStart_Click},
      {"mnuStop", &frmMain::mnuStop_Click},
      {"mnuDecode", &frmMain::mnuDecode_Click},
      {"mnuEfficiency", &frmMain::mnuEfficiency_Click},
      {"mnuDeleteLog", &frmMain::mnuDeleteLog_Click},
      {"mnuOpenLog", &frmMain::mnuOpenLog_Click},
      {"mnuKillActiveX", &frmMain::mnuKillActiveX_Click},
      {"mnuAddAll", &frmMain::mnuAddAll_Click},
      {"mnuCascade", &frmMain::mnuCascade_Click},
      {"mnuTileHor", &frmMain::mnuTileHor_Click},
      {"mnuTileVer", &frmMain::mnuTileVer_Click},
      {"mnuArrangeIcons", &frmMain::mnuArrangeIcons_Click},
      {"mnuMinimizeAll", &frmMain::mnuMinimizeAll_Click},
      {"mnuOrganizeGraphsBelowGrids", &frmMain::mnuOrganizeGraphsBelowGrids_Click},
      {"mnuOrganizeGraphsNextToGrids", &frmMain::mnuOrganizeGraphsNextToGrids_Click},
      {"mnuContents", &frmMain::mnuContents_Click},
      {"mnuManual", &frmMain::mnuManual_Click},
      {"mnuHelpTipOfDay", &frmMain::mnuHelpTipOfDay_Click},
      {"mnuFAQ", &frmMain::mnuFAQ_Click},
      {"mnuTechSupport", &frmMain::mnuTechSupport_Click},
      {"mnuWeb", &frmMain::mnuWeb_Click},
      {"mnuNewerVersion", &frmMain::mnuNewerVersion_Click},
      {"mnuHistory", &frmMain::mnuHistory_Click},
      {"mnuAbout", &frmMain::mnuAbout_Click},
      {"mnuSnapShot", &frmMain::mnuSnapShot_Click},
  };
  return own;
}

void frmMain::RunCommand(const std::string& item) {
  // The window's own handlers win over the routes, so a route for an item listed in OwnCommands is
  // never reached from here.
  if (auto it = OwnCommands().find(item); it != OwnCommands().end()) {
    (this->*(it->second))();
    return;
  }
  const CommandRoute* route = FindCommandRoute(item);
  if (!route) return;
  // A command registered under the item's own name comes first; then the
  // form the item opens; a window command nobody offers is not available.
  if (!cx_.windows.Run(item)) {
    if (route->opensForm) cx_.windows.Show(route->form);
    else app::NotAvailable(platform::ui(), app::WindowDescription(route->form));
  }
  // For routes that ask for it, the main window is made the active one again after the command,
  // whichever of the ways above was taken.
  if (route->activateFrame) activateWindow();
}

void frmMain::Connect(const std::string& name, std::function<void()> handler) {
  // A name without an action is passed over, so the loops over the fixed slot numbers may run past
  // the items the menu tree made.
  auto it = actions_.find(name);
  if (it == actions_.end()) return;
  std::string procedure = name + "_Click";
  connect(it->second, &QAction::triggered, this,
          [this, procedure, h = std::move(handler)] { RunGuarded(procedure.c_str(), h); });
}

void frmMain::RunGuarded(const char* procedure, const std::function<void()>& f) {
  // Menu items, toolbar buttons and the status bar's mouse actions come through here, so each
  // handler runs as an entry point and under a guard that knows the form and the procedure name,
  // such as "mnuOpen_Click".
  platform::AtEntryPoint(procedure, [&] { platform::Guard("frmMain", procedure, f); });
}

void frmMain::BuildToolbar() {
  picToolbar_ = new QToolBar(this);
  picToolbar_->setObjectName("picToolbar");
  picToolbar_->setMovable(false);
  picToolbar_->setFloatable(false);
  picToolbar_->setIconSize(QSize(Twips(405) - 4, Twips(405) - 4));
  picToolbar_->setFixedHeight(Twips(kToolbarHeight));
  addToolBar(Qt::TopToolBarArea, picToolbar_);
  int group = 1;
  for (const auto& b : ToolbarButtons()) {
    // Groups count from 1, so a separator stands between two groups and none before the first
    // button of group 1.
    if (b.group != group) {
      picToolbar_->addSeparator();
      group = b.group;
    }
    // A button without a picture of its own takes one named after it: the first three letters are
    // replaced, so "btnX" would give "imgX".
    std::string picture = *b.picture ? b.picture : "img" + std::string(b.name).substr(3);
    auto* a = picToolbar_->addAction(platform::ProgramPicture(picture), Q(b.tooltip));
    a->setObjectName(b.name);
    a->setToolTip(Q(b.tooltip));
    buttons_[b.name] = a;
    buttonPictures_[b.name] = picture;
    if (QWidget* w = picToolbar_->widgetForAction(a)) {
      w->setObjectName(b.name);
      w->setFixedSize(Twips(b.width), Twips(kButtonHeight));
    }
    // A button runs its menu item's handler directly, so it works even
    // while that menu is disabled (the emergency stop).
    std::string name = b.name;
    std::string item = ButtonItem(b);
    connect(a, &QAction::triggered, this,
            [this, name, item] { RunGuarded((name + "_Click").c_str(), [this, item] { RunCommand(item); }); });
  }
}

void frmMain::BuildStatusBar() {
  picStatusbar_ = new QWidget(this);
  picStatusbar_->setObjectName("picStatusbar");
  picStatusbar_->setFixedHeight(Twips(435));
  lblStatus_ = new QLabel(picStatusbar_);
  lblStatus_->setObjectName("lblStatus");
  lblStatus_->setFrameShape(QFrame::Panel);
  lblStatus_->setFrameShadow(QFrame::Sunken);
  lblStatus_->setGeometry(Twips(60), Twips(60), Twips(2115), Twips(315));
  // The label and the engine picture below have no mouse signals, so the window's eventFilter
  // watches them for clicks.
  lblStatus_->installEventFilter(this);
  proProgress_ = new QProgressBar(picStatusbar_);
  proProgress_->setObjectName("proProgress");
  proProgress_->setRange(0, 100);
  proProgress_->setValue(0);
  proProgress_->setTextVisible(false);
  proProgress_->setGeometry(Twips(2280), Twips(60), Twips(1995), Twips(315));
  imgActiveX_ = new QLabel(picStatusbar_);
  imgActiveX_->setObjectName("imgActiveX");
  imgActiveX_->setScaledContents(true);
  imgActiveX_->setToolTip("ActiveX Status");
  imgActiveX_->setGeometry(Twips(4320), Twips(60), Twips(315), Twips(315));
  imgActiveX_->installEventFilter(this);
  auto* bar = new QStatusBar(this);
  bar->setObjectName("statusBar");
  bar->setSizeGripEnabled(false);
  bar->addWidget(picStatusbar_, 1);
  bar->setContentsMargins(0, 0, 0, 0);
  setStatusBar(bar);
  LayoutStatus();
}

void frmMain::LayoutStatus() {
  // A resize may ask for the layout before the status bar has been built.
  if (!picStatusbar_) return;
  const float W = static_cast<float>(width()) * 15.0f;
  // The layout is worked out in twips from the window's width: 1016 pixels go in as 15240. It
  // gives back optional values, and a part without a value keeps its present left edge or width.
  StatusLayout l = LayoutStatusBar(W, 315.0f, static_cast<float>(lblStatus_->width()) * 15.0f);
  auto px = [](float twips) { return static_cast<int>(twips / 15.0f); };
  QRect s = lblStatus_->geometry();
  if (l.lblStatusLeft) s.moveLeft(px(*l.lblStatusLeft));
  if (l.lblStatusWidth) s.setWidth(px(*l.lblStatusWidth));
  lblStatus_->setGeometry(s);
  QRect p = proProgress_->geometry();
  if (l.proProgressLeft) p.moveLeft(px(*l.proProgressLeft));
  if (l.proProgressWidth) p.setWidth(px(*l.proProgressWidth));
  proProgress_->setGeometry(p);
  QRect i = imgActiveX_->geometry();
  if (l.imgActiveXLeft) i.moveLeft(px(*l.imgActiveXLeft));
  imgActiveX_->setGeometry(i);
}

void frmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutStatus();
}

// Acts on the two status bar widgets and then passes the event on, so they still get it. Qt sends
// a press before a double-click, so a double-click on the engine picture goes through both
// branches.
bool frmMain::eventFilter(QObject* o, QEvent* e) {
  if (o == lblStatus_ && e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    lblStatus_MouseDown(m->button(), m->modifiers());
  } else if (o == imgActiveX_ && e->type() == QEvent::MouseButtonDblClick) {
    imgActiveX_DblClick();
  } else if (o == imgActiveX_ && e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    imgActiveX_MouseDown(m->button(), m->modifiers());
  }
  return QMainWindow::eventFilter(o, e);
}

void frmMain::lblStatus_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  // Ctrl must be the only one of the three keys held: Ctrl+Shift does nothing. The mask leaves out
  // other modifiers, such as the keypad's.
  if (button == Qt::LeftButton && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier)
    RunGuarded("lblStatus_MouseDown", [this] { cx_.windows.Show("frmDebug"); });
}

void frmMain::imgActiveX_DblClick() { RunGuarded("imgActiveX_DblClick", [this] { RunCommand("mnuDebug"); }); }

void frmMain::imgActiveX_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (button == Qt::RightButton && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier)
    RunGuarded("imgActiveX_MouseDown", [this] { cx_.runService().ToggleErrorTestTimer(); });
}

// ---- Frame controls ----------------------------------------------------------------

QAction* frmMain::Action(const std::string& name) const {
  // Buttons are looked up first, so a button would hide a menu item of the same name. An unknown
  // name gives null.
  if (auto it = buttons_.find(name); it != buttons_.end()) return it->second;
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* frmMain::Menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

QAction* frmMain::ArrayItem(const std::string& name, int index) const { return Action(ArrayName(name, index)); }

std::string frmMain::ButtonPicture(const std::string& button) const {
  auto it = buttonPictures_.find(button);
  return it == buttonPictures_.end() ? std::string() : it->second;
}

void frmMain::SetMenuEnabled(const std::string& name, bool enabled) {
  if (QMenu* m = Menu(name)) {
    m->menuAction()->setEnabled(enabled);
    m->setEnabled(enabled);
    // A menu that cannot open answers no shortcut either (F2, F5 ...): the
    // items keep their own enabled state, their keys work only again when
    // the menu is enabled.
    std::function<void(QMenu*)> keys = [&](QMenu* menu) {
      // Goes down through the sub-menus as well, since their shortcuts would otherwise still work.
      // With a widget context a key answers only while the action's own widget has the focus.
      for (QAction* a : menu->actions()) {
        a->setShortcutContext(enabled ? Qt::WindowShortcut : Qt::WidgetShortcut);
        if (a->menu()) keys(a->menu());
      }
    };
    keys(m);
    return;
  }
  if (auto it = actions_.find(name); it != actions_.end()) it->second->setEnabled(enabled);
}

void frmMain::SetButtonPicture(const std::string& button, const std::string& picture) {
  auto it = buttons_.find(button);
  if (it == buttons_.end()) return;
  it->second->setIcon(platform::ProgramPicture(picture));
  // The name is kept beside the icon because it can't be read back from a QIcon; ButtonPicture
  // returns it.
  buttonPictures_[button] = picture;
}

void frmMain::SetButtonEnabled(const std::string& button, bool enabled) {
  if (auto it = buttons_.find(button); it != buttons_.end()) it->second->setEnabled(enabled);
}

void frmMain::DoEvents() { platform::ui().DoEvents(); }

// The member hides the function of the same name in the namespace, so the call must be qualified.
// That function decides from the hardware's communication mode what to enable and works on the
// frame passed to it.
void frmMain::EnableMenus(bool bEnabled) { mainwindow::EnableMenus(*this, bEnabled, cx_.system().CommsMode()); }

void frmMain::RefreshRecentMenu() {
  for (int i = 0; i < kRecentSlots; ++i) {
    QAction* a = ArrayItem("mnuRecent", i);
    // The menu tree may hold fewer recent-file items than there are slots.
    if (!a) continue;
    a->setText(Q(cx_.recentFiles.Caption(i)));
    a->setVisible(cx_.recentFiles.Visible(i));
  }
}

void frmMain::ShowProjectPopUp(const QPoint& pos) { menus_["mnuProjectPopUp"]->popup(pos); }
void frmMain::ShowGraphPopUp(const QPoint& pos) { menus_["mnuGraphPopUp"]->popup(pos); }

std::string frmMain::AppFolder() const { return paths_.programFolder.empty() ? GetProgramFolder() : paths_.programFolder; }

// ---- Start-up and shut-down ---------------------------------------------------------

bool frmMain::MDIForm_Load(const std::vector<std::string>& args) {
  // Works on a copy, so the defaults filled in here last for this start only and paths_ keeps what
  // was set.
  StartupPaths paths = paths_;
  if (paths.programFolder.empty()) paths.programFolder = GetProgramFolder();
  if (paths.logFile.empty()) paths.logFile = GetPathLogFile();
  if (paths.appDataFolder.empty()) paths.appDataFolder = GetPathAppData();
  StartupHost& host = startupOverride_ ? *startupOverride_ : static_cast<StartupHost&>(*host_);
  QStringList v = QApplication::applicationVersion().split('.');
  // Parts missing from the version count as 0, as do parts that aren't numbers: "1.6" gives 1, 6
  // and 0.
  auto part = [&](int i) { return i < v.size() ? v[i].toInt() : 0; };
  StartupSequence seq(host, cx_.startupState(), paths, part(0), part(1), part(2));
  // False tells the caller to end the program at once. True also covers a start that was stopped
  // because the program's end had already begun.
  return seq.Run(CommandLineText(args)) == StartupResult::Running;
}

bool frmMain::MDIForm_QueryUnload() {
  // The shut-down can wait and let events in, so a second close may arrive while the first is
  // still at work. It is answered with false, which makes closeEvent ignore it.
  if (inShutdown_) return false;
  inShutdown_ = true;
  bool ended = false;
  RunGuarded("MDIForm_QueryUnload", [&] { ended = QueryUnload(*host_, cx_.runs, cx_.options, cx_.commands, platform::ui(), platform::settings()) == ShutdownResult::Ended; });
  // Cleared also when the user called the shut-down off, so that the next attempt to close starts
  // it again. If the handler ends in an error, ended is still false and the window stays open.
  inShutdown_ = false;
  return ended;
}

bool frmMain::ShutDownDataCollection() {
  return mainwindow::ShutDownDataCollection(*host_, cx_.runs, cx_.commands, platform::ui());
}

void frmMain::EndUnattended() {
  // Does nothing when the process is already ending or another shut-down is at work.
  if (shuttingDown_ || inShutdown_) return;
  inShutdown_ = true;
  {
    // Nobody answers: what the shut-down and everything it calls would
    // show in a box, an error report included, goes to the trace instead.
    UnattendedUi nobody(platform::ui());
    // QueryUnload gets the silent prompts as an argument, while code further down that asks for
    // the current ones finds them through this scope. The block restores the former prompts before
    // the flag is cleared.
    platform::CurrentUiScope current(nobody);
    RunGuarded("EndUnattended", [&] {
      QueryUnload(*host_, cx_.runs, cx_.options, cx_.commands, nobody, platform::settings(), ShutdownAsk::Nobody);
    });
  }
  inShutdown_ = false;
}

void frmMain::EndWithoutEventLoop() {
  if (shuttingDown_) return;
  // An interrupted shut-down may have left the flag set, and EndUnattended would then return
  // without doing anything.
  inShutdown_ = false;
  EndUnattended();
}

void frmMain::closeEvent(QCloseEvent* e) {
  // Once the end is decided the window closes without running the shut-down again. Otherwise the
  // close is accepted only if the shut-down went through to its end.
  if (shuttingDown_ || MDIForm_QueryUnload()) e->accept();
  else e->ignore();
}
