/*
 * Checks the decision on how a selected project node is opened, which files count as launchable,
 * and the text shown when too many runs are asked for. DecideOpen gets a hand-built tree, a node
 * key and two lookups, one for a file's id and one for its existence, and returns an action, a
 * path and a message without opening anything. Both lookups go by file name here, so the paths
 * under /lab/cells need not exist. Only the launcher test writes real files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <set>

#include "projectwindow/ProjectCommands.h"
#include "ProjectFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"

using namespace projectwindow;

namespace {

// A tree: project, experiment 0 (with an edit node and a schedule), Other
// Files with a data file, a graph, a report and a text file.
std::vector<TreeNode> SampleTree(bool otherEmpty = false) {
  // The texts carry a bracketed comment after the path, as in "\exp\a.exp [cycling]", which has to
  // be cut off before the path is resolved. experimentitem1 has no child nodes, which matters for
  // double clicks.
  std::vector<TreeNode> t = {
      {"project", "Project 'Cells'", "project", "", true},
      {"experimentitem0", "\\exp\\a.exp [cycling]", "experiment", "project", true},
      {"edit0", "Edit this experiment", "edit", "experimentitem0", false},
      {"experimentitem1", "\\exp\\lonely.exp", "experiment", "project", true},
      {"other", "Other Files", "other", "project", true},
      {"scheduleitem0", "\\sched\\s.tsc [Constant current]", "schedule", "experimentitem0", false}};
  // Without these nodes "other" has no children, so a double click on it is treated like the menu
  // command.
  if (!otherEmpty) {
    t.push_back({"dataitem0", "\\data\\run.dat [1.0 kB, date]", "data", "other", false});
    t.push_back({"dataitem1", "\\data\\imp.fra []", "data", "other", false});
    t.push_back({"dataitem2", "\\data\\run.res []", "data", "other", false});
    t.push_back({"graphitem0", "\\g.gra", "graph", "other", false});
    t.push_back({"reportitem0", "\\r.txt", "report", "other", false});
    t.push_back({"otheritem0", "\\notes.odt", "other", "other", false});
    t.push_back({"otheritem1", "\\gone.txt", "other", "other", false});
  }
  return t;
}

// Stands in for reading the id from the file. The id, rather than the extension, is what tells
// run.dat, imp.fra and run.res apart here.
std::string IdByName(const std::string& path) {
  const std::string name = projecttest::FileName(path);
  if (name == "a.exp" || name == "lonely.exp") return "Galvora_Experiment";
  if (name == "s.tsc") return "Galvora_Schedule";
  if (name == "run.dat") return "Galvora_Data";
  if (name == "imp.fra") return "Galvora_Fra";
  if (name == "run.res") return "Galvora_DecodedData";
  if (name == "g.gra") return "Galvora_Graph";
  if (name == "r.txt") return "Galvora Experiment Report";
  if (name == "notes.odt") return "";
  return "";
}

bool ExistsByName(const std::string& path) { return projecttest::FileName(path) != "gone.txt"; }

// One row of the table: the node and the way it was opened, then the action, path and message that
// must come back.
struct OpenCase {
  const char* name;
  const char* key;
  bool doubleClick;
  OpenAction action;
  const char* pathEnd;   // the end of the path opened ("" for none)
  const char* message;   // the message shown ("" for none)
  bool otherEmpty = false;
};

class OpenTable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTable, Dispatches) {
  const OpenCase& c = GetParam();
  // Entries are resolved against the folder of the project file, so "\g.gra" becomes
  // /lab/cells/g.gra.
  Project().SetLastSaveLocation("/lab/cells/cells.gvp");
  const OpenDecision d = DecideOpen(SampleTree(c.otherEmpty), c.key, c.doubleClick, IdByName, ExistsByName);
  EXPECT_EQ(d.action, c.action);
  const std::string end = c.pathEnd;
  // Must stop the test on failure: the subtraction below is unsigned and would wrap for a path
  // shorter than the expected end, making substr throw.
  ASSERT_GE(d.path.size(), end.size());
  EXPECT_EQ(d.path.substr(d.path.size() - end.size()), end) << d.path;
  EXPECT_EQ(d.message, c.message);
}

// A double click on a node with children does nothing, while the menu opens the same experiment.
// An edit node has no file of its own and takes the path of its parent, so edit0 leads to a.exp,
// with ExperimentEditor instead of NewExperimentEditor. A file that doesn't exist gives NotFound
// with its full path in the message.
INSTANTIATE_TEST_SUITE_P(
    Open, OpenTable,
    ::testing::Values(
        OpenCase{"NoSelection", "", false, OpenAction::Nothing, "", ""},
        OpenCase{"Root", "project", false, OpenAction::Nothing, "", ""},
        OpenCase{"ExperimentWithChildrenDoubleClicked", "experimentitem0", true, OpenAction::Nothing, "", ""},
        OpenCase{"ExperimentFromTheMenu", "experimentitem0", false, OpenAction::NewExperimentEditor,
                 "/lab/cells/exp/a.exp", ""},
        OpenCase{"ExperimentWithoutChildrenDoubleClicked", "experimentitem1", true,
                 OpenAction::NewExperimentEditor, "/lab/cells/exp/lonely.exp", ""},
        OpenCase{"OtherFilesFromTheMenu", "other", false, OpenAction::CannotOpen, "",
                 "This item cannot be opened\r\n\r\nOther Files"},
        OpenCase{"EmptyOtherFilesDoubleClicked", "other", true, OpenAction::CannotOpen, "",
                 "This item cannot be opened\r\n\r\nOther Files", true},
        OpenCase{"EditNodeOpensItsExperiment", "edit0", true, OpenAction::ExperimentEditor, "/lab/cells/exp/a.exp", ""},
        OpenCase{"Schedule", "scheduleitem0", true, OpenAction::ScheduleEditor, "/lab/cells/sched/s.tsc", ""},
        OpenCase{"DataFile", "dataitem0", true, OpenAction::DataInformation, "/lab/cells/data/run.dat", ""},
        OpenCase{"ImpedanceFile", "dataitem1", true, OpenAction::DataInformation, "/lab/cells/data/imp.fra", ""},
        OpenCase{"DecodedFile", "dataitem2", true, OpenAction::DataInformation, "/lab/cells/data/run.res", ""},
        OpenCase{"Graph", "graphitem0", true, OpenAction::Graph, "/lab/cells/g.gra", ""},
        OpenCase{"Report", "reportitem0", true, OpenAction::Report, "/lab/cells/r.txt", ""},
        OpenCase{"AnyOtherFile", "otheritem0", true, OpenAction::Shell, "/lab/cells/notes.odt", ""},
        OpenCase{"VanishedFile", "otheritem1", true, OpenAction::NotFound, "/lab/cells/gone.txt",
                 "This item cannot be opened.\r\n\r\n/lab/cells/gone.txt\r\n\r\nFile not found or file already open"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenCommand, ExperimentBranchOfAMissingFileCannotBeOpened) {
  Project().SetLastSaveLocation("/lab/cells/cells.gvp");
  auto tree = SampleTree();
  const OpenDecision d =
      DecideOpen(tree, "experimentitem1", false, [](const std::string&) { return std::string(); }, ExistsByName);
  EXPECT_EQ(d.action, OpenAction::CannotOpen);
  EXPECT_EQ(d.message, "This item cannot be opened\r\n\r\n/lab/cells/exp/lonely.exp");
}

TEST(OpenCommand, ProgramsAndLaunchersAreNeverStarted) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("gv_launch_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::filesystem::perms perms;
    bool launchable;
  };
  // start.DESKTOP has no execute permission, so its name alone must make it launchable, and in
  // capitals too. notes.txt has neither a launcher's name nor the permission.
  for (const Case& c : {Case{"notes.txt", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, false},
                        Case{"tool.sh", std::filesystem::perms::owner_all, true},
                        Case{"start.DESKTOP", std::filesystem::perms::owner_read, true}}) {
    const auto p = dir / c.name;
    // Written before the permissions are set, because start.DESKTOP becomes read-only. The
    // temporary stream closes at the end of this statement.
    std::ofstream(p) << "x";
    std::filesystem::permissions(p, c.perms);
    // A failed check here doesn't end the test, so the folder is still removed below.
    EXPECT_EQ(IsLaunchable(p.string()), c.launchable) << c.name;
  }
  std::filesystem::remove_all(dir);
}

TEST(RunCommand, SlotMessageNamesTheSlotCount) {
  // The whole text is compared, so a change to the number of slots it names shows up here.
  EXPECT_EQ(TooManyRunsText(), "You cannot run more than 16 experiments at the same time");
}

}  // namespace
