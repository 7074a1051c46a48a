// The experiment editor's model: tree rows and keys, Edit captions, data
// and impedance file names, Save and Save As, loading repairs, Delete and
// drop.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "experimenteditor/ExpEditor.h"
#include "experimenteditor/ExpChannel.h"
#include "experimenteditor/ExpSafety.h"
#include "experimenteditor/ExpSetPoints.h"
#include "shared/Resources.h"
#include "hardware/System.h"
#include "shared/GnrlFunc.h"
#include "shared/Options.h"

using expedit::ExpEditor;
using platform::MsgResult;

namespace {

class ExpEditorTest : public exptest::EditorFixture {
 protected:
  static void NameUnit(ExperimentClass& e, int slot, const std::string& name) {
    e.UnitAt(slot).SetName(name);
    e.UnitAt(slot).SetUniqueId("U" + std::to_string(slot));
  }
  // Safety limit switched on so validation asks nothing.
  static void Guard(ExperimentClass& e) { e.SetSafetyVoltageUpperEnabled(-1); }
};

// Keys of the rows with their parents, in the tree's order.
std::vector<std::string> Keys(const std::vector<expedit::TreeRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.key + "<" + r.parentKey + ":" + r.icon);
  return out;
}

TEST_F(ExpEditorTest, EmptyExperimentShowsOnlyTheRootWithItsHint) {
  ExperimentClass e;
  auto rows = expedit::BuildTreeRows(e);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, expedit::kNoHardwareText);
}

TEST_F(ExpEditorTest, TreeRowsPlaceChannelsAuxChannelsAndItemsUnderTheirParents) {
  ExperimentClass e;
  NameUnit(e, 1, "Unit B");
  UnitClass& u = e.UnitAt(1);
  u.MainChannelAt(2).SetConfigured(true);
  u.MainChannelAt(2).SetScheduleFilename("\\cycle.tsc  ");
  u.SetOptionCard(1);
  u.AuxTChannelAt(2).SetThermocouple(1);
  u.AuxVChannelAt(11).SetUsedWithMainChannel(3);  // under channel slot 2
  u.AuxVChannelAt(3).SetUsedWithMainChannel(9);   // no such channel: left out
  NameUnit(e, 3, "Unit no options");
  e.UnitAt(3).AuxTChannelAt(0).SetThermocouple(1);  // option card 0: not shown

  auto fra = [&](int slot, int unit, int ch) {
    e.FraAt(slot).SetName("FRA" + std::to_string(slot));
    e.FraAt(slot).SetAssignedToUnit(static_cast<int16_t>(unit));
    e.FraAt(slot).SetAssignedToMainChannel(static_cast<int16_t>(ch));
  };
  fra(5, -1, -1);     // system-wide: under the root
  fra(6, 1, -1);      // unit-wide
  fra(7, 1, 2);       // on a channel
  fra(8, 1000, 0);    // in store
  fra(9, 4, 0);       // unit slot without a name
  e.TemperatureControllerAt(0).SetName("Chamber");
  e.TemperatureControllerAt(0).SetAssignedToUnit(1);
  e.TemperatureControllerAt(0).SetAssignedToMainChannel(2);
  e.TemperatureControllerAt(1).SetName("Wrong chamber");
  e.TemperatureControllerAt(1).SetAssignedToUnit(1000);
  e.TemperatureControllerAt(1).SetAssignedToMainChannel(-1);
  e.PowerBoosterAt(2).SetName("Booster");
  e.PowerBoosterAt(2).SetAssignedToUnit(1);
  e.PowerBoosterAt(2).SetAssignedToMainChannel(2);
  e.PowerBoosterAt(3).SetName("System booster");
  e.PowerBoosterAt(3).SetAssignedToUnit(-1);
  e.PowerBoosterAt(3).SetAssignedToMainChannel(0);

  ui.ExpectMsg("temperature controller is incorrectly assigned as 'system wide' (-1)");
  ui.ExpectMsg("Power Booster is incorrectly assigned as 'system wide' (-1)");
  auto rows = expedit::BuildTreeRows(e);

  // Children of btu01mch02 in their order, then the whole key set.
  std::vector<std::string> underChannel;
  for (const auto& r : rows)
    if (r.parentKey == "btu01mch02") underChannel.push_back(r.key);
  EXPECT_EQ(underChannel, (std::vector<std::string>{"btu01mch02sch", "btu01opt02", "btu01opv11", "fra07", "tmp00",
                                                    "boo02"}));
  auto keys = Keys(rows);
  auto has = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EXPECT_TRUE(has("pc<:pc"));
  EXPECT_TRUE(has("btu01<pc:btu"));
  EXPECT_TRUE(has("btu01mch00<btu01:mainoff"));
  EXPECT_TRUE(has("btu01mch02<btu01:main"));
  EXPECT_TRUE(has("btu03mch07<btu03:mainoff"));
  EXPECT_TRUE(has("fra05<pc:fra"));
  EXPECT_TRUE(has("fra06<btu01:fra"));
  for (const char* absent : {"fra08", "fra09", "tmp01", "boo03", "btu01opv03", "btu03opt00"})
    for (const auto& k : keys) EXPECT_NE(k.rfind(absent, 0), 0u) << absent;
  // The unit's analyser follows its eight channels; the root's follows the units.
  std::vector<std::string> underUnit, underRoot;
  for (const auto& r : rows) {
    if (r.parentKey == "btu01") underUnit.push_back(r.key);
    if (r.parentKey == "pc") underRoot.push_back(r.key);
  }
  EXPECT_EQ(underUnit.back(), "fra06");
  EXPECT_EQ(underUnit.size(), 9u);
  EXPECT_EQ(underRoot, (std::vector<std::string>{"btu01", "btu03", "fra05"}));
  std::map<std::string, std::string> texts;
  for (const auto& r : rows) texts[r.key] = r.text;
  EXPECT_EQ(texts["btu01mch02sch"], "\\cycle.tsc");
  EXPECT_EQ(texts["btu01mch02"], "Main Channel 3");
  EXPECT_EQ(texts["btu01opv11"], "Auxiliary Voltage Channel 12");
  EXPECT_EQ(texts["btu01opt02"], "Auxiliary Temperature Channel 3");
  EXPECT_EQ(texts["pc"], "Host PC");
}

