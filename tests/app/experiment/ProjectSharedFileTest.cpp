// The project file is shared with other programs (a second copy of Galvora
// under another user, a PC on the same folder): a save never writes over a
// project file another program changed or removed since this program read
// or last wrote it without the user's word. The question names the file;
// No keeps the other program's file byte for byte, Yes writes the project.
// A file nobody else touched, the program's own successive saves, and a
// new file chosen by Save As ask nothing.
#include <filesystem>
#include <string>

#include "ModelFixture.h"
#include "experiment/SessionProject.h"
#include "platform/MsgBoxTypes.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/TextHelpers.h"
#include "support/AnotherProgramSaves.h"

using platform::MsgResult;
using testsupport::AnotherProgramSaves;
using testsupport::OtherChange;
using testsupport::OtherProgramsFile;
namespace fs = std::filesystem;

namespace {

class ProjectSharedFile : public testsupport::ModelTest {
 protected:
  // The project "A" with its file in dir/P, written by this program
  // (byLoad: then read back as the program opens a project).
  std::string OpenProject(bool byLoad) {
    fs::create_directories(dir / "P");
    const std::string gvp = dir / "P/A.gvp";
    Project().CreateDefault(GetPathMyData());
    Project().SetName("A");
    Project().SetLastSaveLocation(gvp);
    EXPECT_TRUE(Project().Save(gvp));
    if (byLoad) {
      EXPECT_TRUE(Project().Load(gvp));
    }
    return gvp;
  }
  std::string TheirSave(const std::string& gvp) { return testsupport::OtherProgramsSave(Project(), gvp); }
  static std::string Question(const std::string& gvp, OtherChange c) { return testsupport::ChangedFileQuestion(gvp, c); }
  std::string NameInFile(const std::string& gvp) { return testsupport::ProjectNameInFile(gvp); }
};

TEST_F(ProjectSharedFile, ASaveOverAFileAnotherProgramChangedAsksAndKeepsItOrWritesOverIt) {
  for (bool byLoad : {false, true})
    for (OtherChange change : testsupport::kOtherChanges) {
      SCOPED_TRACE(std::string(byLoad ? "loaded, " : "saved, ") + testsupport::NameOf(change));
      const std::string gvp = OpenProject(byLoad);
      const OtherProgramsFile left = AnotherProgramSaves(gvp, change, TheirSave(gvp));

      ui.ExpectMsg(Question(gvp, change), MsgResult::No);
      EXPECT_FALSE(Project().Save(gvp));
      ui.VerifyAllShown();
      ASSERT_FALSE(ui.shown.empty());
      EXPECT_EQ(ui.shown.back().buttons, platform::MsgButtons::YesNo);
      EXPECT_EQ(ui.shown.back().icon, platform::MsgIcon::Exclamation);
      EXPECT_TRUE(OtherProgramsFile::Of(gvp) == left) << "kept: the other program's file is as it left it";
      EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir / "P").empty());

      // A kept file is asked about again at the next save: nothing writes
      // over it later without a word.
      ui.ExpectMsg(Question(gvp, change), MsgResult::Yes);
      EXPECT_TRUE(Project().Save(gvp));
      ui.VerifyAllShown();
      EXPECT_EQ(NameInFile(gvp), "A");
      // Written over: the program's next saves are its own.
      EXPECT_TRUE(Project().Save(gvp));
    }
}

