/*
 * Checks the rows shown in the project window's tree and the texts derived from them. A table of
 * cases fills a project's six file lists, builds the tree with faked file comments and sizes, and
 * compares every node as one flat string. The build can also change the project, because it takes
 * invalid experiment prefixes off the entries, so one case reads the schedule list again
 * afterwards. The remaining tests cover the memory of opened branches, the shown form of paths,
 * the size refresh during a recording, the comment cut and the window caption.
 */
#include <gtest/gtest.h>

#include "ProjectFixture.h"
#include "projectwindow/ProjectTree.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "shared/TextHelpers.h"

using namespace projecttest;
using projectwindow::BuildProjectTree;
using projectwindow::ExpansionMemory;
using projectwindow::TreeNode;
using projectwindow::TreeOptions;

namespace {

// Joins key, text, image and parent with bars and adds "open" for an expanded node. The root has
// no parent, which is why its row reads "project||open".
std::string Row(const TreeNode& n) {
  return n.key + "|" + n.text + "|" + n.image + "|" + n.parent + (n.expanded ? "|open" : "");
}

// The cases below fill these fields by position, so a new field in the middle would shift every
// one of them. An empty schedulesAfter means that the list is not checked after the build.
struct TreeCase {
  const char* name;
  std::vector<std::string> experiments, schedules, data, graphs, reports, others;
  TreeOptions options{};
  ExpansionMemory memory{};
  std::vector<std::string> rows;
  std::vector<std::string> schedulesAfter{};  // the schedule list after the build, when checked
};

// The 32nd character is the "c" of "back", so the tree shows the text as far as "charge bac".
const std::string k40 = "Discharge at C/5 then charge back to 4.2 V";  // 42 characters

// An entry may begin with its experiment in brackets: "[\exp\a.exp]\sched\s.tsc" hangs under the
// node of \exp\a.exp and is shown without the brackets. An entry without a prefix goes under Other
// Files. The match respects case, so "[\exp\A.exp]" finds no owner, and the prefix is removed from
// the project's list as well.
std::vector<TreeCase> Cases() {
  // Rows come in a fixed order: project, experiments, Other Files, then schedules, data, graphs,
  // reports and others. Key numbers are list positions, so a blank experiment at position 1 gives
  // no row and the next one is still experimentitem2, with edit2 below it. A missing comment
  // leaves out the square brackets, but a data file without a size keeps an empty pair.
  return {
      {"EmptyProject", {}, {}, {}, {}, {}, {}, {}, {},
       {"project|Project 'Cells'|project||open", "other|Other Files|other|project|open"}},
      {"ExperimentCommentCutAt32AndBlankOrMissingShowsEntryAlone",
       {"\\exp\\a.exp", "\\exp\\blank.exp", "\\exp\\gone.exp", "  "}, {}, {}, {}, {}, {}, {}, {},
       {"project|Project 'Cells'|project||open",
        "experimentitem0|\\exp\\a.exp [Discharge at C/5 then charge bac]|experiment|project|open",
        "experimentitem1|\\exp\\blank.exp|experiment|project|open",
        "experimentitem2|\\exp\\gone.exp|experiment|project|open", "other|Other Files|other|project|open"}},
      {"FilesUnderTheirExperimentOrOtherFiles",
       {"\\exp\\a.exp"},
       {"[\\exp\\a.exp]\\sched\\s.tsc", "\\sched\\free.tsc"},
       {"[\\exp\\a.exp]\\data\\run.dat", "\\data\\gone.dat"},
       {"\\g.gra"}, {"[\\exp\\a.exp]\\r.txt"}, {"/abs/notes.odt"}, {}, {},
       {"project|Project 'Cells'|project||open", "experimentitem0|\\exp\\a.exp [Discharge at C/5 then charge bac]|experiment|project|open",
        "other|Other Files|other|project|open", "scheduleitem0|\\sched\\s.tsc [Constant current]|schedule|experimentitem0",
        "scheduleitem1|\\sched\\free.tsc|schedule|other", "dataitem0|\\data\\run.dat [1.0 kB, date]|data|experimentitem0",
        "dataitem1|\\data\\gone.dat []|data|other", "graphitem0|\\g.gra|graph|other",
        "reportitem0|\\r.txt|report|experimentitem0", "otheritem0|/abs/notes.odt|other|other"}},
      {"OrphanAndCaseDifferingPrefixesAreDropped",
       {"\\exp\\a.exp"},
       {"[\\exp\\A.exp]\\sched\\s.tsc", "[\\exp\\none.exp]\\sched\\free.tsc", "[\\exp\\a.exp]\\sched\\kept.tsc"},
       {}, {}, {}, {}, {}, {},
       {"project|Project 'Cells'|project||open", "experimentitem0|\\exp\\a.exp [Discharge at C/5 then charge bac]|experiment|project|open",
        "other|Other Files|other|project|open", "scheduleitem0|\\sched\\s.tsc [Constant current]|schedule|other",
        "scheduleitem1|\\sched\\free.tsc|schedule|other", "scheduleitem2|\\sched\\kept.tsc|schedule|experimentitem0"},
       {"\\sched\\s.tsc", "\\sched\\free.tsc", "[\\exp\\a.exp]\\sched\\kept.tsc"}},
      {"CollapseOpensOnlyRememberedBranches",
       {"\\exp\\blank.exp", "\\exp\\gone.exp"}, {}, {}, {}, {}, {}, {true, false}, {"\\exp\\gone.exp", false},
       {"project|Project 'Cells'|project||open", "experimentitem0|\\exp\\blank.exp|experiment|project",
        "experimentitem1|\\exp\\gone.exp|experiment|project|open", "other|Other Files|other|project"}},
      {"CollapseWithOtherFilesRemembered",
       {}, {}, {}, {}, {}, {}, {true, false}, {"", true},
       {"project|Project 'Cells'|project||open", "other|Other Files|other|project|open"}},
      {"EditNodesUnderEachExperiment",
       {"\\exp\\blank.exp", "", "\\exp\\gone.exp"}, {"[\\exp\\gone.exp]\\t.tsc"}, {}, {}, {}, {}, {false, true}, {},
       {"project|Project 'Cells'|project||open", "experimentitem0|\\exp\\blank.exp|experiment|project|open",
        "edit0|Edit this experiment|edit|experimentitem0", "experimentitem2|\\exp\\gone.exp|experiment|project|open",
        "edit2|Edit this experiment|edit|experimentitem2", "other|Other Files|other|project|open",
        "scheduleitem0|\\t.tsc|schedule|experimentitem2"}},
  };
}

class ProjectTreeTable : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ProjectTreeTable, BuildsTheRows) {
  const TreeCase& c = GetParam();
  Project().SetLastSaveLocation("/lab/cells/cells.gvp");
  ProjectClass p{Project().Surroundings()};
  // The spaces around the name must be gone from the root's text, which the cases expect as
  // 'Cells'.
  p.SetName("  Cells ");
  SetList(p, ProjectList::Experiment, c.experiments);
  SetList(p, ProjectList::Schedule, c.schedules);
  SetList(p, ProjectList::Data, c.data);
  SetList(p, ProjectList::Graph, c.graphs);
  SetList(p, ProjectList::Report, c.reports);
  SetList(p, ProjectList::Other, c.others);
  FakeFacts facts;
  // The facts are keyed by bare file name. gone.exp is left out to stand for a file without a
  // readable comment, and blank.exp has one made of spaces; both must show the entry alone.
  facts.comments = {{"a.exp", k40}, {"blank.exp", "   "}, {"s.tsc", " Constant current "}, {"kept.tsc", ""}};
  facts.sizes = {{"run.dat", "1.0 kB, date"}};
  std::vector<std::string> rows;
  for (const TreeNode& n : BuildProjectTree(p, c.options, c.memory, facts)) rows.push_back(Row(n));
  EXPECT_EQ(rows, c.rows);
  // The build may have rewritten entries, so this reads the list after it and not before.
  if (!c.schedulesAfter.empty()) {
    std::vector<std::string> after;
    for (int i = 0; i < p.ScheduleCount(); ++i) {
      // Schedule() returns the entry at the current index, so the index has to be set before each
      // read.
      p.SetScheduleIndex(static_cast<int16_t>(i));
      after.push_back(TrimString(p.Schedule()));
    }
    EXPECT_EQ(after, c.schedulesAfter);
  }
}

