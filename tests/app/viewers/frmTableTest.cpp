/*
 * Builds small data files, opens the results table and the impedance table on them, and checks
 * paging, filtering, closing and size through the windows' own controls. A file goes from the
 * builder to a temporary folder, and its path goes to the window registry or to the form's Open;
 * the cells are then read back from the grid's model. The readings are numbered from 1 in file
 * order, so the number in column 0 tells which page is showing. A closed window is destroyed only
 * when its deferred deletion is delivered, so the tests deliver it themselves before checking that
 * their QPointer has become null.
 */
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include "../datafiles/DatBuilder.h"
#include "platform/qt/Frame.h"
#include "shared/WindowRegistry.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"
#include "viewers/DataInfo.h"
#include "viewers/frmTable.h"
#include "viewers/frmTableFra.h"

using dftest::DatBuilder;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;

namespace {

// n results, alternating between channels 1 and 2 of unit 1.
std::string TwoChannels(const TempDir& d, int n) {
  // Both channels are set up before the first reading, and each reading is preceded by its own
  // channel switch. Callers pass an even n, so each channel gets n / 2 readings: with n = 50,
  // channel 1 holds results 1, 3 ... 49 and channel 2 holds 2, 4 ... 50.
  DatBuilder b;
  b.Chan(0, 0).H(0x23, 1).H(0x15, 2).Chan(0, 1).H(0x23, 1).H(0x15, 2);
  for (int k = 0; k < n; ++k) b.Chan(0, k % 2).Reading(0x100, 0x10);
  b.End();
  return d.Write("cell.dat", b.Finish(dftest::Summary({{0, 0, n / 2}, {0, 1, n - n / 2}})));
}

// Impedance points numbered 1 to n, alternating between channel indexes 0 and 16, which the table
// shows as "1" and "Aux 1".
std::string Sweep(const TempDir& d, int n) {
  std::vector<dftest::FraPoint> pts(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    pts[static_cast<size_t>(k)].point = static_cast<int16_t>(k + 1);
    pts[static_cast<size_t>(k)].channel = static_cast<int16_t>(k % 2 == 0 ? 0 : 16);
  }
  return d.Write("cell.fra", dftest::FraFile("5", pts));
}

// Returns null when no visible window of type W exists, and fails the test when there is more than
// one. Only top-level widgets are searched, so a table placed inside a document area has to be
// reached through its subwindow instead.
template <class W>
W* OnlyWindow() {
  W* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<W*>(w); t && t->isVisible()) {
      EXPECT_EQ(found, nullptr);
      found = t;
    }
  return found;
}

// Asks the model rather than the view, so row 999 can be read without scrolling to it.
QString Cell(QTableView* grid, int row, int column) {
  return grid->model()->data(grid->model()->index(row, column)).toString();
}

// No event loop runs between a test's statements, so deferred deletions are sent explicitly here.
void DeleteClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Closes a table window from inside the first yield of its read, as the
// close box does while a page is read.
template <class W>
struct ClosingUi : ScriptedUi {
  // Stays null while the window is being opened, so the first page is read to its end; the test
  // sets it just before pressing Next.
  W* window = nullptr;
  void DoEvents() override {
    ScriptedUi::DoEvents();
    // Yields outside a page read must not close the window, hence the check on Reading().
    if (window && window->Table().Reading()) window->close();
  }
};

}  // namespace