TEST(ExpEditorRules, EditCaptionByKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"pc", "Edit"},
      {"btu00", "Edit Unit"},
      {"btu11", "Edit Unit"},
      {"btu00mch03", "Select Schedule"},
      {"btu00mch03sch", "Edit Schedule"},
      {"btu01opt02", "Edit"},
      {"btu01opv15", "Edit"},
      {"fra05", "Edit FRA"},
      {"tmp00", "Edit"},
      {"boo95", "Edit"},
  };
  for (const auto& [key, caption] : cases) EXPECT_EQ(expedit::EditCaption(key), caption) << key;
}

TEST(ExpEditorRules, ImpedanceFileAndRefusedDataFileNames) {
  const std::pair<const char*, const char*> fra[] = {
      {"/data/run.1.dat", "/data/run.1.fra"},
      {"/data.2024/cell", "/data.2024/cell.fra"},
      {"\\cell.a.dat", "\\cell.a.fra"},
      {"C:\\My Data\\run 1.dat", "C:\\My Data\\run 1.fra"},
  };
  for (const auto& [data, out] : fra) EXPECT_EQ(expedit::FraFileFor(data), out) << data;
  // Only an extension "fra", in any case, is refused.
  const std::pair<const char*, bool> refused[] = {
      {"/d/cell.fra", true}, {"/d/cell.FRA", true}, {"/d/cell.Fra", true}, {"/d/myinfra", false},
      {"/d/cell.dat", false}, {"/d.fra/cell", false}, {"/d/cell.fra.dat", false},
  };
  for (const auto& [name, out] : refused) EXPECT_EQ(expedit::HasFraExtension(name), out) << name;
}

TEST_F(ExpEditorTest, NewEditorCopiesEverySlotWithChannelsOffAndCountsAsSaved) {
  TheSystem().UnitAt(0).SetName("Sys unit");
  TheSystem().UnitAt(0).MainChannelAt(1).SetConfigured(true);
  TheSystem().UnitAt(0).MainChannelAt(1).SetScheduleFilename("x.tsc");
  TheSystem().FraAt(3).SetName("FRA");
  TheSystem().SetUnitCount(1);
  ExpEditor ed;
  ed.SetDefaults();
  ed.AddAllSystemHardware();
  ExperimentClass& e = ed.Experiment();
  EXPECT_EQ(TrimString(e.UnitAt(0).Name()), "Sys unit");
  EXPECT_EQ(TrimString(e.FraAt(3).Name()), "FRA");
  EXPECT_EQ(e.UnitCount(), 1);
  for (int c = 0; c < 8; ++c) {
    auto& ch = e.UnitAt(0).MainChannelAt(c);
    EXPECT_FALSE(ch.Configured());
    EXPECT_EQ(TrimString(ch.ScheduleFilename()), "");
    EXPECT_FLOAT_EQ(ch.Volume(), 1.0f);
    EXPECT_TRUE(ch.WeGrounded());
  }
  EXPECT_FLOAT_EQ(e.SafetyTemperatureUpperLimit(), 373.15f);
  EXPECT_FLOAT_EQ(e.RampRate(), 10.0f / 60.0f);
  EXPECT_FALSE(ed.UnsavedChanges);
  // The system's own channel is untouched.
  EXPECT_TRUE(TheSystem().UnitAt(0).MainChannelAt(1).Configured());
}

TEST_F(ExpEditorTest, SaveAsProposals) {
  struct Case {
    std::string comment, dataFile;
    std::vector<std::string> existing;
    std::string exp, data, fra;
  };
  const std::string d = dir.Path();
  const Case cases[] = {
      // A chosen data file is kept, whatever the comment.
      {"Cycle test at 25C run 2", d + "/mine.dat", {}, d + "/Cycle test at 25.exp", d + "/mine.dat",
       d + "/mine.fra"},
      {"", d + "/run.1.dat", {"Exp1.exp"}, d + "/Exp1.exp", d + "/run.1.dat", d + "/run.1.fra"},
      {"a/b:c", "", {}, d + "/abc.exp", d + "/abc.dat", d + "/abc.fra"},
      // Only removed characters: the Exp n names.
      {"/:*?", "", {"Exp1.dat"}, d + "/Exp2.exp", d + "/Exp2.dat", d + "/Exp2.fra"},
      {"", "", {"Exp1.dat", "Exp2.exp"}, d + "/Exp3.exp", d + "/Exp3.dat", d + "/Exp3.fra"},
  };
  for (const auto& c : cases) {
    testsupport::TempDir fresh;
    Project().SetDataDefaultFileName(fresh / "x.dat");
    Project().SetExperimentDefaultFileName(fresh / "x.exp");
    for (const auto& f : c.existing) fresh.Write(f, "x");
    ExpEditor ed;
    ed.SetComment(c.comment);
    if (!c.dataFile.empty()) ed.SetChosenDataFile(c.dataFile);
    auto p = ed.ProposeNames();
    auto swap = [&](std::string s) { return s.replace(0, d.size(), fresh.Path()); };
    auto fix = [&](const std::string& s) { return s.rfind(d, 0) == 0 && c.dataFile != s ? swap(s) : s; };
    EXPECT_EQ(p.expFile, swap(c.exp)) << c.comment;
    EXPECT_EQ(p.dataFile, fix(c.data)) << c.comment;
    EXPECT_EQ(p.fraFile, c.dataFile.empty() ? swap(c.fra) : c.fra) << c.comment;
  }
}

