// A run's data file filed under its experiment, through every road that
// reads or writes its project entry: adding it, the project tree, a save
// and a load, the duplicate and missing-file checks, a rename of the file
// and of its experiment, and its removal. Experiments and files whose
// names hold brackets, dots and blanks, inside the project folder and out
// of it, and entries at and past the 256 characters the project file
// holds: each road leaves the entry leading to its own file and, where it
// is stored with its experiment, to that experiment; an entry too long
// with its experiment is filed under "Other Files" as its own file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "ProjectFixture.h"
#include "datafiles/DataFileCodes.h"
#include "datafiles/SessionDataFiles.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "platform/CurrentUi.h"
#include "session/SessionOptions.h"
#include "projectwindow/RenameCopy.h"
#include "shared/DialogPaths.h"
#include "shared/FileIds.h"
#include "shared/Folders.h"
#include "shared/ProjectEntries.h"
#include "shared/ProjectPaths.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

using namespace projectwindow;
namespace fs = std::filesystem;

namespace {

struct EntryCase {
  const char* name;
  const char* experiment;  // under the project folder P, or, with a leading "/", under the test folder
  const char* data;        // under P
  // The length of the whole entry "[experiment]data" once filed: the data
  // file's name is lengthened to make it so (0: as it is).
  size_t entryLength = 0;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryRoads : public ::testing::TestWithParam<EntryCase> {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "P");
    Project().CreateDefault(GetPathMyData());
    Project().SetLastSaveLocation(gvp);
    ASSERT_TRUE(Project().Save(gvp));
    const EntryCase& c = GetParam();
    exp = c.experiment[0] == '/' ? dir.Path() + c.experiment : dir / ("P/" + std::string(c.experiment));
    dat = dir / ("P/" + std::string(c.data));
    if (c.entryLength > 0) {
      const size_t now = WholeEntry(exp, dat).size();
      const size_t dot = dat.rfind('.');
      dat.insert(dot, std::string(c.entryLength - now, 'x'));
    }
    Write(exp, kIdExperiment);
    Write(dat, kIdData);
  }
  void TearDown() override { Project().CreateDefault(GetPathMyData()); }

  static void Write(const std::string& path, const std::string& id) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << id + std::string(64, ' ');
  }
  // The entry that holds both names, as the project folder stores them.
  std::string WholeEntry(const std::string& experiment, const std::string& data) const {
    const std::string folder = dir / "P";
    return WithParentExperiment(CreateRelativePath(experiment, folder), CreateRelativePath(data, folder));
  }
  bool FitsWhole(const std::string& experiment, const std::string& data) const {
    return WholeEntry(experiment, data).size() <= 256;
  }

  std::vector<TreeNode> Tree() { return BuildProjectTree(Project(), {}, {}, projecttest::FakeFacts()); }
  const TreeNode* DataNode(const std::vector<TreeNode>& nodes) {
    for (const TreeNode& n : nodes)
      if (n.key == "dataitem0") return &n;
    return nullptr;
  }

  // The project's one data entry leads to `data`, and to `experiment`
  // when it is filed with it (else to no experiment): read as every
  // reader of an entry reads it, and by the tree, which leaves it as it
  // is.
  void ExpectFiled(const std::string& data, const std::string& experiment, const std::string& road) {
    SCOPED_TRACE(road);
    ProjectClass& p = Project();
    ASSERT_EQ(p.DataCount(), 1);
    p.SetDataIndex(0);
    const std::string entry = TrimString(p.Data());
    EXPECT_LE(entry.size(), 256u);
    EXPECT_EQ(CreateAbsolutePath(TrimOffParentExperiment(entry)), data) << entry;
    const bool filed = FitsWhole(experiment, data);
    EXPECT_EQ(HasParentExperiment(entry), filed) << entry;
    if (filed) {
      EXPECT_EQ(CreateAbsolutePath(GetParentExperiment(entry)), experiment) << entry;
    }

    const std::vector<TreeNode> nodes = Tree();
    const TreeNode* n = DataNode(nodes);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(NodeFilePath(n->text), data) << n->text;
    if (filed) {
      const TreeNode* parent = FindNode(nodes, n->parent);
      ASSERT_NE(parent, nullptr) << n->parent;
      EXPECT_EQ(parent->image, "experiment");
      EXPECT_EQ(NodeFilePath(parent->text), experiment);
    } else {
      EXPECT_EQ(n->parent, "other");
    }
    p.SetDataIndex(0);
    EXPECT_EQ(TrimString(p.Data()), entry) << "the tree rewrote the entry";
  }

  void Rename(const std::string& key, const std::string& to) {
    ui.ExpectSave(to);
    EXPECT_GE(RenameOrCopySelected(platform::ui(), FileAction::Rename, Tree(), key, Project(),
                                   &datafiles::dataFileHooks()),
              0);
    EXPECT_TRUE(fs::exists(to));
  }

  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
  const std::string gvp = dir / "P/lab.gvp";
  std::string exp, dat;
};