TEST(frmTable, OpensFromTheRegistryAndPages) {
  testsupport::QtTestApp();
  TempDir d;
  const std::string path = TwoChannels(d, 2500);
  ScriptedUi ui;
  ScopedUi su(&ui);
  app::WindowRegistry registry;
  RegisterTableWindows(registry, ProgramViewersWindowsContext());
  ASSERT_TRUE(registry.Open("frmTable", path));
  QPointer<frmTable> w = OnlyWindow<frmTable>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle().toStdString(), "Results Data - '" + path + "'");
  QAbstractItemModel* m = w->grdData->model();
  EXPECT_EQ(m->rowCount(), 1000);
  EXPECT_EQ(m->columnCount(), 18);
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Time");
  EXPECT_EQ(Cell(w->grdData, 0, 0), "1");
  EXPECT_EQ(Cell(w->grdData, 1, 4), "2");
  EXPECT_EQ(m->data(m->index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
  EXPECT_FALSE(w->btnPrevious->isEnabled());
  EXPECT_TRUE(w->btnNext->isEnabled());
  EXPECT_TRUE(w->btnGo->isEnabled());
  EXPECT_TRUE(w->btnClose->isEnabled());
  // The start bar counts in thousands of results: 2500 / 1000 gives 2 as its last position.
  EXPECT_EQ(w->hscStart->maximum(), 2);
  EXPECT_EQ(w->lblStartNum->text(), "0");
  EXPECT_EQ(w->lblSpanNum->text(), "1000");

  w->btnNext->click();
  EXPECT_EQ(Cell(w->grdData, 0, 0), "1001");
  EXPECT_EQ(w->grdData->selectionModel()->selectedRows().value(0).row(), 0);
  EXPECT_TRUE(w->btnPrevious->isEnabled());

  w->hscSpan->setValue(300);
  EXPECT_EQ(w->lblSpanNum->text(), "300");
  w->hscStart->setValue(2);
  EXPECT_EQ(w->lblStartNum->text(), "2");
  // Go takes both bars together: start 2 means result 2000, and span 300 gives rows 2000 to 2299.
  // Previous then steps back by the span, not by 1000, to 1700 through 1999.
  w->btnGo->click();
  EXPECT_EQ(m->rowCount(), 300);
  EXPECT_EQ(Cell(w->grdData, 0, 0), "2000");
  w->btnPrevious->click();
  EXPECT_EQ(Cell(w->grdData, 0, 0), "1700");
  EXPECT_EQ(Cell(w->grdData, 299, 0), "1999");

  w->btnClose->click();
  DeleteClosed();
  EXPECT_FALSE(w);
  EXPECT_TRUE(ui.shown.empty());
}

// A channel's table as the information dialog opens it: the filter preset
// serves one table, the next shows the whole file.
TEST(frmTable, ChannelTableFromThePresetFilter) {
  testsupport::QtTestApp();
  TempDir d;
  const std::string path = TwoChannels(d, 50);
  ScriptedUi ui;
  ScopedUi su(&ui);
  app::WindowRegistry registry;
  RegisterTableWindows(registry, ProgramViewersWindowsContext());
  // Unit 1, channel 2; -1 leaves step, step repeat and schedule repeat unrestricted. It must be
  // set before the table is opened, since opening consumes it.
  viewers::PresetTableFilter() = {1, 2, -1, -1, -1};
  ASSERT_TRUE(registry.Open("frmTable", path));
  QPointer<frmTable> w = OnlyWindow<frmTable>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->grdData->model()->rowCount(), 25);
  // Filtered rows keep their numbers from the whole file, so the 25 rows run 2, 4 ... 50.
  EXPECT_EQ(Cell(w->grdData, 0, 0), "2");
  EXPECT_EQ(Cell(w->grdData, 24, 0), "50");
  EXPECT_FALSE(w->btnNext->isEnabled());
  // The first table has to go before the second opens, because OnlyWindow accepts a single visible
  // one.
  w->close();
  DeleteClosed();
  EXPECT_FALSE(w);
  ASSERT_TRUE(registry.Open("frmTable", path));
  w = OnlyWindow<frmTable>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->grdData->model()->rowCount(), 50);
  w->close();
  DeleteClosed();
}

// Closing a table while a page is read stops the read; the window goes
// once the read has returned, and nothing is said.
TEST(frmTable, ClosingDuringAReadStopsIt) {
  testsupport::QtTestApp();
  TempDir d;
  {
    ClosingUi<frmTable> ui;
    ScopedUi su(&ui);
    QPointer<frmTable> w = frmTable::Open(TwoChannels(d, 2500), ProgramViewersWindowsContext());
    ui.window = w;
    w->btnNext->click();
    // The window object still exists here although close() was called during the read, so its
    // state can be examined until the deferred deletion is delivered.
    EXPECT_TRUE(w->ClosePending());
    EXPECT_EQ(w->Table().PageFirst(), 1);  // the stopped page was not taken
    DeleteClosed();
    EXPECT_FALSE(w);
    EXPECT_TRUE(ui.shown.empty());
    // A read that is stopped early must still leave the busy state it entered.
    EXPECT_EQ(ui.busyDepth, 0);
  }
  {
    ClosingUi<frmTableFra> ui;
    ScopedUi su(&ui);
    QPointer<frmTableFra> w = frmTableFra::Open(Sweep(d, 1500), ProgramViewersWindowsContext());
    ui.window = w;
    w->btnNext->click();
    DeleteClosed();
    EXPECT_FALSE(w);
    EXPECT_TRUE(ui.shown.empty());
  }
}