TEST_F(ProjectSharedFile, AFileNobodyElseWroteIsSavedWithoutAQuestion) {
  for (bool byLoad : {false, true}) {
    SCOPED_TRACE(byLoad ? "loaded" : "saved");
    const std::string gvp = OpenProject(byLoad);
    // The program's own successive saves: F2, adding and removing files,
    // Save As onto its own file.
    EXPECT_TRUE(Project().Save(gvp));
    std::string sched = MakeFile("P/cycle.tsc", kIdSchedule);
    Project().AddFile(sched, "", false, false);
    EXPECT_EQ(Project().ScheduleCount(), 1);
    Project().RemoveFile("\\cycle.tsc");
    EXPECT_EQ(Project().ScheduleCount(), 0);
    EXPECT_TRUE(Project().SaveAs(gvp));
    EXPECT_TRUE(Project().Save(gvp));
    // A new time alone, or a copy of the same bytes put in its place,
    // changes nothing a save would drop.
    fs::last_write_time(gvp, fs::last_write_time(gvp) + std::chrono::hours(1));
    EXPECT_TRUE(Project().Save(gvp));
    const std::string now = testsupport::TempDir::Read(gvp);
    AnotherProgramSaves(gvp, OtherChange::ReplacedByNewFile, now);
    EXPECT_TRUE(Project().Save(gvp));
  }
}

TEST_F(ProjectSharedFile, SaveAsToANewFileAsksNothingAndWatchesTheNewFileFromThen) {
  const std::string gvp = OpenProject(true);
  AnotherProgramSaves(gvp, OtherChange::ContentsChanged, TheirSave(gvp));
  // A new file this program has not read: nothing of another program's is
  // in it (a file that exists is the Save As dialog's own question).
  const std::string moved = dir / "P/A2.gvp";
  EXPECT_TRUE(Project().SaveAs(moved));
  EXPECT_EQ(TrimString(Project().LastSaveLocation()), moved);
  EXPECT_TRUE(Project().Save(moved));
  const OtherProgramsFile left = AnotherProgramSaves(moved, OtherChange::ReplacedByNewFile, TheirSave(moved));
  ui.ExpectMsg(Question(moved, OtherChange::ContentsChanged), MsgResult::No);
  EXPECT_FALSE(Project().Save(moved));
  EXPECT_TRUE(OtherProgramsFile::Of(moved) == left);
  // Save As onto that very file is a save of it: asked the same.
  ui.ExpectMsg(Question(moved, OtherChange::ContentsChanged), MsgResult::No);
  EXPECT_FALSE(Project().SaveAs(moved));
  EXPECT_TRUE(OtherProgramsFile::Of(moved) == left);
  EXPECT_EQ(TrimString(Project().LastSaveLocation()), moved);

  // A new project has read no file: its first save into the old file asks
  // nothing of the project it replaced.
  Project().CreateDefault(GetPathMyData());
  Project().SetLastSaveLocation(gvp);
  EXPECT_TRUE(Project().Save(gvp));
}

TEST_F(ProjectSharedFile, ACommandThatSavesSeveralTimesAsksOnceAndEndsWhenTheFileIsKept) {
  const std::string gvp = OpenProject(true);
  const std::string first = MakeFile("P/first.tsc", kIdSchedule);
  const std::string second = MakeFile("P/second.tsc", kIdSchedule);
  const OtherProgramsFile left = AnotherProgramSaves(gvp, OtherChange::ContentsChanged, TheirSave(gvp));
  {
    ProjectClass::SaveCommand command(Project());
    EXPECT_FALSE(command.Kept());
    ui.ExpectMsg(Question(gvp, OtherChange::ContentsChanged), MsgResult::No);
    std::string name = first;
    Project().AddFile(name, "", false, false);
    ui.VerifyAllShown();
    EXPECT_TRUE(command.Kept());
    // The command's further saves write nothing and ask nothing.
    name = second;
    Project().AddFile(name, "", false, false);
    EXPECT_FALSE(Project().Save(gvp));
    EXPECT_TRUE(OtherProgramsFile::Of(gvp) == left);
  }
  // The next command asks again.
  ProjectClass::SaveCommand next(Project());
  ui.ExpectMsg(Question(gvp, OtherChange::ContentsChanged), MsgResult::Yes);
  EXPECT_TRUE(Project().Save(gvp));
  EXPECT_FALSE(next.Kept());
  EXPECT_EQ(NameInFile(gvp), "A");
}

}  // namespace
