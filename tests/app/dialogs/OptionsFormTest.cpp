/*
 * Tests the options dialog through its data alone. OptionControls() is a table that ties each
 * control to a member of OptionsType, with its kind, tab and restore value. LoadOptionForm turns
 * options into a form of values and texts keyed by control name, CheckOptionForm looks for a
 * fault, and StoreOptionForm writes the form back. Because several tests loop over the table, a
 * control added to it is covered by them, but the counts expected below must then be changed.
 */
#include <gtest/gtest.h>

#include <set>

#include "DialogsTestEnv.h"
#include "dialogs/OptionsForm.h"
#include "shared/Options.h"
#include "session/SessionOptions.h"

using namespace dialogs;

namespace {

const std::vector<std::string> kMounts = {"/", "/home", "/mnt/lab data"};

// The usual data folder lies under /home, one of the mount points, which is where a drive that
// cannot be matched ends up.
OptionsContext Ctx(std::string dataFolder = "/home/eng/Documents/My Data/Galvora", char dec = '.') {
  return {dec, kMounts, std::move(dataFolder)};
}

// A value of the control's option that differs from what LoadOptions gives.
void ChangeOption(const OptionControl& c, OptionsType& o) {
  // std::get throws when the member's type does not fit the control's kind, so a wrong row in the
  // table fails the test instead of changing something else.
  switch (c.kind) {
    case ControlKind::Check: {
      auto m = std::get<bool OptionsType::*>(c.member);
      o.*m = !(o.*m);
      break;
    }
    case ControlKind::List: {
      auto m = std::get<int16_t OptionsType::*>(c.member);
      // The next entry of the list, with the last wrapping to the first, so the position stays
      // valid and is not corrected on loading.
      o.*m = static_cast<int16_t>((o.*m + 1) % static_cast<int>(c.entries.size()));
      break;
    }
    case ControlKind::SepChar: o.SepChar = "\t"; break;
    // It has to be one of kMounts: a path that is not mounted would be replaced by the data
    // folder's mount point and not come back.
    case ControlKind::Drive: o.DriveToMonitor = "/mnt/lab data"; break;
    // 2.5 is exact as a float and as text, so it can be compared for equality after the trip.
    case ControlKind::Number: o.FreeSpaceLimit = 2.5f; break;
    case ControlKind::Folder: o.DataFolder = "/srv/lab data"; break;
    case ControlKind::GraphFile: o.DefaultGraphFile = "/srv/graphs/cells.gra"; break;
    case ControlKind::Colour:
      // Panels show the stored colours only under "Custom".
      o.GraphColourScheme = kCustomScheme;
      o.*std::get<int32_t OptionsType::*>(c.member) = 0x123456;
      break;
  }
}

bool SameOption(const OptionControl& c, const OptionsType& a, const OptionsType& b) {
  // The variant holds pointers to members of different types; the visitor compares through
  // whichever one this control has.
  return std::visit([&](auto m) { return a.*m == b.*m; }, c.member);
}

}  // namespace

using OptionsFormTests = DialogsTest;

TEST_F(OptionsFormTests, TableHoldsTheFiftyNineControlsOfTheSixTabs) {
  const auto& controls = OptionControls();
  ASSERT_EQ(controls.size(), 59u);
  std::set<std::string> names;
  std::array<int, kOptionsTabs> perTab{};
  for (const auto& c : controls) {
    names.insert(c.name);
    ++perTab[static_cast<size_t>(c.tab)];
    if (c.kind == ControlKind::List) {
      EXPECT_LT(c.restore, static_cast<int>(c.entries.size())) << c.name;
    }
  }
  // The form is keyed by name, so two controls of the same name would share one entry.
  EXPECT_EQ(names.size(), 59u);
  // 6 + 7 + 12 + 5 + 15 + 14 = 59, in the order of the tabs.
  EXPECT_EQ(perTab, (std::array<int, kOptionsTabs>{6, 7, 12, 5, 15, 14}));
  EXPECT_EQ(FindOptionControl("cboSepChar")->entries.size(), 21u);
}

// Each option in turn: changed, shown, stored at OK, saved, read back from
// the store at the next start, and shown the same again.
TEST_F(OptionsFormTests, EveryOptionSurvivesOkSaveAndRestart) {
  for (const auto& c : OptionControls()) {
    SCOPED_TRACE(c.name);
    Reset();
    // An empty store for each option, so that nothing saved for the one before can be read back.
    // The guard is declared after the store and so is undone before the store goes.
    platform::MemorySettings fresh;
    testsupport::ScopedSettings useFresh(&fresh);
    LoadOptions();
    OptionsType changed = Options();
    ChangeOption(c, changed);
    ASSERT_FALSE(SameOption(c, changed, Options()));

    OptionForm shown = LoadOptionForm(changed, Ctx());
    // Starts from the loaded options, not from the changed ones: the new value can only arrive
    // through the form.
    OptionsType stored = Options();
    StoreOptionForm(shown, stored, Ctx());
    EXPECT_TRUE(SameOption(c, stored, changed));

    Options() = stored;
    SaveOptions();
    // Between saving and loading, so that the value has to come from the store and not from what
    // is still in memory.
    Reset();
    LoadOptions();
    EXPECT_TRUE(SameOption(c, Options(), changed));
    OptionForm again = LoadOptionForm(Options(), Ctx());
    EXPECT_EQ(again.at(c.name).value, shown.at(c.name).value);
    EXPECT_EQ(again.at(c.name).text, shown.at(c.name).text);
  }
}

TEST_F(OptionsFormTests, SeparatorRule) {
  struct Case {
    std::string stored, shown, typed, kept;
  };
  // An empty text falls back to the comma, and a longer one keeps its first character. That is a
  // character and not a byte: the last case keeps both UTF-8 bytes of its sign.
  const Case cases[] = {
      {" ", "<space>", "<space>", " "},  {"\t", "<tab>", "<tab>", "\t"}, {",", ",", "", ","},
      {";", ";", ";;", ";"},            {"|", "|", "|x", "|"},          {"=", "=", "\xc2\xa7x", "\xc2\xa7"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.stored + "|" + k.typed);
    EXPECT_EQ(SepCharText(k.stored), k.shown);
    EXPECT_EQ(SepCharFromText(k.typed), k.kept);
  }
  // With a decimal comma the separator becomes a semicolon, or numbers could not be told from
  // columns.
  EXPECT_EQ(RestoreSepChar('.'), ",");
  EXPECT_EQ(RestoreSepChar(','), ";");
}

TEST_F(OptionsFormTests, FreeSpaceNumberRule) {
  EXPECT_EQ(FreeSpaceText(1.0f, '.'), "1");
  EXPECT_EQ(FreeSpaceText(2.5f, ','), "2,5");
  EXPECT_EQ(ParseFreeSpace("-5", '.'), -5.0f);
  EXPECT_EQ(ParseFreeSpace("2,5", ','), 2.5f);
  EXPECT_FALSE(ParseFreeSpace("abc", '.'));
  EXPECT_FALSE(ParseFreeSpace("", '.'));
  // A valid number, but beyond the range of a float.
  EXPECT_FALSE(ParseFreeSpace("1e300", '.'));

  // A text of letters is refused at OK with a message; the limit is kept.
  OptionsType o;
  o.FreeSpaceLimit = 7;
  OptionForm f = LoadOptionForm(o, Ctx());
  f["txtFreeSpaceLimit"].text = "lots";
  auto fault = CheckOptionForm(f, Ctx());
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->control, "txtFreeSpaceLimit");
  EXPECT_EQ(fault->message, kFreeSpaceNotNumber);
  // Storing skips a text that is not a number, so the 7 stays even if the check's result is
  // ignored. A negative limit is a number and passes both.
  StoreOptionForm(f, o, Ctx());
  EXPECT_EQ(o.FreeSpaceLimit, 7.0f);
  f["txtFreeSpaceLimit"].text = "-5";
  EXPECT_FALSE(CheckOptionForm(f, Ctx()));
  StoreOptionForm(f, o, Ctx());
  EXPECT_EQ(o.FreeSpaceLimit, -5.0f);
}

TEST_F(OptionsFormTests, DriveRuleKeepsMountPointsAndMapsOldLetters) {
  const std::string data = "/home/eng/Documents/My Data/Galvora";
  struct Case {
    std::string stored, shown;
  };
  // What is not a mount point, whether an old letter, a folder no longer mounted or a blank, shows
  // the mount point that holds the data folder.
  const Case cases[] = {
      {"/mnt/lab data", "/mnt/lab data"},  // a mount point names itself
      {"C", "/home"},                      // an old letter: the data folder's file system
      {"D", "/home"},
      {"/gone", "/home"},                  // no longer mounted
      {" ", "/home"},
  };
  for (const auto& k : cases) EXPECT_EQ(DriveShown(k.stored, kMounts, data), k.shown) << k.stored;
  // Whole path parts are compared: /homework begins with the letters of /home but does not lie in
  // it, which leaves the root.
  EXPECT_EQ(MountPointOf("/homework/x", kMounts), "/");
  EXPECT_EQ(MountPointOf("/home", kMounts), "/home");
}