TEST_P(EntryRoads, EveryRoadLeadsToTheFileAndItsExperiment) {
  ProjectClass& p = Project();
  std::string e = exp, d = dat;
  p.AddFile(e, "", false, false);
  p.AddFile(d, exp, false, false);
  ExpectFiled(dat, exp, "added");

  // Saved and opened again (the load checks that every file is there).
  ASSERT_TRUE(p.Save(gvp));
  p.CreateDefault(GetPathMyData());
  ASSERT_TRUE(p.Load(gvp));
  ASSERT_EQ(p.ExperimentCount(), 1);
  ExpectFiled(dat, exp, "loaded");

  // The file is known as a member, by its own name and by its entry.
  EXPECT_TRUE(p.DoesFileExistInProject(dat, false));
  p.SetDataIndex(0);
  EXPECT_TRUE(p.DoesFileExistInProject(TrimString(p.Data()), false));
  EXPECT_FALSE(p.DoesFileExistInProject(exp + ".dat", false));
  std::string again = dat;
  p.AddFile(again, exp, false, false);
  EXPECT_EQ(p.DataCount(), 1);

  // The data file renamed (a name as long), then its experiment (longer).
  std::string renamed = dat;
  renamed[renamed.rfind('/') + 1] = 'R';
  Rename("dataitem0", renamed);
  ExpectFiled(renamed, exp, "data file renamed");
  const std::string movedExp = exp.substr(0, exp.size() - 4) + " v2.exp";
  Rename("experimentitem0", movedExp);
  ExpectFiled(renamed, movedExp, "experiment renamed");
  ASSERT_TRUE(p.Save(gvp));
  p.CreateDefault(GetPathMyData());
  ASSERT_TRUE(p.Load(gvp));
  ExpectFiled(renamed, movedExp, "renamed, loaded");

  // Removed by the name its node shows.
  const std::vector<TreeNode> nodes = Tree();
  const TreeNode* n = DataNode(nodes);
  ASSERT_NE(n, nullptr);
  p.RemoveFile(TrimOffComment(n->text));
  EXPECT_EQ(p.DataCount(), 0) << n->text;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryRoads,
    ::testing::Values(EntryCase{"Plain", "plain.exp", "Data/plain.dat"},
                      EntryCase{"BracketsInTheExperiment", "Cell [A].exp", "Data/Sample experiment.dat"},
                      EntryCase{"ClosingBracketInTheExperiment", "odd]name.exp", "Data/a.dat"},
                      EntryCase{"BracketsDotsAndBlanksInBoth", "v1.2 [x]].exp", "Data/cell [2].v1.dat"},
                      EntryCase{"BracketsInTheExperimentsFolder", "[lab]/c.exp", "Data/r].dat"},
                      EntryCase{"ExperimentOutsideTheProject", "/elsewhere [1]/Cell [C].exp", "Data/d.dat"},
                      EntryCase{"PlainWholeAt256", "plain.exp", "Data/long.dat", 256},
                      EntryCase{"PlainWholePast256", "plain.exp", "Data/long.dat", 257},
                      EntryCase{"WholeAt256", "Cell [A].exp", "Data/long.dat", 256},
                      EntryCase{"WholeAt256OutsideTheProject", "/far [2]/Cell [D].exp", "Data/long.dat", 256},
                      EntryCase{"WholePast256", "Cell [A].exp", "Data/long.dat", 257},
                      EntryCase{"WholePast256OutsideTheProject", "/far [2]/Cell [D].exp", "Data/long.dat", 300}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of no experiment whose name holds brackets is renamed, and
// renamed back, by its own entry.
TEST(OwnEntryRoads, AScheduleWithBracketsInItsNameIsRenamedAndBack) {
  testsupport::TempDir dir;
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi useUi{&ui};
  Project().CreateDefault(GetPathMyData());
  Project().SetLastSaveLocation(dir / "lab.gvp");
  std::string schedule = dir.Write("Charge [1C].tsc", std::string(kIdSchedule) + std::string(64, ' '));
  Project().AddFile(schedule, "", false, false);
  for (const std::string& to : {dir / "Charge [2C].tsc", dir / "Charge [1C].tsc"}) {
    SCOPED_TRACE(to);
    ui.ExpectSave(to);
    const std::vector<TreeNode> tree = BuildProjectTree(Project(), {}, {}, projecttest::FakeFacts());
    EXPECT_GE(RenameOrCopySelected(platform::ui(), FileAction::Rename, tree, "scheduleitem0", Project(),
                                   &datafiles::dataFileHooks()),
              0);
    EXPECT_TRUE(fs::exists(to));
    EXPECT_EQ(projecttest::Entries(Project(), ProjectList::Schedule),
              (std::vector<std::string>{CreateRelativePath(to)}));
  }
  Project().CreateDefault(GetPathMyData());
}

}  // namespace
