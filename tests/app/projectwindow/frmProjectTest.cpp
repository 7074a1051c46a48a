/*
 * Exercises the project window and the project settings dialog as real Qt widgets, with scripted
 * prompts, a fake shell and a temporary folder. The fixture fills the session's project and
 * registers the forms; the tests then show the window by name, select nodes by key, run menu
 * commands, and check the tree, the shell or the project. The project, the view and prompt options
 * and the window registry are shared by the whole program, so a test sets an option before the
 * window or command that uses it.
 */
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <QApplication>
#include <QKeyEvent>

#include <QStandardItemModel>
#include <filesystem>
#include <functional>

#include "ProjectFixture.h"
#include "experiment/Exp.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "projectwindow/frmPrSet.h"
#include "projectwindow/frmProject.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/TextHelpers.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "support/FakeShell.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "support/WindowContexts.h"
#include "support/Screenshot.h"
#include "session/SessionOptions.h"

namespace {

class ProjectWindow : public ::testing::Test {
 protected:
  // The Qt application comes first, because no widget can exist without it. The project is filled
  // before a test shows the window. notes.txt and run.dat are written to disk, but gone.txt is
  // listed only, which gives the tests a vanished file.
  void SetUp() override {
    testsupport::QtTestApp();
    Project().SetName("Cells");
    Project().SetLastSaveLocation(dir / "cells.gvp");
    projecttest::SetList(Project(), ProjectList::Experiment, {"\\exp\\a.exp"});
    projecttest::SetList(Project(), ProjectList::Data, {"[\\exp\\a.exp]\\run.dat"});
    projecttest::SetList(Project(), ProjectList::Other, {"\\notes.txt", "\\gone.txt"});
    dir.Write("run.dat", std::string(2048, 'x'));
    dir.Write("notes.txt", "n");
    RegisterProjectForms(app::Windows(), ProgramProjectwindowWindowsContext());
  }
  // Runs even after a failed ASSERT, and before the fixture's members are destroyed, so the window
  // closes while the scripted prompts and the fake shell are still in place.
  void TearDown() override {
    app::Windows().Close("frmProject");
  }
  // Collects the entries depth first, a parent before its children, by walking the model;
  // collapsed branches are therefore included.
  std::vector<std::string> Texts(QTreeView* tree) {
    std::vector<std::string> t;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
        const QModelIndex i = tree->model()->index(r, 0, parent);
        t.push_back(i.data().toString().toStdString());
        walk(i);
      }
    };
    walk(QModelIndex());
    return t;
  }
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  // Declared after the object it points to, so it is destroyed first; the shell pair below follows
  // the same order.
  testsupport::ScopedUi useUi{&ui};
  testsupport::FakeShell shell;
  testsupport::ScopedShell useShell{&shell};
};

TEST_F(ProjectWindow, ShowsTheProjectAndOpensFiles) {
  ViewOptions().TreeImageSize = 1;
  app::Windows().Show("frmProject");
  frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(app::Windows().Loaded("frmProject"));
  EXPECT_EQ(w->TreeView->iconSize(), QSize(24, 24));
  EXPECT_EQ(w->windowTitle().toStdString(), "Project Viewer : " + dir / "cells.gvp");
  const auto texts = Texts(w->TreeView);
  // The project, the experiment, its data file, the Other Files branch and two files under it make
  // six; the vanished gone.txt keeps its node.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], "Project 'Cells'");
  // Entries filed relative to the project show as Linux writes them.
  EXPECT_EQ(texts[1], "exp/a.exp");
  // rfind from position 0 tests for a prefix only. The 2048 bytes written in SetUp show as 2.0 kB,
  // and the rest of the text is left unchecked.
  EXPECT_EQ(texts[2].rfind("run.dat [2.0 kB, ", 0), 0u) << texts[2];
  EXPECT_EQ(texts[3], "Other Files");
  EXPECT_EQ(texts[4], "notes.txt");
  EXPECT_EQ(w->SelectedKey(), "project");
  w->resize(420, 260);
  testsupport::SaveScreenshot(w->grab(), "frmProject");

  // Open on a text file hands it to the shell; a vanished file says so.
  ASSERT_TRUE(w->SelectKey("otheritem0"));
  // The command takes no argument and works on the node selected just before.
  app::Windows().Run("mnuProjectPopUpOpen");
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_EQ(shell.opened[0], dir / "notes.txt");
  ASSERT_TRUE(w->SelectKey("otheritem1"));
  ui.ExpectMsg("File not found or file already open");
  app::Windows().Run("mnuProjectPopUpOpen");

  // Enter on a file opens it as a double-click does; on a folder it opens
  // or closes the folder.
  ASSERT_TRUE(w->SelectKey("otheritem0"));
  // sendEvent does not take ownership, so one event on the stack can serve both key presses.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(w->TreeView, &enter);
  ASSERT_EQ(shell.opened.size(), 2u);
  EXPECT_EQ(shell.opened[1], dir / "notes.txt");
  ASSERT_TRUE(w->SelectKey("project"));
  const QModelIndex top = w->TreeView->currentIndex();
  // The state is noted first because the check is that Enter flips it, whichever way it stood.
  const bool open = w->TreeView->isExpanded(top);
  QApplication::sendEvent(w->TreeView, &enter);
  EXPECT_NE(w->TreeView->isExpanded(top), open);
  EXPECT_EQ(shell.opened.size(), 2u);
}

