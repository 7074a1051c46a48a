#pragma once
// A window outlives its own handlers. A handler that waits in a nested
// event loop (a WaitDelay, a DoEvents, a modal box) lets the user close
// windows meanwhile, its own among them; deleted there, the window would
// be written into by the handler once the wait returns. So a window closed
// (or given to deleteLater) while an event handler runs or a wait is in
// progress is hidden at once, counts as closed from then on, and is
// deleted only once no handler runs and nothing waits: after the handler
// that waited has returned. A handler asks WindowClosed after its waits
// and leaves a closed window alone.
//
// The application (ProgramApplication) marks each event it hands on as a
// running handler and passes every deletion through here; the wait
// primitives mark their waits. Everything here belongs to the
// user-interface thread.
#include <QList>
#include <QMdiArea>
#include <QPointer>

class QEvent;
class QMdiSubWindow;
class QObject;
class QWidget;

namespace platform {

// Held for as long as the program waits in a nested event loop (WaitDelay,
// DoEvents): what is closed meanwhile is deleted after the wait.
class NestedWait {
 public:
  NestedWait();
  ~NestedWait();
  NestedWait(const NestedWait&) = delete;
  NestedWait& operator=(const NestedWait&) = delete;
};

// Held by the application while it hands one event to its receiver.
class HandlerRunning {
 public:
  HandlerRunning();
  ~HandlerRunning();
  HandlerRunning(const HandlerRunning&) = delete;
  HandlerRunning& operator=(const HandlerRunning&) = delete;
};

// True when a handler runs or a wait is in progress.
bool HandlersBusy();

// The application's look at a deletion (a DeferredDelete event) before it
// is carried out: a widget's deletion while handlers are busy is kept for
// later (true: the event is not to be handed on); the widget counts as
// closed and is deleted once handlers are no longer busy.
bool KeepDeletionForLater(QObject* receiver);

// The application's note of a close event its receiver has taken: a
// window closed to be deleted (`deleteOnClose`, as it was when the event
// came) counts as closed from then on.
void NoteClosed(QObject* receiver, const QEvent& close, bool deleteOnClose);

// True when `w` is null, or it or the window it lies in (its document
// frame included) has been closed to be deleted: a handler that finds its
// window closed after a wait leaves it alone.
bool WindowClosed(const QWidget* w);

// `w` while it is open, else nullptr: a window closed while a handler
// waited is no longer the open one, though it has not been deleted yet.
template <class W>
W* OpenWindow(const QPointer<W>& w) {
  return w && !WindowClosed(w.data()) ? w.data() : nullptr;
}

// The document area's windows that are open, in the given order (those
// closed and not yet deleted left out).
QList<QMdiSubWindow*> OpenSubWindows(const QMdiArea& area,
                                     QMdiArea::WindowOrder order = QMdiArea::CreationOrder);

}  // namespace platform