TEST_F(ExpEditorTest, RefusedDataFileKeepsTheOldOneButMarksUnsaved) {
  ExpEditor ed;
  ASSERT_TRUE(ed.SetChosenDataFile(dir / "cell.dat"));
  ed.UnsavedChanges = false;
  ui.ExpectMsg("The filename must not use an 'FRA' extension!");
  EXPECT_FALSE(ed.SetChosenDataFile(dir / "cell.FRA"));
  EXPECT_EQ(ed.DataFile(), dir / "cell.dat");
  EXPECT_TRUE(ed.UnsavedChanges);
  // Cancel in the dialog still marks the editor changed.
  ed.UnsavedChanges = false;
  ui.ExpectSave("");
  ed.ChooseDataFile();
  EXPECT_TRUE(ed.UnsavedChanges);
}

TEST_F(ExpEditorTest, ValidEntriesShowsEveryFailedCheckInOrder) {
  ExpEditor ed;
  ed.SetComment("Cell [A]");
  ui.ExpectMsg("square bracket").ExpectMsg("You must choose a data filename").ExpectMsg("You have not set any safety limits");
  EXPECT_FALSE(ed.ValidEntries());
  EXPECT_TRUE(ed.invalid.comment);
  EXPECT_TRUE(ed.invalid.dataFile);
  EXPECT_EQ(ui.beeps, 2);
  // A charge limit alone still warns, but the write may go ahead.
  ExpEditor ok;
  ok.SetChosenDataFile(dir / "a.dat");
  ok.Experiment().SetSafetyChargeUpperEnabled(-1);
  ui.ExpectMsg("You have not set any safety limits");
  EXPECT_TRUE(ok.ValidEntries());
}

TEST_F(ExpEditorTest, SaveAsWritesFilesTheProjectAndLoadsBack) {
  ExpEditor ed;
  ed.SetDefaults();
  NameUnit(ed.Experiment(), 0, "Unit A");
  Guard(ed.Experiment());
  ed.SetComment("first run");
  ASSERT_TRUE(ed.SetChosenDataFile(dir / "run.1.dat"));
  const std::string target = dir / "saved";  // written as typed, no extension added
  ui.ExpectSave(target);
  ed.SaveAs();
  EXPECT_FALSE(ed.UnsavedChanges);
  EXPECT_EQ(ed.Caption, "Experiment Editor - '" + TrimPath(target) + "'");
  EXPECT_EQ(TrimString(ed.Experiment().LastSaveLocation()), target);
  EXPECT_EQ(Project().ExperimentCount(), 1);

  ExperimentClass back;
  ASSERT_TRUE(back.Load(target));
  EXPECT_EQ(TrimString(back.Comment()), "first run");
  EXPECT_EQ(TrimString(back.DataFile()), dir / "run.1.dat");
  EXPECT_EQ(TrimString(back.FraFile()), dir / "run.1.fra");
  EXPECT_EQ(TrimString(back.FileId()), "Galvora_Experiment");
  EXPECT_EQ(TrimString(back.version()), "11");
  EXPECT_EQ(back.SafetyVoltageUpperEnabled(), -1);

  // Later saves go to the same file without asking.
  ed.SetComment("second");
  ed.SaveExp();
  EXPECT_FALSE(ed.UnsavedChanges);
  ASSERT_TRUE(back.Load(target));
  EXPECT_EQ(TrimString(back.Comment()), "second");
}

// The editor announces each change of its unsaved mark, which its window's
// Close button follows: every edit that marks it, every save that clears
// it, and nothing for an edit while it is marked already.
TEST_F(ExpEditorTest, UnsavedChangesAreAnnouncedAsTheyChange) {
  ExpEditor ed;
  ed.SetDefaults();
  NameUnit(ed.Experiment(), 0, "Unit A");
  Guard(ed.Experiment());
  ASSERT_FALSE(ed.UnsavedChanges);
  int announced = 0;
  platform::Connection c = ed.UnsavedChanges.Changed().Connect([&] { ++announced; });
  const std::string target = dir / "announced.exp";
  struct Step {
    const char* what;
    std::function<void()> act;
    bool unsaved;
    int announcements;
  };
  const std::vector<Step> steps = {
      {"a new comment", [&] { ed.SetComment("first run"); }, true, 1},
      {"the same comment", [&] { ed.SetComment("first run"); }, true, 0},
      {"a data file while marked", [&] { ASSERT_TRUE(ed.SetChosenDataFile(dir / "run.dat")); }, true, 0},
      {"Save As", [&] { ui.ExpectSave(target); ed.SaveAs(); }, false, 1},
      {"Delete on a unit", [&] { ed.DeleteKey("btu00"); }, true, 1},
      {"Save", [&] { ed.SaveExp(); }, false, 1},
      {"a refused data file",
       [&] {
         ui.ExpectMsg("The filename must not use an 'FRA' extension!");
         EXPECT_FALSE(ed.SetChosenDataFile(dir / "run.fra"));
       },
       true, 1},
      {"Save again", [&] { ed.SaveExp(); }, false, 1},
  };
  for (const Step& s : steps) {
    announced = 0;
    s.act();
    ui.VerifyAllShown();
    EXPECT_EQ(bool(ed.UnsavedChanges), s.unsaved) << s.what;
    EXPECT_EQ(announced, s.announcements) << s.what;
  }
}

