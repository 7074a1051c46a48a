// The experiment editor's model: tree rows and keys, Edit captions, data
// and impedance file names, Save and Save As, loading repairs, updating the
// hardware, copying channels, Delete and drop.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorFixture.h"
#include "experiment/SessionProject.h"
#include "experimenteditor/ExpEditor.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "shared/PathText.h"
#include "shared/TextHelpers.h"
#include "shared/PromptOptions.h"
#include "session/SessionOptions.h"
#include "platform/MsgBoxTypes.h"
#include "platform/CurrentUi.h"

using expedit::ExpEditor;
using exptest::ExpEditorTest;
using platform::MsgResult;

namespace {

// Keys of the rows with their parents, in the tree's order.
std::vector<std::string> Keys(const std::vector<expedit::TreeRow>& rows) {
  std::vector<std::string> out;
  // A row reads as "key<parent:icon", so one string comparison checks the row's place and its icon
  // together. The root has an empty parent and gives "pc<:pc".
  for (const auto& r : rows) out.push_back(r.key + "<" + r.parentKey + ":" + r.icon);
  return out;
}

TEST_F(ExpEditorTest, EmptyExperimentShowsOnlyTheRootWithItsHint) {
  ExperimentClass e;
  auto rows = expedit::BuildTreeRows(platform::ui(), e, TheSystem().CommsMode());
  // Asserted rather than expected, because the next line reads rows[0] and must not run on an
  // empty vector.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, expedit::kNoHardwareText);
}

// Fills one experiment with valid and misplaced items and checks the rows built from it. Slots in
// keys count from 0 with two digits, while the channel texts count from 1: the row btu01mch02 is
// shown as "Main Channel 3".
TEST_F(ExpEditorTest, TreeRowsPlaceChannelsAuxChannelsAndItemsUnderTheirParents) {
  ExperimentClass e;
  NameUnit(e, 1, "Unit B");
  UnitClass& u = e.UnitAt(1);
  u.MainChannelAt(2).SetConfigured(true);
  // The leading backslash and the trailing blanks must both be gone from the row's text, which is
  // expected below as "cycle.tsc".
  u.MainChannelAt(2).SetScheduleFilename("\\cycle.tsc  ");
  u.SetOptionCard(1);
  // No main channel is named here, yet the row is expected under btu01mch02: an auxiliary
  // temperature channel goes under the main channel of the same slot.
  u.AuxTChannelAt(2).SetThermocouple(1);
  // The main channel is given counting from 1, unlike the slot in AuxVChannelAt: 3 means slot 2,
  // so btu01opv11 belongs under btu01mch02. The 9 below is past the eight channels of a unit.
  u.AuxVChannelAt(11).SetUsedWithMainChannel(3);  // under channel slot 2
  u.AuxVChannelAt(3).SetUsedWithMainChannel(9);   // no such channel: left out
  NameUnit(e, 3, "Unit no options");
  e.UnitAt(3).AuxTChannelAt(0).SetThermocouple(1);  // option card 0: not shown

  // Names an analyser and assigns it. A unit of -1 means system-wide and 1000 in store; a channel
  // of -1 on a real unit means the whole unit. Slots 5 to 9 take one such case apiece.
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
  // The -1 that this controller is reported for stands in its channel, as its unit is 1000. For
  // the booster in slot 3 it is the other way round: unit -1, channel 0. Neither may get a row.
  e.TemperatureControllerAt(1).SetName("Wrong chamber");
  e.TemperatureControllerAt(1).SetAssignedToUnit(1000);
  e.TemperatureControllerAt(1).SetAssignedToMainChannel(-1);
  e.PowerBoosterAt(2).SetName("Booster");
  e.PowerBoosterAt(2).SetAssignedToUnit(1);
  e.PowerBoosterAt(2).SetAssignedToMainChannel(2);
  e.PowerBoosterAt(3).SetName("System booster");
  e.PowerBoosterAt(3).SetAssignedToUnit(-1);
  e.PowerBoosterAt(3).SetAssignedToMainChannel(0);

  // Building the rows reports misplaced items through the ui it is given, so both messages have to
  // be queued before the call, controller first.
  ui.ExpectMsg("temperature controller is incorrectly assigned as 'system wide' (-1)");
  ui.ExpectMsg("Power Booster is incorrectly assigned as 'system wide' (-1)");
  auto rows = expedit::BuildTreeRows(platform::ui(), e, TheSystem().CommsMode());

  // Children of btu01mch02 in their order, then the whole key set.
  std::vector<std::string> underChannel;
  for (const auto& r : rows)
    if (r.parentKey == "btu01mch02") underChannel.push_back(r.key);
  // Fixes the order inside a channel: schedule, auxiliary temperature, auxiliary voltage,
  // analyser, temperature controller, booster. The items were added to the experiment in another
  // order, so the order must come from the builder.
  EXPECT_EQ(underChannel, (std::vector<std::string>{"btu01mch02sch", "btu01opt02", "btu01opv11", "fra07", "tmp00",
                                                    "boo02"}));
  auto keys = Keys(rows);
  // Compares the whole "key<parent:icon" string, so a row under the wrong parent or with the wrong
  // icon counts as missing.
  auto has = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EXPECT_TRUE(has("pc<:pc"));
  EXPECT_TRUE(has("btu01<pc:btu"));
  EXPECT_TRUE(has("btu01mch00<btu01:mainoff"));
  EXPECT_TRUE(has("btu01mch02<btu01:main"));
  EXPECT_TRUE(has("btu03mch07<btu03:mainoff"));
  EXPECT_TRUE(has("fra05<pc:fra"));
  EXPECT_TRUE(has("fra06<btu01:fra"));
  // rfind(absent, 0) looks for a match at position 0 alone, which makes it a prefix test. The key
  // is the start of the string, so a row fails here under whatever parent it turns up.
  for (const char* absent : {"fra08", "fra09", "tmp01", "boo03", "btu01opv03", "btu03opt00"})
    for (const auto& k : keys) EXPECT_NE(k.rfind(absent, 0), 0u) << absent;
  // The unit's analyser follows its eight channels; the root's follows the units.
  std::vector<std::string> underUnit, underRoot;
  for (const auto& r : rows) {
    if (r.parentKey == "btu01") underUnit.push_back(r.key);
    if (r.parentKey == "pc") underRoot.push_back(r.key);
  }
  EXPECT_EQ(underUnit.back(), "fra06");
  // Eight main channels and one analyser. Items assigned to a channel must not appear here, or the
  // count would pass 9.
  EXPECT_EQ(underUnit.size(), 9u);
  // The unnamed unit slots 0 and 2 leave no rows, and the keys keep the slot numbers: btu03
  // follows btu01 and is not renumbered.
  EXPECT_EQ(underRoot, (std::vector<std::string>{"btu01", "btu03", "fra05"}));
  // Looking up a missing key in the map gives an empty text, so a lost row shows up below as a
  // failed comparison rather than a crash.
  std::map<std::string, std::string> texts;
  for (const auto& r : rows) texts[r.key] = r.text;
  EXPECT_EQ(texts["btu01mch02sch"], "cycle.tsc") << "shown as Linux writes a relative path";
  EXPECT_EQ(texts["btu01mch02"], "Main Channel 3");
  EXPECT_EQ(texts["btu01opv11"], "Auxiliary Voltage Channel 12");
  EXPECT_EQ(texts["btu01opt02"], "Auxiliary Temperature Channel 3");
  EXPECT_EQ(texts["pc"], "Host PC");
}

// The caption follows from the form of the key alone, with no experiment at hand. Longer keys are
// more specific: btu00 edits the unit, btu00mch03 selects a schedule and btu00mch03sch edits it.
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

// The .fra name replaces the last extension of the file name and nothing more: run.1.dat gives
// run.1.fra. A dot in a folder is no extension, so /data.2024/cell has .fra added at its end.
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
  // The near misses matter most: "myinfra" ends in the letters without a dot, "/d.fra/cell" has
  // them in a folder, and in "cell.fra.dat" the last extension is dat.
  for (const auto& [name, out] : refused) EXPECT_EQ(expedit::HasFraExtension(name), out) << name;
}

