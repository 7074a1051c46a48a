#include "WindowLife.h"

#include <vector>

#include <QEvent>
#include <QMdiSubWindow>
#include <QVariant>
#include <QWidget>

#include "platform/ProgramEnd.h"

namespace platform {
namespace {

// The mark of a window closed to be deleted.
constexpr const char* kClosed = "galvoraWindowClosed";

struct Life {
  int handlers = 0;  // events being handed on, nested ones included
  int waits = 0;     // nested waits in progress
  std::vector<QPointer<QObject>> kept;  // deletions that wait for the handlers
};

Life& TheLife() {
  static Life life;
  return life;
}

// Once no handler runs and nothing waits, the windows kept go: their
// deletion is asked again, now from no handler, and the event loop carries
// it out.
void DeleteKeptWhenIdle() {
  Life& life = TheLife();
  if (life.handlers > 0 || life.waits > 0 || life.kept.empty()) return;
  std::vector<QPointer<QObject>> kept;
  kept.swap(life.kept);
  for (const QPointer<QObject>& o : kept)
    if (o) o->deleteLater();
}

bool IsWindowOrFrame(const QWidget& w) { return w.isWindow() || qobject_cast<const QMdiSubWindow*>(&w); }

}  // namespace

NestedWait::NestedWait() { ++TheLife().waits; }
NestedWait::~NestedWait() {
  const platform::InDestructor inDestructor;
  --TheLife().waits;
  DeleteKeptWhenIdle();
}

HandlerRunning::HandlerRunning() { ++TheLife().handlers; }
HandlerRunning::~HandlerRunning() {
  const platform::InDestructor inDestructor;
  --TheLife().handlers;
  DeleteKeptWhenIdle();
}

bool HandlersBusy() { return TheLife().handlers > 0 || TheLife().waits > 0; }

bool KeepDeletionForLater(QObject* receiver) {
  if (!receiver || !receiver->isWidgetType() || !HandlersBusy()) return false;
  auto* w = static_cast<QWidget*>(receiver);
  if (!IsWindowOrFrame(*w)) return false;
  w->setProperty(kClosed, true);
  w->hide();
  for (const QPointer<QObject>& o : TheLife().kept)
    if (o == receiver) return true;
  TheLife().kept.emplace_back(receiver);
  return true;
}

void NoteClosed(QObject* receiver, const QEvent& close, bool deleteOnClose) {
  if (receiver && deleteOnClose && close.isAccepted()) receiver->setProperty(kClosed, true);
}

bool WindowClosed(const QWidget* w) {
  if (!w) return true;
  for (const QObject* o = w; o; o = o->parent())
    if (o->property(kClosed).toBool()) return true;
  return false;
}

QList<QMdiSubWindow*> OpenSubWindows(const QMdiArea& area, QMdiArea::WindowOrder order) {
  QList<QMdiSubWindow*> open;
  for (QMdiSubWindow* sub : area.subWindowList(order))
    if (!WindowClosed(sub)) open.append(sub);
  return open;
}

}  // namespace platform
