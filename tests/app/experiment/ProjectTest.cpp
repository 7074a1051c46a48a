#include <cstring>
#include <filesystem>
#include <functional>

#include "ModelFixture.h"
#include "experiment/SessionProject.h"
#include "platform/ErrorReport.h"
#include "session/SessionRecentFiles.h"
#include "shared/PromptOptions.h"
#include "shared/RecentFiles.h"
#include "support/FakeClock.h"
#include "support/ScopedFileSizeLimit.h"
#include "session/SessionOptions.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/ProjectPaths.h"
#include "shared/StoredNames.h"
#include "shared/TextHelpers.h"
#include "platform/MsgBoxTypes.h"

using platform::MsgIcon;
using platform::MsgResult;
using testsupport::I16At;
using testsupport::I32At;
using testsupport::TextAt;

namespace {

class ProjectTest : public testsupport::ModelTest {
 protected:
  // A project with its file in dir/P (saved once), so changes auto-save.
  std::string OpenProjectInP() {
    std::filesystem::create_directories(dir / "P");
    std::string gvp = dir / "P/proj.gvp";
    Project().CreateDefault(GetPathMyData());
    Project().SetLastSaveLocation(gvp);
    EXPECT_TRUE(Project().Save(gvp));
    return gvp;
  }
  std::vector<std::string> Entries(ProjectList l) {
    std::vector<std::string> out;
    ProjectClass& p = Project();
    for (int16_t i = 0; i < p.Count(l); ++i) {
      p.SetIndex(l, i);
      out.push_back(TrimString(p.Entry(l)));
    }
    return out;
  }
};

// ---- Record ------------------------------------------------------------------

TEST_F(ProjectTest, TextFieldsHoldTheirWidthAndStartAsNul) {
  ProjectClass p{Project().Surroundings()};
  EXPECT_EQ(p.Name(), std::string(50, '\0'));
  EXPECT_EQ(p.LastSaveLocation(), std::string(256, '\0'));
  EXPECT_EQ(TrimString(p.FileId()), "");
  p.SetName(std::string(60, 'x'));
  EXPECT_EQ(p.Name(), std::string(50, 'x'));
  p.SetName("Cells1");
  EXPECT_EQ(p.Name(), "Cells1" + std::string(44, ' '));
  EXPECT_EQ(TrimString(p.Name()), "Cells1");
  p.SetScheduleDefaultFileName(std::string(300, 'a'));
  EXPECT_EQ(p.ScheduleDefaultFileName(), std::string(256, 'a'));
  EXPECT_EQ(p.WindowProjectWidth(), 0);
  EXPECT_EQ(p.WindowDebugWidth(), 0);
  EXPECT_FALSE(p.HasFile());
  EXPECT_EQ(p.ProjectFolder(), "");
}

TEST_F(ProjectTest, CreateDefault) {
  ProjectClass& p = Project();
  p.SetComment("old");
  p.SetLastSaveLocation("/x/y.gvp");
  p.CreateDefault(GetPathMyData());
  EXPECT_EQ(TrimString(p.Name()), "Untitled");
  EXPECT_EQ(TrimString(p.Comment()), "");
  EXPECT_FALSE(p.HasFile());
  for (int k = 0; k < kProjectListCount; ++k) EXPECT_EQ(p.Count(static_cast<ProjectList>(k)), 0);
  EXPECT_EQ(p.BackupEveryXValue(), 30);
  EXPECT_EQ(TrimString(p.BackupDirectory()), dir / "data/backup");
  EXPECT_EQ(TrimString(p.ScheduleDefaultFileName()), dir / "data/untitled.tsc");
  EXPECT_EQ(TrimString(p.OtherDefaultFileName()), dir / "data/untitled.csv");
  EXPECT_EQ(p.WindowProjectLeft(), 100);
  EXPECT_EQ(p.WindowProjectTop(), 100);
  EXPECT_EQ(p.WindowProjectWidth(), 1920 * 15 / 2);
  EXPECT_EQ(p.WindowProjectHeight(), 1080 * 15 / 2);
  EXPECT_EQ(p.WindowDebugLeft(), -1);
  EXPECT_EQ(p.WindowDebugWidth(), -1);
  EXPECT_GT(p.LastModDate(), 40000.0);
  // A screen too large for 16-bit twips still gives a value that fits.
  windows.screenW = 8000 * 15;
  p.CreateDefault(GetPathMyData());
  EXPECT_EQ(p.WindowProjectWidth(), 32767);
}

// ---- Lists -------------------------------------------------------------------

TEST_F(ProjectTest, EntryCursorIsCheckedAgainstTheStorage) {
  ProjectClass& p = Project();
  p.SetScheduleIndex(0);
  try {
    p.Schedule();
    FAIL() << "a list without storage has no entry";
  } catch (const platform::AppError& e) {
    EXPECT_EQ(e.Number(), 9);
  }
  std::string a = MakeFile("a.tsc", kIdSchedule), b = MakeFile("b.tsc", kIdSchedule);
  p.AddFile(a, "", false, false);
  p.AddFile(b, "", false, false);
  p.RemoveFile(a);
  EXPECT_EQ(p.ScheduleCount(), 1);
  p.SetScheduleIndex(1);  // at Count, still inside the storage: old text
  EXPECT_NO_THROW(p.Schedule());
  for (int16_t bad : {int16_t(-1), int16_t(2)}) {
    p.SetScheduleIndex(bad);
    EXPECT_THROW(p.Schedule(), platform::AppError);
    EXPECT_THROW(p.SetSchedule("x"), platform::AppError);
  }
  // An entry is stored whole or not at all: one the record cannot hold
  // leaves the entry as it was, and one too long with its experiment is
  // stored as its own name alone.
  p.SetScheduleIndex(0);
  const std::string kept = p.Schedule();
  EXPECT_FALSE(p.SetEntry(ProjectList::Schedule, "\\" + std::string(300, 'z')));
  EXPECT_EQ(p.Schedule(), kept);
  const std::string own = "\\" + std::string(200, 'z') + ".tsc";
  EXPECT_TRUE(p.SetEntry(ProjectList::Schedule, "[\\" + std::string(100, 'e') + ".exp]" + own));
  EXPECT_EQ(TrimString(p.Schedule()), own);
}

TEST_F(ProjectTest, TidyUpClosesGapsAndKeepsCount) {
  ProjectClass& p = Project();
  for (const char* n : {"1", "2", "3", "4", "5"}) {
    std::string f = dir / n;
    p.AddFile(f, "", false, false, "123");
  }
  for (int16_t i : {1, 2}) {
    p.SetOtherIndex(i);
    p.SetOther("");
  }
  p.TidyUpArrays();
  EXPECT_EQ(p.OtherCount(), 5);
  std::vector<std::string> got;
  for (int16_t i = 0; i < 3; ++i) {
    p.SetOtherIndex(i);
    got.push_back(TrimString(p.Other()));
  }
  EXPECT_EQ(got, (std::vector<std::string>{dir / "1", dir / "4", dir / "5"}));
}

TEST_F(ProjectTest, CheckFilesExistNamesMissingFilesInOneMessageAndKeepsThem) {
  OpenProjectInP();
  ProjectClass& p = Project();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment);
  std::string s1 = MakeFile("P/s1.tsc", kIdSchedule), s2 = MakeFile("P/s2.tsc", kIdSchedule);
  std::string s3 = MakeFile("P/s3.tsc", kIdSchedule), d1 = MakeFile("P/d1.dat", kIdData);
  std::string r1 = MakeFile("P/r1.txt", kIdReport);
  for (std::string* f : {&e1, &s1, &s2, &s3}) p.AddFile(*f, "", false, false);
  p.AddFile(d1, e1, false, false);
  p.AddFile(r1, e1, false, false);
  windows.loaded[0] = true;
  for (const std::string& f : {s1, d1, r1}) std::filesystem::remove(f);
  ui.ExpectMsg("The following files could not be found...");
  p.CheckFilesExist();
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text,
            "The following files could not be found...\r\n\r\n\\s1.tsc\r\n\\d1.dat\r\n[\\E1.exp]\\r1.txt\r\n\r\n"
            "These files stay in your project. Remove any that are no longer needed in the project window.");
  EXPECT_EQ(ui.shown[0].icon, MsgIcon::Exclamation);
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\s1.tsc", "\\s2.tsc", "\\s3.tsc"}));
  EXPECT_EQ(p.DataCount(), 1);
  EXPECT_EQ(p.ReportCount(), 1);
  EXPECT_EQ(windows.refreshes, 1);
  // Found again: no message, no refresh.
  MakeFile("P/s1.tsc", kIdSchedule);
  MakeFile("P/d1.dat", kIdData);
  MakeFile("P/r1.txt", kIdReport);
  p.CheckFilesExist();
  EXPECT_EQ(windows.refreshes, 1);
}