TEST_F(ExpEditorTest, NewEditorCopiesEverySlotWithChannelsOffAndCountsAsSaved) {
  TheSystem().UnitAt(0).SetName("Sys unit");
  // The system's channel is on and has a schedule, so the checks below can tell a cleared copy
  // from one that was merely empty to begin with.
  TheSystem().UnitAt(0).MainChannelAt(1).SetConfigured(true);
  TheSystem().UnitAt(0).MainChannelAt(1).SetScheduleFilename("x.tsc");
  TheSystem().FraAt(3).SetName("FRA");
  TheSystem().SetUnitCount(1);
  ExpEditor ed{Context()};
  ed.SetDefaults();
  ed.AddAllSystemHardware();
  ExperimentClass& e = ed.Experiment();
  EXPECT_EQ(TrimString(e.UnitAt(0).Name()), "Sys unit");
  EXPECT_EQ(TrimString(e.FraAt(3).Name()), "FRA");
  EXPECT_EQ(e.UnitCount(), 1);
  // All eight channels are checked, though the system had set up just channel 1: the copy must
  // drop its state and schedule and give the others the same defaults.
  for (int c = 0; c < 8; ++c) {
    auto& ch = e.UnitAt(0).MainChannelAt(c);
    EXPECT_FALSE(ch.Configured());
    EXPECT_EQ(TrimString(ch.ScheduleFilename()), "");
    EXPECT_FLOAT_EQ(ch.Volume(), 1.0f);
    EXPECT_TRUE(ch.WeGrounded());
  }
  EXPECT_FLOAT_EQ(e.SafetyTemperatureUpperLimit(), 373.15f);
  EXPECT_FLOAT_EQ(e.RampRate(), 10.0f / 60.0f);
  // Setting the defaults and taking over the system's hardware do not count as edits, so a new
  // editor can be closed without a question.
  EXPECT_FALSE(ed.UnsavedChanges);
  // The system's own channel is untouched.
  EXPECT_TRUE(TheSystem().UnitAt(0).MainChannelAt(1).Configured());
}

