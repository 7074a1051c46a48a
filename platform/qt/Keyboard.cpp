#include "Keyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "Frame.h"

namespace platform {
namespace {

// Where a keyboard context menu opens in `w`: at its current item, its
// text cursor, or its middle.
QPoint MenuPoint(QWidget& w) {
  if (auto* view = qobject_cast<QAbstractItemView*>(&w)) {
    const QRect item = view->visualRect(view->currentIndex());
    if (item.isValid()) return view->viewport()->mapTo(view, item.center());
  }
  const QRect cursor = w.inputMethodQuery(Qt::ImCursorRectangle).toRect();
  if (cursor.isValid() && w.rect().contains(cursor.center())) return cursor.center();
  return w.rect().center();
}

class KeyboardConventions : public QObject {
 public:
  static constexpr const char* kName = "KeyboardConventions";
  explicit KeyboardConventions(QWidget& owner) : QObject(&owner) { setObjectName(kName); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    // A key goes first to the control with the focus (or, where none has
    // it, to the active window), then up its parents: it is acted on once,
    // where it first arrives.
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus ? focus : QApplication::activeWindow();
    if (!first || watched != first) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier && focus) return OpenContextMenu(*focus);
    if (key->key() == Qt::Key_F4 && mods == Qt::ControlModifier) return CloseDocumentWindow(*first);
    return false;
  }

 private:
  static bool OpenContextMenu(QWidget& focus) {
    const QPoint at = MenuPoint(focus);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus.mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(&focus, &menu);
    return true;
  }
  // The document window holding the focus, or else the active one (a
  // window opened from a dialog is active without the focus).
  static bool CloseDocumentWindow(QWidget& first) {
    for (QWidget* w = &first; w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        sub->close();
        return true;
      }
    QMdiArea* area = FrameMdiArea();
    if (!area || !area->activeSubWindow() || first.window() != area->window()) return false;
    area->activeSubWindow()->close();
    return true;
  }
};

}  // namespace

void InstallKeyboardConventions(QWidget& owner) {
  if (owner.findChild<KeyboardConventions*>(KeyboardConventions::kName, Qt::FindDirectChildrenOnly)) return;
  qApp->installEventFilter(new KeyboardConventions(owner));
}

}  // namespace platform
