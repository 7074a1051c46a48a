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

#include "datafiles/DataFileRepair.h"
#include "datafiles/DataReaderClass.h"
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"
#include "hardware/System.h"
#include "link/HardwareRegistry.h"
#include "link/frmActiveX.h"
#include "mainwindow/DocumentCommands.h"
#include "mainwindow/Efficiency.h"
#include "mainwindow/ToolsCommands.h"
#include "mainwindow/WindowLayout.h"
#include "mainwindow/frmAbout.h"
#include "mainwindow/frmStart.h"
#include "mainwindow/frmTitle.h"
#include "platform/ErrorReport.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "platform/Ui.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "datafiles/DecodeData.h"
#include "dialogs/Transfer.h"
#include "dialogs/frmTransfer.h"
#include "shared/Diagnostics.h"
#include "shared/FrameServices.h"
#include "shared/GnrlFunc.h"
#include "shared/HtmlHelp.h"
#include "shared/InstrumentCommand.h"
#include "shared/MainFrame.h"
#include "shared/Options.h"
#include "shared/RecentFiles.h"
#include "shared/Resources.h"
#include "shared/RunningExperiments.h"
#include "shared/Session.h"
#include "shared/SharedOptions.h"
#include "shared/WindowRegistry.h"

using namespace mainwindow;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