TEST_F(OptionsFormTests, ListPositionOutsideItsListOpensAsTheRestoreEntry) {
  LoadOptions();
  OptionsType o = Options();
  // Positions past the end of a list and below its start; each opens as the restore entry of its
  // own control.
  o.PerformanceIndex = 7;
  o.TemperatureUnit = -1;
  o.MaxRtPoints = 99;
  o.GraphColourScheme = 12;
  o.GraphBackColour = 0x010203;
  OptionForm f = LoadOptionForm(o, Ctx());
  EXPECT_EQ(f["cboPerformance"].value, 2);
  EXPECT_EQ(f["cboTempUnit"].value, 0);
  EXPECT_EQ(f["cboMaxRtPoints"].value, 2);
  // An unknown scheme opens as "Custom" with the stored colours.
  EXPECT_EQ(f["cboScheme"].value, kCustomScheme);
  EXPECT_EQ(f["btnBackground"].value, 0x010203);
  // OK writes what is shown, so the invalid positions are replaced by valid ones in the options.
  StoreOptionForm(f, o, Ctx());
  EXPECT_EQ(o.PerformanceIndex, 2);
  EXPECT_EQ(o.TemperatureUnit, 0);
  EXPECT_EQ(o.GraphColourScheme, kCustomScheme);
  EXPECT_EQ(o.GraphBackColour, 0x010203);
}

TEST_F(OptionsFormTests, RestoreDefaultsGivesTheRestoreColumn) {
  LoadOptions();
  OptionsType o = Options();
  // Every option is moved off its loaded value first, so that a control the restore forgets is
  // more likely to show.
  for (const auto& c : OptionControls()) ChangeOption(c, o);
  OptionForm f = LoadOptionForm(o, Ctx());
  // The context decides three results below: the decimal comma gives the semicolon, and the folder
  // /data/Galvora, which lies under no mount point but the root, gives both the drive and the
  // place of the graph file.
  RestoreOptionForm(f, Ctx("/data/Galvora", ','));
  for (const auto& c : OptionControls())
    if (c.kind == ControlKind::Check || c.kind == ControlKind::List) {
      EXPECT_EQ(f[c.name].value, c.restore) << c.name;
    }
  EXPECT_EQ(f["cboSepChar"].text, ";");
  EXPECT_EQ(f["txtFreeSpaceLimit"].text, "1");
  EXPECT_EQ(f["drvMonitor"].text, "/");
  EXPECT_EQ(f["txtDataFolder"].text, "/srv/lab data");  // not touched
  EXPECT_EQ(f["txtDefaultGraphFile"].text, "/data/Galvora/default.gra");
  EXPECT_EQ(f["btnBackground"].value, 0xFFFFFF);
  EXPECT_EQ(f["btnTextAxes"].value, 0x000000);
  EXPECT_EQ(f["btnCursor"].value, 0x008000);
  EXPECT_EQ(f["btnGrid"].value, 0xFFFF00);
}

TEST_F(OptionsFormTests, FirstOkOnAFreshInstallationStoresDarkOnLightColours) {
  LoadOptions();
  // The loaded cursor and grid colours differ from those the panels show for the scheme. OK stores
  // the panels, so the options change although the user touched nothing.
  EXPECT_EQ(Options().GraphCursorColour, 0x00FF00);
  EXPECT_EQ(Options().GraphGridColour, 0xFFFF80);
  OptionForm f = LoadOptionForm(Options(), Ctx());
  StoreOptionForm(f, Options(), Ctx());
  EXPECT_EQ(Options().GraphCursorColour, 0x008000);
  EXPECT_EQ(Options().GraphGridColour, 0xFFFF00);
}

