/*
 * Opens the Qt service's real dialogs and answers them from code, checking what the user would see
 * and what the caller gets back. The dialog calls block, so a test first arms WhenModal and then
 * makes the call; the armed handler runs in the dialog's own event loop, inspects the widgets and
 * closes the window, and the call returns. The file filter helpers are plain string functions and
 * need no dialog. The cancellable progress window is modeless, so its test looks it up and works
 * it directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "platform/CurrentUi.h"
#include "platform/DialogTypes.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ServiceSet.h"
#include "platform/Ui.h"
#include "platform/qt/QtUi.h"
#include "support/QtTestApp.h"

namespace {

QApplication& App() { return testsupport::QtTestApp(); }

// Once the next modal dialog is up, hands it to `act`.
void WhenModal(std::function<void(QWidget*)> act) {
  // The timer has no parent and is freed only by its own handler. It polls until a modal window
  // comes up, so each arming needs a dialog to follow: a handler left waiting would act on a later
  // one.
  auto timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before act runs: act may serve events itself, as the column check does, and a
      // running timer would hand it the same dialog again. deleteLater instead of delete, because
      // the timer is still emitting and its connection owns the lambda being run.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(10);
}

// Arms the answer to one message box: the MsgBox call made after this returns the clicked button's
// result. Each further box needs its own Click.
void Click(QMessageBox::StandardButton which) {
  WhenModal([which](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
  });
}

}  // namespace

TEST(QtUi, MessageBoxAnswersAndTitle) {
  App();
  platform::QtUi qt;
  platform::Ui& ui = qt;  // the defaults of the service's interface
  platform::CurrentServices().appTitle = "Galvora";
  QString title;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->text(), "Save changes?");
    box->button(QMessageBox::No)->click();
  });
  // No title is passed, so the box has to fall back on appTitle as set above.
  EXPECT_EQ(ui.MsgBox("Save changes?", platform::MsgButtons::YesNoCancel, platform::MsgIcon::Question),
            platform::MsgResult::No);
  EXPECT_EQ(title, "Galvora");

  const std::pair<QMessageBox::StandardButton, platform::MsgResult> answers[] = {
      {QMessageBox::Yes, platform::MsgResult::Yes},       {QMessageBox::Cancel, platform::MsgResult::Cancel},
  };
  for (auto [button, result] : answers) {
    Click(button);
    EXPECT_EQ(ui.MsgBox("x", platform::MsgButtons::YesNoCancel), result);
  }
  // A prompt that looks like markup (a file name in angle brackets) is
  // shown as written.
  WhenModal([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    // Qt's default format, AutoText, would take this prompt for rich text and swallow its tags.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->button(QMessageBox::Ok)->click();
  });
  ui.MsgBox("<b>cell</b>.dat could not be opened");

  Click(QMessageBox::Retry);
  EXPECT_EQ(ui.MsgBox("x", platform::MsgButtons::AbortRetryIgnore, platform::MsgIcon::Critical, "Own title"),
            platform::MsgResult::Retry);
  // The numbers themselves are pinned, so that reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(platform::MsgResult::Yes), 6);
  EXPECT_EQ(static_cast<int>(platform::MsgResult::No), 7);
}

// A box with a short prompt and a long title is wide enough for the whole
// title beside the title bar's buttons: the window manager does not cut
// it in the middle.
TEST(QtUi, AMessageBoxIsWideEnoughForItsTitle) {
  App();
  platform::QtUi qt;
  for (const char* title : {"Serial Programming Complete", "All Channels Booted Successfully"}) {
    int width = 0;
    WhenModal([&](QWidget* w) {
      width = w->width();
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    qt.MsgBox("Done.", platform::MsgButtons::OK, platform::MsgIcon::Information, title);
    // The title is measured in the font Qt keeps for this title bar class, with 150 pixels left
    // over: a title 200 pixels long needs a box at least 350 wide.
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GE(width, fm.horizontalAdvance(title) + 150) << title;
  }
}

TEST(QtUi, InputBoxGivesTextOrNothing) {
  App();
  platform::QtUi qt;
  platform::Ui& ui = qt;
  WhenModal([](QWidget* w) {
    auto* d = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->textValue(), "Cell 1");
    // Compared with AppTitle() instead of a literal, since its value depends on which tests ran
    // before.
    EXPECT_EQ(d->windowTitle(), QString::fromStdString(platform::AppTitle()));
    QLabel* label = d->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "Name <1> :");
    d->setTextValue("Cell 2");
    d->accept();
  });
  EXPECT_EQ(ui.InputBox("Name <1> :", "", "Cell 1"), std::optional<std::string>("Cell 2"));
  // Rejecting gives no value at all, not the proposed Cell 1, so a caller can tell a cancelled box
  // from an accepted one.
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(ui.InputBox("Name :", "", "Cell 1"), std::nullopt);
}

TEST(QtUi, StatusProgressAndBusyCursor) {
  App();
  platform::QtUi ui;
  std::string status;
  int progress = -1;
  ui.SetStatusHandler([&](const std::string& s) { status = s; });
  ui.SetProgressHandler([&](int p) { progress = p; });
  ui.SetStatusText("Loading project...");
  ui.SetProgress(42);
  EXPECT_EQ(status, "Loading project...");
  EXPECT_EQ(progress, 42);
  // Qt keeps override cursors on a stack, and overrideCursor() is null only when it is empty. Two
  // calls with true therefore need two with false before the normal cursor is back.
  ui.SetBusyCursor(true);
  ui.SetBusyCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  ui.SetBusyCursor(false);
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "nested busy stays busy";
  ui.SetBusyCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ui.SetBusyCursor(false);  // one too many changes nothing
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtStartup, NumbersStayInTheCLocale) {
  App();
  // On Unix, making the application takes the locale from the environment, and snprintf could then
  // write 1,5 for 1.5. The call comes after App() so that it has the last word.
  platform::KeepNumbersInCLocale();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 1.5);
  EXPECT_STREQ(buf, "1.5");
}

TEST(QtUi, FileFilters) {
  // The input alternates description and patterns, split by a bar; Qt wants entries split by two
  // semicolons, with the patterns in parentheses. The four parts here become two entries.
  EXPECT_EQ(platform::QtFileFilter("Schedules (*.tsc)|*.tsc|All files (*.*)|*.*"),
            "Schedules (*.tsc);;All files (*.*)");
  EXPECT_EQ(platform::QtFileFilter("Data files (*.dat;*.res)|*.dat;*.res"), "Data files (*.dat *.res)");
  EXPECT_EQ(platform::QtFileFilter(""), "");
}

TEST(QtUi, FilterExtensionIsTheChosenEntrysFirstPattern) {
  const std::string f = "Schedules (*.tsc)|*.tsc|Graphs (*.gra;*.grx)|*.gra;*.grx|All files (*.*)|*.*";
  // The index counts from 1. Entry 2 lists two patterns and gives the first, gra; entry 3 is *.*,
  // which names no extension; 4 lies past the last entry and 0 before the first.
  struct {
    int index;
    const char* ext;
  } cases[] = {{1, "tsc"}, {2, "gra"}, {3, ""}, {4, ""}, {0, ""}};
  for (const auto& c : cases) EXPECT_EQ(platform::FilterExtension(f, c.index), c.ext) << c.index;
  EXPECT_EQ(platform::FilterExtension("Everything|*", 1), "");
}

TEST(QtUi, SaveDialogAddsTheChosenFiltersExtensionToABareName) {
  App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  platform::QtUi qt;
  platform::FileDialogOptions o;
  o.title = "Save Schedule As";
  o.filter = "Schedules (*.tsc)|*.tsc|All files (*.*)|*.*";
  o.initialDir = dir.path().toStdString();
  struct Case {
    const char* typed;
    int filterIndex;
    const char* saved;
  };
  // A bare name under filter 1 gains .tsc, a name that has it already is not given a second one,
  // and under filter 2, *.*, the name stays as typed.
  for (const Case& c : {Case{"Walk CC", 1, "Walk CC.tsc"}, Case{"Walk CC.tsc", 1, "Walk CC.tsc"},
                        Case{"notes", 2, "notes"}}) {
    o.filterIndex = c.filterIndex;
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      // What the user types into the name box.
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(c.typed);
      // done is protected in QFileDialog but public in QDialog, so the cast makes it callable; as
      // it is virtual, QFileDialog's own version still runs.
      static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
    EXPECT_EQ(qt.SaveFileDialog(o), dir.filePath(c.saved).toStdString()) << c.typed;
  }
}

TEST(QtUi, SaveDialogOpensInItsStartFolderWithTheProposedNamesLastPart) {
  App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = dir.path().toStdString();
  struct Case {
    std::string proposed;
    std::string name;  // what the name box shows
    std::string filter;
  };
  const std::string schedules = "Test Schedules (*.tsc)|*.tsc";
  // The proposed name may be bare, or carry backslashes, the full folder or a relative folder:
  // \Data\Sched1.tsc shows as Sched1.tsc and Data/Walk.csv as Walk.csv. The dialog's folder still
  // comes from initialDir.
  for (const Case& c : {Case{"Sched1.tsc", "Sched1.tsc", schedules}, Case{"\\Data\\Sched1.tsc", "Sched1.tsc", schedules},
                        Case{folder + "/Exp2.exp", "Exp2.exp", "Experiment Setup (*.exp)|*.exp"},
                        Case{"Data/Walk.csv", "Walk.csv", "CSV Files (*.csv)|*.csv"}}) {
    platform::FileDialogOptions o;
    o.title = "Choose a file to write to...";
    o.filter = c.filter;
    o.initialDir = folder;
    o.fileName = c.proposed;
    WhenModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->directory().absolutePath().toStdString(), folder) << c.proposed;
      auto* name = d->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text().toStdString(), c.name) << c.proposed;
      static_cast<QDialog*>(d)->done(QDialog::Rejected);
    });
    platform::QtUi qt;
    EXPECT_EQ(qt.SaveFileDialog(o), "");
  }
}

// Qt's own file dialogs open wide enough for their detail view: the size,
// type and date of a file are shown whole, not cut to "...", for the open,
// save and folder dialogs.
TEST(QtUi, FileDialogsShowEachColumnOfTheirDetailViewWhole) {
  App();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("Sweeps of the second cell"));
  {
    QFile f(dir.filePath("A schedule with a long name for its walk.tsc"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(25000, 'x'));
  }
  platform::FileDialogOptions o;
  o.title = "Open Schedule";
  o.filter = "Test Schedules (*.tsc)|*.tsc";
  o.initialDir = dir.path().toStdString();
  platform::QtUi qt;
  auto columnsWhole = [](const char* which) {
    WhenModal([which](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr) << which;
      auto* view = d->findChild<QTreeView*>("treeView");
      ASSERT_NE(view, nullptr) << which;
      // The list loads the folder in the background: wait until it shows it.
      QElapsedTimer waited;
      waited.start();
      // Rows arrive only while events are served. The 10 second bound turns a folder that never
      // loads into a failed assertion instead of a hang.
      while (view->model()->rowCount(view->rootIndex()) == 0 && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      QApplication::processEvents();
      ASSERT_GT(view->model()->rowCount(view->rootIndex()), 0) << which;
      // sizeHintForColumn is protected in QTreeView but public in the base class, so it is called
      // through a base reference.
      const QAbstractItemView& items = *view;
      for (int c = 1; c < view->header()->count(); ++c) {
        if (view->header()->isSectionHidden(c)) continue;
        // A column is whole when it fits both its entries and its heading: with 80 pixels for the
        // entries and 95 for the heading, it needs 95.
        const int whole = std::max(items.sizeHintForColumn(c), view->header()->sectionSizeHint(c));
        EXPECT_GE(view->header()->sectionSize(c), whole)
            << which << ": column " << view->model()->headerData(c, Qt::Horizontal).toString().toStdString();
      }
      static_cast<QDialog*>(d)->done(QDialog::Rejected);
    });
  };
  // columnsWhole only arms the check; the dialog call after it runs the check and returns once the
  // handler has rejected the dialog.
  columnsWhole("open");
  EXPECT_TRUE(qt.OpenFileDialog(o).empty());
  o.multiSelect = true;
  columnsWhole("open several");
  EXPECT_TRUE(qt.OpenFileDialog(o).empty());
  columnsWhole("save");
  EXPECT_EQ(qt.SaveFileDialog(o), "");
  columnsWhole("folder");
  EXPECT_EQ(qt.FolderDialog("Choose the data folder", dir.path().toStdString()), "");
}

TEST(QtUi, CancellableProgressShowsItsTextABusyBarAndCancel) {
  App();
  platform::QtUi qt;
  platform::CurrentServices().appTitle = "Galvora";
  auto progress = qt.ShowCancellableProgress("Waiting for the calibration station...");
  QProgressDialog* window = nullptr;
  // The window is not modal, so the call has returned with it already up, and it is found by
  // object name among the top level windows.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "frmCancellableProgress" && w->isVisible()) window = qobject_cast<QProgressDialog*>(w);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Galvora");
  EXPECT_FALSE(window->isModal());
  auto* label = window->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Waiting for the calibration station...");
  EXPECT_GE(label->width(), label->sizeHint().width()) << "the text is not cut";
  auto* bar = window->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 0);  // busy, no end known
  auto* cancel = window->findChild<QPushButton*>("btnCancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_EQ(cancel->text(), "Cancel");
  EXPECT_GE(cancel->width(), cancel->sizeHint().width());

  EXPECT_FALSE(progress->Cancelled());
  cancel->click();
  EXPECT_TRUE(progress->Cancelled());
  // The QPointer turns null when the window is deleted. No events are served after the reset, so
  // dropping the handle has to delete the window at once, not by deleteLater.
  QPointer<QProgressDialog> gone = window;
  progress.reset();
  EXPECT_TRUE(gone.isNull());
}