TEST_F(ExpEditorTest, FailedWriteChangesNothingAndClosingStillAsks) {
  ExpEditor ed;
  Guard(ed.Experiment());
  ed.SetComment("Comment");
  const std::string badTarget = dir / "no such folder/x.exp";
  ui.ExpectSave(badTarget).ExpectMsg("An error has occurred whilst trying to save the experiment");
  ed.SaveAs();
  EXPECT_TRUE(ed.UnsavedChanges);
  EXPECT_EQ(ed.Caption, "Experiment Editor");
  EXPECT_EQ(TrimString(ed.Experiment().LastSaveLocation()), "");
  EXPECT_EQ(Project().ExperimentCount(), 0);
  EXPECT_EQ(ed.DataFile(), "");  // the proposal was not applied

  // Closing asks; Yes runs Save As again; cancelling its dialog keeps the window.
  ui.ExpectMsg("Do you wish to save this experiment?", MsgResult::Yes).ExpectSave("");
  EXPECT_FALSE(ed.QueryClose());
  ui.ExpectMsg("Do you wish to save this experiment?", MsgResult::Cancel);
  EXPECT_FALSE(ed.QueryClose());
  ui.ExpectMsg("Do you wish to save this experiment?", MsgResult::No);
  EXPECT_TRUE(ed.QueryClose());
  Options().WarnUnsavedFile = false;
  EXPECT_TRUE(ed.QueryClose());
}

TEST_F(ExpEditorTest, SaveAsWithCommentKeepsTheChosenDataFileWhenStopped) {
  ExpEditor ed;
  Guard(ed.Experiment());
  ed.SetChosenDataFile(dir / "chosen.dat");
  ed.SetComment("Cycle test at 25C run 2");
  ui.ExpectSave("");
  ed.SaveAs();
  EXPECT_EQ(ed.DataFile(), dir / "chosen.dat");
  ui.ExpectSave(dir / "a.exp");
  ed.SaveAs();
  ExperimentClass back;
  ASSERT_TRUE(back.Load(dir / "a.exp"));
  EXPECT_EQ(TrimString(back.DataFile()), dir / "chosen.dat");
  EXPECT_EQ(TrimString(back.FraFile()), dir / "chosen.fra");
}

TEST_F(ExpEditorTest, LoadingRepairsAndCommentMarkUnsaved) {
  struct Case {
    std::string comment;
    bool missingSchedule, missingFolder, unsaved;
  };
  const Case cases[] = {
      {"", false, false, false},
      {"note", false, false, true},
      {"", true, false, true},
      {"", false, true, true},
  };
  for (const auto& c : cases) {
    ExperimentClass e;
    NameUnit(e, 0, "Unit A");
    TheSystem().UnitAt(0).Copy(e.UnitAt(0));
    const std::string sched = dir.Write("s.tsc", "x");
    e.UnitAt(0).MainChannelAt(1).SetConfigured(true);
    e.UnitAt(0).MainChannelAt(1).SetScheduleFilename(c.missingSchedule ? dir / "gone.tsc" : sched);
    e.SetComment(c.comment);
    e.SetDataFile(c.missingFolder ? dir / "gone/d.dat" : dir / "d.dat");
    e.SetFileId("Galvora_Experiment");
    e.SetVersion("11");
    const std::string path = dir / "load.exp";
    ASSERT_TRUE(e.Save(path));
    if (c.missingFolder) ui.ExpectMsg("The data file path referenced by this experiment is no longer valid");
    if (c.missingSchedule) ui.ExpectMsg("The following schedule files could not be found...");
    ExpEditor ed;
    ASSERT_TRUE(ed.AutoLoadFile(path));
    EXPECT_EQ(ed.UnsavedChanges, c.unsaved) << c.comment << c.missingSchedule << c.missingFolder;
    EXPECT_EQ(ed.Caption, "Experiment Editor - '" + TrimPath(path) + "'");
    EXPECT_EQ(ed.Experiment().UnitAt(0).MainChannelAt(1).Configured(), !c.missingSchedule);
    EXPECT_EQ(ed.DataFile().empty(), c.missingFolder);
  }
}