// The loaded main window, kept by the program session.
struct MainFormSlot {
  frmMain* form = nullptr;
};
frmMain*& gMainForm() { return app::SessionPart<MainFormSlot>().form; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string ArrayName(const std::string& name, int index) { return name + "(" + std::to_string(index) + ")"; }

// The folder part of a path, or "" for a path without one.
std::string FolderOf(const std::string& path) {
  return path.find_first_of("/\\") == std::string::npos ? std::string() : TrimToDir(path);
}

// Greys the menus for the length of a scope and restores them on leaving,
// also when a step fails.
class MenusOff {
 public:
  explicit MenusOff(frmMain& f) : f_(f) { f_.EnableMenus(false); }
  ~MenusOff() { f_.EnableMenus(true); }
  MenusOff(const MenusOff&) = delete;
  MenusOff& operator=(const MenusOff&) = delete;

 private:
  frmMain& f_;
};

// The project tree shows a change of the project when the project window
// is open.
void RefreshProjectTreeIfLoaded() {
  if (app::Windows().Loaded("frmProject")) app::Service<app::ProjectTreeService>().RefreshProject();
}

// F1 inside a modal dialog: the frame's shortcut is shut out by the
// dialog, so the key is taken here and gives the dialog's help.
class ModalHelpKey : public QObject {
 public:
  using QObject::QObject;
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

frmMain* MainForm() { return gMainForm(); }

// ---- Start-up and shut-down host ---------------------------------------------

class frmMain::Host : public StartupHost, public ShutdownHost {
 public:
  explicit Host(frmMain& f) : f_(f) {}

  bool AnotherInstanceRunning() override {
    return !f_.instanceLock_.Acquire(JoinPath(GetPathAppData(), "galvora.lock"));
  }
  void LoadEngine() override {
    if (!f_.activeX_) f_.activeX_ = new frmActiveX(&f_);
    f_.activeX_->Load();
  }
  std::string EngineVersion() override { return f_.activeX_->Host().GetVersion(); }
  double PhysicalMemory() override { return GetPhysicalMemory(); }
  void ShowSplash() override {
    f_.splash_ = new frmTitle(QApplication::applicationVersion().section('.', 0, 2), f_.splashMs_);
    f_.splash_->show();
  }
  bool SplashDone() override { return mainwindow::SplashDone(); }
  void ShowMainWindow() override {
    // Filling the screen first maximises the window also where no window
    // manager acts on the request (a bare X server).
    if (QScreen* screen = f_.screen() ? f_.screen() : QGuiApplication::primaryScreen())
      f_.setGeometry(screen->availableGeometry());
    f_.showMaximized();
    delete f_.splash_;
    f_.splash_ = nullptr;
  }
  void SetCaption(const std::string& c) override { f_.setWindowTitle(Q(c)); }
  void EnableMenus(bool e) override { f_.EnableMenus(e); }
  void LoadHardwareList() override { TheSystem().Load(); }
  void LoadTimers(int ms) override { app::Service<app::RunService>().LoadTimers(ms); }
  void SetNewReadingInterval(int16_t ms) override { f_.activeX_->Host().SetNewReadingInterval(ms); }
  bool LoadProject(const std::string& p) override { return Project().Load(p); }
  void CreateDefaultProject() override { Project().CreateDefault(); }
  void ShowStartDialog() override {
    frmStart dlg(&f_);
    platform::RunModal(dlg);
  }
  void ShowProjectWindow() override { app::Windows().Show("frmProject"); }
  void ShowTipOfDay() override { app::Windows().Show("frmTip"); }
  bool StartExperiment(int slot, const std::string& p) override {
    return app::Service<app::RunService>().StartExperimentInSlot(slot, p);
  }

  void SaveProject() override { f_.mnuSaveProject_Click(); }
  std::string ProjectLastSaveLocation() override { return Project().LastSaveLocation(); }
  bool AbortDataTransfer() override { return f_.activeX_ && f_.activeX_->Host().DoAbortDataTransfer(); }
  void EnsureDataFileComplete(const std::string& path) override { datafiles::CompleteDataFile(path); }
  bool ChamberDriverLoaded() override { return app::Service<app::ChamberService>().ChamberDriverLoaded(); }
  bool TcTerminate(bool heaterOff) override { return app::Service<app::ChamberService>().TcTerminate(heaterOff); }
  void SetChamberDriverLoaded(bool l) override { app::Service<app::ChamberService>().SetChamberDriverLoaded(l); }
  void EndProcess() override {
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
    return app::Windows().Loaded(Form(w)) || (w == ProjectWindow::Debug && DebugWindowLoaded()) || Find(w);
  }
  WindowPlacement Placement(ProjectWindow w) const override {
    WindowPlacement p;
    QMdiSubWindow* s = Find(w);
    if (!s) return p;
    p.state = s->isMinimized() ? 1 : s->isMaximized() ? 2 : 0;
    QRect r = s->isMinimized() || s->isMaximized() ? s->normalGeometry() : s->geometry();
    if (!r.isValid()) r = s->geometry();
    p.left = r.left() * 15.0;
    p.top = r.top() * 15.0;
    p.width = r.width() * 15.0;
    p.height = r.height() * 15.0;
    return p;
  }
  void Restore(ProjectWindow w, int16_t width, int16_t height, int16_t top, int16_t left) override {
    if (!IsLoaded(w)) app::Windows().Show(Form(w));
    QMdiSubWindow* s = Find(w);
    if (!s) return;
    if (s->isMinimized() || s->isMaximized()) s->showNormal();
    s->resize(std::max(1, width / 15), s->height());
    s->resize(s->width(), std::max(1, height / 15));
    s->move(s->x(), top / 15);
    s->move(left / 15, s->y());
    s->show();
  }
  void RefreshProject() override {
    if (!app::Windows().Loaded("frmProject")) app::Windows().Show("frmProject");
    app::Service<app::ProjectTreeService>().RefreshProject();
  }
  void SetTopMostTreeItem() override { app::Service<app::ProjectTreeService>().SetTopMostTreeItem(); }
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
    for (QMdiSubWindow* s : f_.mdi_->subWindowList())
      if (s->widget() && s->widget()->objectName() == form) return s;
    return nullptr;
  }
  static QSize Screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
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

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this)), host_(std::make_unique<Host>(*this)) {
  gMainForm() = this;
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
  qApp->installEventFilter(new ModalHelpKey(this));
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
  SetProjectWindows(projectWindows_.get());
  registry_ = std::make_unique<HardwareRegistry>(TheSystem());
  SetInstrumentRegistry(registry_.get());
  recentChanged_ = RecentFiles().Changed().Connect([this] { RefreshRecentMenu(); });
  paths_ = {GetProgramFolder(), {}, {}};
  frame_ = std::make_unique<Frame>(*this);
  app::InstallService<app::MainFrame>(frame_.get());
  // Text files the program writes (reports) open as File, Open opens them.
  app::Windows().RegisterForm("frmTextView", {.open = [this](const std::string& path) {
                                                ShowTextFile(path, "Report");
                                                return true;
                                              }, .helpId = 18});
}

frmMain::~frmMain() {
  if (app::ServiceInstalled<app::MainFrame>() && &app::Service<app::MainFrame>() == frame_.get())
    app::InstallService<app::MainFrame>(nullptr);
  app::Windows().UnregisterForm("frmTextView");
  recentChanged_.Disconnect();
  SetActiveHelpContextProvider(nullptr);
  if (&projectWindows() == projectWindows_.get()) SetProjectWindows(nullptr);
  if (instrumentRegistry() == registry_.get()) SetInstrumentRegistry(nullptr);
  delete splash_;
  if (gMainForm() == this) gMainForm() = nullptr;
  if (platform::FrameWindow() == this) platform::SetFrame(nullptr, nullptr);
}