// Checks the three names ProposeNames offers. The comment loses characters such as / and : and is
// cut, here from 23 characters to the 16 of "Cycle test at 25". If nothing is left of it, the name
// is Exp n. With Exp1.dat and Exp2.exp present and no data file chosen, n is 3, since a number
// used by either kind of file is passed over.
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
    // A new folder for each case, so that the Exp files of one case cannot shift the numbers
    // proposed in the next.
    testsupport::TempDir fresh;
    // The folders of the proposed names come from the project's two default names; the file parts
    // "x.dat" and "x.exp" do not show up in the results.
    Project().SetDataDefaultFileName(fresh / "x.dat");
    Project().SetExperimentDefaultFileName(fresh / "x.exp");
    for (const auto& f : c.existing) fresh.Write(f, "x");
    ExpEditor ed{Context()};
    ed.SetComment(c.comment);
    if (!c.dataFile.empty()) ed.SetChosenDataFile(c.dataFile);
    auto p = ed.ProposeNames();
    // The table is written with the fixture's folder d, while each case runs in its own. This
    // exchanges the first d.size() characters, so it may be given only paths that begin with d.
    auto swap = [&](std::string s) { return s.replace(0, d.size(), fresh.Path()); };
    // A data file chosen by the case has to come back exactly as it was set, still in folder d.
    // Other paths under d are moved to the folder of this case.
    auto fix = [&](const std::string& s) { return s.rfind(d, 0) == 0 && c.dataFile != s ? swap(s) : s; };
    EXPECT_EQ(p.expFile, swap(c.exp)) << c.comment;
    EXPECT_EQ(p.dataFile, fix(c.data)) << c.comment;
    // The .fra name follows the data file: with a chosen one it stays in folder d, otherwise it
    // lies in the case's own folder.
    EXPECT_EQ(p.fraFile, c.dataFile.empty() ? swap(c.fra) : c.fra) << c.comment;
  }
}

// With a project saved in P, the names are relative to P and start with a backslash. The proposals
// must keep that form instead of turning into full paths.
TEST_F(ExpEditorTest, NamesProposedInTheProjectsFoldersAreStoredInTheOneRelativeForm) {
  Project().SetLastSaveLocation(dir / "P/walk.gvp");
  Project().SetDataDefaultFileName("\\Data\\old.dat");
  Project().SetExperimentDefaultFileName("\\Exps\\old.exp");
  // Makes number 1 taken. The second case can reach Exp2 only if "\Data" is resolved against the
  // project's folder when looking for existing files.
  dir.Write("P/Data/Exp1.dat", "a file of that name is there");
  struct Case {
    std::string comment, exp, data, fra;
  };
  for (const Case& c : {Case{"Walk exp", "\\Exps\\Walk exp.exp", "\\Data\\Walk exp.dat", "\\Data\\Walk exp.fra"},
                        Case{"", "\\Exps\\Exp2.exp", "\\Data\\Exp2.dat", "\\Data\\Exp2.fra"}}) {
    ExpEditor ed{Context()};
    ed.SetComment(c.comment);
    const auto p = ed.ProposeNames();
    EXPECT_EQ(p.expFile, c.exp) << c.comment;
    EXPECT_EQ(p.dataFile, c.data) << c.comment;
    EXPECT_EQ(p.fraFile, c.fra) << c.comment;
  }
  // Saved, the experiment holds its data file in that form.
  ExpEditor ed{Context()};
  ed.SetDefaults();
  NameUnit(ed.Experiment(), 0, "Unit A");
  Guard(ed.Experiment());
  ed.SetComment("Walk exp");
  const std::string target = dir / "P/Exps/Walk exp.exp";
  // The folder has to exist before SaveAs, because a save into a missing folder fails.
  std::filesystem::create_directories(dir / "P/Exps");
  ui.ExpectSave(target);
  ed.SaveAs();
  ExperimentClass back;
  // Read back from disk into a separate object, so the checks see what was written and not what
  // the editor still holds in memory.
  ASSERT_TRUE(back.Load(platform::ui(), target));
  EXPECT_EQ(TrimString(back.DataFile()), "\\Data\\Walk exp.dat");
  EXPECT_EQ(TrimString(back.FraFile()), "\\Data\\Walk exp.fra");
}