// The working folder for the life of a scope, as a user's shell leaves it.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

TEST_F(ProjectTest, AProjectOpenedByANameRelativeToTheWorkingFolderKeepsEveryFileThroughASave) {
  const std::string gvp = OpenProjectInP();
  std::string s1 = MakeFile("P/s1.tsc", kIdSchedule), d1 = MakeFile("P/Data/d1.dat", kIdData);
  Project().AddFile(s1, "", false, false);
  Project().AddFile(d1, "", false, false);
  std::filesystem::create_directories(dir / "P/Data/Sub");
  struct Case {
    const char* folder;
    const char* name;
  };
  for (const Case& c : {Case{"P", "proj.gvp"}, Case{"P", "./proj.gvp"}, Case{"P/Data/Sub", "../../proj.gvp"}}) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.name);
    {
      InFolder cd(dir / c.folder);
      ASSERT_TRUE(Project().Load(c.name));  // no message: every file is found
      EXPECT_EQ(TrimString(Project().LastSaveLocation()), gvp);
      EXPECT_EQ(RecentFiles().Caption(0), gvp);
      ASSERT_TRUE(Project().Save(c.name));
    }
    ASSERT_TRUE(Project().Load(gvp));
    EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\s1.tsc"}));
    EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{"\\Data\\d1.dat"}));
  }
}

