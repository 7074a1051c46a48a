// Several files added to the project one after another, as the add-files
// command hands them to the project window: which experiment each is filed
// under, by the node selected in the tree when the command began.
#include <gtest/gtest.h>

#include <QApplication>

#include "../projectwindow/ProjectFixture.h"
#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "projectwindow/frmProject.h"
#include "support/WindowContexts.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"
#include "shared/WindowRegistry.h"
#include "session/SessionWindows.h"
#include "support/QtTestApp.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace {

struct AddCase {
  const char* selected;                 // key of the node selected before the command
  std::vector<std::string> files;       // chosen in the dialog, inside the project folder
  std::vector<std::string> otherList;   // the project's other files afterwards
};

const AddCase kCases[] = {
    {"experimentitem0",
     {"n1.txt", "n2.txt", "n3.txt"},
     {"[\\exp\\a.exp]\\n1.txt", "[\\exp\\a.exp]\\n2.txt", "[\\exp\\a.exp]\\n3.txt"}},
    {"experimentitem1", {"n1.txt", "n2.txt"}, {"[\\exp\\b.exp]\\n1.txt", "[\\exp\\b.exp]\\n2.txt"}},
    {"dataitem0", {"n1.txt", "n2.txt"}, {"\\n1.txt", "\\n2.txt"}},
    {"project", {"n1.txt", "n2.txt", "n3.txt"}, {"\\n1.txt", "\\n2.txt", "\\n3.txt"}},
    {"other", {"n1.txt"}, {"\\n1.txt"}},
};

class AddFilesTable : public ::testing::TestWithParam<AddCase> {};

// Each row in a session of its own: the project starts empty.
TEST_P(AddFilesTable, EachFileGoesUnderTheExperimentSelectedWhenTheCommandBegan) {
  testsupport::QtTestApp();
  {
    const AddCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::ScriptedUi ui;
    testsupport::ScopedUi useUi{&ui};
    Project().SetName("Cells");
    Project().SetLastSaveLocation(dir / "cells.gvp");
    projecttest::SetList(Project(), ProjectList::Experiment, {"\\exp\\a.exp", "\\exp\\b.exp"});
    projecttest::SetList(Project(), ProjectList::Data, {"[\\exp\\a.exp]\\run.dat"});
    RegisterProjectForms(app::Windows(), ProgramProjectwindowWindowsContext());
    app::Windows().Show("frmProject");
    frmProject* w = frmProject::Instance(ProgramProjectwindowWindowsContext());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->SelectKey(c.selected));
    for (const std::string& f : c.files)
      app::Service<app::ProjectTreeService>().AddFileToProject(dir.Write(f, "notes"));
    EXPECT_EQ(projecttest::Entries(Project(), ProjectList::Other), c.otherList);
    // Entries inside the project folder match no node by the name filed:
    // the selection stays where it was.
    EXPECT_EQ(w->SelectedKey(), c.selected);
    app::Windows().Close("frmProject");
    QApplication::processEvents();
  }
}

INSTANTIATE_TEST_SUITE_P(Selections, AddFilesTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AddCase>& i) { return std::string(i.param.selected); });

}  // namespace