// Names the experiment or the project cannot store are refused where they
// are chosen: the data file stays as it was, and no experiment file is
// written under such a name.
TEST_F(ExpEditorTest, NamesTheFilesCannotStoreAreRefusedWhenChosen) {
  const std::string cyrillic = "\xD0\x97\xD0\xB0\xD1\x80\xD1\x8F\xD0\xB4";  // Заряд
  // The message lists the refused letters one by one with blanks between them, before the full
  // path. Both refusals below start with this same text.
  const std::string told = "The name holds letters that Galvora's project and experiment files cannot store: "
                           "\xD0\x97 \xD0\xB0 \xD1\x80 \xD1\x8F \xD0\xB4\r\n\r\n";
  ExpEditor ed{Context()};
  // An accepted name comes first, so that the refusal has an earlier value to leave in place.
  ASSERT_TRUE(ed.SetChosenDataFile(dir / "cell.dat"));
  ui.ExpectMsg(told + dir / (cyrillic + ".dat") + "\r\n\r\nThe data file is not changed. Choose another name for it.");
  EXPECT_FALSE(ed.SetChosenDataFile(dir / (cyrillic + ".dat")));
  EXPECT_EQ(ed.DataFile(), dir / "cell.dat");

  ed.SetDefaults();
  NameUnit(ed.Experiment(), 0, "Unit A");
  Guard(ed.Experiment());
  ed.SetComment("Walk exp");
  const std::string target = dir / (cyrillic + ".exp");
  // The dialog does return the name; the refusal comes after it and before anything is written, so
  // neither the file nor an entry in the project may exist afterwards.
  ui.ExpectSave(target);
  ui.ExpectMsg(told + target + "\r\n\r\nThe file is not saved. Choose another name for it.");
  ed.SaveAs();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(Project().ExperimentCount(), 0);
}

TEST_F(ExpEditorTest, RefusedDataFileKeepsTheOldOneButMarksUnsaved) {
  ExpEditor ed{Context()};
  ASSERT_TRUE(ed.SetChosenDataFile(dir / "cell.dat"));
  // The accepted choice above has set the mark. Without this reset the check after the refusal
  // would pass whatever the refusal did.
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

// The data file chosen for an experiment is the file its runs record
// into, whatever dots the chosen name holds: the experiment, the project's
// next data file and the .fra name all name that file.
TEST_F(ExpEditorTest, AChosenDataFileIsStoredAsTheFileTheRunRecordsInto) {
  // An ending other than .dat is taken as part of the name and .dat is added: "cell 18.12" gives
  // "cell 18.12.dat". A .DAT is written in small letters, and a lone final dot is dropped first. A
  // name already ending in .dat stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"cell 18.12", "cell 18.12.dat"}, {"cell.v1.2", "cell.v1.2.dat"}, {"run.1/cell", "run.1/cell.dat"},
      {"cell.DAT", "cell.dat"},         {"cell", "cell.dat"},           {"cell.", "cell.dat"},
      {"run.v2.dat", "run.v2.dat"},
  };
  for (const auto& [chosen, dat] : cases) {
    SCOPED_TRACE(chosen);
    ExpEditor ed{Context()};
    ui.ExpectSave(dir / chosen);
    ed.ChooseDataFile();
    ui.VerifyAllShown();
    EXPECT_EQ(ed.DataFile(), dir / dat);
    EXPECT_EQ(TrimString(ed.Experiment().DataFile()), dir / dat);
    EXPECT_EQ(TrimString(Project().DataDefaultFileName()), dir / dat);
    // Takes the four characters of ".dat" off the expected name and puts ".fra" there, so
    // "cell.v1.2.dat" has to lead to "cell.v1.2.fra".
    EXPECT_EQ(expedit::FraFileFor(ed.DataFile()), dir / (dat.substr(0, dat.size() - 4) + ".fra"));
  }
}