void frmMain::BuildMenus() {
  const auto& tree = MenuTree();
  std::vector<QMenu*> stack;  // the open menu at each depth
  for (size_t i = 0; i < tree.size(); ++i) {
    const MenuDef& m = tree[i];
    const bool hasChildren = i + 1 < tree.size() && tree[i + 1].depth > m.depth;
    stack.resize(static_cast<size_t>(m.depth));
    QMenu* parentMenu = m.depth > 0 ? stack.back() : nullptr;
    if (hasChildren) {
      auto* menu = new QMenu(Q(m.caption), this);
      menu->setObjectName(m.name);
      menu->menuAction()->setObjectName(m.name);
      menus_[m.name] = menu;
      actions_[m.name] = menu->menuAction();
      if (parentMenu) parentMenu->addMenu(menu);
      else if (!m.hidden) menuBar()->addMenu(menu);
      if (m.depth > 0 && m.hidden) menu->menuAction()->setVisible(false);
      if (m.disabled) menu->menuAction()->setEnabled(false);
      stack.push_back(menu);
      continue;
    }
    if (!parentMenu) continue;
    const int count = m.count > 0 ? m.count : 1;
    for (int k = 0; k < count; ++k) {
      std::string name = m.count > 0 ? ArrayName(m.name, k) : m.name;
      std::string caption = m.caption;
      if (std::string(m.name) == "mnuRunningExp") caption = RunningExpCaption(k);
      QAction* a = caption == "-" ? parentMenu->addSeparator() : parentMenu->addAction(Q(caption));
      a->setObjectName(Q(name));
      if (*m.shortcut) a->setShortcut(QKeySequence(Q(m.shortcut)));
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
    for (QAction* a : window->actions())
      if (a->property("childWindow").isValid()) window->removeAction(a), a->deleteLater();
    auto subs = mdi_->subWindowList();
    if (!subs.isEmpty()) window->addSeparator()->setProperty("childWindow", true);
    int n = 0;
    for (QMdiSubWindow* s : subs) {
      QAction* a = window->addAction(QString("&%1 %2").arg(++n).arg(s->windowTitle()));
      a->setProperty("childWindow", true);
      a->setCheckable(true);
      a->setChecked(s == mdi_->activeSubWindow());
      connect(a, &QAction::triggered, this, [this, s] { mdi_->setActiveSubWindow(s); });
    }
  });
  connect(menus_["mnuStopExperiment"], &QMenu::aboutToShow, this, [this] {
    RunGuarded("mnuStopExperiment_Click", [this] { mnuStopExperiment_Click(); });
  });

  // Every item runs the main window's own handler or, through the window
  // registry, what another part of the program offers for it.
  for (const auto& [name, action] : actions_) {
    if (menus_.count(name) || name.find('(') != std::string::npos) continue;
    if (OwnCommands().count(name) || FindCommandRoute(name)) Connect(name, [this, name = name] { RunCommand(name); });
  }
  for (int i = 0; i < kRecentSlots; ++i) Connect(ArrayName("mnuRecent", i), [this, i] { mnuRecent_Click(i); });
  for (int i = 0; i < kExperimentSlots; ++i)
    Connect(ArrayName("mnuRunningExp", i), [this, i] { mnuRunningExp_Click(i); });
  Connect(ArrayName("mnuAddin", 0), [this] { mnuAddin_Click(0); });
}

const std::map<std::string, void (frmMain::*)()>& frmMain::OwnCommands() {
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
  if (auto it = OwnCommands().find(item); it != OwnCommands().end()) {
    (this->*(it->second))();
    return;
  }
  const CommandRoute* route = FindCommandRoute(item);
  if (!route) return;
  // A command registered under the item's own name comes first; then the
  // form the item opens; a window command nobody offers is not available.
  if (!app::Windows().Run(item)) {
    if (route->opensForm) app::Windows().Show(route->form);
    else app::NotAvailable(app::WindowDescription(route->form));
  }
  if (route->activateFrame) activateWindow();
}

void frmMain::Connect(const std::string& name, std::function<void()> handler) {
  auto it = actions_.find(name);
  if (it == actions_.end()) return;
  std::string procedure = name + "_Click";
  connect(it->second, &QAction::triggered, this,
          [this, procedure, h = std::move(handler)] { RunGuarded(procedure.c_str(), h); });
}

