// The try-out's folder: only a new folder, an empty one or an earlier
// try-out's is used, by whatever name it is given ("dir/", ".", "~/...");
// any other is refused, naming it, with nothing in it touched; the
// temporary folder beside it is the try-out's own or the try-out stops.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "experiment/Exp.h"
#include "shared/ProjectPaths.h"
#include "shared/TextHelpers.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "session/SessionOptions.h"
#include "platform/Settings.h"
#include "support/OtherProcessWriting.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"
#include "TryOutFolderTree.h"

namespace fs = std::filesystem;

namespace {

using tryouttest::Put;
using tryouttest::RunTryOut;
using tryouttest::Tree;

// The current folder for the life of a test.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::string& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~ScopedCurrentFolder() { fs::current_path(old_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path old_;
};

class TryOutFolderChoice : public ::testing::Test {
 protected:
  TryOutFolderChoice() {
    bench.gpib = true;  // the units on the simulated bus: no ports needed
    env.Set("HOME", dir / "home");
    fs::create_directories(dir / "home");
  }
  ~TryOutFolderChoice() override { DataFolderPath() = oldData; }

  bool Prepare(const std::string& folder) {
    return tryout::PrepareTryOut({TheSystem(), DataFolderPath(), Project(), platform::ui(), platform::clock()}, folder, tryout::SimulatedPorts{}, bench,
                                 &error, &note);
  }
  // What lies in the test's folder besides the home folder.
  std::vector<std::string> Beside(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(folder).parent_path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi uiScope{&ui};
  tryout::TryOutBench bench;
  std::string error;
  std::string note;  // where an earlier try-out was kept
  std::string oldData = DataFolderPath();
};

TEST_F(TryOutFolderChoice, AFolderNotMadeByTheTryOutIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::string folder;  // what the try-out is given
    std::string named;   // the folder it means
    std::function<void()> make;
  };
  const std::string precious = dir / "precious";
  auto userFiles = [&] {
    dir.Write("precious/thesis/chapter1.txt", "Chapter 1");
    dir.Write("precious/notes.txt", "notes");
  };
  const Case cases[] = {
      {"a folder of the user's", precious, precious, userFiles},
      {"its name with a trailing /", precious + "/", precious, userFiles},
      {"the current folder", ".", precious, userFiles},
      {"the home folder as ~/", "~/", dir / "home", [&] { dir.Write("home/.profile", "PATH=/bin"); }},
      {"a folder in the home folder as ~/...", "~/work", dir / "home/work", [&] { dir.Write("home/work/a.txt", "a"); }},
      {"a file", dir / "file", dir / "file", [&] { dir.Write("file", "not a folder"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const auto before = Tree(c.named);
    const auto beside = Beside(c.named);
    error.clear();
    {
      ScopedCurrentFolder cwd(precious);
      EXPECT_FALSE(Prepare(c.folder));
    }
    EXPECT_NE(error.find(" " + c.named + " "), std::string::npos) << error;
    EXPECT_EQ(Tree(c.named), before);
    // No temporary folder was made beside it.
    EXPECT_EQ(Beside(c.named), beside);
  }
}

TEST_F(TryOutFolderChoice, ANewOrEmptyFolderIsUsedByAnyNameAndAnEarlierTryOutReplaced) {
  struct Case {
    const char* what;
    std::string folder;
    std::string named;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a new folder named with a trailing /", dir / "fresh/", dir / "fresh", [] {}},
      {"a new folder under a new one", dir / "a/b/try", dir / "a/b/try", [] {}},
      {"the empty current folder", ".", dir / "empty", [&] { fs::create_directories(dir / "empty"); }},
      {"a new folder in the home folder as ~/...", "~/try-out", dir / "home/try-out", [] {}},
      {"an earlier try-out named with a trailing /", dir / "earlier/", dir / "earlier",
       [&] {
         ASSERT_TRUE(Prepare(dir / "earlier")) << error;
         dir.Write("earlier/project/Data/old run.dat", "old");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    {
      ScopedCurrentFolder cwd(fs::exists(dir / "empty") ? dir / "empty" : dir.Path());
      ASSERT_TRUE(Prepare(c.folder)) << error;
    }
    const tryout::TryOutPaths p = tryout::PathsOf(c.named);
    EXPECT_TRUE(fs::is_regular_file(fs::path(c.named) / tryout::kMarkerName));
    ProjectClass project{Project().Surroundings()};
    EXPECT_TRUE(project.Load(p.project));
    EXPECT_EQ(project.ExperimentCount(), 1);
    EXPECT_FALSE(fs::exists(fs::path(c.named) / "project/Data/old run.dat"));
    // No temporary folder is left beside it, and the folder is now one the
    // try-out replaces.
    for (const std::string& name : Beside(c.named)) EXPECT_EQ(name.find(".new-"), std::string::npos) << name;
    EXPECT_EQ(tryout::TryOutFolderProblem(c.named), "");
  }
}

// An earlier try-out holding anything the try-out did not make, or a
// file changed since it made it, is never replaced: it is kept whole
// beside the new one under a new name, and the note says where and names
// the first such file. A link in it is moved as a link, never followed.
TEST_F(TryOutFolderChoice, AnEarlierTryOutHoldingAnythingElseIsKeptWhole) {
  struct Case {
    const char* what;
    std::string first;  // what the note names
    std::function<void(const std::string& folder)> make;
  };
  const std::string victim = dir.Write("victim.txt", "outside");
  const Case cases[] = {
      {"a file of the user's at its top", "'thesis.txt'", [&](const std::string& f) { Put(f + "/thesis.txt", "mine"); }},
      {"a file of the user's below its top", "'project/Thesis'",
       [&](const std::string& f) { Put(f + "/project/Thesis/ch1.txt", "Chapter 1"); }},
      {"a schedule of the user's", "'project/My own schedule.tsc'",
       [&](const std::string& f) { Put(f + "/project/My own schedule.tsc", "steps"); }},
      {"a recorded run of the sample", "'project/Data/Sample experiment.dat', a run recorded there,",
       [&](const std::string& f) { Put(f + "/project/Data/Sample experiment.dat", "readings"); }},
      {"a sample schedule changed by the user", "'project/Charge rest discharge.tsc'",
       [&](const std::string& f) {
         std::ofstream(f + "/project/Charge rest discharge.tsc", std::ios::app) << "changed";
       }},
      {"what the program changed and added, and a file of the user's", "'project/Thesis'",
       [&](const std::string& f) {
         std::ofstream(f + "/config/Galvora/galvora.ini", std::ios::app) << "[Main]\nTop=10\n";
         Put(f + "/data/Galvora/Polvenn.set", "! copied by the program\n");
         Put(f + "/project/Thesis/ch1.txt", "Chapter 1");
       }},
      {"what the program added", "'data/Galvora/Polvenn.set'",
       [&](const std::string& f) { Put(f + "/data/Galvora/Polvenn.set", "! copied by the program\n"); }},
      {"an empty folder of the user's", "'project/Empty'",
       [&](const std::string& f) { fs::create_directories(f + "/project/Empty"); }},
      {"a link to a file outside", "'project/outside.txt'",
       [&](const std::string& f) { fs::create_symlink(victim, f + "/project/outside.txt"); }},
      {"a sample folder replaced by a link", "'project/Data'",
       [&](const std::string& f) {
         fs::remove_all(f + "/project/Data");
         fs::create_directory_symlink(dir / "elsewhere", f + "/project/Data");
         dir.Write("elsewhere/keep.dat", "kept");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir / ("try" + std::to_string(++n));
    note.clear();
    ASSERT_TRUE(Prepare(folder)) << error;
    EXPECT_EQ(note, "");
    c.make(folder);
    const auto before = Tree(folder);
    const auto outside = Tree(dir / "elsewhere");
    note.clear();
    ASSERT_TRUE(Prepare(folder)) << error;
    const std::string kept = folder + " (earlier)";
    EXPECT_EQ(Tree(kept), before);
    EXPECT_NE(note.find("The earlier try-out in " + folder + " is kept whole as " + kept + ": "), std::string::npos)
        << note;
    EXPECT_NE(note.find(c.first), std::string::npos) << note;
    EXPECT_EQ(testsupport::TempDir::Read(victim), "outside");
    EXPECT_EQ(Tree(dir / "elsewhere"), outside);
    // The new one is the try-out's own, and the next start replaces it.
    EXPECT_EQ(Tree(folder).count("project/Thesis/"), 0u);
    EXPECT_EQ(tryout::TryOutFolderProblem(folder), "");
    for (const std::string& name : Beside(folder)) EXPECT_EQ(name.find(".new-"), std::string::npos) << name;
  }
  // A second kept folder takes the next name.
  const std::string folder = dir / "try1";
  Put(folder + "/notes.txt", "second");
  ASSERT_TRUE(Prepare(folder)) << error;
  EXPECT_EQ(testsupport::TempDir::Read(folder + " (earlier 2)/notes.txt"), "second");
  EXPECT_EQ(testsupport::TempDir::Read(folder + " (earlier)/thesis.txt"), "mine");
}

// A try-out folder made by an earlier version, whose marker lists nothing,
// is kept whole too: nothing says its files are the try-out's unchanged.
TEST_F(TryOutFolderChoice, AnEarlierVersionsTryOutIsKeptWhole) {
  const std::string folder = dir / "try-out";
  ASSERT_TRUE(Prepare(folder)) << error;
  dir.Write("try-out/" + std::string(tryout::kMarkerName),
            "Galvora try-out folder: made by galvora-try, which replaces it whole each time it starts in it.\n");
  const auto before = Tree(folder);
  ASSERT_TRUE(Prepare(folder)) << error;
  EXPECT_EQ(Tree(folder + " (earlier)"), before);
  EXPECT_NE(note.find("an earlier version"), std::string::npos) << note;
}

// A file that a run of any program records into (another process holds
// its write mark), anywhere in an earlier try-out, stops the try-out before
// anything is written or moved, whether the earlier try-out would be
// replaced or kept whole: it is refused, naming the file and that its run
// must end first, and the file stays at its path as the same file. Once the
// run has ended the try-out starts there again.
TEST_F(TryOutFolderChoice, AFileARunRecordsIntoIsNeverMoved) {
  struct Case {
    const char* what;
    std::string rel;  // below the try-out's folder
  };
  const Case cases[] = {
      {"the sample's data file", "project/Data/Sample experiment.dat"},
      {"its impedance data file", "project/Data/Sample experiment.fra"},
      {"a run of the user's deeper in the data folder", "project/Data/2026/May/cell 7.dat"},
      {"a run beside the data folder", "project/cell 7.dat"},
      {"a run at the folder's top", "cell 7.dat"},
      {"a sample schedule the try-out made, unchanged", "project/Charge rest discharge.tsc"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir / ("try" + std::to_string(++n));
    ASSERT_TRUE(Prepare(folder)) << error;
    const std::string file = folder + "/" + c.rel;
    if (!fs::exists(file)) Put(file, "readings");
    const auto before = Tree(folder);
    const auto beside = Beside(folder);
    struct stat made;
    ASSERT_EQ(::stat(file.c_str(), &made), 0);
    {
      testsupport::OtherProcessWriting recording(file);
      ASSERT_TRUE(recording.Marked());
      error.clear();
      EXPECT_FALSE(Prepare(folder));
      EXPECT_EQ(error, "The try-out is not started in " + folder + ", and nothing in it was moved: a run records into " +
                           file + " (or the file cannot be opened to ask). That run must end first; then start the " +
                           "try-out again.");
      EXPECT_EQ(Tree(folder), before);
      EXPECT_EQ(Beside(folder), beside);
      struct stat now;
      ASSERT_EQ(::stat(file.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, made.st_ino);
      EXPECT_EQ(now.st_dev, made.st_dev);
    }
    ASSERT_TRUE(Prepare(folder)) << error;
  }
}

// A folder of the temporary folder's name that the try-out did not make
// (another user's in a shared folder) is neither written into, nor
// removed: a link planted in it is never followed.
TEST_F(TryOutFolderChoice, ASquattedTemporaryNameIsRefusedNotWrittenInto) {
  const std::string folder = dir / "try-out";
  const std::string squatted = folder + ".new-" + std::to_string(::getpid());
  const std::string victim = dir.Write("victim.ini", "mine");
  fs::create_directories(squatted + "/config/Galvora");
  fs::create_symlink(victim, squatted + "/config/Galvora/galvora.ini");
  const auto before = Tree(squatted);

  EXPECT_FALSE(Prepare(folder));
  EXPECT_EQ(error, "The try-out folder " + folder + " could not be made: its temporary folder " + squatted +
                       " is already there; it was not made by this try-out and is left as it is.");
  EXPECT_EQ(testsupport::TempDir::Read(victim), "mine");
  EXPECT_EQ(Tree(squatted), before);
  EXPECT_FALSE(fs::exists(folder));
}

// The user turned the program's note off in the earlier try-out: the
// next try-out's settings keep it off.
TEST_F(TryOutFolderChoice, ANoteTurnedOffStaysOffInTheNextTryOut) {
  const std::string folder = dir / "try-out";
  const tryout::TryOutPaths p = tryout::PathsOf(folder);
  ASSERT_TRUE(Prepare(folder)) << error;
  EXPECT_FALSE(platform::IniSettings(p.settingsFile).Has(tryout::kNoteSection, tryout::kNoteShownKey));
  platform::IniSettings(p.settingsFile).Set(tryout::kNoteSection, tryout::kNoteShownKey, "False");
  ASSERT_TRUE(Prepare(folder)) << error;
  const platform::IniSettings next(p.settingsFile);
  EXPECT_EQ(next.Get(tryout::kNoteSection, tryout::kNoteShownKey), "False");
  EXPECT_EQ(next.Get("Options", "PromptForGraphSetup"), "False");
}

// A folder whose name holds a backslash, or letters code page 1252 lacks:
// the settings name the data folder inside it as it is, the project finds
// every member there, the samples' files resolve inside it, and nothing of
// the project names the temporary folder it was written in. A folder moved
// whole under another name (as an earlier try-out is kept) finds its own
// members too, never those of the folder that took its old name.
TEST_F(TryOutFolderChoice, AFolderOfAnyNameHoldsItsDataAndFindsItsMembers) {
  bench.chamber = "/dev/pts/77";  // both samples
  for (const std::string name : {"try\\b-out", "Испытание", "a\\Ж", "moved"}) {
    SCOPED_TRACE(name);
    std::string folder = dir / name;
    ASSERT_TRUE(Prepare(folder)) << error;
    if (name == "moved") {
      fs::rename(folder, dir / "moved (earlier)");
      ASSERT_TRUE(Prepare(folder)) << error;  // a new try-out at the old name
      folder = dir / "moved (earlier)";
    }
    const tryout::TryOutPaths p = tryout::PathsOf(folder);
    // The settings are those of the try-out made there (a moved folder is
    // opened as a project, not started again with its settings).
    if (name != "moved") {
      EXPECT_EQ(platform::IniSettings(p.settingsFile).Get("Options", "DataFolder"),
                fs::path(p.dataFolder).parent_path().string());
    }

    ProjectClass project{Project().Surroundings()};
    ASSERT_TRUE(project.Load(p.project));  // a member not found would be shown
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(project.ScheduleCount(), 2);
    EXPECT_EQ(project.ExperimentCount(), 2);
    EXPECT_EQ(TrimString(project.LastSaveLocation()), p.project);
    EXPECT_EQ(testsupport::TempDir::Read(p.project).find(".new-"), std::string::npos);

    const auto previous = SetProjectFolderProvider([&] { return project.ProjectFolder(); });
    struct Sample {
      std::string experiment, schedule, dataFile, fraFile;
    };
    for (const Sample& s : {Sample{p.experiment, p.schedule, p.dataFile, p.fraFile},
                            Sample{p.sweepExperiment, p.sweepSchedule, p.sweepDataFile, p.sweepFraFile}}) {
      ExperimentClass e;
      ASSERT_TRUE(e.Load(platform::ui(), s.experiment));
      EXPECT_EQ(CreateAbsolutePath(e.DataFile()), s.dataFile);
      EXPECT_EQ(CreateAbsolutePath(e.FraFile()), s.fraFile);
      EXPECT_EQ(CreateAbsolutePath(e.UnitAt(0).MainChannelAt(0).ScheduleFilename()), s.schedule);
      EXPECT_TRUE(fs::is_regular_file(s.schedule));
    }
    SetProjectFolderProvider(previous);
  }
  // Nothing was made beside the folders.
  std::vector<std::string> expected = {"home", "try\\b-out", "a\\Ж", "Испытание", "moved", "moved (earlier)"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Beside(dir / "home"), expected);
}

// With DISPLAY naming no server the try-out says so in one line and ends
// before anything is started, made or moved: an earlier try-out holding a
// file of the user's stays whole in its place, and no lock file is made.
TEST_F(TryOutFolderChoice, ADisplayThatDoesNotAnswerMovesNothing) {
  const std::string folder = dir / "try-out";
  ASSERT_TRUE(Prepare(folder)) << error;
  dir.Write("try-out/project/Thesis/ch1.txt", "Chapter 1");
  const auto before = Tree(folder);
  const auto beside = Beside(folder);
  // A display number no X server listens on (a server that refuses the
  // connection would say so on the standard error itself).
  std::string display;
  for (int n = 99; n < 400 && display.empty(); ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !platform::ConnectToDisplay(platform::DisplayServer::X11, ":" + std::to_string(n)))
      display = ":" + std::to_string(n);
  ASSERT_FALSE(display.empty());

  const std::string err = dir / "home/galvora-try.err";
  const int status = RunTryOut({"--folder", folder, "--program", dir / "no-program"},
                               {"PATH=/usr/bin:/bin", "HOME=" + (dir / "home"), "DISPLAY=" + display}, err);
  const std::string said = testsupport::TempDir::Read(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(said, platform::NoDisplayText("galvora-try") + "\n");
  EXPECT_EQ(Tree(folder), before);
  EXPECT_EQ(Beside(folder), beside);
}

// Two try-outs on one folder see each other whatever the environment of
// each (a runtime folder for one and none for the other, as from a desktop
// and from su or cron) and by whatever name each reaches the folder (a
// linked parent): the second, a process of its own, is refused, and
// nothing of the running try-out is renamed or changed.
TEST_F(TryOutFolderChoice, ASecondTryOutOnTheSameFolderIsRefusedWhateverItsEnvironmentAndName) {
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  fs::create_directory_symlink(dir / "home", dir / "linked");
  const std::string folder = dir / "home/try-out";
  ASSERT_TRUE(Prepare(folder)) << error;
  dir.Write("home/try-out/project/Data/Sample experiment.dat", "the running try-out's readings");
  struct Case {
    const char* what;
    std::optional<std::string> firstRuntime, secondRuntime;
    std::string secondName;
  };
  const Case cases[] = {
      {"a runtime folder for the first only", dir / "run", std::nullopt, folder},
      {"a runtime folder for the second only", std::nullopt, dir / "run", folder},
      {"through a linked parent", dir / "run", dir / "run", dir / "linked/try-out"},
      {"through a linked parent, no runtime folder", std::nullopt, std::nullopt, dir / "linked/try-out/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.Set("XDG_RUNTIME_DIR", c.firstRuntime);
    tryout::TryOutLock first;
    ASSERT_TRUE(first.Acquire(folder, &error)) << error;
    const auto before = Tree(folder);
    const auto beside = Beside(folder);
    std::vector<std::string> second = {"PATH=/usr/bin:/bin", "HOME=" + (dir / "home"), "QT_QPA_PLATFORM=offscreen"};
    if (c.secondRuntime) second.push_back("XDG_RUNTIME_DIR=" + *c.secondRuntime);
    const std::string err = dir / "second.err";
    // Were it not refused, it would stop at its simulated units.
    const int status = RunTryOut({"--folder", c.secondName, "--ethernet", "--sim", dir / "no-sim", "--program",
                                  dir / "no-program"},
                                 second, err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(testsupport::TempDir::Read(err), "galvora-try: Another try-out is running in " +
                                                   tryout::TryOutFolderPath(c.secondName) + ".\n");
    EXPECT_EQ(Tree(folder), before);
    EXPECT_EQ(Beside(folder), beside);
    EXPECT_TRUE(fs::is_empty(dir / "run"));
  }
}

TEST(TryOutFolderName, ResolvedToOneAbsoluteNameWithoutATrailingSeparator) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env;
  env.Set("HOME", "/home/lab");
  ScopedCurrentFolder cwd(dir.Path());
  struct Case {
    const char* given;
    std::string path;
  };
  const Case cases[] = {
      {"/srv/try", "/srv/try"},          {"/srv/try/", "/srv/try"},       {"/srv/./try/../try//", "/srv/try"},
      {".", dir.Path()},                 {"./", dir.Path()},              {"sub/..", dir.Path()},
      {"sub/", dir / "sub"},             {"~", "/home/lab"},              {"~/", "/home/lab"},
      {"~/try-out", "/home/lab/try-out"}, {"~other/x", dir / "~other/x"}, {"", ""},
      {"/", ""},                         {"/..", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tryout::TryOutFolderPath(c.given), c.path) << c.given;
  // One folder has one lock, by whatever name it is given.
  tryout::TryOutLock first, second;
  std::string error;
  ASSERT_TRUE(first.Acquire(dir / "sub/", &error)) << error;
  EXPECT_FALSE(second.Acquire("sub", &error));
}

}  // namespace
