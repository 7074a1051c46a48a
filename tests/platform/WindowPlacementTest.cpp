// Windows open at their designed size or the work area, whichever is
// smaller, inside the work area: the rule itself, a document window put in
// the frame's document area, one the document area shows after its opener
// sized it past the area's edge, and a dialog larger than its screen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/qt/Frame.h"
#include "platform/qt/WindowPlacement.h"
#include "support/QtTestApp.h"

namespace {

// A frame whose document area shows 1280 x 800 pixels.
struct TestFrame {
  TestFrame() {
    main.setCentralWidget(area);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameShape(QFrame::NoFrame);
    main.resize(1280, 800);
    main.show();
    platform::SetFrame(&main, area);
  }
  ~TestFrame() { platform::SetFrame(nullptr, nullptr); }
  QRect Work() const { return area->viewport()->rect(); }
  QApplication& app = testsupport::QtTestApp();
  QMainWindow main;
  QMdiArea* area = new QMdiArea;
};

// A window that gives itself a size, with a layout that asks for less.
QWidget* SizedWindow(QSize size) {
  auto* w = new QWidget;
  auto* layout = new QVBoxLayout(w);
  layout->addWidget(new QLabel("Results"));
  w->resize(size);
  return w;
}

}  // namespace

TEST(WindowPlacement, FitInsideBoundsTheSizeAndMovesTheLeastDistance) {
  const QRect area(0, 0, 1280, 800);
  struct Case {
    QRect wanted, fitted;
  } cases[] = {
      {{10, 20, 300, 200}, {10, 20, 300, 200}},      // inside already
      {{1100, 700, 300, 200}, {980, 600, 300, 200}},  // past the right and bottom edges
      {{-50, -10, 300, 200}, {0, 0, 300, 200}},       // past the left and top edges
      {{100, 500, 1400, 900}, {0, 0, 1280, 800}},     // larger than the area
      {{0, 650, 600, 400}, {0, 400, 600, 400}},       // below the area's bottom
  };
  for (const Case& c : cases) EXPECT_EQ(platform::FitInside(c.wanted, area), c.fitted) << c.wanted.x();
  // An area away from the origin (a screen's work area under a top panel).
  EXPECT_EQ(platform::FitInside({0, 0, 400, 300}, {0, 32, 1600, 968}), QRect(0, 32, 400, 300));
}

TEST(WindowPlacement, DocumentWindowOpensAtItsDesignedSize) {
  TestFrame frame;
  QWidget* w = SizedWindow({859, 514});
  QMdiSubWindow* sub = platform::ShowDocumentWindow(w);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(w->size(), QSize(859, 514));
  EXPECT_TRUE(frame.Work().contains(sub->geometry())) << sub->geometry().x() << "," << sub->geometry().y();
}

TEST(WindowPlacement, DocumentWindowLargerThanTheAreaTakesTheArea) {
  TestFrame frame;
  QWidget* w = SizedWindow({1500, 1000});
  QMdiSubWindow* sub = platform::ShowDocumentWindow(w);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->geometry(), frame.Work());
}

TEST(WindowPlacement, WindowShownPastTheAreaIsKeptInside) {
  TestFrame frame;
  // A window already open at the top, as the status grid is.
  platform::ShowDocumentWindow(SizedWindow({1280, 380}));
  // An opener that adds its window itself and sizes it after the area has
  // placed it.
  QMdiSubWindow* sub = frame.area->addSubWindow(SizedWindow({300, 200}));
  sub->resize(960, 600);
  sub->move(0, 400);
  sub->show();
  EXPECT_TRUE(frame.Work().contains(sub->geometry()))
      << sub->geometry().y() << "+" << sub->geometry().height();
  EXPECT_EQ(sub->size(), QSize(960, 600));
  // Hidden and shown again after being moved below: inside again.
  sub->hide();
  sub->move(200, 700);
  sub->show();
  EXPECT_TRUE(frame.Work().contains(sub->geometry()));
}

TEST(WindowPlacement, DialogLargerThanItsScreenIsMadeToFit) {
  testsupport::QtTestApp();
  QDialog dlg;
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  dlg.resize(screen.width() + 300, screen.height() + 200);
  QSize seen;
  platform::ModalRunner() = [&](QDialog& d) {
    seen = d.size();
    return int(QDialog::Rejected);
  };
  platform::RunModal(dlg);
  platform::ModalRunner() = nullptr;
  EXPECT_LE(seen.width(), screen.width());
  EXPECT_LE(seen.height(), screen.height());
}