TEST_F(ExpEditorTest, UpdateHardwarePairsItemsByIdAndAsksPerItem) {
  auto sysUnit = [&](int slot, const std::string& id) {
    TheSystem().UnitAt(slot).SetName("Unit " + id);
    TheSystem().UnitAt(slot).SetUniqueId(id);
  };
  auto expUnit = [&](ExpEditor& ed, int slot, const std::string& id) {
    ed.Experiment().UnitAt(slot).SetName("Unit " + id);
    ed.Experiment().UnitAt(slot).SetUniqueId(id);
    ed.Experiment().SetUnitCount(static_cast<int16_t>(ed.Experiment().UnitCount() + 1));
  };
  const char* remove = "Would you like to remove it from your experiment?";

  {  // A unit and two analysers only the list has: three questions, in order.
    ResetTheSystem();
    sysUnit(0, "btu01");
    TheSystem().FraAt(0).SetName("FRA A");
    TheSystem().FraAt(0).SetUniqueId("fra0");
    TheSystem().FraAt(1).SetName("FRA B");
    TheSystem().FraAt(1).SetUniqueId("fra1");
    TheSystem().UnitAt(0).MainChannelAt(2).SetConfigured(true);
    ExpEditor ed;
    ui.ExpectMsg("Unit btu01 () - IP Address", MsgResult::Yes)
        .ExpectMsg("FRA A", MsgResult::Yes)
        .ExpectMsg("FRA B", MsgResult::Yes);
    ed.UpdateHardware();
    EXPECT_EQ(ed.Experiment().UnitCount(), 1);
    EXPECT_EQ(ed.Experiment().FraCount(), 2);
    EXPECT_FALSE(ed.Experiment().UnitAt(0).MainChannelAt(2).Configured());
    EXPECT_TRUE(ed.UnsavedChanges);
  }
  {  // The unit the experiment holds in slot 0 sits in slot 1 of the list:
     // it is not offered a second time.
    ResetTheSystem();
    sysUnit(0, "btu01");
    sysUnit(1, "btu02");
    ExpEditor ed;
    expUnit(ed, 0, "btu02");
    ed.UpdateHardware();
    EXPECT_TRUE(TrimString(ed.Experiment().UnitAt(1).Name()).empty());
    EXPECT_EQ(ed.Experiment().UnitCount(), 1);
  }
  {  // An item the list lacks: No keeps it (with the information box), Yes
     // blanks it.
    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
      ResetTheSystem();
      ExpEditor ed;
      expUnit(ed, 3, "gone");
      ui.ExpectMsg(remove, answer);
      if (answer == MsgResult::No) ui.ExpectMsg("not in your hardware list");
      ed.UpdateHardware();
      EXPECT_EQ(TrimString(ed.Experiment().UnitAt(3).Name()).empty(), answer == MsgResult::Yes);
      EXPECT_EQ(ed.Experiment().UnitCount(), answer == MsgResult::Yes ? 0 : 1);
      if (answer == MsgResult::Yes) {
        EXPECT_EQ(TrimString(ed.Experiment().UnitAt(3).UniqueId()), "0");
      }
    }
  }
  {  // Slots that match in place and id: no question, nothing changed.
    ResetTheSystem();
    sysUnit(0, "btu01");
    ExpEditor ed;
    ed.AddAllSystemHardware();
    ed.UpdateHardware();
    EXPECT_FALSE(ed.UnsavedChanges);
  }
}

TEST_F(ExpEditorTest, SafetyLimitChecks) {
  struct Case {
    std::array<const char*, 6> text;
    std::array<bool, 6> on;
    bool boosters;
    int16_t tempUnit;
    bool ok;
    const char* message;  // first message expected, or nullptr
  };
  const std::array<bool, 6> none{};
  const Case cases[] = {
      {{"10", "0", "4", "0", "100", "0"}, none, false, 0, true, nullptr},
      {{"12.6", "0", "4", "0", "100", "0"}, none, false, 0, false, "The upper voltage limit must be between -4 and 12.5"},
      {{"50", "0", "50", "-50", "100", "0"}, none, true, 0, true, nullptr},
      {{"50", "0", "101", "0", "100", "0"}, none, true, 0, false, "The upper current limit must be between -100 and 100"},
      {{"10", "0", "4", "0", "2001", "0"}, none, false, 0, false,
       "The upper temperature limit must be between -273.15 and 2000"},
      {{"10", "0", "4", "0", "3600", "-400"}, none, false, 1, true, nullptr},
      {{"10", "0", "4", "0", "2400", "-1"}, none, false, 2, false, "The lower temperature limit must be between 0 and 2500"},
      {{"x", "0", "4", "0", "100", "0"}, none, false, 0, false, "You must enter a number for the upper voltage limit"},
      // A lower limit above its upper one is refused only when both are on.
      {{"3", "5", "4", "0", "100", "0"}, {true, true, false, false, false, false}, false, 0, false,
       "The lower voltage limit (5) must not be above the upper voltage limit (3)"},
      {{"3", "5", "4", "0", "100", "0"}, {true, false, false, false, false, false}, false, 0, true, nullptr},
      {{"10", "0", "1", "2", "100", "0"}, {false, false, true, true, false, false}, false, 0, false,
       "The lower current limit (2) must not be above the upper current limit (1)"},
  };
  for (const auto& c : cases) {
    Options().TemperatureUnit = c.tempUnit;
    expedit::SafetyForm f;
    for (size_t r = 0; r < 6; ++r) {
      f.text[r] = c.text[r];
      f.on[r] = c.on[r];
    }
    f.haveBoosters = c.boosters;
    if (c.message) ui.ExpectMsg(c.message);
    EXPECT_EQ(expedit::ValidSafetyEntries(f), c.ok) << c.text[0] << " " << c.text[4];
    ui.VerifyAllShown();
  }
}