TEST_F(ProjectWindow, AnOtherFileShowsThePictureOfItsKindAndTheBranchAFolder) {
  projecttest::SetList(Project(), ProjectList::Other, {"\\Data\\export.csv", "\\notes.txt"});
  app::Windows().Show("frmProject");
  frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
  ASSERT_NE(w, nullptr);
  auto picture = [&](const char* key) {
    QAbstractItemModel* m = w->TreeView->model();
    // Searches the whole tree for one exact match of the key, held in role UserRole + 1; the
    // picture's name is in UserRole + 3. A key that is not found gives "(none)".
    const QModelIndexList found =
        m->match(m->index(0, 0), Qt::UserRole + 1, QString(key), 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? std::string("(none)") : found[0].data(Qt::UserRole + 3).toString().toStdString();
  };
  EXPECT_EQ(picture("other"), "folder");
  EXPECT_NE(picture("otheritem0"), "folder");
  // A missing node would also differ from "folder", so this check shows that the entry was really
  // found.
  EXPECT_NE(picture("otheritem0"), "(none)");
  EXPECT_NE(picture("otheritem1"), "folder");
  EXPECT_EQ(Texts(w->TreeView)[4], "Data/export.csv");
}

TEST_F(ProjectWindow, RemoveSelectsTheNodeAboveAndSavesTheProject) {
  // With confirmation off, the removal needs no scripted prompt.
  PromptOptions().ConfirmFileRemoval = false;
  app::Windows().Show("frmProject");
  frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
  ASSERT_TRUE(w->SelectKey("otheritem1"));
  app::Windows().Run("mnuProjectPopUpRemove");
  EXPECT_EQ(w->SelectedKey(), "otheritem0");
  EXPECT_EQ(Project().OtherCount(), 1);
  // SetUp only names this file and never writes it, so its existence shows that the removal saved
  // the project.
  EXPECT_TRUE(std::filesystem::exists(dir / "cells.gvp"));
}

}  // namespace

namespace {

TEST_F(ProjectWindow, NewProjectDialogCreatesAndOpensTheProject) {
  // Set before the dialog is built, and cleared by the time OK has finished.
  app::NewProjectPending() = true;
  frmPrSet dlg(ProgramProjectwindowWindowsContext());
  dlg.txtName->setText("NickelCadmiumBatchTests");
  // The file name keeps the first 20 of the name's 23 characters and adds the extension. The
  // folder created below uses the shortened name too, while the project's title stays whole.
  EXPECT_EQ(dlg.txtFilename->text().toStdString(), "NickelCadmiumBatchTe.gvp");
  dlg.txtPath->setText(QString::fromStdString(dir.Path()));
  dlg.chkSubDirs->setChecked(true);
  dlg.resize(420, 320);
  testsupport::SaveScreenshot(dlg.grab(), "frmPrSet");
  dlg.btnOK_Click();
  EXPECT_FALSE(app::NewProjectPending());
  EXPECT_TRUE(std::filesystem::exists(dir / "NickelCadmiumBatchTe/NickelCadmiumBatchTe.gvp"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "NickelCadmiumBatchTe/data"));
  ASSERT_NE(frmProject::Instance(ProgramProjectwindowWindowsContext()), nullptr);
  EXPECT_EQ(Texts(frmProject::Instance(ProgramProjectwindowWindowsContext())->TreeView).front(), "Project 'NickelCadmiumBatchTests'");
}

TEST_F(ProjectWindow, SettingsModeEditsNameOnly) {
  app::NewProjectPending() = false;
  frmPrSet dlg(ProgramProjectwindowWindowsContext());
  EXPECT_FALSE(dlg.btnFilename->isEnabled());
  EXPECT_EQ(dlg.txtFilename->text().toStdString(), "cells.gvp");
  dlg.txtName->setText("Other name");
  // Unlike in the new-project case, typing a name leaves the file name alone, since the project
  // already has its file.
  EXPECT_EQ(dlg.txtFilename->text().toStdString(), "cells.gvp");
  dlg.btnOK_Click();
  EXPECT_EQ(TrimString(Project().Name()), "Other name");
}


TEST_F(ProjectWindow, ADoubleClickOnAnExperimentWithFilesOpensNothingButOpenFromTheMenuDoes) {
  std::filesystem::create_directories(dir / "exp");
  ExperimentClass experiment;
  experiment.SetFileId("Galvora_Experiment");
  experiment.SetVersion("11");
  ASSERT_TRUE(experiment.Save(platform::ui(), dir / "exp/a.exp"));
  std::vector<std::string> opened;
  // Takes the place of the experiment window and records the paths it is asked to open. The
  // handler refers to a local vector, so the form is unregistered before the test ends.
  app::Windows().RegisterForm("frmExp", {.open = [&](const std::string& path) {
                                            opened.push_back(path);
                                            return true;
                                          }});
  app::Windows().Show("frmProject");
  frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->SelectKey("experimentitem0"));
  const QModelIndex node = w->TreeView->currentIndex();
  // The case depends on the node having a child; a double-click on a node with none is not what is
  // tested here.
  ASSERT_GT(w->TreeView->model()->rowCount(node), 0);  // the data file below it
  Q_EMIT w->TreeView->doubleClicked(node);
  EXPECT_TRUE(opened.empty());
  // The double-click is over: the same node opens from the pop-up menu.
  app::Windows().Run("mnuProjectPopUpOpen");
  EXPECT_EQ(opened, std::vector<std::string>{dir / "exp/a.exp"});
  app::Windows().UnregisterForm("frmExp");
}

}  // namespace


