#pragma once
// A click as the user makes it: a press and a release of the left button
// handed to the window system's input, so that it reaches the widget only
// where a user's click would (a window blocked by a modal dialog ignores
// it), then the events it causes are run.
#include <QCoreApplication>
#include <QPoint>
#include <QPointF>
#include <QWidget>
#include <QWindow>

// Qt's own entry for mouse input from the window system (QtGui exports it
// for its test library).
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);

namespace testsupport {

inline void PressAsTheUser(QWidget& widget, QPoint at, bool release = true) {
  QWidget* top = widget.window();
  QWindow* handle = top->windowHandle();
  if (!handle) return;
  static int time = 0;
  const QPointF local = widget.mapTo(top, at);
  const QPointF global = widget.mapToGlobal(at);
  qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress, Qt::NoModifier,
                      time += 500);
  QCoreApplication::processEvents();
  if (!release) return;
  qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease, Qt::NoModifier,
                      time += 10);
  QCoreApplication::processEvents();
}

inline void ClickAsTheUser(QWidget& widget) { PressAsTheUser(widget, widget.rect().center()); }

}  // namespace testsupport