TEST(frmTableFra, OpensFromTheRegistryAndPages) {
  testsupport::QtTestApp();
  TempDir d;
  const std::string path = Sweep(d, 1500);
  ScriptedUi ui;
  ScopedUi su(&ui);
  app::WindowRegistry registry;
  RegisterTableWindows(registry, ProgramViewersWindowsContext());
  ASSERT_TRUE(registry.Open("frmTableFra", path));
  QPointer<frmTableFra> w = OnlyWindow<frmTableFra>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->windowTitle().toStdString(), "Results Data - '" + path + "'");
  QAbstractItemModel* m = w->grdData->model();
  EXPECT_EQ(m->rowCount(), 1000);
  EXPECT_EQ(m->columnCount(), 23);
  EXPECT_EQ(m->headerData(13, Qt::Horizontal).toString(), "Impedance Real");
  EXPECT_EQ(Cell(w->grdData, 0, 5), "1");
  EXPECT_EQ(Cell(w->grdData, 1, 5), "Aux 1");
  EXPECT_TRUE(w->btnNext->isEnabled());
  EXPECT_FALSE(w->btnPrevious->isEnabled());
  w->btnNext->click();
  // The last page is short: 1500 points leave 500 after the first 1000.
  EXPECT_EQ(m->rowCount(), 500);
  EXPECT_EQ(Cell(w->grdData, 0, 0), "1001");
  EXPECT_FALSE(w->btnNext->isEnabled());
  w->btnPrevious->click();
  EXPECT_EQ(Cell(w->grdData, 999, 0), "1000");
  EXPECT_FALSE(w->btnPrevious->isEnabled());
  w->btnClose->click();
  DeleteClosed();
  EXPECT_FALSE(w);
}

// In the frame the results table opens at the size it was designed at
// (12885 x 7710 twips), inside a 1280 x 800 document area, showing most of
// its columns.
TEST(frmTable, OpensAtItsDesignedSizeInsideTheDocumentArea) {
  testsupport::QtTestApp();
  TempDir d;
  const std::string path = TwoChannels(d, 20);
  ScriptedUi ui;
  ScopedUi su(&ui);
  QMainWindow frame;
  auto* mdi = new QMdiArea;
  mdi->setFrameShape(QFrame::NoFrame);
  frame.setCentralWidget(mdi);
  frame.resize(1280, 800);
  frame.show();
  // The frame must be set before the table opens for it to become a subwindow of this area. The
  // setting is global while the frame is local, so it is cleared at the end of the test.
  platform::SetFrame(&frame, mdi);
  app::WindowRegistry registry;
  RegisterTableWindows(registry, ProgramViewersWindowsContext());
  ASSERT_TRUE(registry.Open("frmTable", path));
  ASSERT_EQ(mdi->subWindowList().size(), 1);
  QMdiSubWindow* sub = mdi->subWindowList().front();
  auto* w = qobject_cast<frmTable*>(sub->widget());
  ASSERT_NE(w, nullptr);
  QApplication::processEvents();
  // At 96 dots per inch a pixel is 15 twips, so the expected size is 859 x 514 pixels, without the
  // subwindow's title bar and borders.
  EXPECT_EQ(w->size(), QSize(12885 / 15, 7710 / 15));
  EXPECT_TRUE(mdi->viewport()->rect().contains(sub->geometry()));
  int whole = 0;
  QHeaderView* h = w->grdData->horizontalHeader();
  // A column counts only when both its edges lie within the header, so one cut off at the right is
  // left out.
  for (int c = 0; c < h->count(); ++c)
    if (h->sectionViewportPosition(c) >= 0 && h->sectionViewportPosition(c) + h->sectionSize(c) <= h->width()) ++whole;
  EXPECT_GE(whole, 6);
  platform::SetFrame(nullptr, nullptr);
}