TEST_F(ExpEditorTest, ValidEntriesShowsEveryFailedCheckInOrder) {
  ExpEditor ed{Context()};
  ed.SetComment("Cell [A]");
  // All three messages must come from one call: a failed check does not stop the later ones. Two
  // beeps are expected for them, as many as there are fields marked invalid.
  ui.ExpectMsg("square bracket").ExpectMsg("You must choose a data filename").ExpectMsg("You have not set any safety limits");
  EXPECT_FALSE(ed.ValidEntries());
  EXPECT_TRUE(ed.invalid.comment);
  EXPECT_TRUE(ed.invalid.dataFile);
  EXPECT_EQ(ui.beeps, 2);
  // A charge limit alone still warns, but the write may go ahead.
  ExpEditor ok{Context()};
  ok.SetChosenDataFile(dir / "a.dat");
  // These flags hold -1 for on, not 1. The call still returns true after its message, so missing
  // limits are a warning and not a reason to refuse.
  ok.Experiment().SetSafetyChargeUpperEnabled(-1);
  ui.ExpectMsg("You have not set any safety limits");
  EXPECT_TRUE(ok.ValidEntries());
}

// Runs SaveAs up to its dialog and cancels there, since the point is where the dialog starts.
// "\Experiments\Walk.exp" opens it in the project's Experiments folder, and an empty name in the
// project's own.
TEST_F(ExpEditorTest, SaveAsStartsInTheFolderOfTheProjectsLastExperimentElseInTheProject) {
  dir.Write("Experiments/keep", "x");
  Project().SetLastSaveLocation(dir / "walk.gpj");
  struct Case {
    std::string last;
    std::string folder;
  };
  for (const Case& c : {Case{"\\Experiments\\Walk.exp", dir / "Experiments"}, Case{"", dir.Path()}}) {
    Project().SetExperimentDefaultFileName(c.last);
    ExpEditor ed{Context()};
    ed.SetDefaults();
    NameUnit(ed.Experiment(), 0, "Unit A");
    Guard(ed.Experiment());
    ed.SetComment("first run");
    ASSERT_TRUE(ed.SetChosenDataFile(dir / "run.1.dat"));
    // The ui is shared by both passes and keeps its record of dialogs. Cleared here, the record
    // holds just this pass's dialog, and index 0 is the right one.
    ui.fileDialogs.clear();
    ui.ExpectSave("");
    ed.SaveAs();
    ASSERT_EQ(ui.fileDialogs.size(), 1u);
    EXPECT_EQ(ui.fileDialogs[0].initialDir, c.folder) << c.last;
    EXPECT_EQ(ui.fileDialogs[0].fileName, "first run.exp") << c.last;
    // A cancelled dialog is no save, so the mark has to stay.
    EXPECT_TRUE(ed.UnsavedChanges);
  }
}

TEST_F(ExpEditorTest, SaveAsWritesFilesTheProjectAndLoadsBack) {
  ExpEditor ed{Context()};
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
  // If the load fails, the checks after it would compare the defaults of an empty object, so the
  // test stops here.
  ASSERT_TRUE(back.Load(platform::ui(), target));
  EXPECT_EQ(TrimString(back.Comment()), "first run");
  EXPECT_EQ(TrimString(back.DataFile()), dir / "run.1.dat");
  EXPECT_EQ(TrimString(back.FraFile()), dir / "run.1.fra");
  EXPECT_EQ(TrimString(back.FileId()), "Galvora_Experiment");
  EXPECT_EQ(TrimString(back.version()), "11");
  EXPECT_EQ(back.SafetyVoltageUpperEnabled(), -1);

  // Later saves go to the same file without asking.
  ed.SetComment("second");
  // No dialog is queued for this call: SaveExp has to use the location that SaveAs stored.
  ed.SaveExp();
  EXPECT_FALSE(ed.UnsavedChanges);
  ASSERT_TRUE(back.Load(platform::ui(), target));
  EXPECT_EQ(TrimString(back.Comment()), "second");
}

// The editor announces each change of its unsaved mark, which its window's
// Close button follows: every edit that marks it, every save that clears
// it, and nothing for an edit while it is marked already.
TEST_F(ExpEditorTest, UnsavedChangesAreAnnouncedAsTheyChange) {
  ExpEditor ed{Context()};
  ed.SetDefaults();
  NameUnit(ed.Experiment(), 0, "Unit A");
  Guard(ed.Experiment());
  // The mark must be off at the start, or the first edit would change nothing and announce
  // nothing.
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
  // The steps share one editor and depend on their order: Save needs the file that Save As
  // settled, and an edit is announced only when the step before it left the mark off.
  const std::vector<Step> steps = {
      {"a new comment", [&] { ed.SetComment("first run"); }, true, 1},
      {"the same comment", [&] { ed.SetComment("first run"); }, true, 0},
      {"a data file while marked", [&] { ASSERT_TRUE(ed.SetChosenDataFile(dir / "run.dat")); }, true, 0},
      {"Save As", [&] { ui.ExpectSave(target); ed.SaveAs(); }, false, 1},
      {"Delete on a unit", [&] { ed.DeleteKey("btu00"); }, true, 1},
      {"Save", [&] { ed.SaveExp(); }, false, 1},
      {"a refused data file",
       [&] {
         // Queued inside the step, so the message is expected just when this step runs and not
         // while the table is being built.
         ui.ExpectMsg("The filename must not use an 'FRA' extension!");
         EXPECT_FALSE(ed.SetChosenDataFile(dir / "run.fra"));
       },
       true, 1},
      {"Save again", [&] { ed.SaveExp(); }, false, 1},
  };
  for (const Step& s : steps) {
    // Set back before each step, so the table can state the announcements of that step alone
    // instead of a running total.
    announced = 0;
    s.act();
    ui.VerifyAllShown();
    EXPECT_EQ(bool(ed.UnsavedChanges), s.unsaved) << s.what;
    EXPECT_EQ(announced, s.announcements) << s.what;
  }
}

TEST_F(ExpEditorTest, FailedWriteChangesNothingAndClosingStillAsks) {
  ExpEditor ed{Context()};
  Guard(ed.Experiment());
  ed.SetComment("Comment");
  // The folder is missing, so the write itself fails after the dialog has returned a path. That is
  // a different way out from cancelling the dialog.
  const std::string badTarget = dir / "no such folder/x.exp";
  ui.ExpectSave(badTarget).ExpectMsg("An error has occurred whilst trying to save the experiment");
  ed.SaveAs();
  EXPECT_TRUE(ed.UnsavedChanges);
  EXPECT_EQ(ed.Caption, "Experiment Editor");
  // Location, caption, project entry and data file are changed only after a successful write. Were
  // they set earlier, a failed save would leave the editor pointing at a file that does not exist.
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
  // With the warning switched off the window closes without a question, although the changes are
  // still unsaved.
  PromptOptions().WarnUnsavedFile = false;
  EXPECT_TRUE(ed.QueryClose());
}

TEST_F(ExpEditorTest, SaveAsWithCommentKeepsTheChosenDataFileWhenStopped) {
  ExpEditor ed{Context()};
  Guard(ed.Experiment());
  ed.SetChosenDataFile(dir / "chosen.dat");
  ed.SetComment("Cycle test at 25C run 2");
  // Cancelling must leave the chosen data file alone, even though SaveAs works out names from the
  // comment before it asks.
  ui.ExpectSave("");
  ed.SaveAs();
  EXPECT_EQ(ed.DataFile(), dir / "chosen.dat");
  ui.ExpectSave(dir / "a.exp");
  ed.SaveAs();
  ExperimentClass back;
  ASSERT_TRUE(back.Load(platform::ui(), dir / "a.exp"));
  EXPECT_EQ(TrimString(back.DataFile()), dir / "chosen.dat");
  // The .fra name comes from the data file, chosen.dat, and not from the experiment's own name,
  // a.exp.
  EXPECT_EQ(TrimString(back.FraFile()), dir / "chosen.fra");
}

// Loading marks the editor changed when it had to repair something, and also when the experiment
// carries a comment, even with nothing repaired. The first case shows that a plain load leaves the
// mark off.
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
    // The system gets the same unit as the experiment, so that a difference in hardware plays no
    // part in these cases.
    TheSystem().UnitAt(0).Copy(e.UnitAt(0));
    const std::string sched = dir.Write("s.tsc", "x");
    e.UnitAt(0).MainChannelAt(1).SetConfigured(true);
    e.UnitAt(0).MainChannelAt(1).SetScheduleFilename(c.missingSchedule ? dir / "gone.tsc" : sched);
    e.SetComment(c.comment);
    e.SetDataFile(c.missingFolder ? dir / "gone/d.dat" : dir / "d.dat");
    // This file is written by the experiment class directly, not by an editor, so the id and
    // version have to be set by hand before saving.
    e.SetFileId("Galvora_Experiment");
    e.SetVersion("11");
    const std::string path = dir / "load.exp";
    ASSERT_TRUE(e.Save(platform::ui(), path));
    if (c.missingFolder) ui.ExpectMsg("The data file path referenced by this experiment is no longer valid");
    if (c.missingSchedule) ui.ExpectMsg("The following schedule files could not be found...");
    ExpEditor ed{Context()};
    ASSERT_TRUE(ed.AutoLoadFile(path));
    EXPECT_EQ(ed.UnsavedChanges, c.unsaved) << c.comment << c.missingSchedule << c.missingFolder;
    EXPECT_EQ(ed.Caption, "Experiment Editor - '" + TrimPath(path) + "'");
    // The repairs go separate ways: a missing schedule switches its channel off, while a missing
    // folder empties the data file name.
    EXPECT_EQ(ed.Experiment().UnitAt(0).MainChannelAt(1).Configured(), !c.missingSchedule);
    EXPECT_EQ(ed.DataFile().empty(), c.missingFolder);
  }
}

// The equipment offered from the hardware list is named with its comment
// in parentheses only when it has one.
TEST_F(ExpEditorTest, UpdateHardwareNamesItemsWithoutAnEmptyComment) {
  struct Case {
    bool booster;
    const char* comment;
    const char* shown;
  };
  const Case cases[] = {
      {true, "", "\r\n\r\nboo01 (ID: boo01)\r\n\r\n"},
      {true, "rack 2", "\r\n\r\nboo01 (rack 2) (ID: boo01)\r\n\r\n"},
      {false, "", "\r\n\r\nUnit btu01 - IP Address "},
      {false, "bay 3", "\r\n\r\nUnit btu01 (bay 3) - IP Address "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // Removes the item of the case before, which would otherwise be offered as well and bring up a
    // second question.
    ResetTheSystem();
    if (c.booster) {
      TheSystem().PowerBoosterAt(0).SetName("boo01");
      TheSystem().PowerBoosterAt(0).SetUniqueId("boo01");
      TheSystem().PowerBoosterAt(0).SetComment(c.comment);
    } else {
      TheSystem().UnitAt(0).SetName("Unit btu01");
      TheSystem().UnitAt(0).SetUniqueId("btu01");
      TheSystem().UnitAt(0).SetComment(c.comment);
    }
    ExpEditor ed{Context()};
    // The expected text starts at the line breaks before the name and runs on past it, so an empty
    // pair of parentheses after the name would break the match.
    ui.ExpectMsg(c.shown, MsgResult::No);
    ed.UpdateHardware();
    ui.VerifyAllShown();
  }
}

TEST_F(ExpEditorTest, UpdateHardwarePairsItemsByIdAndAsksPerItem) {
  auto sysUnit = [&](int slot, const std::string& id) {
    TheSystem().UnitAt(slot).SetName("Unit " + id);
    TheSystem().UnitAt(slot).SetUniqueId(id);
  };
  // Raises the unit count together with filling the slot, because the cases below check that the
  // count goes from 1 to 0 when a unit is removed.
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
    // On in the system but expected off in the experiment: adding a unit here clears its channels,
    // just as AddAllSystemHardware does.
    TheSystem().UnitAt(0).MainChannelAt(2).SetConfigured(true);
    ExpEditor ed{Context()};
    ui.ExpectMsg("Unit btu01 - IP Address", MsgResult::Yes)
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
    ExpEditor ed{Context()};
    expUnit(ed, 0, "btu02");
    ed.UpdateHardware();
    EXPECT_TRUE(TrimString(ed.Experiment().UnitAt(1).Name()).empty());
    // The count of 1 also shows that btu01 was not added; its slot 0 is held by btu02 in the
    // experiment.
    EXPECT_EQ(ed.Experiment().UnitCount(), 1);
  }
  {  // An item the list lacks: No keeps it (with the information box), Yes
     // blanks it.
    for (MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
      ResetTheSystem();
      ExpEditor ed{Context()};
      expUnit(ed, 3, "gone");
      ui.ExpectMsg(remove, answer);
      if (answer == MsgResult::No) ui.ExpectMsg("not in your hardware list");
      ed.UpdateHardware();
      EXPECT_EQ(TrimString(ed.Experiment().UnitAt(3).Name()).empty(), answer == MsgResult::Yes);
      EXPECT_EQ(ed.Experiment().UnitCount(), answer == MsgResult::Yes ? 0 : 1);
      if (answer == MsgResult::Yes) {
        // A blanked slot has the id "0", not an empty one, so code that looks for free slots
        // cannot rely on an empty id.
        EXPECT_EQ(TrimString(ed.Experiment().UnitAt(3).UniqueId()), "0");
      }
    }
  }
  {  // Slots that match in place and id: no question, nothing changed.
    ResetTheSystem();
    sysUnit(0, "btu01");
    ExpEditor ed{Context()};
    // Copies the list into the experiment, so slots and ids agree and the update finds nothing to
    // ask about or to change.
    ed.AddAllSystemHardware();
    ed.UpdateHardware();
    EXPECT_FALSE(ed.UnsavedChanges);
  }
}

