/*
 * Checks renaming and copying a file chosen in the project tree, both on disk and in the project's
 * lists. RewriteEntries is tested alone on a table of list entries. RenameOrCopySelected is then
 * run against real files in a temporary folder, with the save dialog and the messages scripted. It
 * takes the selected node's key, asks for a target, refuses targets it may not touch, changes the
 * disk and then brings the entries into line. The tests check files and entries together, because
 * after a refusal both must be as they were. They share the session's project, its runs and the
 * data file hooks, which have to be reset between tests.
 */
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <filesystem>

#include "ProjectFixture.h"
#include "datafiles/SessionDataFiles.h"
#include "datafiles/DataFileCodes.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/FileIdentity.h"
#include "session/SessionRuns.h"
#include "shared/RunningExperiments.h"
#include "projectwindow/RenameCopy.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScriptedUi.h"
#include "support/RecordingRun.h"
#include "support/TempDir.h"

using namespace projectwindow;
namespace fs = std::filesystem;

namespace {

using projecttest::Entries;

// The old name is given without an experiment prefix. The four lists hold the complete entries
// expected afterwards, including those that must not change.
struct RewriteCase {
  const char* name;
  const char* oldName;
  const char* newEntry;
  std::vector<std::string> schedules, experiments, data, others;
};

class RewriteTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTable, RewritesTheEntries) {
  const RewriteCase& c = GetParam();
  ProjectClass p{Project().Surroundings()};
  // The same starting project serves every case: two experiments, with files of several kinds
  // filed under the first.
  projecttest::SetList(p, ProjectList::Experiment, {"\\exp\\a.exp", "\\exp\\c.exp"});
  // The first and third schedules are identical, which shows whether a rename changes one entry or
  // both.
  projecttest::SetList(p, ProjectList::Schedule, {"[\\exp\\a.exp]\\sched\\s.tsc", "[\\exp\\c.exp]\\sched\\t.tsc",
                                                  "[\\exp\\a.exp]\\sched\\s.tsc"});
  projecttest::SetList(p, ProjectList::Data, {"[\\exp\\a.exp]\\run.dat", "\\free.dat"});
  projecttest::SetList(p, ProjectList::Other, {"[\\exp\\a.exp]\\n.txt", "/abs/m.txt"});
  RewriteEntries(p, c.oldName, c.newEntry);
  EXPECT_EQ(Entries(p, ProjectList::Schedule), c.schedules);
  EXPECT_EQ(Entries(p, ProjectList::Experiment), c.experiments);
  EXPECT_EQ(Entries(p, ProjectList::Data), c.data);
  EXPECT_EQ(Entries(p, ProjectList::Other), c.others);
}

