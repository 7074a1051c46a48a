#include "Keyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QWidget>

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
    // A key goes first to the control with the focus, then up its parents:
    // it is acted on once, at the control.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || watched != focus) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) return OpenContextMenu(*focus);
    if (key->key() == Qt::Key_F4 && mods == Qt::ControlModifier) return CloseDocumentWindow(*focus);
    return false;
  }

 private:
  static bool OpenContextMenu(QWidget& focus) {
    const QPoint at = MenuPoint(focus);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus.mapToGlobal(at), Qt::NoModifier);
    QApplication::sendEvent(&focus, &menu);
    return true;
  }
  static bool CloseDocumentWindow(QWidget& focus) {
    for (QWidget* w = &focus; w; w = w->parentWidget())
      if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
        sub->close();
        return true;
      }
    return false;
  }
};

}  // namespace

void InstallKeyboardConventions(QWidget& owner) {
  if (owner.findChild<KeyboardConventions*>(KeyboardConventions::kName, Qt::FindDirectChildrenOnly)) return;
  qApp->installEventFilter(new KeyboardConventions(owner));
}

}  // namespace platform
