#include "dialogs/frmDebug.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QFont>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QVBoxLayout>

#include "experiment/Project.h"
#include "platform/ErrorReport.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Ui.h"
#include "platform/qt/WindowLife.h"
#include "platform/qt/Frame.h"
#include "platform/qt/Pictures.h"
#include "platform/qt/WindowPlacement.h"
#include "shared/Diagnostics.h"
#include "shared/Folders.h"
#include "platform/ProgramEnd.h"

namespace {

// Design place and size in twips, used when the project holds none.
constexpr int kDesignLeft = 3585, kDesignTop = 3615, kDesignWidth = 7605, kDesignHeight = 3480;

}  // namespace

frmDebug::frmDebug(std::function<DebugTrace&()> diagnostics, QWidget* parent)
    : QWidget(parent), diagnostics_(std::move(diagnostics)) {
  setProperty("HelpContextID", 27);
  setObjectName("frmDebug");
  setWindowTitle("Diagnostics Window");
  setWindowIcon(platform::ProgramPicture("utilities-terminal"));
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet("background-color: #000080; color: #ffff00;");
  QFont f = font();
  f.setBold(true);
  f.setPointSizeF(9.75);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  lstDebug = new QListWidget(this);
  lstDebug->setObjectName("lstDebug");
  lstDebug->setUniformItemSizes(true);
  lstDebug->setStyleSheet("QListWidget { background-color: #000080; color: #ffff00; }");
  layout->addWidget(lstDebug);
  Form_Load();
}

frmDebug::~frmDebug() {
  const platform::InDestructor inDestructor;
  Form_Unload();
}

void frmDebug::closeEvent(QCloseEvent* e) {
  Form_Unload();
  QWidget::closeEvent(e);
}

void frmDebug::Form_Load() {
  DebugTrace& trace = diagnostics_();
  trace.Clear();
  trace.SetLineHandler([this](const std::string& line, bool removedFirst) {
    lstDebug->addItem(QString::fromStdString(line));
    if (removedFirst || lstDebug->count() > static_cast<int>(DebugTrace::kMaxLines)) delete lstDebug->takeItem(0);
    // The last line is selected and scrolled into view once the lines of
    // this burst are in: one scroll, not one per line.
    if (!selectPending_) {
      selectPending_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            selectPending_ = false;
            lstDebug->setCurrentRow(lstDebug->count() - 1);
          },
          Qt::QueuedConnection);
    }
  });
  loaded_ = true;
  try {
    trace.Open(GetPathLogFile());
  } catch (const std::exception& e) {
    // The window lists the lines all the same; they are not written.
    trace.OpenListOnly();
    platform::ui().MsgBox(std::string("The log file could not be opened; trace lines are shown but not written.\r\n\r\n") +
                              e.what(),
                          platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
  }
}

void frmDebug::Form_Unload() {
  // Only once, and only by the window that opened the trace: a window
  // unloaded before ("Clear Log File") and deleted later must not close
  // the trace of the window that took its place.
  if (!loaded_) return;
  loaded_ = false;
  DebugTrace& trace = diagnostics_();
  trace.Close();
  trace.SetLineHandler(nullptr);
  trace.Clear();
}

namespace dialogs {

void ShowDebugWindow(const DialogWindowsContext& cx) {
  QPointer<frmDebug>& shown = cx.open.debug;
  QMdiArea* area = platform::FrameMdiArea();
  if (!platform::OpenWindow(shown)) {
    auto* w = new frmDebug(cx.diagnostics);
    shown = w;
    const ProjectClass& p = cx.project;
    QRect r(kDesignLeft / 15, kDesignTop / 15, kDesignWidth / 15, kDesignHeight / 15);
    // A stored place with no size (a project that never kept one) opens
    // the window at its designed place and size.
    if (p.WindowDebugWidth() > 0 && p.WindowDebugHeight() > 0)
      r = QRect(p.WindowDebugLeft() / 15, p.WindowDebugTop() / 15, std::max(1, p.WindowDebugWidth() / 15),
                std::max(1, p.WindowDebugHeight() / 15));
    if (area) {
      QMdiSubWindow* sub = area->addSubWindow(w);
      sub->setAttribute(Qt::WA_DeleteOnClose);
      platform::PlaceKept(*sub, r);
      sub->show();
    } else {
      w->setGeometry(r);
      w->show();
    }
  }
  QWidget* top = shown->parentWidget() ? shown->parentWidget() : shown.data();
  if (top->isMinimized()) top->showNormal();
  top->show();
  top->raise();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(top); sub && area) area->setActiveSubWindow(sub);
}

void CloseDebugWindow(const DialogWindowsContext& cx) {
  QPointer<frmDebug>& shown = cx.open.debug;
  if (!platform::OpenWindow(shown)) return;
  QWidget* top = shown->parentWidget() ? shown->parentWidget() : shown.data();
  // Unloaded now, not later: "Clear Log File" deletes the file next.
  shown->Form_Unload();
  top->close();
  shown.clear();
}

}  // namespace dialogs