// Renaming a plain file keeps the bracketed experiment and changes the first matching entry.
// Renaming an experiment changes its own entry and the prefix of each file under it, in all the
// lists: "[\exp\a.exp]\run.dat" becomes "[\exp\b.exp]\run.dat", while files of \exp\c.exp stay. A
// new entry may be relative or absolute, and it is stored in the form given.
INSTANTIATE_TEST_SUITE_P(
    Rename, RewriteTable,
    ::testing::Values(
        RewriteCase{"ScheduleKeepsItsExperimentAndOnlyTheFirstOfTwo", "\\sched\\s.tsc", "\\sched\\s2.tsc",
                    {"[\\exp\\a.exp]\\sched\\s2.tsc", "[\\exp\\c.exp]\\sched\\t.tsc", "[\\exp\\a.exp]\\sched\\s.tsc"},
                    {"\\exp\\a.exp", "\\exp\\c.exp"},
                    {"[\\exp\\a.exp]\\run.dat", "\\free.dat"},
                    {"[\\exp\\a.exp]\\n.txt", "/abs/m.txt"}},
        RewriteCase{"ExperimentTakesItsFilesAlong", "\\exp\\a.exp", "\\exp\\b.exp",
                    {"[\\exp\\b.exp]\\sched\\s.tsc", "[\\exp\\c.exp]\\sched\\t.tsc", "[\\exp\\b.exp]\\sched\\s.tsc"},
                    {"\\exp\\b.exp", "\\exp\\c.exp"},
                    {"[\\exp\\b.exp]\\run.dat", "\\free.dat"},
                    {"[\\exp\\b.exp]\\n.txt", "/abs/m.txt"}},
        RewriteCase{"OutsideTheProjectFolderIsAbsolute", "\\free.dat", "/elsewhere/free.dat",
                    {"[\\exp\\a.exp]\\sched\\s.tsc", "[\\exp\\c.exp]\\sched\\t.tsc", "[\\exp\\a.exp]\\sched\\s.tsc"},
                    {"\\exp\\a.exp", "\\exp\\c.exp"},
                    {"[\\exp\\a.exp]\\run.dat", "/elsewhere/free.dat"},
                    {"[\\exp\\a.exp]\\n.txt", "/abs/m.txt"}},
        RewriteCase{"AbsoluteOtherEntry", "/abs/m.txt", "\\m.txt",
                    {"[\\exp\\a.exp]\\sched\\s.tsc", "[\\exp\\c.exp]\\sched\\t.tsc", "[\\exp\\a.exp]\\sched\\s.tsc"},
                    {"\\exp\\a.exp", "\\exp\\c.exp"},
                    {"[\\exp\\a.exp]\\run.dat", "\\free.dat"},
                    {"[\\exp\\a.exp]\\n.txt", "\\m.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

class RenameCopyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session's project outlives a single test, so it is reset here and again in TearDown.
    Project() = ProjectClass();
    Project().SetLastSaveLocation(dir / "cells.gvp");
    projecttest::SetList(Project(), ProjectList::Experiment, {"\\exp\\a.exp"});
    // Position 0 is n.txt, filed under the experiment, and position 1 is m.txt without an owner.
    // The key "otheritem0" in the tests therefore selects n.txt.
    projecttest::SetList(Project(), ProjectList::Other, {"[\\exp\\a.exp]\\n.txt", "\\m.txt"});
    // The contents differ, so a later read tells which of the two files lies at a path.
    dir.Write("n.txt", "selected");
    dir.Write("m.txt", "other");
  }
  void TearDown() override {
    // The hooks are global, and one test installs a function that uses this fixture. It must be
    // gone before the fixture is destroyed.
    datafiles::dataFileHooks().IsFileOpenForRun = nullptr;
    Project() = ProjectClass();
  }
  // Builds the tree from the project as it is now. A tree built before a rename would still carry
  // the old entry text.
  std::vector<TreeNode> Tree() { return BuildProjectTree(Project(), {}, {}, projecttest::FakeFacts()); }
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
};

// Source and target are the same file here. Opening it for writing as a copy target would empty it
// before it was read, so the content is checked after both actions.
TEST_F(RenameCopyFiles, ChoosingTheFileItselfChangesNothing) {
  for (FileAction a : {FileAction::Rename, FileAction::Copy}) {
    ui.ExpectSave(dir / "n.txt");
    // A result of -1 means that nothing was renamed or copied. No message is scripted, since this
    // choice passes silently.
    EXPECT_EQ(RenameOrCopySelected(platform::ui(), a, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
    EXPECT_EQ(testsupport::TempDir::Read(dir / "n.txt"), "selected");
  }
}

TEST_F(RenameCopyFiles, RenameReplacesAnotherFileWhole) {
  ui.ExpectSave(dir / "m.txt");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Rename, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), 3);
  EXPECT_FALSE(fs::exists(dir / "n.txt"));
  EXPECT_EQ(testsupport::TempDir::Read(dir / "m.txt"), "selected");
  // The renamed entry keeps its experiment and takes the new name. The entry that already named
  // m.txt stays, so two entries now refer to one file.
  EXPECT_EQ(Entries(Project(), ProjectList::Other), (std::vector<std::string>{"[\\exp\\a.exp]\\m.txt", "\\m.txt"}));
}

TEST_F(RenameCopyFiles, CopyReplacesAnotherFileAndLeavesNoTemporary) {
  fs::create_directories(dir / "sub");
  // The target is a new name in an existing subfolder, so no question about replacing comes up.
  ui.ExpectSave(dir / "sub/copy.txt");
  EXPECT_GE(RenameOrCopySelected(platform::ui(), FileAction::Copy, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), 0);
  EXPECT_EQ(testsupport::TempDir::Read(dir / "n.txt"), "selected");
  EXPECT_EQ(testsupport::TempDir::Read(dir / "sub/copy.txt"), "selected");
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir / "sub").empty());
  // The copy is filed as a further entry at the end of the list, relative to the project folder
  // and with backslashes, and without the experiment prefix of its source.
  EXPECT_EQ(Entries(Project(), ProjectList::Other).back(), "\\sub\\copy.txt");
}

TEST_F(RenameCopyFiles, FailuresLeaveFilesAndEntries) {
  // A rename into a missing folder fails: the message, nothing changed.
  ui.ExpectSave(dir / "missing/x.txt");
  ui.ExpectMsg("An error has occured whilst trying to rename the selected file");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Rename, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
  // A copy does not create the missing folder either, and it must not file an entry for a copy
  // that was not made.
  ui.ExpectSave(dir / "missing/x.txt");
  ui.ExpectMsg("An error has occured whilst trying to copy the selected file");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Copy, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
  EXPECT_EQ(testsupport::TempDir::Read(dir / "n.txt"), "selected");
  EXPECT_EQ(Entries(Project(), ProjectList::Other), (std::vector<std::string>{"[\\exp\\a.exp]\\n.txt", "\\m.txt"}));
}