TEST_F(ExpEditorTest, CopyChannelToSeveralTargetsIncludingTheSource) {
  ExpEditor ed{Context()};
  NameUnit(ed.Experiment(), 0, "Unit A");
  NameUnit(ed.Experiment(), 2, "Unit C");
  // The reference return type is needed: without it the lambda would return a copy of the channel,
  // and the setters below would change that copy instead of the experiment.
  auto ch = [&](int u, int c) -> MainChannelClass& { return ed.Experiment().UnitAt(u).MainChannelAt(c); };
  ch(0, 1).SetConfigured(true);
  ch(0, 1).SetScheduleFilename("src.tsc");
  ch(0, 1).SetWeight(2.5f);
  ch(2, 7).SetVolume(9.0f);
  ed.UnsavedChanges = false;
  // The source stands between two other targets. Copying it onto itself must not clear it, or the
  // last target, channel 7 of unit 2, would receive an empty channel.
  ed.CopyChannel({0, 1}, {{0, 0}, {0, 1}, {2, 7}});
  for (auto [u, c] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{2, 7}}) {
    EXPECT_TRUE(ch(u, c).Configured()) << u << c;
    EXPECT_EQ(TrimString(ch(u, c).ScheduleFilename()), "src.tsc") << u << c;
    EXPECT_FLOAT_EQ(ch(u, c).Weight(), 2.5f) << u << c;
  }
  // A neighbouring channel that is not among the targets must stay off.
  EXPECT_FALSE(ch(0, 2).Configured());
  EXPECT_TRUE(ed.UnsavedChanges);
}

TEST_F(ExpEditorTest, DeleteAndDropOnChannels) {
  ExpEditor ed{Context()};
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
  // The rows run in order on one editor. The refused drops must leave channel 2 off, since the
  // fourth row needs it free. The third is refused because its target is a schedule row and not a
  // channel.
  const DropCase drops[] = {
      {"btu11mch00sch", "btu11mch01", false, false},  // target in use
      {"btu11mch00", "btu11mch02", false, false},     // not a schedule
      {"btu11mch00sch", "btu11mch02sch", false, false},
      {"btu11mch00sch", "btu11mch02", true, true},  // copy keeps the source on
      {"btu11mch01sch", "btu11mch03", false, true}, // move switches the source off
  };
  for (const auto& d : drops) {
    // Drop reads the copy or move choice from the editor, so it has to be set before each call.
    ed.DragCopy = d.copy;
    EXPECT_EQ(ed.Drop(d.source, d.target), d.accepted) << d.source << " " << d.target;
  }
  EXPECT_TRUE(ch(0).Configured());
  EXPECT_EQ(TrimString(ch(2).ScheduleFilename()), "a.tsc");
  EXPECT_TRUE(ch(2).Configured());
  EXPECT_FALSE(ch(1).Configured());
  // A move switches the source off but leaves its schedule name there, so after it channels 1 and
  // 3 both name b.tsc.
  EXPECT_EQ(TrimString(ch(1).ScheduleFilename()), "b.tsc");
  EXPECT_EQ(TrimString(ch(3).ScheduleFilename()), "b.tsc");

  // Delete switches a channel off, keeping its schedule name; elsewhere it
  // changes nothing but still marks the editor.
  ed.UnsavedChanges = false;
  // The return value tells whether a channel was switched off, not whether the mark was set: a
  // unit key gives false and still marks the editor.
  EXPECT_FALSE(ed.DeleteKey("btu11"));
  EXPECT_TRUE(ed.UnsavedChanges);
  // The key of a schedule row acts on the channel above it, so channel 0 goes off although its own
  // key was not given.
  EXPECT_TRUE(ed.DeleteKey("btu11mch00sch"));
  EXPECT_FALSE(ch(0).Configured());
  EXPECT_EQ(TrimString(ch(0).ScheduleFilename()), "a.tsc");
}

}  // namespace
