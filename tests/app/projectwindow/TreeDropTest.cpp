/*
 * Drives drag and drop on the project tree without a window. Each table row fills a project with
 * the same lists, builds the tree from them, applies one drop between two node keys, and compares
 * the schedule, data and other lists with what the row expects. A key such as "dataitem1" joins a
 * branch name to a zero-based place in that list, so the order of the starting entries matters to
 * every row that uses one. A separate test asks which nodes may be dragged and which accept a
 * drop.
 */
#include <gtest/gtest.h>

#include "platform/CurrentUi.h"

#include "ProjectFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "projectwindow/TreeDrop.h"
#include "support/ScriptedUi.h"

using namespace projectwindow;

namespace {

using projecttest::Entries;

// ApplyDrop gets its file ids from here, by name alone. That makes x.exp an experiment although it
// is filed in the Other list, which the two refusal rows rely on.
std::string IdByName(const std::string& path) {
  const std::string name = projecttest::FileName(path);
  if (name == "x.exp") return "Galvora_Experiment";
  if (name == "s.tsc") return "Galvora_Schedule";
  return "Galvora_Data";
}

struct DropCase {
  const char* name;
  const char* dragged;
  const char* target;
  bool refresh;
  std::vector<std::string> schedules, data, others;
  const char* message = "";
};

class DropTable : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropTable, ChangesOnlyTheDraggedEntry) {
  const DropCase& c = GetParam();
  testsupport::ScriptedUi ui;
  testsupport::ScopedUi use(&ui);
  // The prompt has to be scripted before the drop that raises it.
  if (*c.message) ui.ExpectMsg(c.message);
  ProjectClass p{Project().Surroundings()};
  projecttest::SetList(p, ProjectList::Experiment, {"\\exp\\a.exp", "\\exp\\b.exp"});
  projecttest::SetList(p, ProjectList::Schedule, {"\\s.tsc"});
  // The bracketed prefix names the experiment an entry is filed under; "\\zero.dat" has none and
  // belongs to no experiment.
  projecttest::SetList(p, ProjectList::Data, {"\\zero.dat", "[\\exp\\a.exp]\\run.dat"});
  projecttest::SetList(p, ProjectList::Other, {"\\n.txt", "\\x.exp"});
  const auto tree = BuildProjectTree(p, {false, true}, {}, projecttest::FakeFacts());
  // The result tells whether the tree is to be refreshed, not whether an entry moved: a refused
  // experiment still gives true, while a drop onto itself or onto nothing gives false.
  EXPECT_EQ(ApplyDrop(platform::ui(), tree, c.dragged, c.target, p, IdByName), c.refresh);
  EXPECT_EQ(Entries(p, ProjectList::Schedule), c.schedules);
  EXPECT_EQ(Entries(p, ProjectList::Data), c.data);
  EXPECT_EQ(Entries(p, ProjectList::Other), c.others);
}

// These repeat the starting lists set in the test body and must be changed together with them; a
// row naming all three expects no change.
const std::vector<std::string> kS = {"\\s.tsc"}, kD = {"\\zero.dat", "[\\exp\\a.exp]\\run.dat"},
                               kO = {"\\n.txt", "\\x.exp"};

// In the first row scheduleitem0 is \s.tsc and experimentitem1 is \exp\b.exp, so the entry becomes
// [\exp\b.exp]\s.tsc. Dropping data on Other Files only strips the prefix: the entry stays in the
// Data list.
INSTANTIATE_TEST_SUITE_P(
    Drop, DropTable,
    ::testing::Values(
        DropCase{"ScheduleOntoExperiment", "scheduleitem0", "experimentitem1", true, {"[\\exp\\b.exp]\\s.tsc"}, kD, kO},
        DropCase{"DataToOtherFiles", "dataitem1", "other", true, kS, {"\\zero.dat", "\\run.dat"}, kO},
        DropCase{"DataOntoAFileOfTheOtherList", "dataitem1", "otheritem0", true, kS, {"\\zero.dat", "\\run.dat"}, kO},
        DropCase{"OntoItself", "dataitem1", "dataitem1", false, kS, kD, kO},
        DropCase{"OntoNothing", "dataitem1", "", false, kS, kD, kO},
        DropCase{"OntoTheRootOrAFileChangesNothing", "dataitem1", "scheduleitem0", true, kS, kD, kO},
        DropCase{"OntoAnEditNode", "scheduleitem0", "edit0", true, kS, kD, kO},
        DropCase{"ExperimentFileOntoExperiment", "otheritem1", "experimentitem0", true, kS, kD, kO,
                 "You can't place an experiment underneath another experiment"},
        DropCase{"ExperimentFileOntoOtherFiles", "otheritem1", "other", true, kS, kD, kO,
                 "You can't place an experiment here"},
        DropCase{"EditNodeMovesNoEntry", "edit0", "experimentitem1", true, kS, kD, kO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Drag, OnlyFilesUnderABranchMove) {
  ProjectClass p{Project().Surroundings()};
  projecttest::SetList(p, ProjectList::Experiment, {"\\exp\\a.exp"});
  projecttest::SetList(p, ProjectList::Data, {"[\\exp\\a.exp]\\run.dat", "\\free.dat"});
  const auto tree = BuildProjectTree(p, {}, {}, projecttest::FakeFacts());
  for (const char* key : {"project", "experimentitem0", "other", ""}) EXPECT_FALSE(CanDrag(tree, key)) << key;
  for (const char* key : {"dataitem0", "dataitem1"}) EXPECT_TRUE(CanDrag(tree, key)) << key;
  EXPECT_TRUE(AcceptsDrop(tree, "experimentitem0"));
  EXPECT_TRUE(AcceptsDrop(tree, "other"));
  EXPECT_FALSE(AcceptsDrop(tree, "dataitem0"));
}

}  // namespace