// Neither a file the user made read-only nor a name the project cannot
// store is taken: the files and the entries stay as they were.
TEST_F(RenameCopyFiles, AReadOnlyTargetOrANameTheProjectCannotStoreIsRefused) {
  // On Linux a rename over a file needs write permission on the folder and not on the file, so the
  // system alone would let this target be replaced. The refusal has to come from a check of the
  // target itself.
  fs::permissions(dir / "m.txt", fs::perms::owner_read | fs::perms::group_read);
  // Each target is tried with both actions, as their messages differ. The last two names are in
  // Cyrillic letters, which the project's file cannot hold.
  const struct {
    FileAction action;
    std::string target, message;
  } cases[] = {
      {FileAction::Rename, dir / "m.txt", "An error has occured whilst trying to rename the selected file"},
      {FileAction::Copy, dir / "m.txt", "An error has occured whilst trying to copy the selected file"},
      {FileAction::Rename, dir / "\u0417\u0430\u0440\u044f\u0434.txt", "The file is not renamed."},
      {FileAction::Copy, dir / "\u0417\u0430\u0440\u044f\u0434.txt", "The file is not added to the project."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ui.ExpectSave(c.target);
    ui.ExpectMsg(c.message);
    EXPECT_EQ(RenameOrCopySelected(platform::ui(), c.action, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
    EXPECT_EQ(testsupport::TempDir::Read(dir / "n.txt"), "selected");
    EXPECT_EQ(testsupport::TempDir::Read(dir / "m.txt"), "other");
    // The name is refused before the disk is touched; otherwise a file would exist that the
    // project cannot list.
    EXPECT_FALSE(fs::exists(dir / "\u0417\u0430\u0440\u044f\u0434.txt"));
    EXPECT_EQ(Entries(Project(), ProjectList::Other), (std::vector<std::string>{"[\\exp\\a.exp]\\n.txt", "\\m.txt"}));
  }
}

// A copy over another file goes through a temporary file of its own,
// created afresh and never through a link planted beside the target, and
// replaces the other file only when whole: a disk that takes too few bytes
// leaves it, and the project's lists, as they were.
TEST_F(RenameCopyFiles, CopyOverAnotherFileIsWholeOrNothing) {
  // A limit of zero or more makes the copy fail, and -1 lets it succeed; the branch below depends
  // on that sign.
  struct Case {
    const char* what;
    long long limit;  // bytes the disk takes; -1: no limit
    std::vector<std::string> links;  // names beside the target made links to another file
  };
  // The selected file holds 8 bytes, so a limit of 3 stops the copy after it has begun, while 0
  // stops it at the first byte.
  const Case cases[] = {
      {"the disk takes no bytes", 0, {}},
      {"the disk fills part-way", 3, {}},
      {"links at temporary names of the old kind", -1, {".m.txt.1.tmp~", ".m.txt.4294967295.tmp~", "m.txt.tmp~"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts with the target's first content again, whatever the round before left
    // there.
    dir.Write("m.txt", "other");
    const std::string victim = dir.Write("private/victim.txt", "precious");
    for (const std::string& name : c.links) fs::create_symlink(victim, dir / name);
    const auto entries = Entries(Project(), ProjectList::Other);
    ui.ExpectSave(dir / "m.txt");
    if (c.limit >= 0) {
      ui.ExpectMsg("An error has occured whilst trying to copy the selected file");
      // The limit ends with this block. If it lasted longer, the writes that prepare the next
      // round would fail as well.
      testsupport::ScopedFileSizeLimit full(static_cast<rlim_t>(c.limit));
      EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Copy, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
      EXPECT_EQ(testsupport::TempDir::Read(dir / "m.txt"), "other");
      EXPECT_EQ(Entries(Project(), ProjectList::Other), entries);
    } else {
      ui.ExpectMsg("already exists in this project");  // m.txt is filed already
      // The copy itself succeeds even though the entry is already in the project, so the message
      // is not a failure and the result is not negative.
      EXPECT_GE(RenameOrCopySelected(platform::ui(), FileAction::Copy, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), 0);
      EXPECT_EQ(testsupport::TempDir::Read(dir / "m.txt"), "selected");
    }
    // The target must end as a plain file. If the copy had been written through one of the links,
    // the victim file would now read "selected".
    EXPECT_FALSE(fs::is_symlink(dir / "m.txt"));
    EXPECT_EQ(testsupport::TempDir::Read(dir / "n.txt"), "selected");
    EXPECT_EQ(testsupport::TempDir::Read(victim), "precious");
    // The planted links must still be links after the copy. They are then removed, so the leftover
    // check below concerns the copy's own temporary files.
    for (const std::string& name : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
      fs::remove(dir / name);
    }
    EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir.Path()).empty());
  }
}

TEST_F(RenameCopyFiles, RenameRefusesAFileARunRecordsInto) {
  // Here the recorded file is the source of the rename. The next test covers recorded files as
  // targets.
  datafiles::dataFileHooks().IsFileOpenForRun = [this](const std::string& p) { return p == dir / "n.txt"; };
  ui.ExpectSave(dir / "new.txt");
  ui.ExpectMsg("is being recorded by a running experiment");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Rename, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
  EXPECT_TRUE(fs::exists(dir / "n.txt"));
}

// A run's data file, while its run records into it or while its readings
// wait for the disk after the run, is never replaced by a copy or a
// rename, whatever spelling the save dialog gives it: the file stays the
// run's, whole, and the selected file stays as it was.
TEST_F(RenameCopyFiles, CopyAndRenameNeverReplaceARunsDataFile) {
  const std::string dat = dir.Write("data/cell.dat", "the run's readings");
  // The link to the folder gives the data file a second path with no text in common beyond the
  // file name.
  fs::create_directory_symlink(dir / "data", dir / "linked");
  // Taken before the attempts, so the later comparison can tell the run's own file from another
  // one with the same content put in its place.
  const platform::FileIdentity file = platform::FileIdentity::OfPath(dat);
  // Four spellings of one file: the plain path, one through the link, one with a "." step and one
  // with a doubled slash. A comparison of path texts would recognise the first alone.
  const std::string spellings[] = {dat, dir / "linked/cell.dat", dir.Path() + "/data/./cell.dat",
                                   dir.Path() + "/data//cell.dat"};
  // Running: one of the program's runs records into it. Waiting: the
  // engine answers for the file it keeps open for the disk, by the file.
  const struct {
    const char* what;
    std::function<void()> hold;
  } holders[] = {
      {"running", [&] { Runs().Install(3, std::make_unique<testsupport::RecordingRun>(dat)); }},
      {"waiting for the disk",
       [&] {
         // Compares the files behind the paths, so a path through the link gets the same answer as
         // the direct one.
         datafiles::dataFileHooks().IsFileOpenForRun = [dat](const std::string& p) {
           return platform::FileIdentity::OfPath(p).SameAs(platform::FileIdentity::OfPath(dat));
         };
       }},
  };
  for (const auto& h : holders) {
    h.hold();
    for (FileAction a : {FileAction::Copy, FileAction::Rename}) {
      // Two holders, two actions and four spellings make 16 attempts, each of which must end in
      // the same refusal.
      for (const std::string& chosen : spellings) {
        SCOPED_TRACE(std::string(h.what) + (a == FileAction::Copy ? " copy onto " : " rename onto ") + chosen);
        const auto entries = Entries(Project(), ProjectList::Other);
        ui.ExpectSave(chosen);
        ui.ExpectMsg("is being recorded by a running experiment and cannot be replaced");
        EXPECT_EQ(RenameOrCopySelected(platform::ui(), a, Tree(), "otheritem0", Project(), &datafiles::dataFileHooks()),
                  -1);
        // Checked in each round, so a missing message is reported with the spelling that caused it
        // and not at the end of the test.
        ui.VerifyAllShown();
        EXPECT_TRUE(platform::FileIdentity::OfPath(dat).SameAs(file)) << "the run's file is still there";
        EXPECT_EQ(testsupport::TempDir::Read(dat), "the run's readings");
        EXPECT_EQ(testsupport::TempDir::Read(dir / "n.txt"), "selected");
        EXPECT_EQ(Entries(Project(), ProjectList::Other), entries);
      }
    }
    // The run has to go before the next holder is tried, or it would cause the refusals that the
    // hook is meant to cause.
    Runs().RemoveAll();
    datafiles::dataFileHooks().IsFileOpenForRun = nullptr;
  }
}

TEST_F(RenameCopyFiles, RefusalsAndCancel) {
  const auto tree = Tree();
  // The project and Other Files nodes are headings without a file behind them, so the refusal
  // comes before a save dialog is opened.
  ui.ExpectMsg("You can't rename this item");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Rename, tree, "other", Project(), &datafiles::dataFileHooks()), -1);
  ui.ExpectMsg("You can't copy this item");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Copy, tree, "project", Project(), &datafiles::dataFileHooks()), -1);
  // An empty path from the save dialog stands for Cancel, which ends the action without a message.
  ui.ExpectSave("");
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Rename, tree, "otheritem0", Project(), &datafiles::dataFileHooks()), -1);
  EXPECT_EQ(RenameOrCopySelected(platform::ui(), FileAction::Rename, tree, "", Project(), &datafiles::dataFileHooks()), -1);
  // The count covers all four calls above, which together may beep once.
  EXPECT_EQ(ui.beeps, 1);
}

}  // namespace
