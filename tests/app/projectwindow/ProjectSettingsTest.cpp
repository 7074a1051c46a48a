/*
 * Checks how a filled-in project settings form becomes a project on disk, or a change to the one
 * already open. The tests hand a ProjectSettingsInput to ApplyProjectSettings, which asks its
 * questions through the current UI, and a scripted UI supplies the answers. In new-project mode
 * the input passes through checks of the entries, questions about what already exists in the
 * target folder, and a first save. A refusal at one of these steps must return false and leave the
 * passed project with its old name and save location. The fixture therefore starts from a project
 * called "Old", so that a half-done change would show.
 */
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include <filesystem>

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "projectwindow/ProjectSettings.h"
#include "shared/TextHelpers.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"

using namespace projectwindow;
using platform::MsgResult;
namespace fs = std::filesystem;

namespace {

TEST(ProjectSettings, FileNameFromTheFirst20Characters) {
  // The name has 23 characters and the file name keeps the first 20, which end in "Te". A full
  // stop in a name is not taken for the start of an extension, and an empty name still gives the
  // bare ending.
  EXPECT_EQ(ProjectFileNameFor("NickelCadmiumBatchTests"), "NickelCadmiumBatchTe.gvp");
  EXPECT_EQ(ProjectFileNameFor("Cycling.Trial"), "Cycling.Trial.gvp");
  EXPECT_EQ(ProjectFileNameFor(""), ".gvp");
}

TEST(ProjectSettings, MissingEntriesInOrder) {
  // Each case leaves several entries empty and names the one message due, which fixes the order of
  // the checks: name, then file name, then directory. The first field is true for a new project
  // and false for the settings of an open one.
  struct Case {
    ProjectSettingsInput in;
    const char* text;
  };
  for (const Case& c : {Case{{true, "", "", "", ""}, "You must enter a project name"},
                        Case{{false, " ", "", "", "/x"}, "You must choose a filename for your project"},
                        Case{{true, "a", "", "a.gvp", ""}, "You must choose a directory to save your project file in"}}) {
    // A fresh script for each case starts the beep count at zero, so the count of one below
    // belongs to this case alone.
    testsupport::ScriptedUi ui;
    testsupport::ScopedUi use(&ui);
    ui.ExpectMsg(c.text);
    ProjectClass p{Project().Surroundings()};
    EXPECT_FALSE(ApplyProjectSettings(platform::ui(), c.in, p, GetPathMyData()));
    EXPECT_EQ(ui.beeps, 1);
  }
}

// The UI script is declared before the object that installs it. Members are destroyed in reverse
// order, so the script is still alive when it is uninstalled.
class NewProject : public ::testing::Test {
 protected:
  void SetUp() override {
    old.SetName("Old");
    old.SetLastSaveLocation("/old/old.gvp");
  }
  // Describes a new project in the temporary folder, with the kind subfolders switched off; tests
  // that need them set subDirs.
  ProjectSettingsInput Input(const std::string& name) {
    return {true, name, "comment", ProjectFileNameFor(name), dir.Path(), true, false};
  }
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use{&ui};
  ProjectClass old{Project().Surroundings()};
};

TEST_F(NewProject, FolderFromTheFileNameAndKindSubfolders) {
  auto in = Input("NickelCadmiumBatchTests");
  in.subDirs = true;
  ASSERT_TRUE(ApplyProjectSettings(platform::ui(), in, old, GetPathMyData()));
  // The folder takes the 20 characters of the file name, while the project's own name, checked
  // below, keeps all 23.
  const std::string folder = dir / "NickelCadmiumBatchTe";
  EXPECT_EQ(TrimString(old.LastSaveLocation()), folder + "/NickelCadmiumBatchTe.gvp");
  EXPECT_TRUE(fs::exists(folder + "/NickelCadmiumBatchTe.gvp"));
  for (const char* sub : {"sched", "exp", "data", "graph", "report", "other"}) EXPECT_TRUE(fs::is_directory(folder + "/" + sub)) << sub;
  EXPECT_EQ(TrimString(old.ScheduleDefaultFileName()), folder + "/sched/untitled.tsc");
  EXPECT_EQ(TrimString(old.OtherDefaultFileName()), folder + "/other/untitled.csv");
  EXPECT_EQ(TrimString(old.Name()), "NickelCadmiumBatchTests");
  // A second project object reads the file back, so the comment is known to have reached the disk
  // and not just the object in memory.
  ProjectClass reopened{Project().Surroundings()};
  EXPECT_TRUE(reopened.Load(folder + "/NickelCadmiumBatchTe.gvp"));
  EXPECT_EQ(TrimString(reopened.Comment()), "comment");
}

// The folder is the project file's name without ".gvp": "Cycling.Trial"
// and "Cycling.Control" never share a folder.
TEST_F(NewProject, NameWithAFullStopMakesTheFolderOfItsWholeName) {
  ASSERT_TRUE(ApplyProjectSettings(platform::ui(), Input("Cycling.Trial"), old, GetPathMyData()));
  EXPECT_EQ(TrimString(old.LastSaveLocation()), dir / "Cycling.Trial/Cycling.Trial.gvp");
  // Without kind subfolders the default data file lies directly in the project folder.
  EXPECT_EQ(TrimString(old.DataDefaultFileName()), dir / "Cycling.Trial/untitled.dat");
}

TEST_F(NewProject, NoAtAQuestionLeavesTheOpenProject) {
  fs::create_directories(dir / "Cells");
  // The path operator binds tighter than +, so the folder path is joined first and then set
  // between the quotes.
  ui.ExpectMsg("The project directory '" + dir / "Cells" + "' already exists", MsgResult::No);
  EXPECT_FALSE(ApplyProjectSettings(platform::ui(), Input("Cells"), old, GetPathMyData()));
  EXPECT_EQ(TrimString(old.Name()), "Old");
  EXPECT_EQ(TrimString(old.LastSaveLocation()), "/old/old.gvp");

  // Existing subfolders: the warning; an existing project file: asked.
  auto in = Input("Cells");
  in.subDirs = true;
  fs::create_directories(dir / "Cells/sched");
  dir.Write("Cells/Cells.gvp", "someone's project");
  // Three questions follow in this order: the folder exists, the subfolders could not all be made
  // because sched is already there, and the project file exists. The No comes last, after both
  // earlier steps were accepted.
  ui.ExpectMsg("already exists", MsgResult::Yes);
  ui.ExpectMsg("could not create one or more of the project sub-directories", MsgResult::Yes);
  ui.ExpectMsg("Do you want to replace it?", MsgResult::No);
  EXPECT_FALSE(ApplyProjectSettings(platform::ui(), in, old, GetPathMyData()));
  // The script is shared with the first half of the test: index 0 is the question answered No
  // there, 1 is the folder question, and 2 is the subfolder warning.
  EXPECT_EQ(ui.shown[2].title, "Create Project Subdirectories");
  EXPECT_EQ(testsupport::TempDir::Read(dir / "Cells/Cells.gvp"), "someone's project");
  EXPECT_EQ(TrimString(old.Name()), "Old");
}

// The new project's file is refused (the user made it read-only): the
// open project keeps its name and its place, the refused file its bytes,
// and the dialog stays open, so no later save writes over that file.
TEST_F(NewProject, ARefusedFirstSaveLeavesTheOpenProject) {
  fs::create_directories(dir / "Cells");
  const std::string kept = dir.Write("Cells/Cells.gvp", "someone's project");
  fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Both questions are answered Yes, so the refusal comes from the write itself and not from the
  // user.
  ui.ExpectMsg("already exists", MsgResult::Yes);
  ui.ExpectMsg("Do you want to replace it?", MsgResult::Yes);
  ui.ExpectMsg("An error has occurred whilst trying to save the project");
  EXPECT_FALSE(ApplyProjectSettings(platform::ui(), Input("Cells"), old, GetPathMyData()));
  EXPECT_EQ(TrimString(old.Name()), "Old");
  EXPECT_EQ(TrimString(old.LastSaveLocation()), "/old/old.gvp");
  EXPECT_EQ(testsupport::TempDir::Read(kept), "someone's project");
}

TEST_F(NewProject, NamesThatLeaveTheFolderAreRefused) {
  // The explicit length 3 keeps the zero byte inside the name; without it the string would end
  // after "a".
  for (const std::string& name : {std::string("../up/x"), std::string("a\0b", 3)}) {
    ui.ExpectMsg("cannot contain");
    auto in = Input(name);
    // The file name is set directly, so the forbidden characters reach the check whatever
    // ProjectFileNameFor does with them.
    in.filename = name + ".gvp";
    EXPECT_FALSE(ApplyProjectSettings(platform::ui(), in, old, GetPathMyData()));
  }
  EXPECT_EQ(TrimString(old.Name()), "Old");
}

TEST_F(NewProject, SettingsModeChangesNameAndCommentOnly) {
  // Both flags at the end are true, yet in settings mode the save location stays and nothing
  // appears in the temporary folder.
  ProjectSettingsInput in{false, "Renamed", "new comment", "old.gvp", "/old", true, true};
  ASSERT_TRUE(ApplyProjectSettings(platform::ui(), in, old, GetPathMyData()));
  EXPECT_EQ(TrimString(old.Name()), "Renamed");
  EXPECT_EQ(TrimString(old.LastSaveLocation()), "/old/old.gvp");
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace
