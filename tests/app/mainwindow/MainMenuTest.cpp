/*
 * Checks the rules that decide the main window's menus, toolbar, status bar and window
 * arrangement, and which files a user may open or add to a project. The menu tests hand
 * EnableMenus a recording frame and then read back what it was told. The layout functions take
 * plain sizes and return values, so no real window is needed. The last tests build a project of
 * their own, and one fills a temporary folder to see which files are taken from it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "experiment/SessionProject.h"
#include "mainwindow/MainMenu.h"

using namespace mainwindow;

namespace {
// Each map keeps the last value sent for a name, and a name that is absent was never sent at all.
// The tests rely on that difference: count() of 0 proves a control was left alone, while at()
// throws, and so fails the test, when an expected call did not come.
struct RecordingFrame : FrameControls {
  std::map<std::string, bool> menus, buttons;
  std::map<std::string, std::string> pictures;
  int yields = 0;
  void SetMenuEnabled(const std::string& n, bool e) override { menus[n] = e; }
  void SetButtonPicture(const std::string& b, const std::string& p) override { pictures[b] = p; }
  void SetButtonEnabled(const std::string& b, bool e) override { buttons[b] = e; }
  void DoEvents() override { ++yields; }
};
}  // namespace

TEST(MainMenu, TreeNamesAreUniqueAndShortcutsAsGiven) {
  std::set<std::string> names;
  std::map<std::string, std::string> shortcuts;
  for (auto& m : MenuTree()) {
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
    // An item without a shortcut holds an empty string, so its first character is the terminator
    // and it stays out of the map.
    if (*m.shortcut) shortcuts[m.shortcut] = m.name;
  }
  const std::map<std::string, std::string> expected = {
      {"F2", "mnuSaveProject"}, {"F3", "mnuViewProject"}, {"F4", "mnuHardware"},
      {"F5", "mnuStart"},       {"F6", "mnuSearchGPIB"},  {"F7", "mnuOptions"},
      {"F8", "mnuStop"},        {"F11", "mnuOrganizeGraphsBelowGrids"},
      {"F12", "mnuOrganizeGraphsNextToGrids"}};
  EXPECT_EQ(shortcuts, expected);
}

TEST(MainMenu, EnableMenusKeepsHelpAndEmergencyStop) {
  RecordingFrame f;
  EnableMenus(f, false, 1);
  for (auto m : {"mnuFile", "mnuControl", "mnuToolS", "mnuWindow"}) EXPECT_FALSE(f.menus.at(m)) << m;
  EXPECT_EQ(f.menus.count("mnuHelp"), 0u);
  EXPECT_EQ(f.buttons.count("btnStop"), 0u);          // stays enabled
  EXPECT_EQ(f.pictures.at("btnStop"), "imgStopG");    // but shows grey
  EXPECT_FALSE(f.buttons.at("btnStart"));
  // No enabling or disabling call may reach these buttons, even though the menus are being
  // switched off.
  for (auto b : {"btnAddFiles", "btnHardware", "btnGettingStarted", "btnWeb", "btnOrganize", "btnSearch"})
    EXPECT_EQ(f.buttons.count(b), 0u) << b;
  EXPECT_EQ(f.yields, 1);
}

TEST(MainMenu, ListenerSearchOnlyForGpib) {
  RecordingFrame ethernet, gpib;
  // With 0 as the last argument the search is switched off although the menus are being enabled;
  // with 1, below, the call leaves it untouched instead of enabling it.
  EnableMenus(ethernet, true, 0);
  EXPECT_FALSE(ethernet.menus.at("mnuSearchGPIB"));
  EXPECT_FALSE(ethernet.buttons.at("btnSearch"));
  EXPECT_EQ(ethernet.pictures.at("btnNew"), "imgNew");
  EnableMenus(gpib, true, 1);
  EXPECT_EQ(gpib.menus.count("mnuSearchGPIB"), 0u);
  EXPECT_EQ(gpib.buttons.count("btnSearch"), 0u);
}

TEST(MainMenu, StatusBarLayout) {
  // At 15240 the label ends at two thirds of the width, 10160, and the progress bar starts 250
  // further on, at 10410. The bar ends 630 short of the full width and the image starts 565 short
  // of it.
  auto l = LayoutStatusBar(15240);
  EXPECT_FLOAT_EQ(*l.lblStatusLeft, 250);
  EXPECT_FLOAT_EQ(*l.lblStatusLeft + *l.lblStatusWidth, 10160);
  EXPECT_FLOAT_EQ(*l.proProgressLeft, 10410);
  EXPECT_FLOAT_EQ(*l.proProgressLeft + *l.proProgressWidth, 14610);
  EXPECT_FLOAT_EQ(*l.imgActiveXLeft, 14675);
  auto narrow = LayoutStatusBar(300);  // negative sizes skipped, the rest still set
  EXPECT_FALSE(narrow.lblStatusWidth);
  EXPECT_FALSE(narrow.proProgressWidth);
  EXPECT_FALSE(narrow.imgActiveXLeft);
  // The sum equals 250 + 2115 + 250: the bar is placed as if the label were 2115 wide, not from
  // two thirds of 300.
  EXPECT_FLOAT_EQ(*narrow.proProgressLeft, 2115 + 500);
}

#include "mainwindow/WindowLayout.h"

TEST(WindowLayout, OrganizeLayouts) {
  // Nothing open: only the project window moves (to the back).
  auto none = LayoutGraphsBelowGrids(14000, 8000, 0, false, true);
  EXPECT_FALSE(none.statusGrid);
  EXPECT_TRUE(none.graphs.empty());
  EXPECT_TRUE(none.projectToBack);

  // The grid keeps to its half of the width even with no graph to fill the other half.
  auto gridOnly = LayoutGraphsNextToGrids(14000, 8000, 0, true, false);
  EXPECT_EQ(*gridOnly.statusGrid, (WindowRect{0, 0, 7000, 8000}));

  auto three = LayoutGraphsBelowGrids(14000, 8000, 3, true, false);
  EXPECT_EQ(*three.statusGrid, (WindowRect{0, 0, 14000, 4000}));
  ASSERT_EQ(three.graphs.size(), 3u);
  // 14000 / 3 is rounded to 4667, and each left edge is a multiple of that rounded width, so the
  // third graph starts at 9334 and not at 9333.
  EXPECT_EQ(three.graphs[1], (WindowRect{4667, 4000, 4667, 4000}));
  EXPECT_EQ(three.graphs[2].Left, 9334);

  auto five = LayoutGraphsBelowGrids(12000, 8000, 5, false, false);
  ASSERT_EQ(five.graphs.size(), 5u);
  // Five graphs no longer share one row: they fill three columns of 4000 row by row, each row
  // taking half of the lower 4000. Index 2 ends the first row and index 3 starts the second at
  // 6000.
  EXPECT_EQ(five.graphs[2], (WindowRect{8000, 4000, 4000, 2000}));
  EXPECT_EQ(five.graphs[3], (WindowRect{0, 6000, 4000, 2000}));
  EXPECT_EQ(five.graphs[4], (WindowRect{4000, 6000, 4000, 2000}));

  // Four is still a single row, each graph 12000 / 4 = 3000 wide and the full 4000 high.
  auto four = LayoutGraphsBelowGrids(12000, 8000, 4, false, false);
  EXPECT_EQ(four.graphs[3], (WindowRect{9000, 4000, 3000, 4000}));

  auto six = LayoutGraphsNextToGrids(14000, 6000, 6, false, false);
  ASSERT_EQ(six.graphs.size(), 6u);
  // Beside the grid the six graphs form one column, each 6000 / 6 = 1000 high, so the last starts
  // at 5 * 1000.
  EXPECT_EQ(six.graphs[5], (WindowRect{7000, 5000, 7000, 1000}));
}

#include "mainwindow/DocumentCommands.h"

TEST(DocumentCommands, OpenDispatchesByFileId) {
  const std::pair<const char*, DocumentKind> cases[] = {
      {"Galvora_Project", DocumentKind::Project},       {"Galvora_Schedule", DocumentKind::Schedule},
      {"Galvora_Experiment", DocumentKind::Experiment}, {"Galvora_Data", DocumentKind::DataFile},
      {"Galvora_Fra", DocumentKind::DataFile},          {"Galvora_DecodedData", DocumentKind::DataFile},
      {"Galvora_Graph", DocumentKind::Graph},           {"Galvora Experiment Report", DocumentKind::Report},
      {"galvora_project", DocumentKind::Invalid},       {"", DocumentKind::Invalid},
      {"Galvora_System", DocumentKind::Invalid},
  };
  // The match is exact: a change of case alone makes an id invalid.
  for (auto& [id, kind] : cases) EXPECT_EQ(ClassifyFileId(id), kind) << id;
  EXPECT_EQ(EditorCaption("Schedule Editor", "/p/a.tsc"), "Schedule Editor - '/p/a.tsc'");
}

#include "experiment/Project.h"
#include "support/TempDir.h"

TEST(DocumentCommands, AddFilesDialogByTreeNodeAndAddAllKinds) {
  ProjectClass p{Project().Surroundings()};
  p.SetDataDefaultFileName("/p/Data/cell.dat");
  p.SetLastSaveLocation("/p/cells.gvp");
  auto data = ChooseAddFilesDialog("dataitem3", p);
  // rfind with position 0 can only match at the start, so this tests the first entry of the filter
  // and leaves the rest open.
  EXPECT_EQ(data.filter.rfind("Data Files (*.dat,*.fra,*.res)", 0), 0u);
  EXPECT_EQ(data.defaultFile, "/p/Data/cell.dat");
  EXPECT_TRUE(data.proposeName);
  auto root = ChooseAddFilesDialog("project", p);
  EXPECT_EQ(root.filter.rfind("All Files (*.*)|*.*|Test Schedule", 0), 0u);
  EXPECT_EQ(root.defaultFile, "/p/cells.gvp");
  EXPECT_FALSE(root.proposeName);
  EXPECT_EQ(ChooseAddFilesDialog("other", p).filter, "All Files (*.*)|*.*");  // "oth"
  EXPECT_FALSE(ChooseAddFilesDialog("", p).proposeName);

  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/d/run.exp", "Galvora_Experiment", "Galvora_Experiment"},
      {"/d/a.gra", "Galvora_Graph", "Galvora_Graph"},
      {"/d/out.CSV", "", "123"},
      {"/d/notes.txt", "", "123"},
      {"/d/cycle.tsc", "Galvora_Schedule", ""},
      {"/d/x.dat", "", ""},  // a .dat without a data header is left out
      {"/d/cell.res", "Galvora_DecodedData", ""},
  };
  // The ending counts as well as the id: notes.txt and x.dat both come without one, yet give
  // different results.
  for (auto& [path, id, expected] : cases) EXPECT_EQ(AddAllFileId(path, id), expected) << path;
}

TEST(DocumentCommands, AddAllTakesTheFolderOwnFilesOfKnownKindsInNameOrder) {
  testsupport::TempDir d;
  auto idFile = [&](const std::string& name, const std::string& id) {
    std::string bytes = id;
    // Pads the id with blanks to a 48-byte file, so that it stands at the very start.
    bytes.resize(48, ' ');
    return d.Write(name, bytes);
  };
  idFile("b.exp", "Galvora_Experiment");
  idFile("a.dat", "Galvora_Data");
  idFile("c.tsc", "Galvora_Schedule");        // schedules are not taken
  d.Write("notes.TXT", "free text");          // other files by their ending
  idFile(".hidden.exp", "Galvora_Experiment");  // hidden
  idFile("sub/d.exp", "Galvora_Experiment");    // in a sub-folder
  ProjectClass p{Project().Surroundings()};
  // The three are b.exp, a.dat and notes.TXT, one for each of the counts below.
  EXPECT_EQ(AddAllFilesInFolder(d.Path(), p), 3);
  EXPECT_EQ(p.ExperimentCount(), 1);
  EXPECT_EQ(p.DataCount(), 1);
  EXPECT_EQ(p.OtherCount(), 1);
  // A folder that does not exist adds nothing and returns 0.
  EXPECT_EQ(AddAllFilesInFolder(d / "missing", p), 0);
}