// The user links the project file into another folder and opens it by the
// link there (`cd ~/links; galvora p.gvp`): the members are found beside
// the real file, the project's place is the real file, and a save (by the
// project's place, as F2 saves, or by the link's name) writes the real file
// through the link, which stays a link.
TEST_F(ProjectTest, AProjectOpenedThroughALinkFindsItsMembersAndSavesThroughTheLink) {
  const std::string gvp = OpenProjectInP();
  std::string s1 = MakeFile("P/s1.tsc", kIdSchedule), d1 = MakeFile("P/Data/d1.dat", kIdData);
  Project().AddFile(s1, "", false, false);
  Project().AddFile(d1, "", false, false);
  std::filesystem::create_directories(dir / "links");
  const std::string real = std::filesystem::canonical(gvp).string();
  struct Case {
    const char* link;
    std::string to;
  };
  for (const Case& c : {Case{"p.gvp", gvp}, Case{"rel.gvp", "../P/proj.gvp"}}) {
    SCOPED_TRACE(c.link);
    const std::string link = dir / (std::string("links/") + c.link);
    std::filesystem::create_symlink(c.to, link);
    for (const bool byLinkName : {false, true}) {
      {
        InFolder cd(dir / "links");
        ASSERT_TRUE(Project().Load(c.link));  // no message: every member is found
        EXPECT_EQ(TrimString(Project().LastSaveLocation()), real);
        Project().SetComment(std::string("saved ") + c.link + (byLinkName ? " by the link" : ""));
        ASSERT_TRUE(Project().Save(byLinkName ? std::string(c.link) : TrimString(Project().LastSaveLocation())));
        EXPECT_EQ(TrimString(Project().LastSaveLocation()), real);
      }
      ASSERT_TRUE(std::filesystem::is_symlink(link));
      EXPECT_EQ(std::filesystem::read_symlink(link).string(), c.to);
      ASSERT_TRUE(Project().Load(gvp));
      EXPECT_EQ(TrimString(Project().Comment()), std::string("saved ") + c.link + (byLinkName ? " by the link" : ""));
      EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\s1.tsc"}));
      EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{"\\Data\\d1.dat"}));
    }
  }
  EXPECT_TRUE(testsupport::TempDir::SaveLeftovers(dir / "links").empty());
}

TEST_F(ProjectTest, AProjectWithFilesMissingKeepsTheirEntriesThroughASave) {
  const std::string gvp = OpenProjectInP();
  std::string s1 = MakeFile("P/s1.tsc", kIdSchedule), d1 = MakeFile("P/Data/d1.dat", kIdData);
  Project().AddFile(s1, "", false, false);
  Project().AddFile(d1, "", false, false);
  std::filesystem::rename(dir / "P/Data", dir / "P/Data.away");  // a disk not mounted yet
  ui.ExpectMsg("The following files could not be found...\r\n\r\n\\Data\\d1.dat\r\n");
  ASSERT_TRUE(Project().Load(gvp));
  ASSERT_TRUE(Project().Save(gvp));
  std::filesystem::rename(dir / "P/Data.away", dir / "P/Data");
  ASSERT_TRUE(Project().Load(gvp));
  EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{"\\Data\\d1.dat"}));
  // What the user removes goes.
  Project().RemoveFile("\\Data\\d1.dat");  // as the project window names an entry
  ASSERT_TRUE(Project().Load(gvp));
  EXPECT_EQ(Project().DataCount(), 0);
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\s1.tsc"}));
}

// ---- Adding and removing -----------------------------------------------------

TEST_F(ProjectTest, AddFileRoutesByFileIdWithParentPrefixes) {
  std::string gvp = OpenProjectInP();
  ProjectClass& p = Project();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment);
  p.AddFile(e1, "", false, false);
  struct Case {
    std::string file;
    std::string id;  // specified id, or "" to read the file's
    ProjectList list;
    std::string entry;
  };
  const Case cases[] = {
      {MakeFile("P/s1.tsc", kIdSchedule), "", ProjectList::Schedule, "[\\E1.exp]\\s1.tsc"},
      {MakeFile("P/E2.exp", kIdExperiment), "", ProjectList::Experiment, "\\E2.exp"},
      {MakeFile("P/Sub/d1.dat", kIdData), "", ProjectList::Data, "[\\E1.exp]\\Sub\\d1.dat"},
      {MakeFile("P/d1.res", kIdDecodedData), "", ProjectList::Data, "[\\E1.exp]\\d1.res"},
      {MakeFile("P/d1.fra", kIdFra), "", ProjectList::Data, "[\\E1.exp]\\d1.fra"},
      {MakeFile("P/g1.gra", "xx" + std::string(kIdGraph)), "", ProjectList::Graph, "[\\E1.exp]\\g1.gra"},
      {MakeFile("P/r1.txt", kIdReport), "", ProjectList::Report, "[\\E1.exp]\\r1.txt"},
      {dir / "P/export.csv", "123", ProjectList::Other, "[\\E1.exp]\\export.csv"},
      {dir / "P/missing.dat", "", ProjectList::Other, "[\\E1.exp]\\missing.dat"},
      {dir / "P/snap.dat", kIdData, ProjectList::Data, "[\\E1.exp]\\snap.dat"},
  };
  for (const Case& c : cases) {
    std::string f = c.file;
    int16_t before = p.Count(c.list);
    p.AddFile(f, e1, false, false, c.id);
    ASSERT_EQ(p.Count(c.list), before + 1) << c.file;
    p.SetIndex(c.list, before);
    EXPECT_EQ(TrimString(p.Entry(c.list)), c.entry);
    EXPECT_EQ(TrimString(p.DefaultFileName(c.list)), c.file);
  }
  // Every change was saved: the file loads with the same lists.
  for (const char* n : {"P/export.csv", "P/missing.dat", "P/snap.dat"}) MakeFile(n, "");
  ProjectClass copy{Project().Surroundings()};
  EXPECT_TRUE(copy.Load(gvp));
  EXPECT_EQ(copy.DataCount(), 4);
  EXPECT_EQ(copy.ExperimentCount(), 2);
}

