// The file dialogs of a graph window's Load and Save commands: their
// titles, filters and proposals.
#include <gtest/gtest.h>

#include "../graph/LiveGraphFixture.h"
#include "experiment/SessionProject.h"
#include "support/ScriptedUi.h"

namespace {

struct DialogCase {
  const char* command;        // "Load" or "Save"
  const char* lastSaveLocation;
  const char* title;
  const char* filter;
  const char* fileName;       // proposed
};

// The Load row expects the project's default graph file name as its proposal, and its filter also
// admits all files. The last row expects Save to propose the location last saved to.
const DialogCase kDialogs[] = {
    {"Load", "", "Choose a graph configuration file to open...",
     "Graph Configuration Files (*.gra)|*.gra|All Files (*.*)|*.*", "/projects/cells/graph/last.gra"},
    {"Save", "", "Choose a file to save the graph configuration to...", "Graph Configuration Files (*.gra)|*.gra",
     "Graph1.gra"},
    {"Save", "/elsewhere/mine.gra", "Choose a file to save the graph configuration to...",
     "Graph Configuration Files (*.gra)|*.gra", "/elsewhere/mine.gra"},
};

class GraphFileDialogsTable : public testsupport::LiveGraphTest {};

TEST_F(GraphFileDialogsTable, LoadAndSaveAskWithTheirOwnTitleFilterAndProposal) {
  // Set once for all rows, although only Load proposes it; a Save that picked it up would fail its
  // row.
  Project().SetGraphDefaultFileName("/projects/cells/graph/last.gra");
  for (const DialogCase& c : kDialogs) {
    SCOPED_TRACE(std::string(c.command) + " " + c.lastSaveLocation);
    // A new scripted UI for each row, so the single dialog counted below belongs to this row. It
    // is declared before useUi, which is therefore destroyed first.
    testsupport::ScriptedUi ui;
    testsupport::ScopedUi useUi{&ui};
    g.GraphConfig().SetLastSaveLocation(c.lastSaveLocation);
    if (std::string(c.command) == "Load") {
      ui.ExpectOpen({});
      g.LoadGraphConfiguration();
    } else {
      ui.ExpectSave("");
      g.SaveGraphConfiguration();
    }
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0].title, c.title);
    EXPECT_EQ(ui.fileDialogs[0].filter, c.filter);
    EXPECT_EQ(ui.fileDialogs[0].fileName, c.fileName);
  }
}

}  // namespace