void frmMain::RunGuarded(const char* procedure, const std::function<void()>& f) {
  platform::Guard("frmMain", procedure, f);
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
    if (b.group != group) {
      picToolbar_->addSeparator();
      group = b.group;
    }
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
  if (!picStatusbar_) return;
  const float W = static_cast<float>(width()) * 15.0f;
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
  if (button == Qt::LeftButton && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier)
    RunGuarded("lblStatus_MouseDown", [] { app::Windows().Show("frmDebug"); });
}

void frmMain::imgActiveX_DblClick() { RunGuarded("imgActiveX_DblClick", [this] { RunCommand("mnuDebug"); }); }

void frmMain::imgActiveX_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (button == Qt::RightButton && (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier)
    RunGuarded("imgActiveX_MouseDown", [] { app::Service<app::RunService>().ToggleErrorTestTimer(); });
}

// ---- Frame controls ----------------------------------------------------------------

QAction* frmMain::Action(const std::string& name) const {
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
  buttonPictures_[button] = picture;
}

void frmMain::SetButtonEnabled(const std::string& button, bool enabled) {
  if (auto it = buttons_.find(button); it != buttons_.end()) it->second->setEnabled(enabled);
}

void frmMain::DoEvents() { platform::ui().DoEvents(); }

void frmMain::EnableMenus(bool bEnabled) { mainwindow::EnableMenus(*this, bEnabled, TheSystem().CommsMode()); }

void frmMain::RefreshRecentMenu() {
  for (int i = 0; i < kRecentSlots; ++i) {
    QAction* a = ArrayItem("mnuRecent", i);
    if (!a) continue;
    a->setText(Q(RecentFiles().Caption(i)));
    a->setVisible(RecentFiles().Visible(i));
  }
}

void frmMain::ShowProjectPopUp(const QPoint& pos) { menus_["mnuProjectPopUp"]->popup(pos); }
void frmMain::ShowGraphPopUp(const QPoint& pos) { menus_["mnuGraphPopUp"]->popup(pos); }

std::string frmMain::AppFolder() const { return paths_.programFolder.empty() ? GetProgramFolder() : paths_.programFolder; }

// ---- Start-up and shut-down ---------------------------------------------------------

bool frmMain::MDIForm_Load(const std::vector<std::string>& args) {
  StartupPaths paths = paths_;
  if (paths.programFolder.empty()) paths.programFolder = GetProgramFolder();
  if (paths.logFile.empty()) paths.logFile = GetPathLogFile();
  StartupHost& host = startupOverride_ ? *startupOverride_ : static_cast<StartupHost&>(*host_);
  QStringList v = QApplication::applicationVersion().split('.');
  auto part = [&](int i) { return i < v.size() ? v[i].toInt() : 0; };
  StartupSequence seq(host, paths, part(0), part(1), part(2));
  return seq.Run(CommandLineText(args)) == StartupResult::Running;
}

bool frmMain::MDIForm_QueryUnload() {
  bool ended = false;
  RunGuarded("MDIForm_QueryUnload", [&] { ended = QueryUnload(*host_) == ShutdownResult::Ended; });
  return ended;
}

void frmMain::closeEvent(QCloseEvent* e) {
  if (shuttingDown_ || MDIForm_QueryUnload()) e->accept();
  else e->ignore();
}

// ---- File menu --------------------------------------------------------------------------

void frmMain::mnuNewProject_Click() {
  if (Options().ConfirmNewProject) {
    MsgResult r = platform::ui().MsgBox(kSaveFirstText, MsgButtons::YesNoCancel, MsgIcon::Question, "New project");
    if (r == MsgResult::Cancel) return;
    if (r == MsgResult::Yes) mnuSaveProject_Click();
  }
  app::ShowNewProjectSettings();
}

void frmMain::mnuOpen_Click() {
  platform::FileDialogOptions o;
  o.title = kOpenTitle;
  o.filter = kOpenFilter;
  o.initialDir = FolderOf(TrimString(Project().LastSaveLocation()));
  o.fileName = lastDialogFile_;
  std::vector<std::string> files = platform::ui().OpenFileDialog(o);
  if (files.empty()) return;
  lastDialogFile_ = files[0];
  OpenFileById(files[0]);
}