// The case name becomes part of the test name, where the framework accepts just letters, digits
// and underscores, and each name has to be unique.
INSTANTIATE_TEST_SUITE_P(Tree, ProjectTreeTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Other Files has a flag of its own, so opening it does not overwrite the remembered experiment.
// Collapsing that experiment does not clear its text either.
TEST(ProjectTree, ExpansionMemoryKeepsOtherFilesApart) {
  ExpansionMemory m;
  m.Expanded("\\exp\\a.exp");
  m.Expanded("Other Files");
  m.Collapsed("\\exp\\a.exp");
  EXPECT_EQ(m.lastExpandedNodeText, "\\exp\\a.exp");
  EXPECT_TRUE(m.otherFilesExpanded);
  m.Collapsed("Other Files");
  EXPECT_FALSE(m.otherFilesExpanded);
}

TEST(ProjectTree, RelativeEntriesShowAsLinuxWritesThemAndTheirEndingsStay) {
  // One leading backslash marks an entry relative to the project folder: it is dropped and the
  // other separators become slashes. The change stops at the bracketed ending, so "CC\CV" keeps
  // its backslash. Drive paths, paths starting with two backslashes, absolute paths and plain
  // captions come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"\\Data\\Sample experiment.dat [1.2 kB, 15/12/2026 10:00:00]",
       "Data/Sample experiment.dat [1.2 kB, 15/12/2026 10:00:00]"},
      {"\\Walk.tsc [CC\\CV charge]", "Walk.tsc [CC\\CV charge]"},
      {"\\Data/Walk experiment.dat", "Data/Walk experiment.dat"},
      {"/lab/cells/run.dat [2.0 kB, x]", "/lab/cells/run.dat [2.0 kB, x]"},
      {"C:\\old\\run.dat", "C:\\old\\run.dat"},
      {"\\\\server\\share\\run.dat", "\\\\server\\share\\run.dat"},
      {"Other Files", "Other Files"},
      {"Project 'Cells'", "Project 'Cells'"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(projectwindow::ShownNodeText(text), shown) << text;
}

TEST(ProjectTree, AFileBeingRecordedShowsItsSizeAsItGrows) {
  // Two nodes name /lab/run.dat, but just the data node carries a size to replace. old.dat has a
  // new size on disk too, yet it is not in the list of recorded files and must keep its old text.
  std::vector<TreeNode> nodes = {{"dataitem0", "/lab/run.dat [0 bytes, 15/12/2026 10:00:00]", "data", "other"},
                                 {"dataitem1", "/lab/old.dat [1.0 kB, 14/12/2026 09:00:00]", "data", "other"},
                                 {"otheritem0", "/lab/run.dat", "other", "other"}};
  FakeFacts facts;
  facts.sizes = {{"run.dat", "12.5 kB, 15/12/2026 10:05:00"}, {"old.dat", "9.0 kB, 15/12/2026 10:05:00"}};
  // The result holds the keys of the nodes whose text changed, so a second call with the same
  // sizes returns nothing.
  EXPECT_EQ(projectwindow::RefreshRecordingSizes(nodes, {"/lab/run.dat"}, facts), std::vector<std::string>{"dataitem0"});
  EXPECT_EQ(nodes[0].text, "/lab/run.dat [12.5 kB, 15/12/2026 10:05:00]");
  EXPECT_EQ(nodes[1].text, "/lab/old.dat [1.0 kB, 14/12/2026 09:00:00]");
  EXPECT_EQ(nodes[2].text, "/lab/run.dat");
  // Nothing new on disk: nothing changes.
  EXPECT_TRUE(projectwindow::RefreshRecordingSizes(nodes, {"/lab/run.dat"}, facts).empty());
}

TEST(ProjectTree, CommentCutCountsCharactersNotBytes) {
  // Thirty-one letters and one two-byte character make 32 characters in 33 bytes. A cut at 32
  // bytes would split that last character and leave invalid UTF-8.
  EXPECT_EQ(projectwindow::TreeComment(std::string(31, 'x') + "\xC3\xA9" + "yz"), std::string(31, 'x') + "\xC3\xA9");
  EXPECT_EQ(projectwindow::TreeComment("  short  "), "short");
}

TEST(ProjectTree, CaptionNamesTheProjectFile) {
  // A project built from the session's surroundings has no save location of its own yet, so the
  // caption starts without a path.
  ProjectClass p{Project().Surroundings()};
  EXPECT_EQ(projectwindow::ProjectCaption(p), "Project Viewer");
  p.SetLastSaveLocation("/lab/cells/cells.gvp");
  EXPECT_EQ(projectwindow::ProjectCaption(p), "Project Viewer : /lab/cells/cells.gvp");
}

}  // namespace
