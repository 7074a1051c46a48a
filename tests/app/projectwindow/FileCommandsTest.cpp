/*
 * Removes, deletes and adds project files through the selected tree node, and checks the project's
 * entries, the files on disk and the questions asked. A test builds a tree from the project,
 * scripts the answers it expects, then passes the tree and a node key to the command. Removing and
 * deleting return the node's position in that tree, or -1 when nothing was done. The tree is a
 * snapshot, so it has to be built again to show what a command changed. A fake shell takes the
 * place of the real trash.
 */
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <filesystem>

#include "projectwindow/ProjectFileCommands.h"
#include "ProjectFixture.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileCodes.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "shared/TextHelpers.h"
#include "support/FakeShell.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "platform/MsgBoxTypes.h"

using namespace projectwindow;
using platform::MsgResult;
namespace fs = std::filesystem;

namespace {

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entries below are relative to the folder of the project file, so "\free.dat" means
    // free.dat in the temporary folder.
    Project().SetLastSaveLocation(dir / "cells.gvp");
    projecttest::SetList(Project(), ProjectList::Experiment, {"\\exp\\a.exp"});
    // Keys follow the list order: dataitem0 is run.dat, filed under the experiment by its
    // bracketed prefix, and dataitem1 is free.dat, which belongs to no experiment.
    projecttest::SetList(Project(), ProjectList::Data, {"[\\exp\\a.exp]\\run.dat", "\\free.dat"});
    dir.Write("run.dat", "data");
    dir.Write("free.dat", "data");
  }
  void TearDown() override {
    // The hooks outlive the fixture, and a test may have stored a lambda that captures it, so the
    // hook must be emptied before the fixture goes.
    datafiles::dataFileHooks().IsFileOpenForRun = nullptr;
  }
  std::vector<TreeNode> Tree() {
    return BuildProjectTree(Project(), {false, true}, {}, projecttest::FakeFacts());
  }
  // Reading goes through the project's current data index, so this leaves the index on the last
  // entry.
  std::vector<std::string> DataEntries() {
    std::vector<std::string> e;
    for (int i = 0; i < Project().DataCount(); ++i) {
      Project().SetDataIndex(static_cast<int16_t>(i));
      e.push_back(TrimString(Project().Data()));
    }
    return e;
  }
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
  testsupport::FakeShell shell;
  testsupport::ScopedShell useShell{&shell};
};

TEST_F(FileCommands, NodesWithoutAFileAreRefused) {
  const auto tree = Tree();
  for (const char* key : {"project", "other", "edit0"}) {
    ui.ExpectMsg("You can't remove this item");
    EXPECT_EQ(RemoveSelected(platform::ui(), tree, key, Project(), true), -1) << key;
  }
  for (const char* key : {"project", "other"}) {
    ui.ExpectMsg("You can't delete this item");
    EXPECT_EQ(DeleteSelected(platform::ui(), tree, key, Project(), true, &datafiles::dataFileHooks()), -1) << key;
  }
  EXPECT_EQ(RemoveSelected(platform::ui(), tree, "", Project(), true), -1);
  EXPECT_EQ(DeleteSelected(platform::ui(), tree, "nothing", Project(), true, &datafiles::dataFileHooks()), -1);
  // The two calls just above name no node; they script no message, and the beeps counted match
  // them.
  EXPECT_EQ(ui.beeps, 2);
  EXPECT_EQ(DataEntries().size(), 2u);
}

TEST_F(FileCommands, RemoveAsksThenTakesOnlyTheEntry) {
  auto tree = Tree();
  ui.ExpectMsg("Are you sure you wish to remove", MsgResult::No);
  EXPECT_EQ(RemoveSelected(platform::ui(), tree, "dataitem1", Project(), true), -1);
  EXPECT_EQ(ui.shown.back().title, "Remove Item");
  ui.ExpectMsg("Are you sure you wish to remove", MsgResult::Yes);
  // The entry goes but the file stays on disk, and the position returned leads back to the removed
  // node in the old tree.
  const int pos = RemoveSelected(platform::ui(), tree, "dataitem1", Project(), true);
  EXPECT_EQ(tree[static_cast<size_t>(pos)].key, "dataitem1");
  EXPECT_EQ(DataEntries(), std::vector<std::string>{"[\\exp\\a.exp]\\run.dat"});
  EXPECT_TRUE(fs::exists(dir / "free.dat"));
  EXPECT_TRUE(shell.trashed.empty());
}

TEST_F(FileCommands, RemovingAnExperimentLeavesItsFilesUnderOtherFiles) {
  auto tree = Tree();
  // With confirm false no question is scripted. Taking out the experiment strips its prefix from
  // the data entry, "[\exp\a.exp]\run.dat" becoming "\run.dat", so the rebuilt tree shows the file
  // under "other".
  EXPECT_GE(RemoveSelected(platform::ui(), tree, "experimentitem0", Project(), false), 0);
  tree = Tree();
  EXPECT_EQ(FindNode(tree, "dataitem0")->parent, "other");
  EXPECT_EQ(DataEntries()[0], "\\run.dat");
}

