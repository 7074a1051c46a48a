// The try-out's folder: only a new folder, an empty one or an earlier
// try-out's is used, by whatever name it is given ("dir/", ".", "~/...");
// any other is refused, naming it, with nothing in it touched; the
// temporary folder beside it is the try-out's own or the try-out stops.
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "session/SessionOptions.h"
#include "platform/Settings.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "tryout/TryOut.h"

namespace fs = std::filesystem;

namespace {

// A file's content as a test shows it: short text as it is, anything
// longer by its size and a hash.
std::string Shown(const std::string& bytes) {
  if (bytes.size() <= 80) return bytes;
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file, folder and link under `root` with its content (a link's
// target), so a test sees whether anything in it changed.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return tree;
  if (!fs::is_directory(fs::symlink_status(root))) return {{".", Shown(testsupport::TempDir::Read(root))}};
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) tree[rel] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory()) tree[rel + "/"] = "";
    else tree[rel] = Shown(testsupport::TempDir::Read(e.path().string()));
  }
  return tree;
}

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
                                 &error);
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
      {"an earlier try-out holding a file of the user's", dir / "marked", dir / "marked",
       [&] {
         ASSERT_TRUE(Prepare(dir / "marked")) << error;
         dir.Write("marked/thesis.txt", "mine");
       }},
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
  EXPECT_EQ(tryout::TryOutLockPath(dir / "sub/"), tryout::TryOutLockPath(dir / "sub"));
}

}  // namespace
