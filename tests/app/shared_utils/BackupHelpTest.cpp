/*
 * Runs project backup, the help opener and the trash on real files in temporary folders, while
 * clock, shell and message boxes are replaced by test objects for the lifetime of a test. A backup
 * takes its lists from a BackupProject, resolves each name against the project folder, copies into
 * a folder named by the clock and reports in a BackupResult and on the scripted user interface.
 * Expected messages are queued before the call that shows them. Providers and environment
 * variables outlive a test, so they are put back before the test ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/ErrorReport.h"
#include "platform/Shell.h"
#include "shared/Backup.h"
#include "shared/Format.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "session/SessionHelp.h"
#include "shared/Recycle.h"
#include "support/FakeClock.h"
#include "support/FakeShell.h"
#include "platform/CurrentUi.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Clock.h"

using platform::MsgIcon;
using platform::MsgResult;
using testsupport::FakeClock;
using testsupport::FakeShell;
using testsupport::ScopedClock;
using testsupport::ScopedShell;
using testsupport::ScopedUi;
using testsupport::ScriptedUi;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// The members are declared in the order they depend on each other: clock before sc and ui before
// su, because the scoped objects hold their addresses and must be destroyed first.
class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 1709647629 is 2024-03-05 14:07:09 UTC. A fixed time makes the name of the target folder
    // predictable.
    clock.SetWall(std::chrono::system_clock::time_point(std::chrono::seconds(1709647629)));
    // The lambda reads proj when it is called, not now, so installing it one line before proj gets
    // its value does no harm.
    SetProjectFolderProvider([this] { return proj; });
    proj = dir / "Proj";
    fs::create_directories(proj);
  }
  // The provider captures this fixture, so it has to go before the fixture does; otherwise a later
  // caller would read a destroyed string.
  void TearDown() override { SetProjectFolderProvider(nullptr); }
  // Builds the expected folder name from the same clock the backup is given. Take it before the
  // backup runs, since time may pass on that clock meanwhile.
  std::string Stamp() const { return FormatDate(OleNow(platform::clock()), "yyyy_mm_dd_hh_nn_ss"); }

  TempDir dir;
  std::string proj;
  FakeClock clock;
  ScopedClock sc{&clock};
  ScriptedUi ui;
  ScopedUi su{&ui};
};

TEST_F(BackupTest, CopiesMembersIntoATimeStampedFolder) {
  dir.Write("Proj/Cell1.dat", "data1");
  dir.Write("Proj/Sub/s.tsc", "sched");
  dir.Write("Other/e.exp", "exp");
  dir.Write("Proj/g.gra", "graph");
  fs::create_directories(dir / "Backups");
  BackupProject p;
  // The blanks on both sides must be trimmed: the target expected below is built from the bare
  // path.
  p.BackupDirectory = "  " + dir / "Backups" + "  ";
  // The bracketed part names an experiment and is no part of the path; what follows it is relative
  // to the project folder, so this is Proj/Cell1.dat.
  p.Data = {"[\\Exp1.exp]\\Cell1.dat"};
  p.Schedules = {"\\Sub\\s.tsc"};
  // A full path outside the project folder is used as it stands.
  p.Experiments = {dir / "Other/e.exp"};
  p.Graphs = {"\\g.gra"};

  // With this flag off only the data list is copied, which is why s.tsc must be missing from the
  // target below.
  p.BackupAllFiles = false;
  std::string target = dir / "Backups/" + Stamp();
  BackupResult r = PerformBackUp(platform::ui(), platform::clock(), p);
  EXPECT_EQ(r.TargetFolder, target);
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(TempDir::Read(target + "/Cell1.dat"), "data1");
  EXPECT_FALSE(fs::exists(target + "/s.tsc"));
  // The 2-second progress run of a complete backup.
  EXPECT_EQ(ui.statusTexts.front(), " Automatic file backup in progress...");
  // The last status text is empty, so the progress text does not stay in the status bar.
  EXPECT_EQ(ui.statusTexts.back(), "");

  // A second backup in the same second uses the same folder and replaces.
  dir.Write("Proj/Cell1.dat", "data2");
  // Sets the clock back to the second of the first backup, so that both runs arrive at the same
  // folder name whatever time the first one took.
  clock.SetWall(std::chrono::system_clock::time_point(std::chrono::seconds(1709647629)));
  p.BackupAllFiles = true;
  r = PerformBackUp(platform::ui(), platform::clock(), p);
  EXPECT_EQ(r.TargetFolder, target);
  // One file from each of the four lists. The data file counts again although an older copy was
  // already there.
  EXPECT_EQ(r.Copied.size(), 4u);
  EXPECT_EQ(TempDir::Read(target + "/Cell1.dat"), "data2");
  EXPECT_EQ(TempDir::Read(target + "/s.tsc"), "sched");
  // The target is flat: e.exp from Other and s.tsc from Sub both land directly in it, without
  // their folders.
  EXPECT_EQ(TempDir::Read(target + "/e.exp"), "exp");
  EXPECT_EQ(TempDir::Read(target + "/g.gra"), "graph");
  EXPECT_TRUE(ui.shown.empty());
}

// A project without members is a complete backup, not a failure: the folder is still made and the
// progress display still runs.
TEST_F(BackupTest, EmptyProjectMakesTheBackupFolderAndAnEmptyTarget) {
  BackupProject p;
  p.BackupDirectory = dir / "NewBackups";  // made: its parent exists
  BackupResult r = PerformBackUp(platform::ui(), platform::clock(), p);
  EXPECT_TRUE(r.Complete());
  EXPECT_TRUE(fs::is_directory(r.TargetFolder));
  EXPECT_TRUE(fs::is_empty(r.TargetFolder));
  EXPECT_FALSE(ui.progress.empty());
}

// Only the last level of the backup directory is created. Here its parent is missing too, so the
// run stops before anything is made, and the empty TargetFolder tells the caller so.
TEST_F(BackupTest, MissingParentFolderStopsWithError76) {
  ui.ExpectMsg("Automatic Backup Failed\r\n\r\nError : 76 Path not found\r\n\r\nCheck that the backup directory exists");
  BackupProject p;
  p.BackupDirectory = dir / "NoSuch/Backups";
  dir.Write("Proj/a.dat", "a");
  p.Data = {"\\a.dat"};
  BackupResult r = PerformBackUp(platform::ui(), platform::clock(), p);
  EXPECT_EQ(r.TargetFolder, "");
  EXPECT_FALSE(fs::exists(dir / "NoSuch"));
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_EQ(ui.shown.at(0).icon, MsgIcon::Critical);
}

// Six entries give three copies (a.dat, x/c.dat, z.dat) and two failures (gone.dat, y/c.dat). The
// repeated a.dat resolves to a path already copied and counts as neither.
TEST_F(BackupTest, MissingAndSameNamedMembersAreNamedInOneMessage) {
  dir.Write("Proj/a.dat", "a");
  dir.Write("Proj/x/c.dat", "first");
  dir.Write("Proj/y/c.dat", "second");
  dir.Write("Proj/z.dat", "z");
  fs::create_directories(dir / "B");
  BackupProject p;
  p.BackupDirectory = dir / "B";
  // a.dat is listed a second time under another experiment: one file, copied once.
  p.Data = {"\\a.dat", "\\gone.dat", "\\x\\c.dat", "\\y\\c.dat", "\\z.dat", "[\\Exp2.exp]\\a.dat"};
  ui.ExpectMsg("These files were not copied");
  BackupResult r = PerformBackUp(platform::ui(), platform::clock(), p);
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(r.NotCopied.size(), 2u);
  EXPECT_NE(r.NotCopied[0].find(proj + "/gone.dat"), std::string::npos);
  // In a flat target the second c.dat would overwrite the first, so it is refused, and its entry
  // names the file it collides with as well.
  EXPECT_NE(r.NotCopied[1].find(proj + "/y/c.dat"), std::string::npos);
  EXPECT_NE(r.NotCopied[1].find(proj + "/x/c.dat"), std::string::npos) << "both files of one name are named";
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("gone.dat"), std::string::npos);
  EXPECT_NE(ui.shown[0].text.find("y/c.dat"), std::string::npos);
  EXPECT_NE(ui.shown[0].text.find("x/c.dat"), std::string::npos);
  // The members after the missing one are still copied; the first c.dat stays.
  EXPECT_EQ(TempDir::Read(r.TargetFolder + "/z.dat"), "z");
  EXPECT_EQ(TempDir::Read(r.TargetFolder + "/c.dat"), "first");
  EXPECT_EQ(r.Copied.size(), 3u);
  // Only the members are left in the folder (no partial copies).
  EXPECT_EQ(std::distance(fs::directory_iterator(r.TargetFolder), fs::directory_iterator()), 3);
  EXPECT_TRUE(ui.statusTexts.empty());  // no progress run as if all went well
}

// A plain file occupies the path of the backup folder. The parent exists, so this takes another
// way out than error 76: the message lists the members that were left behind.
TEST_F(BackupTest, TargetFolderThatCannotBeMadeIsReported) {
  dir.Write("Proj/a.dat", "a");
  dir.Write("B", "a file where the backup folder should be");
  BackupProject p;
  p.BackupDirectory = dir / "B";
  p.Data = {"\\a.dat"};
  ui.ExpectMsg("could not be created");
  BackupResult r = PerformBackUp(platform::ui(), platform::clock(), p);
  EXPECT_EQ(r.TargetFolder, "");
  ASSERT_EQ(r.NotCopied.size(), 1u);
  EXPECT_NE(ui.shown.at(0).text.find(proj + "/a.dat"), std::string::npos);
}

// Goes through the project object instead of a hand-made BackupProject, first by reading it with
// BackupProjectOf, then through the PerformBackUp overload that takes the project itself.
TEST_F(BackupTest, ReadsTheListsAndSettingsOfTheProjectObject) {
  std::string d = dir.Write("Proj/d.dat", "d");
  std::string s = dir.Write("Proj/s.tsc", "s");
  fs::create_directories(dir / "B");
  ProjectClass project{Project().Surroundings()};
  project.SetBackupDirectory(dir / "B");
  // The flag is a number here: -1 reads back as true, and the 0 set further down as false.
  project.SetBackupAllFiles(-1);
  project.AddFile(d, "", false, false, kIdData);
  project.AddFile(s, "", false, false, kIdSchedule);
  project.SetDataIndex(0);
  BackupProject read = BackupProjectOf(project);
  // Entries come as stored: 256 characters, padded with blanks.
  ASSERT_EQ(read.Data.size(), 1u);
  ASSERT_EQ(read.Schedules.size(), 1u);
  EXPECT_EQ(TrimString(read.Data[0]), d);
  EXPECT_EQ(TrimString(read.Schedules[0]), s);
  EXPECT_TRUE(read.BackupAllFiles);
  BackupResult r = PerformBackUp(platform::ui(), platform::clock(), project);
  EXPECT_TRUE(r.Complete());
  EXPECT_EQ(TempDir::Read(r.TargetFolder + "/d.dat"), "d");
  EXPECT_EQ(TempDir::Read(r.TargetFolder + "/s.tsc"), "s");
  project.SetBackupAllFiles(0);
  // Only d.dat is counted now, as the schedule is left out. The count holds whether or not the
  // folder is the one used before, because existing copies are replaced.
  EXPECT_EQ(PerformBackUp(platform::ui(), platform::clock(), project).Copied.size(), 1u);
}

TEST(Help, OpensTheTopicOfTheContextId) {
  TempDir d;
  FakeShell shell;
  ScopedShell ss(&shell);
  ScriptedUi ui;
  ScopedUi su(&ui);
  // Assigned through the returned reference, so the start page and the topic pages are looked for
  // in this test's folder.
  HelpFilePath() = d / "help/index.html";
  // No help folder: the user is told where the guide belongs and nothing opens.
  ui.ExpectMsg("The user guide was not found.");
  ShowHtmlHelpContext(0);
  EXPECT_TRUE(shell.opened.empty());

  d.Write("help/index.html", "<html></html>");
  d.Write("help/topic_12.html", "<html></html>");
  ShowHtmlHelpContext(12);
  ShowHtmlHelpContext(13);  // no page of its own: the start page
  // Without a provider there is no context to ask for, which is handled like id 0 and opens the
  // start page.
  SetActiveHelpContextProvider(nullptr);
  ShowContextHelp();  // no active window: id 0
  SetActiveHelpContextProvider([] { return std::optional<int32_t>(12); });
  ShowContextHelp();
  // Four calls since the pages were written, so four entries in call order; the failed call before
  // them added none.
  ASSERT_EQ(shell.opened.size(), 4u);
  EXPECT_EQ(shell.opened[0], d / "help/topic_12.html");
  EXPECT_EQ(shell.opened[1], d / "help/index.html");
  EXPECT_EQ(shell.opened[2], d / "help/index.html");
  EXPECT_EQ(shell.opened[3], d / "help/topic_12.html");
  // 40000 is above 32767, the largest signed 16-bit number, and is refused with an error instead
  // of falling back to the start page.
  SetActiveHelpContextProvider([] { return std::optional<int32_t>(40000); });
  EXPECT_THROW(ShowContextHelp(), platform::AppError);
  SetActiveHelpContextProvider(nullptr);
  CloseHtmlHelp();
}

TEST(Help, ProgramFolderHoldsTheStartPage) {
  EXPECT_EQ(DefaultHelpFilePath(), GetProgramFolder() + "/help/index.html");
}

// Uses the real desktop shell, but points XDG_DATA_HOME into the temporary folder, so the files
// end up in share/Trash there and not in the trash of whoever runs the tests.
class TrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* x = std::getenv("XDG_DATA_HOME");
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (x) saved_ = x;
    // Tells a variable that was unset from one that was set but empty; TearDown restores the two
    // differently.
    hadXdg_ = x != nullptr;
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
  }
  void TearDown() override {
    if (hadXdg_) ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  TempDir dir;
  platform::DesktopShell desktop;
  ScopedShell ss{&desktop};
  ScriptedUi ui;
  ScopedUi su{&ui};

 private:
  std::string saved_;
  bool hadXdg_ = false;
};

// The trash keeps a file in two parts: its content under files and a .trashinfo record of the same
// name under info. Both must be there.
TEST_F(TrashTest, MovesATemporaryFileToTheTrash) {
  std::string f = dir.Write("data/cell.dat", "readings");
  EXPECT_TRUE(SendFileToRecycleBin(platform::ui(), f, false, false));
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(TempDir::Read(dir / "share/Trash/files/cell.dat"), "readings");
  EXPECT_TRUE(fs::exists(dir / "share/Trash/info/cell.dat.trashinfo"));
}

TEST_F(TrashTest, AsksFirstWhenConfirmIsSet) {
  std::string f = dir.Write("keep.dat", "x");
  ui.ExpectMsg("keep.dat", MsgResult::No);
  // The third argument asks for confirmation and the fourth silences error messages. The question
  // is still put when both are set, and No leaves the file alone.
  EXPECT_FALSE(SendFileToRecycleBin(platform::ui(), f, true, true));
  EXPECT_TRUE(fs::exists(f));
  ui.ExpectMsg("keep.dat", MsgResult::Yes);
  // Called without the two flags the function asks as well, so the cautious behaviour is the
  // default.
  EXPECT_TRUE(SendFileToRecycleBin(platform::ui(), f));
  EXPECT_FALSE(fs::exists(f));
}

TEST_F(TrashTest, RefusesANameThatIsNotAFullPathAndNeverDeletes) {
  std::string f = dir.Write("rel.dat", "x");
  std::string cwd = fs::current_path();
  // Makes the bare name resolve to an existing file, so the refusal can only come from the form of
  // the name and not from a missing file.
  fs::current_path(dir.Path());
  ui.ExpectMsg("is not a full path");
  EXPECT_FALSE(SendFileToRecycleBin(platform::ui(), "rel.dat", false, false));
  // Restored before the checks that follow, because the working directory belongs to the whole
  // process.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(f));
  EXPECT_EQ(ui.shown.at(0).icon, MsgIcon::Exclamation);
  // A file that cannot be moved stays and the reason is shown unless silent.
  ui.ExpectMsg("does not exist");
  EXPECT_FALSE(SendFileToRecycleBin(platform::ui(), dir / "missing.dat", false, false));
  // No message is queued for this call: in silent mode the return value is the only sign of
  // failure.
  EXPECT_FALSE(SendFileToRecycleBin(platform::ui(), dir / "missing.dat", false, true));
}

}  // namespace