// The answers are scripted in the order the questions must come. The flags after them give the
// outcome: handed to the trash, gone from disk, still listed in the project.
struct DeleteCase {
  const char* name;
  std::uintmax_t size;
  bool confirm;
  std::vector<std::pair<const char*, MsgResult>> answers;
  bool trashed, deletedForGood, entryKept;
  bool trashWorks = true;
};

class DeleteTable : public FileCommands, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteTable, AsksEverythingBeforeTouchingTheFile) {
  const DeleteCase& c = GetParam();
  // free.dat starts with 4 bytes, so the small cases leave it as it is, while the large ones grow
  // it without writing the content.
  fs::resize_file(dir / "free.dat", c.size);
  shell.trashResult = c.trashWorks;
  for (const auto& [text, answer] : c.answers) ui.ExpectMsg(text, answer);
  const auto tree = Tree();
  const int pos = DeleteSelected(platform::ui(), tree, "dataitem1", Project(), c.confirm, &datafiles::dataFileHooks());
  EXPECT_EQ(pos < 0, c.entryKept);
  // The fake shell notes a file even when it reports failure, so a failed attempt counts as one
  // too. It leaves the file in place, which is why only deletion for good makes the exists check
  // below false.
  EXPECT_EQ(shell.trashed.size(), c.trashed || !c.trashWorks ? 1u : 0u);
  EXPECT_EQ(fs::exists(dir / "free.dat"), !c.deletedForGood);
  EXPECT_EQ(DataEntries().size(), c.entryKept ? 2u : 1u);
}

// 100 * 1024 * 1024 bytes. A file of exactly this size brings no size question; one byte more
// does.
constexpr std::uintmax_t kLimit = 104857600;
// In the size question Yes means the trash, No means deletion for good and Cancel stops. The
// removal question still follows when confirm is true, so LargeThenRemovalRefused answers No twice
// and keeps both file and entry.
INSTANTIATE_TEST_SUITE_P(
    Delete, DeleteTable,
    ::testing::Values(
        DeleteCase{"SmallFileConfirmed", 4, true, {{"Are you sure", MsgResult::Yes}}, true, false, false},
        DeleteCase{"SmallFileNoKeepsFileAndEntry", 4, true, {{"Are you sure", MsgResult::No}}, false, false, true},
        DeleteCase{"AtTheLimitNoSizeQuestion", kLimit, false, {}, true, false, false},
        DeleteCase{"LargeToTrash", kLimit + 1, true,
                   {{"This file is very large!", MsgResult::Yes}, {"Are you sure", MsgResult::Yes}}, true, false, false},
        DeleteCase{"LargeDeletedForGood", kLimit + 1, false, {{"This file is very large!", MsgResult::No}}, false, true,
                   false},
        DeleteCase{"LargeCancelled", kLimit + 1, true, {{"This file is very large!", MsgResult::Cancel}}, false, false,
                   true},
        DeleteCase{"LargeThenRemovalRefused", kLimit + 1, true,
                   {{"This file is very large!", MsgResult::No}, {"Are you sure", MsgResult::No}}, false, false, true},
        DeleteCase{"TrashFailsEntryStays", 4, false, {{"", MsgResult::OK}}, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileCommands, DeleteRefusesAFileARunRecordsInto) {
  // The hook is asked with the full path, not with the relative entry the project stores. The
  // refusal holds even with confirm false.
  datafiles::dataFileHooks().IsFileOpenForRun = [this](const std::string& p) { return p == dir / "free.dat"; };
  ui.ExpectMsg("is being recorded by a running experiment");
  EXPECT_EQ(DeleteSelected(platform::ui(), Tree(), "dataitem1", Project(), false, &datafiles::dataFileHooks()), -1);
  EXPECT_NE(ui.shown.back().text.find(dir / "free.dat"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "free.dat"));
  EXPECT_TRUE(shell.trashed.empty());
}

TEST_F(FileCommands, AddFilesUnderTheSelectedExperimentOnly) {
  const std::string other = dir.Write("sub/x.txt", "x");
  const std::string other2 = dir.Write("sub/y.txt", "y");
  auto tree = Tree();
  AddSelected(tree, "experimentitem0", Project(), other);
  // dataitem0 itself lies under the experiment, yet the file added from it gets no prefix: only
  // selecting the experiment node files a new entry with it.
  AddSelected(tree, "dataitem0", Project(), other2);
  std::vector<std::string> entries;
  for (int i = 0; i < Project().OtherCount(); ++i) {
    Project().SetOtherIndex(static_cast<int16_t>(i));
    entries.push_back(TrimString(Project().Other()));
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"[\\exp\\a.exp]\\sub\\x.txt", "\\sub\\y.txt"}));
}

}  // namespace