TEST_F(ExpEditorTest, SafetyFormRoundTripsInThePreferredUnitAndDecidesBoostersPerUse) {
  ExperimentClass e;
  e.SetSafetyTemperatureUpperEnabled(-1);
  e.SetSafetyTemperatureUpperLimit(373.15f);
  e.SetSafetyTemperatureLowerLimit(273.15f);
  Options().TemperatureUnit = 1;
  auto f = expedit::SafetyFromExperiment(e);
  EXPECT_EQ(f.text[expedit::kTHi], "212");
  EXPECT_TRUE(f.on[expedit::kTHi]);
  EXPECT_FALSE(f.haveBoosters);
  e.SetPowerBoosterCount(1);
  EXPECT_TRUE(expedit::SafetyFromExperiment(e).haveBoosters);
  f.text[expedit::kTLo] = "50";
  f.on[expedit::kVHi] = true;
  expedit::SafetyToExperiment(f, e);
  EXPECT_NEAR(e.SafetyTemperatureLowerLimit(), 283.15f, 1e-3);
  EXPECT_NEAR(e.SafetyTemperatureUpperLimit(), 373.15f, 1e-3);
  EXPECT_EQ(e.SafetyVoltageUpperEnabled(), -1);
}

TEST_F(ExpEditorTest, CopyChannelToSeveralTargetsIncludingTheSource) {
  ExpEditor ed;
  NameUnit(ed.Experiment(), 0, "Unit A");
  NameUnit(ed.Experiment(), 2, "Unit C");
  auto ch = [&](int u, int c) -> MainChannelClass& { return ed.Experiment().UnitAt(u).MainChannelAt(c); };
  ch(0, 1).SetConfigured(true);
  ch(0, 1).SetScheduleFilename("src.tsc");
  ch(0, 1).SetWeight(2.5f);
  ch(2, 7).SetVolume(9.0f);
  ed.UnsavedChanges = false;
  ed.CopyChannel({0, 1}, {{0, 0}, {0, 1}, {2, 7}});
  for (auto [u, c] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{2, 7}}) {
    EXPECT_TRUE(ch(u, c).Configured()) << u << c;
    EXPECT_EQ(TrimString(ch(u, c).ScheduleFilename()), "src.tsc") << u << c;
    EXPECT_FLOAT_EQ(ch(u, c).Weight(), 2.5f) << u << c;
  }
  EXPECT_FALSE(ch(0, 2).Configured());
  EXPECT_TRUE(ed.UnsavedChanges);
}

TEST_F(ExpEditorTest, SetPointsKeepNumbersWhateverTheDecimalSeparator) {
  struct Case {
    std::string decimal;
    int16_t unit;
    float kelvin;
    const char* text;
  };
  const Case cases[] = {
      {",", 0, 298.65f, "25,5'C"},
      {".", 0, 298.65f, "25.5'C"},
      {",", 2, 310.5f, "310,5K"},
      {".", 1, 373.15f, "212'F"},
  };
  for (const auto& c : cases) {
    DecimalChar() = c.decimal;
    Options().TemperatureUnit = c.unit;
    ExperimentClass e;
    e.SetNumTemperaturePoints(2);
    e.SetTemperaturePointIndex(0);
    e.SetTemperaturePoint(c.kelvin);
    e.SetHumidityPoint(40.5f);
    e.SetTemperaturePointIndex(1);
    e.SetTemperaturePoint(c.kelvin + 10);
    auto f = expedit::SetPointsFromExperiment(e);
    ASSERT_EQ(f.temperatures.size(), 2u);
    EXPECT_EQ(expedit::TemperatureText(f.temperatures[0]), c.text);
    ExperimentClass back;
    expedit::SetPointsToExperiment(f, back);
    back.SetTemperaturePointIndex(0);
    EXPECT_NEAR(back.TemperaturePoint(), c.kelvin, 1e-3) << c.text;
    EXPECT_FLOAT_EQ(back.HumidityPoint(), 40.5f);
    back.SetTemperaturePointIndex(1);
    EXPECT_NEAR(back.TemperaturePoint(), c.kelvin + 10, 1e-3) << c.text;
    EXPECT_EQ(back.NumTemperaturePoints(), 2);
  }
  DecimalChar() = ".";
  Options().TemperatureUnit = 0;
  expedit::SetPointForm f;
  f.usingHumidityControl = true;
  struct Refusal {
    int16_t unit;
    float temperature, humidity;
    const char* message;
  } refusals[] = {
      {0, -273.15f, 50, ""},  // absolute zero itself is taken
      {0, -273.2f, 50, "Temperature must be greater than absolute zero (-273.15 'C)"},
      {1, -459.67f, 0, ""},
      {1, -460, 0, "Temperature must be greater than absolute zero (-459.67 'F)"},
      {2, 0, 0, ""},
      {2, -0.5f, 0, "Temperature must be greater than zero Kelvin"},
      {0, 20, 100, ""},
      {0, 20, 100.5f, "Humidity must be between 0 and 100%"},
      {0, 20, -1, "Humidity must be between 0 and 100%"},
  };
  for (const Refusal& c : refusals) {
    Options().TemperatureUnit = c.unit;
    EXPECT_EQ(expedit::CheckNewSetPoint(f, c.temperature, c.humidity), c.message) << c.temperature;
  }
  Options().TemperatureUnit = 0;
  f.usingHumidityControl = false;
  EXPECT_EQ(expedit::CheckNewSetPoint(f, 20, 100.5f), "") << "humidity is not checked without humidity control";
  f.temperatures.assign(100, 20.0f);
  EXPECT_EQ(expedit::CheckNewSetPoint(f, 20, 0), "Sorry, the maximum number of temperature setpoints is 100");
}