void frmMain::OpenFileById(const std::string& path) {
  DocumentKind kind = ClassifyFileId(TrimString(GetFileID(path)));
  if (kind == DocumentKind::Invalid) {
    platform::ui().MsgBox(kInvalidFileText, MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  try {
    switch (kind) {
      case DocumentKind::Project:
        EnableMenus(false);
        platform::ui().SetStatusText(" Loading project '" + path + "'...");
        Project().Load(path);
        platform::ui().SetStatusText("");
        EnableMenus(true);
        break;
      // The editor's own open brings forward an editor that holds this very
      // file (by its full path) and loads a new one otherwise.
      case DocumentKind::Schedule:
        EnableMenus(false);
        RunProgressMeter(0.01f, " Loading schedule '" + path + "'...");
        app::Windows().Open("frmSched", path);
        EnableMenus(true);
        break;
      case DocumentKind::Experiment:
        EnableMenus(false);
        RunProgressMeter(0.01f, " Loading experiment '" + path + "'...");
        app::Windows().Open("frmExp", path);
        EnableMenus(true);
        break;
      case DocumentKind::DataFile: app::Windows().Open("frmDataInfo", path); break;
      case DocumentKind::Graph: app::Windows().Open("frmGraphDisplay", path); break;
      case DocumentKind::Report:
        // A report is text: it is shown as text, never handed to whatever
        // the desktop associates with its name.
        ShowTextFile(path, "Report");
        break;
      case DocumentKind::Invalid: break;
    }
  } catch (const std::exception& e) {
    DbgBox("Opening '" + path + "' failed : " + e.what());
    platform::ui().MsgBox(kOpenErrorText, MsgButtons::OK, MsgIcon::Exclamation, "Error");
    EnableMenus(true);
  }
}

void frmMain::mnuAdd_Click() {
  AddFilesChoice choice = ChooseAddFilesDialog(app::Service<app::ProjectTreeService>().SelectedTreeKey(), Project());
  platform::FileDialogOptions o;
  o.title = "Choose a file to add...";
  o.filter = choice.filter;
  o.initialDir = FolderOf(TrimString(choice.defaultFile));
  o.fileName = choice.proposeName ? TrimString(choice.defaultFile) : std::string();
  o.multiSelect = true;
  for (const auto& f : platform::ui().OpenFileDialog(o)) app::Service<app::ProjectTreeService>().AddFileToProject(f);
}

void frmMain::mnuAddAll_Click() {
  std::string folder = platform::ui().FolderDialog("Select a Directory", "");
  if (!folder.empty()) AddAllFilesInFolder(folder, Project());
  RefreshProjectTreeIfLoaded();
}

void frmMain::mnuSaveProject_Click() {
  std::string path = TrimString(Project().LastSaveLocation());
  if (path.empty()) {
    mnuSaveProjectAs_Click();
    return;
  }
  MenusOff off(*this);
  RunProgressMeter(0.01f, " Saving project '" + TrimString(Project().Name()) + "' to '" + path + "'...");
  Project().Save(path);
}

void frmMain::mnuSaveProjectAs_Click() {
  platform::FileDialogOptions o;
  o.title = kSaveAsTitle;
  o.filter = kSaveAsFilter;
  std::string current = TrimString(Project().LastSaveLocation());
  o.initialDir = FolderOf(current);
  o.fileName = current;
  o.overwritePrompt = true;
  o.fileMustExist = false;
  std::string chosen = platform::ui().SaveFileDialog(o);
  if (chosen.empty()) return;
  lastDialogFile_ = chosen;
  Project().SetLastSaveLocation(chosen);
  MenusOff off(*this);
  RunProgressMeter(0.01f, " Saving project '" + TrimString(Project().Name()) + "' to '" + chosen + "'...");
  Project().Save(chosen);
}

void frmMain::mnuViewProject_Click() {
  app::Windows().Show("frmProject");
  for (QMdiSubWindow* s : mdi_->subWindowList()) {
    if (!s->widget() || s->widget()->objectName() != "frmProject") continue;
    if (s->isMinimized()) s->showNormal();
    mdi_->setActiveSubWindow(s);
    s->raise();
  }
}

void frmMain::mnuPrinterSetup_Click() {
  QPrinter printer;
  PrinterSettings& current = CurrentPrinter();
  printer.setCopyCount(std::max<int>(1, current.Copies));
  printer.setPageOrientation(current.Orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPageSetupDialog dlg(&printer, this);
  dlg.setObjectName("CommonDialog");
  platform::RunModal(dlg);
  // Copies and orientation are taken whether the dialog was confirmed
  // or cancelled.
  current.Copies = static_cast<int16_t>(std::clamp(printer.copyCount(), 1, 32767));
  current.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
}

void frmMain::mnuRecent_Click(int index) {
  if (Options().ConfirmNewProject) {
    MsgResult r = platform::ui().MsgBox(kSaveFirstText, MsgButtons::YesNoCancel, MsgIcon::Question);
    if (r == MsgResult::Cancel) return;
    if (r == MsgResult::Yes) mnuSaveProject_Click();
  }
  std::string caption = RecentFiles().Caption(index);
  platform::ui().SetStatusText(" Loading project '" + caption + "'...");
  Project().Load(caption);
  platform::ui().SetStatusText("");
}

void frmMain::mnuExit_Click() { close(); }

// ---- Control menu --------------------------------------------------------------------------

void frmMain::mnuStart_Click() {
  if (Project().ExperimentCount() == 0) {
    platform::ui().MsgBox(kNoExperimentsText, MsgButtons::OK, MsgIcon::Information, "No Experiments Found");
    return;
  }
  app::Windows().Show("frmGo");
}

void frmMain::mnuStopExperiment_Click() {
  for (int i = 0; i < kExperimentSlots; ++i) {
    QAction* a = ArrayItem("mnuRunningExp", i);
    a->setText(Q(RunningExpCaption(i)));
    a->setEnabled(Runs().SlotInUse(i));
  }
}

void frmMain::mnuRunningExp_Click(int index) {
  // The run may have ended while the menu was open: then nothing is done.
  Runs().StopExperiment(index);
}

void frmMain::mnuStop_Click() { StopAllExperiments(); }

// ---- Tools menu -----------------------------------------------------------------------------

void frmMain::mnuDecode_Click() {
  platform::FileDialogOptions o;
  o.title = "Choose a data file to convert...";
  o.filter = "DC Data Files (*.dat)|*.dat|Impedance data Files (*.fra)|*.fra|All Files (*.*)|*.*";
  std::string proposed = TrimString(Project().DataDefaultFileName());
  o.fileName = proposed;
  o.initialDir = FolderOf(proposed);
  std::vector<std::string> files = platform::ui().OpenFileDialog(o);
  if (!files.empty()) {
    Project().SetDataDefaultFileName(files[0]);
    if (TrimString(GetFileID(files[0])) != kIdData) {
      platform::ui().MsgBox(kNotValidDcFileText, MsgButtons::OK, MsgIcon::Exclamation);
    } else {
      DecodeDataHooks hooks;
      hooks.Cancelled = [] {
        SometimesDoEvents();
        return TransferCancelled();
      };
      hooks.AddToProject = [](const std::string& res) {
        std::string r = res;
        Project().AddFile(r, "", false, false);
        RefreshProjectTreeIfLoaded();
      };
      const auto result = dialogs::RunBehindTransferWindow(true, [&] { return DecodeDataFile(files[0], hooks); });
      if (result && *result == 2)
        platform::ui().MsgBox("An error occurred during the file conversion\r\n\r\nThe data file could not be decoded",
                              MsgButtons::OK, MsgIcon::Exclamation, "File Conversion");
    }
  }
  activateWindow();
}

void frmMain::mnuEfficiency_Click() {
  auto& ui = platform::ui();
  platform::BusyCursor busy;
  platform::FileDialogOptions o;
  o.title = "Choose a data file to convert...";
  o.filter = "DC Data Files (*.dat)|*.dat|All Files (*.*)|*.*";
  std::string proposed = TrimString(Project().DataDefaultFileName());
  o.fileName = proposed;
  o.initialDir = FolderOf(proposed);
  std::vector<std::string> files = ui.OpenFileDialog(o);
  if (!files.empty()) {
    Project().SetDataDefaultFileName(files[0]);
    if (TrimString(GetFileID(files[0])) != kIdData) {
      ui.MsgBox(kNotValidDcFileText, MsgButtons::OK, MsgIcon::Exclamation);
    } else {
      DataReaderClass reader;
      bool opened = false;
      EfficiencySums s;
      const auto ran = dialogs::RunBehindTransferWindow(true, [&]() -> int16_t {
        reader.Filename = TrimString(files[0]);
        // A file the reader refuses has had its own message; there is nothing to sum.
        opened = reader.OpenFile();
        int32_t count = opened ? reader.GetResultCount(-1, -1) : 0;
        s = SumChargeSteps(
            [&](int32_t n, ResultClass& r) { return reader.GetResult(r, n, true); }, count,
            [&](int32_t n, int32_t total) {
              if (n % 100 == 0 && total > 0) {
                float pct = static_cast<float>(n) / static_cast<float>(total) * 100.0f;
                SetProgressMeter(pct);
              }
              SometimesDoEvents();
              // The progress window's Cancel stops the sums.
              return !TransferCancelled();
            });
        return s.cancelled ? 1 : 0;
      });
      if (ran && opened && !s.cancelled) {
        ui.MsgBox(EfficiencyText(s.rises, s.falls, UserDecimalChar()), MsgButtons::OK, MsgIcon::None);
        ui.SetStatusText("");
        ui.DoEvents();
      }
      reader.CloseFile();
    }
  }
  float zero = 0;
  SetProgressMeter(zero);
}

void frmMain::mnuDeleteLog_Click() {
  bool wasLoaded = DebugWindowLoaded() || app::Windows().Loaded("frmDebug");
  app::Windows().Close("frmDebug");
  std::error_code ec;
  std::filesystem::remove(GetPathLogFile(), ec);
  if (wasLoaded) app::Windows().Show("frmDebug");
}

void frmMain::mnuOpenLog_Click() { ShowTextFile(GetPathLogFile(), "Log File"); }

void frmMain::ShowTextFile(const std::string& path, const std::string& title) {
  // The user's text editor gets the file as its one argument.
  std::string editor = FindTextEditor();
  if (!editor.empty() && platform::shell().StartProgram(editor, {path})) return;
  QFile f(Q(path));
  if (!f.open(QIODevice::ReadOnly)) {
    platform::ui().MsgBox(title == "Log File" ? kLogLoadError : kOpenErrorText, MsgButtons::OK, MsgIcon::Critical);
    return;
  }
  auto* view = new QPlainTextEdit;
  view->setObjectName("frmTextView");
  view->setProperty("HelpContextID", 18);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setPlainText(QString::fromLocal8Bit(f.readAll()));
  QMdiSubWindow* sub = mdi_->addSubWindow(view);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->setWindowTitle(Q(title + " - '" + TrimPath(path) + "'"));
  sub->resize(Twips(9000), Twips(6000));
  sub->show();
}

void frmMain::mnuKillActiveX_Click() {
  platform::ui().SetStatusText("Shutting down ActiveX...");
  bool ok = activeX_ && activeX_->Host().DoAbortDataTransfer();
  ResetActiveXIDs();
  // The activity picture stops either way: a running heartbeat would paint
  // over the cleared or error picture at its next tick.
  if (activeX_) activeX_->tmrHeartbeat()->stop();
  if (ok) {
    platform::ui().SetStatusText("ActiveX shut down ok");
    imgActiveX_->clear();
  } else {
    imgActiveX_->setPixmap(platform::ProgramPicture("imgIconError").pixmap(imgActiveX_->size()));
    platform::ui().SetStatusText("ActiveX NOT shut down");
  }
}

void frmMain::mnuAddin_Click(int) {
  // The add-in table is empty: nothing in the program fills it.
}

void frmMain::mnuSnapShot_Click() {
  if (Options().SeqFileNaming) {
    platform::ui().MsgBox(kSnapshotRefused, MsgButtons::OK, MsgIcon::Information);
    return;
  }
  app::Service<app::ProjectTreeService>().TakeSnapShot();
}

// ---- Window menu ------------------------------------------------------------------------------

void frmMain::mnuCascade_Click() { mdi_->cascadeSubWindows(); }

void frmMain::mnuTileHor_Click() { Tile(true); }
void frmMain::mnuTileVer_Click() { Tile(false); }

// Horizontal: one child above the other at full width; vertical: side by
// side at full height. Minimised and hidden children keep their places.
void frmMain::Tile(bool horizontal) {
  QList<QMdiSubWindow*> subs;
  for (QMdiSubWindow* s : mdi_->subWindowList())
    if (s->isVisible() && !s->isMinimized()) subs << s;
  if (subs.isEmpty()) return;
  QSize area = mdi_->viewport()->size();
  int n = static_cast<int>(subs.size());
  for (int i = 0; i < n; ++i) {
    subs[i]->showNormal();
    if (horizontal) subs[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
    else subs[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
  }
}

void frmMain::mnuArrangeIcons_Click() {
  int x = 0;
  QSize area = mdi_->viewport()->size();
  for (QMdiSubWindow* s : mdi_->subWindowList()) {
    if (!s->isMinimized()) continue;
    QSize sz = s->size();
    s->move(x, area.height() - sz.height());
    x += sz.width();
  }
}

void frmMain::mnuMinimizeAll_Click() {
  for (QMdiSubWindow* s : mdi_->subWindowList())
    if (s->windowFlags() & Qt::WindowMinimizeButtonHint) s->showMinimized();
}

void frmMain::OrganizeWindows() { mnuOrganizeGraphsBelowGrids_Click(); }

namespace {
// The windows the layouts move, found by the form names of their widgets.
struct LayoutWindows {
  QMdiSubWindow* grid = nullptr;
  QMdiSubWindow* project = nullptr;
  QList<QMdiSubWindow*> graphs;
};
LayoutWindows FindLayoutWindows(QMdiArea* mdi) {
  LayoutWindows w;
  for (QMdiSubWindow* s : mdi->subWindowList()) {
    QString form = s->widget() ? s->widget()->objectName() : QString();
    if (form == "frmOverAll") w.grid = s;
    else if (form == "frmProject") w.project = s;
    else if (form.startsWith("frmGraphDisplay") && !s->isMinimized() && !s->isMaximized()) w.graphs << s;
  }
  return w;
}
void ApplyLayout(QMdiArea* mdi, const LayoutWindows& w, const LayoutResult& r) {
  auto px = [](float twips) { return static_cast<int>(std::lround(twips / 15.0f)); };
  auto place = [&](QMdiSubWindow* s, const WindowRect& rect) {
    if (!s || s->isMinimized() || s->isMaximized()) return;
    s->setGeometry(px(rect.Left), px(rect.Top), px(rect.Width), px(rect.Height));
  };
  if (r.statusGrid) place(w.grid, *r.statusGrid);
  for (int i = 0; i < w.graphs.size() && i < static_cast<int>(r.graphs.size()); ++i)
    place(w.graphs[i], r.graphs[static_cast<size_t>(i)]);
  if (r.projectToBack && w.project) w.project->lower();
  (void)mdi;
}
}  // namespace

void frmMain::mnuOrganizeGraphsBelowGrids_Click() {
  LayoutWindows w = FindLayoutWindows(mdi_);
  QSize area = mdi_->viewport()->size();
  ApplyLayout(mdi_, w,
              LayoutGraphsBelowGrids(area.width() * 15.0f, area.height() * 15.0f, static_cast<int>(w.graphs.size()),
                                     w.grid != nullptr || app::Windows().Loaded("frmOverAll"), w.project != nullptr));
}

void frmMain::mnuOrganizeGraphsNextToGrids_Click() {
  LayoutWindows w = FindLayoutWindows(mdi_);
  QSize area = mdi_->viewport()->size();
  ApplyLayout(mdi_, w,
              LayoutGraphsNextToGrids(area.width() * 15.0f, area.height() * 15.0f, static_cast<int>(w.graphs.size()),
                                      w.grid != nullptr || app::Windows().Loaded("frmOverAll"), w.project != nullptr));
}

// ---- Help menu ----------------------------------------------------------------------------------

void frmMain::mnuContents_Click() {
  int32_t id = 0;
  if (QMdiSubWindow* w = mdi_->activeSubWindow())
    if (w->widget() && w->widget()->property("HelpContextID").isValid()) id = w->widget()->property("HelpContextID").toInt();
  ShowHtmlHelpContext(id);
}

void frmMain::mnuManual_Click() {
  std::string path = JoinPath(AppFolder(), "galvora.pdf");
  if (!FileExists(path)) {
    platform::ui().MsgBox(ManualMissingText(AppFolder()), MsgButtons::OK, MsgIcon::Information);
    return;
  }
  platform::shell().OpenDocument(path);
}

void frmMain::mnuHelpTipOfDay_Click() {
  platform::settings().Set(kSectionOptions, "ShowTipOfDay", "True");
  app::Windows().Show("frmTip");
}

void frmMain::mnuFAQ_Click() {
  std::string path = JoinPath(AppFolder(), "galvfaq.doc");
  if (!FileExists(path)) {
    platform::ui().MsgBox(FaqMissingText(AppFolder()), MsgButtons::OK, MsgIcon::Information);
    return;
  }
  platform::shell().OpenDocument(path);
}

void frmMain::mnuTechSupport_Click() { platform::shell().OpenDocument(std::string("mailto:") + kSupportMail); }
void frmMain::mnuWeb_Click() { platform::shell().OpenDocument(kWebSite); }
void frmMain::mnuNewerVersion_Click() { platform::shell().OpenDocument(kDownloadsPage); }

void frmMain::mnuHistory_Click() {
  std::string path = JoinPath(AppFolder(), "history.txt");
  if (!FileExists(path)) {
    platform::ui().MsgBox(kHistoryMissing, MsgButtons::OK, MsgIcon::Information);
    return;
  }
  ShowTextFile(path, "Version History");
}

void frmMain::mnuAbout_Click() {
  // The box is shown also when the engine cannot give its version; the
  // failure is reported.
  std::string version;
  if (activeX_) platform::Guard("frmMain", "mnuAbout_Click", [&] { version = activeX_->Host().GetVersion(); });
  frmAbout dlg(version, this);
  platform::RunModal(dlg);
}