// A file whose name the project cannot store (letters outside its code
// page, or too long) is refused when it is added, saying which letters and
// that the file is not added; nothing is copied or filed. The check a
// window asks before it saves under a chosen name says the same.
TEST_F(ProjectTest, AddFileRefusesANameTheProjectCannotStore) {
  const std::string gvp = OpenProjectInP();
  ProjectClass& p = Project();
  const std::string cyrillic = "\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4";  // Заряд
  const std::string letters = "\xD0\x97 \xD0\xB0 \xD1\x80 \xD1\x8F \xD0\xB4";
  const std::string refusal = "The name holds letters that Galvora's project and experiment files cannot store: ";
  const std::string before = Bytes(gvp);
  struct Case {
    std::string file;  // under the test's folder
    std::string told;  // the letters named
    bool checkLocation;
  };
  const std::vector<Case> cases = {
      {"P/" + cyrillic + ".tsc", letters, false},
      {"P/" + cyrillic + ".tsc", letters, true},
      {"elsewhere/" + cyrillic + ".tsc", letters, true},  // refused before a copy is offered
      {cyrillic + "/cell.tsc", letters, false},            // outside the project: stored whole
      {"P/run \xE6\x97\xA5.dat", "\xE6\x97\xA5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = MakeFile(c.file, kIdSchedule);
    const std::string given = path;
    ui.ExpectMsg(refusal + c.told + "\r\n\r\n" + given + "\r\n\r\nThe file is not added to the project.");
    p.AddFile(path, "", c.checkLocation, true);
    EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(path, given);
    EXPECT_EQ(p.ScheduleCount() + p.DataCount(), 0);
    EXPECT_EQ(Bytes(gvp), before);
  }
  ui.ExpectMsg(refusal + letters + "\r\n\r\n" + dir / ("P/" + cyrillic + ".dat") + "\r\n\r\n" + kNameNotChosen)
      .ExpectMsg("The name is longer than the 256 characters");
  std::string deep = MakeFile("far/" + std::string(250, 'x') + "/a.tsc", kIdSchedule);
  EXPECT_TRUE(p.CanStoreFileName(dir / "P/ok.tsc", kNameNotAdded));
  EXPECT_FALSE(p.CanStoreFileName(dir / ("P/" + cyrillic + ".dat"), kNameNotChosen));
  p.AddFile(deep, "", false, false);
  EXPECT_EQ(p.ScheduleCount(), 0);
}

TEST_F(ProjectTest, AddFileRefusesProjectFilesDuplicatesAndFullLists) {
  std::string gvp = OpenProjectInP();
  ProjectClass& p = Project();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment);
  std::string s1 = MakeFile("P/s1.tsc", kIdSchedule);
  p.AddFile(e1, "", false, false);
  p.AddFile(s1, "", false, false);

  // A project file is refused, and the project is still saved (the file
  // removed here is saved again once the user says so).
  std::filesystem::remove(gvp);
  std::string other = MakeFile("other.gvp", kIdProject);
  ui.ExpectMsg("You can't add a project file to an existing project")
      .ExpectMsg("has been removed by another program", MsgResult::Yes);
  p.AddFile(other, "", false, true);
  EXPECT_TRUE(FileExists(gvp));

  // Duplicates: same file, with a parent, or standing in another list with a prefix.
  std::string again = dir / "P/s1.tsc";
  p.AddFile(again, e1, false, false);
  EXPECT_EQ(p.ScheduleCount(), 1);
  ui.ExpectMsg("The file you have chosen already exists in this project\r\n\r\n" + s1);
  p.AddFile(again, "", false, true);
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Information);
  std::string csv = dir / "P/x.csv";
  p.AddFile(csv, e1, false, false, "123");
  p.AddFile(csv, "", false, false, kIdData);
  EXPECT_EQ(p.DataCount(), 0);
  EXPECT_EQ(p.OtherCount(), 1);
  // File names are compared as Linux compares them: another letter case is another file.
  std::string upper = MakeFile("P/S1.TSC", kIdSchedule);
  p.AddFile(upper, "", false, false);
  EXPECT_EQ(p.ScheduleCount(), 2);

  // An empty name is never filed.
  std::string empty = "  ";
  p.AddFile(empty, "", false, false, "123");
  EXPECT_EQ(p.OtherCount(), 1);

  // A full list.
  p.SetScheduleCount(ProjectClass::kMaxListEntries);
  std::string s2 = MakeFile("P/s2.tsc", kIdSchedule);
  ui.ExpectMsg("The maximum number of schedule files that a project can hold is 32767");
  p.AddFile(s2, "", false, false);
  EXPECT_EQ(p.ScheduleCount(), 32767);
}

