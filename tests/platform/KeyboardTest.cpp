// The desktop's keys in every window: Shift+F10 opens the context menu of
// the control with the focus, once, at its current item; Ctrl+F4 closes the
// document window holding the focus and leaves the frame alone elsewhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableWidget>

#include "platform/qt/Frame.h"
#include "support/QtTestApp.h"

namespace {

struct KeyFrame {
  KeyFrame() {
    main.setCentralWidget(area);
    main.resize(800, 600);
    main.show();
    platform::SetFrame(&main, area);
    QApplication::setActiveWindow(&main);
  }
  ~KeyFrame() { platform::SetFrame(nullptr, nullptr); }
  // A document window holding `w`, shown and focused.
  QMdiSubWindow* Hold(QWidget* w) {
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    area->setActiveSubWindow(sub);
    w->setFocus();
    QApplication::processEvents();
    return sub;
  }
  static void Press(int key, Qt::KeyboardModifiers mods) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(focus, &press);
  }
  QApplication& app = testsupport::QtTestApp();
  QMainWindow main;
  QMdiArea* area = new QMdiArea;
};

TEST(Keyboard, ShiftF10OpensTheContextMenuOfTheFocusedControlAtItsItem) {
  KeyFrame frame;
  auto* list = new QListWidget;
  list->addItems({"one", "two", "three"});
  list->setCurrentRow(2);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  std::vector<QPoint> asked;
  QObject::connect(list, &QWidget::customContextMenuRequested, [&](const QPoint& p) { asked.push_back(p); });
  frame.Hold(list);
  ASSERT_EQ(QApplication::focusWidget(), list);

  KeyFrame::Press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EQ(asked.size(), 1u);
  const QRect item = list->visualItemRect(list->item(2));
  EXPECT_TRUE(item.contains(list->viewport()->mapFrom(list, asked[0]))) << asked[0].x() << "," << asked[0].y();

  // F10 alone and Ctrl+F10 are not the menu key.
  KeyFrame::Press(Qt::Key_F10, Qt::NoModifier);
  KeyFrame::Press(Qt::Key_F10, Qt::ControlModifier);
  EXPECT_EQ(asked.size(), 1u);
}

TEST(Keyboard, CtrlF4ClosesTheDocumentWindowWithTheFocusOrElseTheActiveOne) {
  KeyFrame frame;
  QPointer<QMdiSubWindow> first = frame.Hold(new QLineEdit);
  QPointer<QMdiSubWindow> second = frame.Hold(new QLineEdit);
  KeyFrame::Press(Qt::Key_F4, Qt::ControlModifier);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
  ASSERT_FALSE(first.isNull());

  // A results table a dialog opened: active, but nothing in it has the
  // focus, so the key reaches the main window.
  QPointer<QMdiSubWindow> results = frame.area->addSubWindow(new QTableWidget(3, 3));
  results->setAttribute(Qt::WA_DeleteOnClose);
  results->show();
  frame.area->setActiveSubWindow(results);
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
  QApplication::sendEvent(&frame.main, &press);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(results.isNull());
  EXPECT_FALSE(first.isNull());
  EXPECT_TRUE(frame.main.isVisible());
}

}  // namespace