TEST_F(OptionsFormTests, SchemesAndCaptions) {
  OptionsType stored;
  stored.GraphBackColour = 1;
  stored.GraphTextColour = 2;
  stored.GraphCursorColour = 3;
  stored.GraphGridColour = 4;
  struct Case {
    int index;
    SchemeColours colours;
  };
  // Colours stand in the order background, text, cursor, grid. Schemes 0 to 5 are fixed; 6 is
  // "Custom" and returns the stored four, here 1 to 4.
  const Case cases[] = {
      {0, {0xFFFFFF, 0x000000, 0x008000, 0xFFFF00}}, {1, {0x000000, 0xFFFFFF, 0x0080FF, 0x800000}},
      {2, {0x800000, 0xFFFFFF, 0xFFFFFF, 0x808080}}, {3, {0xC0FFFF, 0x800000, 0x008000, 0x80FFFF}},
      {4, {0x000000, 0x00FF00, 0x0080FF, 0x008000}}, {5, {0x400000, 0xFFFF80, 0xFF0000, 0xFFFF80}},
      {6, {1, 2, 3, 4}},
  };
  for (const auto& k : cases) EXPECT_EQ(ColoursOfScheme(k.index, stored), k.colours) << k.index;
  // Positions on either side of 0 to 6 give no colours at all, which is how ApplyScheme comes to
  // refuse them below.
  EXPECT_FALSE(ColoursOfScheme(-1, stored));
  EXPECT_FALSE(ColoursOfScheme(7, stored));

  // "Bad scheme" leaves the panels as they are.
  OptionForm f;
  ApplyScheme(f, 3, stored);
  EXPECT_FALSE(ApplyScheme(f, 7, stored));
  EXPECT_EQ(f["btnBackground"].value, 0xC0FFFF);
  // "Soft tone" then "Custom" shows the stored colours.
  ApplyScheme(f, kCustomScheme, stored);
  EXPECT_EQ(f["btnGrid"].value, 4);

  // A black panel gets a white caption. The other two, though nearly as dark, get a black one: the
  // test is for exact black, not for brightness.
  EXPECT_EQ(CaptionColourFor(0x000000), 0xFFFFFF);
  EXPECT_EQ(CaptionColourFor(0x400000), 0x000000);
  EXPECT_EQ(CaptionColourFor(0x000001), 0x000000);
}

TEST_F(OptionsFormTests, EnablingRules) {
  OptionForm f;
  f["chkMonitorDiskSpace"].value = 0;
  f["chkShowNewGraph"].value = 1;
  f["chkEngCursor"].value = 1;
  for (const auto& d : OptionDependants().at("chkMonitorDiskSpace")) EXPECT_FALSE(ControlEnabled(f, d)) << d;
  EXPECT_TRUE(ControlEnabled(f, "chkPromptForGraphSetup"));
  // This rule runs the other way round: a ticked chkEngCursor disables its dependant.
  EXPECT_FALSE(ControlEnabled(f, "cboCursorDecimalPlaces"));
  EXPECT_TRUE(ControlEnabled(f, "chkMonitorDiskSpace"));

  // "Show a new graph" off clears the two graph boxes; on again leaves them off.
  f["chkShowSecondGraph"].value = 1;
  f["chkShowThirdGraph"].value = 1;
  f["chkPromptForGraphSetup"].value = 1;
  f["chkShowNewGraph"].value = 0;
  MasterChanged(f, "chkShowNewGraph");
  EXPECT_EQ(f["chkShowSecondGraph"].value, 0);
  EXPECT_EQ(f["chkShowThirdGraph"].value, 0);
  // Clearing is for the two graph boxes only. The prompt box is disabled along with them but keeps
  // its tick.
  EXPECT_EQ(f["chkPromptForGraphSetup"].value, 1);
  EXPECT_FALSE(ControlEnabled(f, "chkPromptForGraphSetup"));
  f["chkShowNewGraph"].value = 1;
  MasterChanged(f, "chkShowNewGraph");
  EXPECT_EQ(f["chkShowSecondGraph"].value, 0);
  EXPECT_TRUE(ControlEnabled(f, "chkShowThirdGraph"));

  // Opening with the master off keeps the dependants' stored values.
  OptionsType o;
  o.ShowNewGraph = false;
  o.ShowThirdGraph = true;
  // Loading does not apply MasterChanged, so opening the dialog and pressing OK cannot lose a
  // dependant's stored tick.
  OptionForm opened = LoadOptionForm(o, Ctx());
  EXPECT_EQ(opened["chkShowThirdGraph"].value, 1);
  EXPECT_FALSE(ControlEnabled(opened, "chkShowThirdGraph"));
}

TEST_F(OptionsFormTests, CtrlTabWrapsAfterTheLastTab) {
  EXPECT_EQ(NextOptionsTab(0), 1);
  EXPECT_EQ(NextOptionsTab(4), 5);
  EXPECT_EQ(NextOptionsTab(5), 0);
}