TEST_F(ProjectTest, AddFileOffersACopyOfAFileOutsideTheProjectFolder) {
  OpenProjectInP();
  ProjectClass& p = Project();
  std::string outside = MakeFile("X/a.tsc", kIdSchedule, "original");

  ui.ExpectMsg("The file you have chosen is outside your project directory.", MsgResult::Yes);
  std::string f = outside;
  p.AddFile(f, "", true, true);
  EXPECT_EQ(f, dir / "P/a.tsc");
  EXPECT_EQ(Bytes(f), Bytes(outside));
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\a.tsc"}));
  EXPECT_GE(windows.focus, 1);

  // The same file again: copied over its identical copy, then refused as a duplicate.
  ui.ExpectMsg("outside your project directory", MsgResult::Yes);
  f = outside;
  p.AddFile(f, "", true, false);
  EXPECT_EQ(p.ScheduleCount(), 1);

  // No: the original is referenced.
  std::string b = MakeFile("X/b.tsc", kIdSchedule);
  ui.ExpectMsg("outside your project directory", MsgResult::No);
  f = b;
  p.AddFile(f, "", true, false);
  EXPECT_EQ(f, b);
  EXPECT_EQ(Entries(ProjectList::Schedule).back(), b);

  // Inside a sub-folder: no question. A sibling folder whose name begins
  // with the project folder's name is outside.
  std::string sub = MakeFile("P/Sub/c.tsc", kIdSchedule);
  p.AddFile(sub, "", true, false);
  std::string sibling = MakeFile("P2/d.tsc", kIdSchedule);
  ui.ExpectMsg("outside your project directory", MsgResult::No);
  p.AddFile(sibling, "", true, false);
  EXPECT_EQ(p.ScheduleCount(), 4);

  // Without the option, no question.
  PromptOptions().RemoteFilePrompt = false;
  std::string e = MakeFile("X/e.tsc", kIdSchedule);
  p.AddFile(e, "", true, false);
  EXPECT_EQ(Entries(ProjectList::Schedule).back(), e);
}

TEST_F(ProjectTest, CopyIntoProjectFolderNeverReplacesADifferentFileSilently) {
  OpenProjectInP();
  ProjectClass& p = Project();
  std::string mine = MakeFile("P/a.tsc", kIdSchedule, "the project's own");
  std::string outside = MakeFile("X/a.tsc", kIdSchedule, "another one");

  // Refusing the replacement references the original; the project's file stays.
  ui.ExpectMsg("outside your project directory", MsgResult::Yes)
      .ExpectMsg("already exists in your project directory", MsgResult::No);
  std::string f = outside;
  p.AddFile(f, "", true, false);
  EXPECT_EQ(f, outside);
  EXPECT_NE(Bytes(mine).find("the project's own"), std::string::npos);
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{outside}));

  // A copy that fails shows the error and files the original, never an empty name.
  // Here a folder stands at the copy's name, so the copy cannot be put there.
  std::string b = MakeFile("X/b.tsc", kIdSchedule);
  dir.Write("P/b.tsc/inside", "kept");
  const auto before = std::distance(std::filesystem::directory_iterator(dir / "P"), {});
  ui.ExpectMsg("outside your project directory", MsgResult::Yes)
      .ExpectMsg("An error occurred whilst copying the file to your project directory.\r\n\r\nError code : ");
  f = b;
  p.AddFile(f, "", true, false);
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
  EXPECT_EQ(f, b);
  EXPECT_EQ(Entries(ProjectList::Schedule).back(), b);
  EXPECT_EQ(Bytes(dir / "P/b.tsc/inside"), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "P"), {}), before) << "no temporary file left";
}

// A run's data file of the same name in the project folder (recording, or
// waiting for the disk) is never replaced by a copy: the original is
// referenced, and the run's file stays.
TEST_F(ProjectTest, CopyIntoProjectFolderNeverReplacesARunsFile) {
  OpenProjectInP();
  ProjectClass& p = Project();
  const std::string running = MakeFile("P/cell.dat", kIdData, "the run's readings");
  std::string outside = MakeFile("X/cell.dat", kIdData, "an older run");
  std::vector<std::string> asked;
  p.SetHeldByRun([&](const std::string& path) {
    asked.push_back(path);
    return path == running;
  });
  ui.ExpectMsg("outside your project directory", MsgResult::Yes)
      .ExpectMsg("'cell.dat' in your project directory is being recorded by a running experiment and cannot be replaced");
  std::string f = outside;
  p.AddFile(f, "", true, false);
  EXPECT_EQ(f, outside);
  EXPECT_EQ(Bytes(running), Bytes(MakeFile("Y/expected.dat", kIdData, "the run's readings")));
  EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{outside}));
  EXPECT_EQ(asked, std::vector<std::string>{running});
  p.SetHeldByRun(nullptr);
}

TEST_F(ProjectTest, ProjectWithoutFileKeepsNamesAsGivenAndSavesNothing) {
  ProjectClass& p = Project();
  p.CreateDefault(GetPathMyData());
  std::string f = MakeFile("X/a.tsc", kIdSchedule);
  p.AddFile(f, "", true, true);  // no question without a project folder
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{f}));
  EXPECT_EQ(RecentFiles().Caption(0), kRecentEmpty);
}

TEST_F(ProjectTest, RemoveFile) {
  std::string gvp = OpenProjectInP();
  ProjectClass& p = Project();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment);
  std::string d1 = MakeFile("P/d1.dat", kIdData), d2 = MakeFile("P/d2.dat", kIdData);
  p.AddFile(e1, "", false, false);
  p.AddFile(d1, e1, false, false);
  p.AddFile(d2, "", false, false);

  std::filesystem::remove(gvp);
  ui.ExpectMsg("has been removed by another program", MsgResult::Yes);
  p.RemoveFile("\\nothing.dat");  // removes nothing, still saves
  EXPECT_TRUE(FileExists(gvp));
  p.RemoveFile("\\D1.DAT");
  EXPECT_EQ(p.DataCount(), 2);
  p.RemoveFile("\\d1.dat");
  EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{"\\d2.dat"}));
  EXPECT_EQ(p.ExperimentCount(), 1);
}