TEST_F(ExpEditorTest, TypedSetPointsAreCheckedInOrderBeforeTheyAreAdded) {
  Options().TemperatureUnit = 0;
  DecimalChar() = ",";
  struct Case {
    bool humidityControl;
    const char *temperature, *humidity, *message;
    float addedTemperature, addedHumidity;
  } cases[] = {
      {true, "25,5", "40", "", 25.5f, 40},
      {true, "abc", "x", "Temperature must be numeric", 0, 0},  // the temperature is checked first
      {true, "", "40", "Temperature must be numeric", 0, 0},
      {true, "1E+40", "40", "Temperature must be numeric", 0, 0},  // beyond a single
      {true, "-300", "x", "Temperature must be greater than absolute zero (-273.15 'C)", 0, 0},
      {true, "20", "x", "Humidity must be numeric", 0, 0},
      {true, "20", "100,5", "Humidity must be between 0 and 100%", 0, 0},
      {false, "20", "x", "", 20, 0},  // without humidity control the box does not matter
  };
  for (const Case& c : cases) {
    expedit::SetPointForm f;
    f.usingHumidityControl = c.humidityControl;
    bool information = true;
    EXPECT_EQ(expedit::AddSetPointTexts(f, c.temperature, c.humidity, information), c.message) << c.temperature;
    EXPECT_FALSE(information) << c.temperature;
    if (*c.message) {
      EXPECT_TRUE(f.temperatures.empty()) << c.temperature;
      continue;
    }
    ASSERT_EQ(f.temperatures.size(), 1u) << c.temperature;
    EXPECT_FLOAT_EQ(f.temperatures[0], c.addedTemperature);
    EXPECT_FLOAT_EQ(f.humidities[0], c.addedHumidity);
  }
  DecimalChar() = ".";
  expedit::SetPointForm full;
  full.temperatures.assign(100, 20.0f);
  full.humidities.assign(100, 0.0f);
  bool information = false;
  EXPECT_EQ(expedit::AddSetPointTexts(full, "abc", "", information),
            "Sorry, the maximum number of temperature setpoints is 100");
  EXPECT_TRUE(information);
  EXPECT_EQ(full.temperatures.size(), 100u);
}

TEST_F(ExpEditorTest, SweepLimitsAreCheckedAsTyped) {
  struct Case {
    const char *ramp, *back;
    std::vector<std::string> messages;
    bool rampFaulty, backFaulty;
  } cases[] = {
      {"1", "25", {}, false, false},
      {"0,001", "-400", {}, false, false},
      {"10000", "1000", {}, false, false},
      {"", "", {"You must enter a ramp rate", "You must enter a return temperature"}, true, true},
      {"abc", "25", {"You must enter a ramp rate"}, true, false},
      // A ramp rate out of range ends the checks: the return temperature is not looked at.
      {"0", "", {"The ramp rate must be between 0,001 and 10000"}, true, false},
      {"10001", "25", {"The ramp rate must be between 0,001 and 10000"}, true, false},
      {"1", "1000,5", {"The return temperature must be between -400 and 1000"}, false, true},
  };
  DecimalChar() = ",";
  for (const Case& c : cases) {
    const expedit::SweepTextCheck check = expedit::CheckSweepTexts(c.ramp, c.back);
    EXPECT_EQ(check.messages, c.messages) << c.ramp << " / " << c.back;
    EXPECT_EQ(check.rampRateFaulty, c.rampFaulty) << c.ramp;
    EXPECT_EQ(check.returnTemperatureFaulty, c.backFaulty) << c.back;
  }
  const expedit::SweepTextCheck good = expedit::CheckSweepTexts("2,5", "-10");
  EXPECT_FLOAT_EQ(good.rampRate, 2.5f);
  EXPECT_FLOAT_EQ(good.returnTemperature, -10.0f);
  DecimalChar() = ".";
}

TEST_F(ExpEditorTest, SetPointsMoveAndRemoveAsPairs) {
  // Temperatures 10, 20, 30 with humidities 1, 2, 3: a point keeps its
  // humidity wherever it goes, and the returned index is the selection.
  auto three = [] {
    expedit::SetPointForm f;
    f.temperatures = {10, 20, 30};
    f.humidities = {1, 2, 3};
    return f;
  };
  struct Move {
    int index, step, selected;
    std::vector<float> temperatures, humidities;
  } moves[] = {
      {1, -1, 0, {20, 10, 30}, {2, 1, 3}},
      {1, +1, 2, {10, 30, 20}, {1, 3, 2}},
      {0, -1, 0, {10, 20, 30}, {1, 2, 3}},   // the first does not move up
      {2, +1, 2, {10, 20, 30}, {1, 2, 3}},   // the last does not move down
      {-1, +1, -1, {10, 20, 30}, {1, 2, 3}}, // no selection moves nothing
  };
  for (const Move& c : moves) {
    expedit::SetPointForm f = three();
    EXPECT_EQ(expedit::MoveSetPoint(f, c.index, c.step), c.selected) << c.index << " " << c.step;
    EXPECT_EQ(f.temperatures, c.temperatures) << c.index << " " << c.step;
    EXPECT_EQ(f.humidities, c.humidities) << c.index << " " << c.step;
  }
  struct Removal {
    int index, selected;
    std::vector<float> temperatures, humidities;
  } removals[] = {
      {0, 0, {20, 30}, {2, 3}},
      {1, 1, {10, 30}, {1, 3}},
      {2, 1, {10, 20}, {1, 2}},  // the last removed: the new last is selected
      {-1, -1, {10, 20, 30}, {1, 2, 3}},
  };
  for (const Removal& c : removals) {
    expedit::SetPointForm f = three();
    EXPECT_EQ(expedit::RemoveSetPoint(f, c.index), c.selected) << c.index;
    EXPECT_EQ(f.temperatures, c.temperatures) << c.index;
    EXPECT_EQ(f.humidities, c.humidities) << c.index;
  }
  expedit::SetPointForm one;
  one.temperatures = {25};
  one.humidities = {40};
  EXPECT_EQ(expedit::RemoveSetPoint(one, 0), -1) << "the only point removed leaves no selection";
  EXPECT_TRUE(one.temperatures.empty());
  EXPECT_TRUE(one.humidities.empty());
}

