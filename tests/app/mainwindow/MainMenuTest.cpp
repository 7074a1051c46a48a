#include <gtest/gtest.h>

#include <map>
#include <set>

#include "mainwindow/MainMenu.h"

using namespace mainwindow;

namespace {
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
    if (*m.shortcut) shortcuts[m.shortcut] = m.name;
  }
  const std::map<std::string, std::string> expected = {
      {"F2", "mnuSaveProject"}, {"F3", "mnuViewProject"}, {"F4", "mnuHardware"},
      {"F5", "mnuStart"},       {"F6", "mnuSearchGPIB"},  {"F7", "mnuOptions"},
      {"F8", "mnuStop"},        {"F11", "mnuOrganizeGraphsBelowGrids"},
      {"F12", "mnuOrganizeGraphsNextToGrids"}};
  EXPECT_EQ(shortcuts, expected);
  EXPECT_EQ(RunningExpCaption(0), "1) - Not Running -");
  EXPECT_EQ(RunningExpCaption(15), "16) - Not Running -");
}

TEST(MainMenu, EnableMenusKeepsHelpAndEmergencyStop) {
  RecordingFrame f;
  EnableMenus(f, false, 1);
  for (auto m : {"mnuFile", "mnuControl", "mnuToolS", "mnuWindow"}) EXPECT_FALSE(f.menus.at(m)) << m;
  EXPECT_EQ(f.menus.count("mnuHelp"), 0u);
  EXPECT_EQ(f.buttons.count("btnStop"), 0u);          // stays enabled
  EXPECT_EQ(f.pictures.at("btnStop"), "imgStopG");    // but shows grey
  EXPECT_FALSE(f.buttons.at("btnStart"));
  for (auto b : {"btnAddFiles", "btnHardware", "btnGettingStarted", "btnWeb", "btnOrganize", "btnSearch"})
    EXPECT_EQ(f.buttons.count(b), 0u) << b;
  EXPECT_EQ(f.yields, 1);
}

TEST(MainMenu, ListenerSearchOnlyForGpib) {
  RecordingFrame ethernet, gpib;
  EnableMenus(ethernet, true, 0);
  EXPECT_FALSE(ethernet.menus.at("mnuSearchGPIB"));
  EXPECT_FALSE(ethernet.buttons.at("btnSearch"));
  EXPECT_EQ(ethernet.pictures.at("btnNew"), "imgNew");
  EnableMenus(gpib, true, 1);
  EXPECT_EQ(gpib.menus.count("mnuSearchGPIB"), 0u);
  EXPECT_EQ(gpib.buttons.count("btnSearch"), 0u);
}

TEST(MainMenu, StatusBarLayout) {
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
  EXPECT_FLOAT_EQ(*narrow.proProgressLeft, 2115 + 500);
}