// ---- Project file --------------------------------------------------------------

TEST_F(ProjectTest, GoldenLayoutOfAnEmptyProject) {
  std::filesystem::create_directories(dir / "P");
  ProjectClass& p = Project();
  p.CreateDefault(GetPathMyData());
  p.SetName("Cells");
  p.SetBackupEveryDayTime(47);
  p.SetBackupInterval(0.0625);
  std::string gvp = dir / "P/empty.gvp";
  p.SetLastSaveLocation(gvp);
  ASSERT_TRUE(p.Save(gvp));
  std::string b = Bytes(gvp);
  ASSERT_EQ(b.size(), 2638u);
  EXPECT_EQ(b.substr(0, 32), "Galvora_Project" + std::string(17, ' '));
  EXPECT_EQ(TextAt(b, 32, 16), "3");
  EXPECT_EQ(TextAt(b, 56, 256), gvp);
  EXPECT_EQ(b.substr(312, 32), std::string(32, '\0'));  // never loaded: reserved bytes stay NUL
  EXPECT_EQ(TextAt(b, 344, 50), "Cells");
  EXPECT_EQ(I16At(b, 794), 0);
  EXPECT_EQ(TextAt(b, 796, 256), dir / "data/untitled.tsc");
  const size_t trailer = 2342;
  EXPECT_EQ(I32At(b, trailer + 6), 30);
  EXPECT_EQ(I16At(b, trailer + 14), 47);
  double interval;
  std::memcpy(&interval, b.data() + trailer + 272, 8);
  EXPECT_EQ(interval, 0.0625);
  // Windows closed when saved: -1 for both.
  for (size_t off = 280; off < 296; off += 2) EXPECT_EQ(I16At(b, trailer + off), -1);
  EXPECT_EQ(RecentFiles().Caption(0), gvp);
}

TEST_F(ProjectTest, GoldenLayoutWithEntriesAndWindowPlaces) {
  std::string gvp = OpenProjectInP();
  ProjectClass& p = Project();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment), s1 = MakeFile("P/s1.tsc", kIdSchedule);
  std::string d1 = MakeFile("P/d1.dat", kIdData);
  p.AddFile(e1, "", false, false);
  p.AddFile(s1, e1, false, false);
  p.AddFile(d1, e1, false, false);
  windows.loaded = {true, true};
  windows.placement[0] = {0, 120.4, 240.6, 7000, 5000};
  windows.placement[1] = {0, -50, 70000, 90000, 3000};  // beyond 16-bit twips: clamped, still saved
  ASSERT_TRUE(p.Save(gvp));
  std::string b = Bytes(gvp);
  ASSERT_EQ(b.size(), static_cast<size_t>(ProjectClass::FileSize(3)));
  EXPECT_EQ(I16At(b, 794), 1);  // Schedule block
  EXPECT_EQ(TextAt(b, 796, 256), "[\\E1.exp]\\s1.tsc");
  EXPECT_EQ(TextAt(b, 1052, 256), dir / "P/s1.tsc");
  EXPECT_EQ(I16At(b, 1308), 1);  // Experiment block
  EXPECT_EQ(TextAt(b, 1310, 256), "\\E1.exp");
  EXPECT_EQ(I16At(b, 1822), 1);  // Data block
  EXPECT_EQ(TextAt(b, 1824, 256), "[\\E1.exp]\\d1.dat");
  const size_t trailer = 2342 + 256 * 3;
  EXPECT_EQ(I16At(b, trailer + 280), 7000);  // width, height, top, left
  EXPECT_EQ(I16At(b, trailer + 282), 5000);
  EXPECT_EQ(I16At(b, trailer + 284), 241);
  EXPECT_EQ(I16At(b, trailer + 286), 120);
  EXPECT_EQ(I16At(b, trailer + 288), 32767);
  EXPECT_EQ(I16At(b, trailer + 292), 32767);
  EXPECT_EQ(I16At(b, trailer + 294), -50);

  // Maximized: the values stored before stay.
  windows.placement[0] = {2, 0, 0, 20000, 20000};
  ASSERT_TRUE(p.Save(gvp));
  EXPECT_EQ(I16At(Bytes(gvp), trailer + 280), 7000);
}

