#include "WindowPlacement.h"

#include <algorithm>

#include <QChildEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include "Frame.h"

namespace platform {
namespace {

QMdiSubWindow* DocumentFrameOf(const QWidget& window) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(const_cast<QWidget*>(&window))) return sub;
  return qobject_cast<QMdiSubWindow*>(window.parentWidget());
}

// What a document frame adds around the window it holds: its border and
// title bar.
QSize FrameExtent(const QMdiSubWindow& sub) {
  QMargins m = sub.contentsMargins();
  if (const QLayout* layout = sub.layout()) m += layout->contentsMargins();
  return {m.left() + m.right(), m.top() + m.bottom()};
}

// The extent a top-level window's frame adds (nothing before it is shown
// on a window system that draws frames).
QSize FrameExtent(const QWidget& window) { return window.frameGeometry().size() - window.geometry().size(); }

// Watches the document area's viewport for new document frames and each
// frame for being shown. The filter also sees the events of the area's own
// teardown (its children go while ~QWidget runs, when the area is no longer
// a QMdiArea): it therefore asks nothing of the area as a document area and
// knows its viewport by the pointer taken when it was installed.
class InsideKeeper : public QObject {
 public:
  explicit InsideKeeper(QMdiArea& area) : QObject(&area), area_(area), viewport_(area.viewport()) {
    setObjectName(kName);
  }
  static constexpr const char* kName = "WindowsInsideKeeper";

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::ChildPolished) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child())) {
        sub->removeEventFilter(this);
        sub->installEventFilter(this);
      }
    } else if (event->type() == QEvent::Show && area_.isVisible()) {
      // Before the frame shows, its document area has no size of its own
      // to fit to.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) FitToWorkArea(*sub);
    } else if (event->type() == QEvent::WindowStateChange) {
      // A window whose frame has no maximise button keeps its own size:
      // the document area maximises each window it activates while
      // another is maximised, which would scatter a dialog's fields over
      // the whole area.
      auto* sub = qobject_cast<QMdiSubWindow*>(watched);
      if (sub && sub->isMaximized() && !(sub->windowFlags() & Qt::WindowMaximizeButtonHint))
        QMetaObject::invokeMethod(sub, &QMdiSubWindow::showNormal, Qt::QueuedConnection);
    } else if (event->type() == QEvent::MouseButtonPress) {
      // A press on a frame's title bar or border brings it forward, even
      // when it is the active window already (the document area raises a
      // window only as it becomes active).
      if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) sub->raise();
    }
    return false;
  }

 private:
  QWidget& area_;
  const QObject* viewport_;  // compared only, never used
};

}  // namespace

QRect FitInside(const QRect& wanted, const QRect& area) {
  if (!area.isValid()) return wanted;
  QRect r(wanted.topLeft(), wanted.size().boundedTo(area.size()));
  if (r.right() > area.right()) r.moveRight(area.right());
  if (r.bottom() > area.bottom()) r.moveBottom(area.bottom());
  if (r.left() < area.left()) r.moveLeft(area.left());
  if (r.top() < area.top()) r.moveTop(area.top());
  return r;
}

QSize DesignedSize(const QWidget& window) {
  if (window.testAttribute(Qt::WA_Resized)) return window.size();
  QSize hint = window.sizeHint();
  if (!hint.isValid()) hint = window.size();
  return hint.expandedTo(window.minimumSize());
}

QRect WorkAreaOf(const QWidget& window) {
  if (QMdiSubWindow* sub = DocumentFrameOf(window)) {
    if (QMdiArea* area = sub->mdiArea()) return area->viewport()->rect();
  }
  QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void FitToWorkArea(QWidget& window) {
  QMdiSubWindow* sub = DocumentFrameOf(window);
  QWidget& outer = sub ? static_cast<QWidget&>(*sub) : window;
  if (outer.isMinimized() || outer.isMaximized() || outer.isFullScreen()) return;
  const QRect area = WorkAreaOf(outer);
  if (!area.isValid()) return;
  if (sub) {
    const QRect fitted = FitInside(outer.geometry(), area);
    if (fitted != outer.geometry()) outer.setGeometry(fitted);
    return;
  }
  // A window on its own not shown yet is placed by the window system
  // (dialogs centred over their parent): only its size is bounded.
  if (!outer.isVisible()) {
    const QSize bounded = outer.size().boundedTo(area.size());
    if (bounded != outer.size()) outer.resize(bounded);
    return;
  }
  // A shown one is placed by its frame, which the window system draws
  // around the geometry.
  const QSize frame = FrameExtent(outer);
  const QRect outside(outer.frameGeometry().topLeft(), outer.size() + frame);
  const QRect fitted = FitInside(outside, area);
  if (fitted.size() != outside.size()) outer.resize(fitted.size() - frame);
  if (fitted.topLeft() != outside.topLeft()) outer.move(fitted.topLeft());
}

void PlaceKept(QMdiSubWindow& sub, const QRect& kept) {
  if (sub.isMinimized() || sub.isMaximized()) sub.showNormal();
  QRect place = kept;
  const QMdiArea* area = sub.mdiArea();
  if (area && area->isVisible()) place = FitInside(kept, area->viewport()->rect());
  sub.setGeometry(place);
}

QMdiSubWindow* AddDocumentWindow(QWidget* window, Qt::WindowFlags flags) {
  const QSize designed = DesignedSize(*window);
  QMdiArea* area = FrameMdiArea();
  if (!area) {
    window->resize(designed.boundedTo(WorkAreaOf(*window).size()));
    return nullptr;
  }
  QMdiSubWindow* sub = area->addSubWindow(window, flags);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A window opened while the document windows are maximised opens
  // maximised as well and keeps that state, unless its frame has no
  // maximise button.
  if (sub->isMaximized() && !(sub->windowFlags() & Qt::WindowMaximizeButtonHint)) sub->showNormal();
  if (!sub->isMaximized()) {
    QRect place(sub->pos(), designed + FrameExtent(*sub));
    if (area->isVisible()) place = FitInside(place, area->viewport()->rect());
    sub->setGeometry(place);
  }
  return sub;
}

QMdiSubWindow* ShowDocumentWindow(QWidget* window, Qt::WindowFlags flags) {
  QMdiSubWindow* sub = AddDocumentWindow(window, flags);
  if (sub) {
    sub->show();
  } else {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    FitToWorkArea(*window);
  }
  return sub;
}

void KeepWindowsInside(QMdiArea& area) {
  if (area.findChild<InsideKeeper*>(InsideKeeper::kName, Qt::FindDirectChildrenOnly)) return;
  auto* keeper = new InsideKeeper(area);
  area.viewport()->installEventFilter(keeper);
  for (QMdiSubWindow* sub : area.subWindowList()) sub->installEventFilter(keeper);
}

}  // namespace platform
