// A run's start saves the project before anything else: a project file
// another program changed or removed since this program read or last
// wrote it is written over only when the user says so. Kept, the start
// ends there: the other program's file stays byte for byte, and nothing
// is loaded, booked, mapped or sent. Written over, the run starts. A file
// nobody else touched asks nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunTestSupport.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/MsgBoxTypes.h"
#include "session/SessionRuns.h"
#include "support/AnotherProgramSaves.h"

namespace {

using platform::MsgResult;
using testsupport::OtherChange;
using testsupport::OtherProgramsFile;

class StartChangedProject : public runtest::RunWorld {
 protected:
  // The project "A" with its file in dir/P, saved and opened.
  void OpenProject() {
    std::filesystem::create_directories(dir / "P");
    Project().CreateDefault(GetPathMyData());
    Project().SetName("A");
    Project().SetLastSaveLocation(gvp);
    ASSERT_TRUE(Project().Save(gvp));
    ASSERT_TRUE(Project().Load(gvp));
  }
  bool ChannelsBooked() {
    for (int c : {0, 1})
      if (TheSystem().UnitAt(3).MainChannelAt(c).Status() != 0) return true;
    return false;
  }
  const std::string gvp = dir / "P/A.gvp";
};

TEST_F(StartChangedProject, KeepingTheOtherProgramsFileEndsTheStartBeforeItBooksAnything) {
  for (OtherChange change : testsupport::kOtherChanges) {
    SCOPED_TRACE(testsupport::NameOf(change));
    OpenProject();
    const std::string exp = WriteExperiment();
    const OtherProgramsFile left =
        testsupport::AnotherProgramSaves(gvp, change, testsupport::OtherProgramsSave(Project(), gvp));

    frmExpRunning& run = InstallRun(0);
    ui.ExpectMsg(testsupport::ChangedFileQuestion(gvp, change), MsgResult::No);
    EXPECT_FALSE(StartInSlot(0, run, exp));
    ui.VerifyAllShown();
    EXPECT_TRUE(OtherProgramsFile::Of(gvp) == left);
    EXPECT_TRUE(steps.empty()) << steps.front();
    EXPECT_TRUE(engine.log.empty()) << engine.log.front();
    EXPECT_FALSE(ChannelsBooked());
    EXPECT_EQ(Runs().RunningCount(), 0);
    Runs().RemoveAll();
  }
}

TEST_F(StartChangedProject, WritingOverTheOtherProgramsFileStartsTheRun) {
  for (OtherChange change : testsupport::kOtherChanges) {
    SCOPED_TRACE(testsupport::NameOf(change));
    OpenProject();
    const std::string exp = WriteExperiment();
    testsupport::AnotherProgramSaves(gvp, change, testsupport::OtherProgramsSave(Project(), gvp));

    frmExpRunning& run = InstallRun(0);
    ui.ExpectMsg(testsupport::ChangedFileQuestion(gvp, change), MsgResult::Yes);
    EXPECT_TRUE(StartInSlot(0, run, exp));
    ui.VerifyAllShown();
    EXPECT_EQ(testsupport::ProjectNameInFile(gvp), "A");
    EXPECT_TRUE(ChannelsBooked());
    // The next row books the same channels again.
    Runs().RemoveAll();
    steps.clear();
    for (int c : {0, 1}) TheSystem().UnitAt(3).MainChannelAt(c).SetStatus(0);
  }
}

TEST_F(StartChangedProject, AFileNobodyElseWroteStartsWithoutAQuestion) {
  OpenProject();
  const std::string exp = WriteExperiment();
  frmExpRunning& run = InstallRun(0);
  EXPECT_TRUE(StartInSlot(0, run, exp));
  EXPECT_TRUE(ChannelsBooked());
}

}  // namespace