// A save into memory writes the bytes a save to disk writes (at the same
// moment) and reads back as the file does; it adds nothing to the recent
// files. A sink used again holds the last save only.
TEST_F(ProjectTest, SaveIntoMemoryGivesTheBytesOfTheSavedFile) {
  testsupport::FakeClock clock;
  testsupport::ScopedClock useClock{&clock};
  struct Case {
    const char* what;
    std::function<void(ProjectClass&)> make;
  } cases[] = {
      {"entries and window places",
       [this](ProjectClass& p) {
         std::string e1 = MakeFile("P/E1.exp", kIdExperiment), s1 = MakeFile("P/s1.tsc", kIdSchedule);
         p.AddFile(e1, "", false, false);
         p.AddFile(s1, e1, false, false);
         windows.loaded = {true, false};
         windows.placement[0] = {0, 120.4, 240.6, 7000, 5000};
       }},
      {"the default project", [](ProjectClass&) {}},
      {"texts beyond ASCII",
       [](ProjectClass& p) {
         p.SetName("Zellen \xC3\xA9 \xE2\x82\xAC");
         p.SetComment("\xE2\x80\x9C" "25 \xC2\xB0" "C\xE2\x80\x9D");
       }},
  };
  binio::ByteSink sink(dir / "P/memory.gvp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string gvp = OpenProjectInP();
    ProjectClass& p = Project();
    c.make(p);
    RecentFiles() = RecentFileList();
    ASSERT_TRUE(p.Save(sink));
    EXPECT_FALSE(RecentFiles().Visible(0));
    ASSERT_TRUE(p.Save(gvp));
    EXPECT_EQ(std::string(sink.Bytes().begin(), sink.Bytes().end()), Bytes(gvp));
    ProjectClass back{Project().Surroundings()};
    ASSERT_TRUE(back.Load(sink.Source()));
    EXPECT_EQ(back.Name(), p.Name());
    EXPECT_EQ(back.ExperimentCount(), p.ExperimentCount());
    EXPECT_EQ(TrimString(back.LastSaveLocation()), sink.Name());
  }
  EXPECT_FALSE(std::filesystem::exists(sink.Name()));
}

TEST_F(ProjectTest, LoadResolvesEntriesAgainstTheFolderItWasReadFrom) {
  std::string gvp = OpenProjectInP();
  ProjectClass& p = Project();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment), d1 = MakeFile("P/d1.dat", kIdData);
  p.AddFile(e1, "", false, false);
  p.AddFile(d1, e1, false, false);
  windows.loaded = {true, false};
  windows.placement[0] = {0, 10, 20, 0, 4000};  // width 0 loads as half the screen
  ASSERT_TRUE(p.Save(gvp));

  std::filesystem::rename(dir / "P", dir / "Moved");
  Project() = ProjectClass();
  windows.restores.clear();
  const std::string moved = dir / "Moved/proj.gvp";
  ASSERT_TRUE(Project().Load(moved));
  EXPECT_EQ(TrimString(Project().LastSaveLocation()), moved);
  EXPECT_EQ(Project().ProjectFolder(), dir / "Moved");
  EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{"[\\E1.exp]\\d1.dat"}));
  EXPECT_EQ(CreateAbsolutePath("\\d1.dat"), dir / "Moved/d1.dat");
  EXPECT_EQ(Project().WindowProjectWidth(), 1920 * 15 / 2);
  ASSERT_EQ(windows.restores.size(), 1u);  // the diagnostics window was closed (-1)
  EXPECT_EQ(windows.restores[0].window, ProjectWindow::Project);
  EXPECT_EQ(windows.restores[0].width, 1920 * 15 / 2);
  EXPECT_EQ(windows.restores[0].top, 20);
  // The path itself, not the record's blank-padded field.
  EXPECT_EQ(settings.Get("Misc", "PreviousProjectPath"), moved);
  EXPECT_EQ(RecentFiles().Caption(0), moved);
  EXPECT_GE(windows.refreshes, 1);
  EXPECT_EQ(windows.topMost, 1);
  EXPECT_EQ(ui.progress.back(), 0);

  // An empty name loads nothing and changes nothing.
  int refreshes = windows.refreshes;
  EXPECT_TRUE(Project().Load("   "));
  EXPECT_EQ(windows.refreshes, refreshes);
}

// Bytes of a project file: header, the given list blocks, a trailer.
std::string ProjectBytes(const std::vector<std::pair<int16_t, std::vector<std::string>>>& lists,
                         const std::string& version = "3") {
  binio::BinWriter w;
  w.WriteText(kIdProject, 32);
  w.WriteText(version, 16);
  w.WriteDate(45000.5);
  w.WriteText("C:\\Old\\old.gvp", 256);
  w.WriteText("reserved", 32);
  w.WriteText("Stored", 50);
  w.WriteText("", 400);
  for (size_t k = 0; k < 6; ++k) {
    auto [count, entries] = k < lists.size() ? lists[k] : std::pair<int16_t, std::vector<std::string>>{0, {}};
    w.WriteI16(count);
    for (const auto& e : entries) w.WriteText(e, 256);
    w.WriteText("last" + std::to_string(k), 256);
  }
  for (int i = 0; i < 3; ++i) w.WriteI16(0);
  w.WriteI32(30);
  for (int i = 0; i < 3; ++i) w.WriteI16(0);
  w.WriteText("", 256);
  w.WriteF64(0);
  for (int i = 0; i < 8; ++i) w.WriteI16(-1);
  return std::string(w.Bytes().begin(), w.Bytes().end());
}