#include <QHeaderView>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionViewItem>

namespace {

// The option the tree's delegate paints an entry with.
struct ItemOption : QStyledItemDelegate {
  // initStyleOption is protected, and naming it through this derived type is what gives access.
  // The call is still virtual, so an override in the tree's own delegate is used. A delegate that
  // is not a QStyledItemDelegate makes the cast throw.
  static void Fill(QAbstractItemDelegate& delegate, QStyleOptionViewItem& opt, const QModelIndex& i) {
    auto& styled = dynamic_cast<QStyledItemDelegate&>(delegate);
    (styled.*(&ItemOption::initStyleOption))(&opt, i);
  }
};

// Every entry of the tree fits its column whole: the text in the tree's font,
// with the item's margins, picture and indentation, ends inside the column, so
// the closing "]" of a bracketed comment or size is drawn in full.
TEST_F(ProjectWindow, EveryEntryEndsInsideTheColumnInEachTreeSize) {
  std::filesystem::create_directories(dir / "exp");
  ExperimentClass experiment;
  experiment.SetFileId("Galvora_Experiment");
  experiment.SetVersion("11");
  // Gives the tree a long entry with a bracketed comment, the kind most easily cut off at the
  // right.
  experiment.SetComment("Formation of the NiMH batch 2047 (cycle 1 of 3)");
  ASSERT_TRUE(experiment.Save(platform::ui(), dir / "exp/a.exp"));
  ViewOptions().Collapse = false;
  for (int size = 0; size <= 2; ++size) {
    SCOPED_TRACE("tree size " + std::to_string(size));
    ViewOptions().TreeImageSize = size;
    app::Windows().Show("frmProject");
    frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
    ASSERT_NE(w, nullptr);
    QTreeView* tree = w->TreeView;
    // Entries inside a collapsed branch have no visual rectangle to measure, so everything is
    // opened before the column is sized.
    tree->expandAll();
    tree->header()->resizeSections(QHeaderView::ResizeToContents);
    const int columnRight = tree->header()->sectionViewportPosition(0) + tree->header()->sectionSize(0);
    QStyle* style = tree->style();
    // Qt's common styles inset item text by this margin on both sides, so it is taken off twice
    // when the room is worked out.
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    int checked = 0;
    bool bracketed = false;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
      for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
        const QModelIndex i = tree->model()->index(r, 0, parent);
        QStyleOptionViewItem opt;
        opt.initFrom(tree);
        opt.font = tree->font();
        opt.fontMetrics = QFontMetrics(opt.font);
        opt.rect = tree->visualRect(i);
        opt.decorationSize = tree->iconSize();
        opt.showDecorationSelected = true;
        // The delegate fills in the text and picture from the index; the style can place the text
        // only after that.
        ItemOption::Fill(*tree->itemDelegateForIndex(i), opt, i);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, tree);
        const QFontMetrics fm(tree->font());
        const int needed = fm.horizontalAdvance(opt.text);
        // Glyphs can reach past their advance width, so the larger of the two measures has to fit.
        const int ink = fm.boundingRect(opt.text).right() + 1;
        const int room = text.width() - 2 * textMargin;
        EXPECT_LE(std::max(needed, ink), room) << opt.text.toStdString() << " visual " << opt.rect.x() << "+"
                                               << opt.rect.width() << " text " << text.x() << "+" << text.width();
        // QRect::right() is x + width - 1, hence the added 1: an entry at 40 that is 200 wide ends
        // at 240.
        EXPECT_LE(opt.rect.right() + 1, columnRight) << opt.text.toStdString();
        if (opt.text.endsWith(']')) bracketed = true;
        ++checked;
        walk(i);
      }
    };
    walk(QModelIndex());
    // Without these two checks, an empty tree or one with no bracketed entry would pass unnoticed.
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(bracketed);
    app::Windows().Close("frmProject");
    // No event loop runs here, so deletions left pending by the close are carried out now, before
    // the window is shown in the next size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