TEST_F(ExpEditorTest, ChannelSettingsChecksNormaliseAndRefuse) {
  struct Case {
    expedit::ChannelForm in;
    bool ok;
    const char* message;
    expedit::ChannelForm out;
  };
  const Case cases[] = {
      {{"2.7", "", "", ""}, true, nullptr, {"2", "1", "1", "1"}},
      {{"0.5", "2", "3", "4"}, true, nullptr, {"0", "2", "3", "4"}},
      {{"", "1", "1", "1"}, false, "You must enter the number of times to repeat this schedule.", {"", "1", "1", "1"}},
      {{"x", "1", "1", "1"}, false, "The number of repetitions must be a whole positive non-zero value.",
       {"x", "1", "1", "1"}},
      {{"-1", "1", "1", "1"}, false, "The number of repetitions must not be a negative value.", {"-1", "1", "1", "1"}},
      {{"70000", "1", "1", "1"}, true, "The maximum number of schedule repetitions allowed is 65536",
       {"65536", "1", "1", "1"}},
      {{"65536", "1", "1", "1"}, true, nullptr, {"65536", "1", "1", "1"}},
      {{"1", "0", "1", "1"}, false, "The battery weight must be a positive non-zero value.", {"1", "0", "1", "1"}},
      {{"1", "1", "abc", "1"}, false, "The battery volume must be a positive non-zero value.", {"1", "1", "abc", "1"}},
      {{"1", "1", "1", "-2"}, false, "The battery capacity must be a positive non-zero value.", {"1", "1", "1", "-2"}},
  };
  for (const auto& c : cases) {
    auto f = c.in;
    if (c.message) ui.ExpectMsg(c.message);
    EXPECT_EQ(expedit::ValidChannelEntries(f), c.ok) << c.in.repetitions;
    ui.VerifyAllShown();
    EXPECT_EQ(f.repetitions, c.out.repetitions);
    EXPECT_EQ(f.weight, c.out.weight);
    EXPECT_EQ(f.volume, c.out.volume);
    EXPECT_EQ(f.capacity, c.out.capacity);
  }
}

TEST_F(ExpEditorTest, DeleteAndDropOnChannels) {
  ExpEditor ed;
  NameUnit(ed.Experiment(), 11, "Unit L");
  auto ch = [&](int c) -> MainChannelClass& { return ed.Experiment().UnitAt(11).MainChannelAt(c); };
  ch(0).SetConfigured(true);
  ch(0).SetScheduleFilename("a.tsc");
  ch(1).SetConfigured(true);
  ch(1).SetScheduleFilename("b.tsc");

  struct DropCase {
    const char *source, *target;
    bool copy, accepted;
  };
  const DropCase drops[] = {
      {"btu11mch00sch", "btu11mch01", false, false},  // target in use
      {"btu11mch00", "btu11mch02", false, false},     // not a schedule
      {"btu11mch00sch", "btu11mch02sch", false, false},
      {"btu11mch00sch", "btu11mch02", true, true},  // copy keeps the source on
      {"btu11mch01sch", "btu11mch03", false, true}, // move switches the source off
  };
  for (const auto& d : drops) {
    ed.DragCopy = d.copy;
    EXPECT_EQ(ed.Drop(d.source, d.target), d.accepted) << d.source << " " << d.target;
  }
  EXPECT_TRUE(ch(0).Configured());
  EXPECT_EQ(TrimString(ch(2).ScheduleFilename()), "a.tsc");
  EXPECT_TRUE(ch(2).Configured());
  EXPECT_FALSE(ch(1).Configured());
  EXPECT_EQ(TrimString(ch(1).ScheduleFilename()), "b.tsc");
  EXPECT_EQ(TrimString(ch(3).ScheduleFilename()), "b.tsc");

  // Delete switches a channel off, keeping its schedule name; elsewhere it
  // changes nothing but still marks the editor.
  ed.UnsavedChanges = false;
  EXPECT_FALSE(ed.DeleteKey("btu11"));
  EXPECT_TRUE(ed.UnsavedChanges);
  EXPECT_TRUE(ed.DeleteKey("btu11mch00sch"));
  EXPECT_FALSE(ch(0).Configured());
  EXPECT_EQ(TrimString(ch(0).ScheduleFilename()), "a.tsc");
}

}  // namespace