TEST_F(ProjectTest, LoadDropsEmptyAndDuplicateEntries) {
  std::filesystem::create_directories(dir / "P");
  for (const char* n : {"A.tsc", "B.tsc", "d.dat"}) MakeFile(std::string("P/") + n, kIdSchedule);
  std::string gvp = dir.Write("P/p.gvp", ProjectBytes({{4, {"\\A.tsc", dir / "P/A.tsc", "", "\\B.tsc"}},
                                                        {-5, {}},
                                                        {1, {"\\d.dat"}},
                                                        {0, {}},
                                                        {0, {}},
                                                        {1, {"[\\E.exp]\\d.dat"}}},
                                                       "7"));
  ASSERT_TRUE(Project().Load(gvp));
  ProjectClass& p = Project();
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\A.tsc", "\\B.tsc"}));
  EXPECT_EQ(p.ExperimentCount(), 0);
  EXPECT_EQ(TrimString(p.ExperimentDefaultFileName()), "last1");  // read right after the count
  EXPECT_EQ(p.DataCount(), 1);
  EXPECT_EQ(p.OtherCount(), 0);
  EXPECT_EQ(TrimString(p.ExtraBytes()), "reserved");
  EXPECT_EQ(TrimString(p.Name()), "Stored");
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(),
            "The number of files in your project is being incorrectly reported. The file list will be corrected.");
  ASSERT_TRUE(p.Save(gvp));
  std::string b = Bytes(gvp);
  EXPECT_EQ(b.size(), static_cast<size_t>(ProjectClass::FileSize(3)));
  EXPECT_EQ(I16At(b, 794), 2);
  EXPECT_EQ(TextAt(b, 312, 32), "reserved");  // written back as loaded
}

TEST_F(ProjectTest, LoadReportsPathsFromAnotherSystemAsMissing) {
  // A network path and a drive path stay as they are: never looked for
  // below the project folder, even where a file of that shape lies there.
  std::filesystem::create_directories(dir / "P");
  MakeFile("P/server/share/x.tsc", kIdSchedule);
  MakeFile("P/run1.dat", kIdData);
  std::string gvp =
      dir.Write("P/p.gvp", ProjectBytes({{1, {"\\\\server\\share\\x.tsc"}},
                                         {0, {}},
                                         {2, {"[\\E.exp]C:\\Tests\\run1.dat", "\\run1.dat"}}}));
  ui.ExpectMsg("The following files could not be found...\r\n\r\n\\\\server\\share\\x.tsc\r\nC:\\Tests\\run1.dat\r\n"
               "\r\nThese files stay in your project. Remove any that are no longer needed in the project window.");
  ASSERT_TRUE(Project().Load(gvp));
  EXPECT_EQ(Entries(ProjectList::Schedule), (std::vector<std::string>{"\\\\server\\share\\x.tsc"}));
  EXPECT_EQ(Entries(ProjectList::Data), (std::vector<std::string>{"[\\E.exp]C:\\Tests\\run1.dat", "\\run1.dat"}));
}

TEST_F(ProjectTest, FailedLoadLeavesTheOpenProjectAsItWas) {
  std::string gvp = OpenProjectInP();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment);
  Project().AddFile(e1, "", false, false);
  const std::string before = Bytes(gvp);

  // Not a project file.
  std::string sched = MakeFile("s.tsc", kIdSchedule);
  ui.ExpectMsg("'" + sched + "' does not exist or is not a valid Galvora project file!");
  EXPECT_FALSE(Project().Load(sched));
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Exclamation);
  EXPECT_EQ(TrimString(Project().LastSaveLocation()), gvp);

  // A damaged project file (cut inside its lists) in another folder.
  std::filesystem::create_directories(dir / "Q");
  std::string full = ProjectBytes({{2, {"\\a.tsc", "\\b.tsc"}}});
  std::string cut = dir.Write("Q/cut.gvp", full.substr(0, 1000));
  ui.ExpectMsg("Error loading project\r\n\r\nError : 62 - ");
  EXPECT_FALSE(Project().Load(cut));
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(ui.shown.back().icon, MsgIcon::Critical);
  EXPECT_EQ(ui.progress.back(), 0);
  ProjectClass& p = Project();
  EXPECT_EQ(TrimString(p.LastSaveLocation()), gvp);
  EXPECT_EQ(TrimString(p.Name()), "Untitled");
  EXPECT_EQ(p.ExperimentCount(), 1);

  // The next change saves to the open project's own file, never to the damaged one.
  std::string d1 = MakeFile("P/d1.dat", kIdData);
  p.AddFile(d1, "", false, false);
  EXPECT_EQ(Bytes(cut), full.substr(0, 1000));
  EXPECT_EQ(Bytes(gvp).size(), before.size() + 256);
}

TEST_F(ProjectTest, FailedSaveLeavesTheEarlierFileWhole) {
  std::string gvp = OpenProjectInP();
  std::string e1 = MakeFile("P/E1.exp", kIdExperiment);
  Project().AddFile(e1, "", false, false);
  const std::string before = Bytes(gvp);
  ui.ExpectMsg("An error has occurred whilst trying to save the project\r\n\r\n");
  {
    testsupport::ScopedFileSizeLimit diskFull;  // the save cannot write its new file
    EXPECT_FALSE(Project().Save(gvp));
  }
  EXPECT_EQ(Bytes(gvp), before);
  ui.ExpectMsg("An error has occurred whilst trying to save the project");
  EXPECT_FALSE(Project().Save(dir / "nowhere/p.gvp"));
  // No name: nothing is written anywhere.
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  auto entries = [] { return std::distance(std::filesystem::directory_iterator("."), {}); };
  const auto had = entries();
  ui.ExpectMsg("An error has occurred whilst trying to save the project\r\n\r\nBad file name or number");
  EXPECT_FALSE(Project().Save("  "));
  EXPECT_EQ(entries(), had) << "nothing is written to the working folder";
  std::filesystem::current_path(cwd);
}

}  // namespace
