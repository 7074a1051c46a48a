// The calibration window's table commands over the command path with the
// scripted Ui: questions, progress lines, trace lines and command strings
// for each option-card set and failing selection, write and read; the
// file dialog chain; export and import; refusals.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CalTestWorld.h"
#include "caltables/CalCommands.h"
#include "caltables/CalTableFiles.h"
#include "caltables/CalText.h"
#include "hardware/SessionSystem.h"
#include "platform/DialogTypes.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "session/SessionCommands.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "shared/MainFrame.h"
#include "support/FakeShell.h"
#include "platform/Clock.h"

using namespace caltest;
using platform::MsgResult;
using Lines = std::vector<std::string>;

namespace {

class CalCommands : public CalWorld {
 protected:
  void SetUp() override {
    CalWorld::SetUp();
    target.unit = kUnit;
    // The default tables take their ID from the part before the colon: "7350CAL" and "NVLDS" make
    // the 7350CALNVLDS that the defaults tests look for.
    target.place = "NVLDS : Leeds, United Kingdom";
    target.addText = [this](const std::string& s) { progress.push_back(s); };
  }
  // Decides how many tables a command handles. Table 0 is the unit and 1 to 8 are the main
  // channels; setting 1 adds the auxiliary temperature tables 9 to 16, and settings 2 and 3 also
  // the auxiliary voltage tables 17 to 24.
  void SetCards(int cards) { TheSystem().UnitAt(kUnit).SetOptionCard(static_cast<int16_t>(cards)); }
  // Builds the progress lines for tables 0 to last, with the lines of after put under each
  // heading. Tables(1, {"Verified OK"}) gives Unit, Verified OK, Channel 1, Verified OK.
  static Lines Tables(int last, const Lines& after) {
    Lines out;
    for (int n = 0; n <= last; ++n) {
      out.push_back(n == 0 ? "Unit" : "Channel " + std::to_string(n));
      out.insert(out.end(), after.begin(), after.end());
    }
    return out;
  }
  static Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  CalCommandTarget target;
  Lines progress;
};

const char* kRetrieveQ = "This will overwrite the current calibration table in memory.";
const char* kSendQ = "This will overwrite existing calibration constants.";

TEST_F(CalCommands, RetrieveReadsTheTablesTheOptionCardsGive) {
  const struct {
    int cards, last;
  } cases[] = {{0, 8}, {1, 16}, {2, 24}, {3, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    SetCards(c.cards);
    // Without this, records read in the pass before would still be in the PC copy and could pass
    // for those of this one.
    ClearCalData();
    progress.clear();
    path.sent.clear();
    TableRetrieved() = false;
    ui.ExpectMsg(kRetrieveQ, MsgResult::OK);
    RetrieveCalTables(SessionCalibrationContext(), target);
    EXPECT_EQ(progress, Join(Join({"Retrieving table..."}, Tables(c.last, {})), {"Done"}));
    // One string a table, as selection and read travel together: 9 strings for tables 0 to 8, 25
    // for 0 to 24.
    ASSERT_EQ(path.sent.size(), static_cast<size_t>(c.last + 1));
    EXPECT_EQ(path.sent.back(), "CH" + std::to_string(c.last) + ";YR;");
    EXPECT_EQ(std::string(CalBytes(CalDataMainChannel()[kUnit][7])), path.unit.CalTables().Table(8));
    EXPECT_EQ(CalDataAuxTChannel()[kUnit][0] != CalDataAuxTChannelType{}, c.cards > 0);
    EXPECT_EQ(CalDataAuxVChannel()[kUnit][7] != CalDataAuxVChannelType{}, c.cards > 1);
    // Tables 17 to 24 fill records 0 to 7; the record after them has no table and must stay empty.
    EXPECT_EQ(CalDataAuxVChannel()[kUnit][8], CalDataAuxVChannelType{});
    EXPECT_TRUE(TableRetrieved());
    EXPECT_EQ(TheSystem().UnitIndex(), kUnit);
  }
}

TEST_F(CalCommands, RetrieveCancelledOrFailingKeepsTheCopyAndTheWarning) {
  ui.ExpectMsg(kRetrieveQ, MsgResult::Cancel);
  RetrieveCalTables(SessionCalibrationContext(), target);
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(path.sent.empty());

  SetCards(0);
  // A marker value in channel 2's record: if the failed read touched the record, the comparison
  // with before would show it.
  CalDataMainChannel()[kUnit][1].SetSingle("V_gain_1V_pos", 42.0f);
  const auto before = CalDataMainChannel()[kUnit][1];
  path.unit.CalTables().RefuseSelection(2);  // the read of table 2 is never made
  path.unit.CalTables().CutReadReply(5, 100);
  // Only one error box is expected for the two faults: the refused selection of table 2 is
  // reported in the list and the trace, the short reply of table 5 by a box as well.
  ui.ExpectMsg(kRetrieveQ, MsgResult::OK).ExpectMsg("An error occurred trying to read the calibration data");
  RetrieveCalTables(SessionCalibrationContext(), target);
  Lines expect = Join({"Retrieving table..."}, Tables(8, {}));
  // The first insert moves the later lines down by one. Channel 2 stands at 3, so its error goes
  // in at 4; Channel 5 then stands at 7 and its error goes in at 8.
  expect.insert(expect.begin() + 4, "** Error **");  // after "Channel 2"
  expect.insert(expect.begin() + 8, "** Error **");  // after "Channel 5"
  expect.push_back("Done");
  EXPECT_EQ(progress, expect);
  EXPECT_EQ(CalDataMainChannel()[kUnit][1], before);
  EXPECT_EQ(CalDataMainChannel()[kUnit][4], CalDataMainChannelType{});
  EXPECT_EQ(Traced("CH2 failed").size(), 1u);
  EXPECT_EQ(Traced("Cal read failed").size(), 1u);
  EXPECT_FALSE(TableRetrieved());  // the save keeps warning
}

TEST_F(CalCommands, SendWritesReadsBackAndVerifiesEachTable) {
  const struct {
    int cards, last;
  } cases[] = {{0, 8}, {1, 16}, {2, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cards);
    SetCards(c.cards);
    progress.clear();
    path.sent.clear();
    CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock());
    for (auto& r : CalDataMainChannel()[kUnit]) r = MakeDefaultCalDataMainChannel();
    for (auto& r : CalDataAuxTChannel()[kUnit]) r = MakeDefaultCalDataAuxTChannel(platform::clock());
    for (auto& r : CalDataAuxVChannel()[kUnit]) r = MakeDefaultCalDataAuxVChannel(platform::clock());
    ui.ExpectMsg(kSendQ, MsgResult::OK);
    SendCalTables(SessionCalibrationContext(), target);
    EXPECT_EQ(progress, Join(Join({"Transmitting table..."}, Tables(c.last, {"Verified OK"})), {"Done"}));
    // Two command strings a table: the selection travels with the write and with the read back.
    ASSERT_EQ(path.sent.size(), static_cast<size_t>(2 * (c.last + 1)));
    // Table n has its write at index 2n and its read back at 2n + 1, so 2 and 3 belong to channel
    // 1.
    EXPECT_EQ(path.sent[2], "CH1;YW" + CalPackedString(CalDataMainChannel()[kUnit][0]));
    EXPECT_EQ(path.sent[3], "CH1;YR;");
    // Checks the last table of the pass in the unit itself: table 24, 16 or 8, each held in record
    // 7 of its own group.
    EXPECT_EQ(path.unit.CalTables().Table(c.last), c.last > 16 ? std::string(CalBytes(CalDataAuxVChannel()[kUnit][7]))
                                                  : c.last > 8 ? std::string(CalBytes(CalDataAuxTChannel()[kUnit][7]))
                                                               : std::string(CalBytes(CalDataMainChannel()[kUnit][7])));
  }
}

TEST_F(CalCommands, SendReportsEachFailureAndNeverVerifiesWhatWasNotReadBack) {
  SetCards(0);
  for (auto& r : CalDataMainChannel()[kUnit]) r = MakeDefaultCalDataMainChannel();
  CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock());
  auto& store = path.unit.CalTables();
  // Each fault sits on a table of its own, so the outcomes can be told apart by their lines. The
  // unit's own table and channels 6 to 8 have no fault, and the last three must still be verified
  // after the failures before them.
  store.RefuseSelection(1);     // selection refused: no write, no read back
  store.RefuseWrite(2);         // write refused, read back still made
  store.SetTable(2, std::string(CalBytes(CalDataMainChannel()[kUnit][1])));  // ... and the unit holds the values anyway
  store.CutReadReply(3, 10);    // read back short: no verdict
  store.ChangeReadByte(4, 8);   // one changed byte
  store.ChangeReadByte(5, 208); // Pstat_offset differs
  // Two boxes for five faults: channel 2's write and channel 3's read. The refused selection and
  // the failed verifies only appear in the list and the trace.
  ui.ExpectMsg(kSendQ, MsgResult::OK)
      .ExpectMsg("An error occurred trying to write the calibration data")
      .ExpectMsg("An error occurred trying to read the calibration data");
  SendCalTables(SessionCalibrationContext(), target);
  const Lines expect = {"Transmitting table...", "Unit", "Verified OK",
                        "Channel 1", "** Error **",
                        "Channel 2", "** Error **", "Verified OK",
                        "Channel 3", "** Error **",
                        "Channel 4", "** Verify failed **",
                        "Channel 5", "** Verify failed **",
                        "Channel 6", "Verified OK", "Channel 7", "Verified OK", "Channel 8", "Verified OK", "Done"};
  EXPECT_EQ(progress, expect);
  EXPECT_EQ(Traced("CH1 failed").size(), 1u);
  EXPECT_EQ(Traced("Cal write failed").size(), 1u);
  EXPECT_EQ(Traced("Cal read failed").size(), 1u);
  // The verdict names the field a differing byte lies in: byte 8 belongs to V_gain_10V_pos and
  // byte 208 to Pstat_offset.
  EXPECT_EQ(Traced("Cal tables are different @ "),
            (Lines{"Cal tables are different @ V_gain_10V_pos", "Cal tables are different @ Pstat_offset"}));
  // A refused selection is neither written nor read back (the command path tries it five times).
  EXPECT_EQ(std::count(path.sent.begin(), path.sent.end(), "CH1;YW" + CalPackedString(CalDataMainChannel()[kUnit][0])), 5);
  EXPECT_EQ(std::count(path.sent.begin(), path.sent.end(), "CH1;YR;"), 0);
  EXPECT_EQ(std::count(path.sent.begin(), path.sent.end(), "CH2;YR;"), 1);
}

TEST_F(CalCommands, DefaultsAskPerGroupAndClearTableRetrieved) {
  const struct {
    int cards;
    std::vector<MsgResult> answers;
    Lines progress;
    bool unit, auxT, auxV;
  } cases[] = {
      {0, {MsgResult::Yes}, {"Creating defaults...", "Making unit defaults", "Making main channel defaults", "Done"}, true, false, false},
      {0, {MsgResult::No}, {"Creating defaults...", "Done"}, false, false, false},
      {1, {MsgResult::No, MsgResult::Yes}, {"Creating defaults...", "Making auxiliary temperature channel defaults", "Done"}, false, true, false},
      {2, {MsgResult::Yes, MsgResult::No, MsgResult::Yes},
       {"Creating defaults...", "Making unit defaults", "Making main channel defaults", "Making auxiliary voltage channel defaults", "Done"},
       true, false, true},
  };
  const char* questions[] = {"Do you want to create defaults for the unit and main channels?",
                             "Do you want to create defaults for board 4?",
                             "Do you want to create defaults for the board 16s?"};
  for (const auto& c : cases) {
    ClearCalData();
    progress.clear();
    // Set true so that its clearing can be seen, which is expected even in the pass where the only
    // question is answered No.
    TableRetrieved() = true;
    SetCards(c.cards);
    // Questions are put only for the groups present: one for setting 0, two for 1 and three for 2.
    // The answers of a case therefore go with the first entries of questions, in order.
    for (size_t i = 0; i < c.answers.size(); ++i) ui.ExpectMsg(questions[i], c.answers[i]);
    CreateDefaultCalTables(SessionCalibrationContext(), target);
    ui.VerifyAllShown();
    EXPECT_EQ(progress, c.progress);
    // A group answered No keeps the blank ID left by ClearCalData, so each ID tells whether its
    // group got defaults.
    EXPECT_EQ(CalDataUnit()[kUnit].ID() == "7350CALNVLDS", c.unit);
    EXPECT_EQ(CalDataAuxTChannel()[kUnit][7].ID() == "7350CALNVLDS", c.auxT);
    EXPECT_EQ(CalDataAuxVChannel()[kUnit][7].ID() == "7350CALNVLDS", c.auxV);
    EXPECT_EQ(CalDataAuxVChannel()[kUnit][8], CalDataAuxVChannelType{});
    EXPECT_FALSE(TableRetrieved());
  }
}

TEST_F(CalCommands, SaveAndLoadRunTheDialogChainAndNameFailingFiles) {
  CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock());
  for (auto& r : CalDataMainChannel()[kUnit]) r = MakeDefaultCalDataMainChannel();
  for (auto& r : CalDataAuxVChannel()[kUnit]) r = MakeDefaultCalDataAuxVChannel(platform::clock());
  const std::string base = dir / "unit7.ftb";
  // The dialogs come in the order .ftb, .etm, .ev1, .ev2. An empty name skips that one file and
  // the chain goes on.
  ui.ExpectMsg("You have not yet retrieved the 7350 flash contents.", MsgResult::Yes)
      .ExpectSave(base)
      .ExpectSave("")  // .etm skipped
      .ExpectSave(dir / "unit7.ev1")
      .ExpectSave(dir / "unit7.ev2");
  SaveCalTableFiles(SessionCalibrationContext(), target);
  ui.VerifyAllShown();
  EXPECT_EQ(std::filesystem::file_size(base), 3220u);
  EXPECT_FALSE(std::filesystem::exists(dir / "unit7.etm"));
  EXPECT_EQ(std::filesystem::file_size(dir / "unit7.ev1"), 560u);
  EXPECT_EQ(std::filesystem::file_size(dir / "unit7.ev2"), 560u);
  EXPECT_EQ(LastTableFile(), dir / "unit7.ev2");

  ui.ExpectMsg("You have not yet retrieved", MsgResult::No);  // No: no dialog
  SaveCalTableFiles(SessionCalibrationContext(), target);
  ui.VerifyAllShown();
  // Cut short by the program's end: declined, no dialog either.
  ui.ExpectMsg("You have not yet retrieved", MsgResult::Cancel);
  SaveCalTableFiles(SessionCalibrationContext(), target);
  ui.VerifyAllShown();

  // Load into another unit; a cut file is refused by name and changes nothing.
  dir.Write("cut.ev1", std::string(559, 'x'));
  target.unit = 5;
  // The cancelled .etm and the refused .ev1 don't end the chain: the .ev2 dialog still follows and
  // its file is loaded.
  ui.ExpectOpen({base}).ExpectOpen({}).ExpectOpen({dir / "cut.ev1"}).ExpectMsg("cut.ev1").ExpectOpen({dir / "unit7.ev2"});
  LoadCalTableFiles(SessionCalibrationContext(), target);
  ui.VerifyAllShown();
  EXPECT_EQ(CalDataUnit()[5], CalDataUnit()[kUnit]);
  EXPECT_EQ(CalDataMainChannel()[5], CalDataMainChannel()[kUnit]);
  // Record 0 would have come from the refused .ev1 and record 4 comes from the .ev2, so the two
  // checks tell the files apart.
  EXPECT_EQ(CalDataAuxVChannel()[5][0], CalDataAuxVChannelType{});
  EXPECT_EQ(CalDataAuxVChannel()[5][4], CalDataAuxVChannel()[kUnit][4]);
  // Loading from disk doesn't count as reading the unit's flash, so the flag stays down.
  EXPECT_FALSE(TableRetrieved());
}

TEST_F(CalCommands, ExportOpensTheEditorAndImportStoresAllOrNothing) {
  testsupport::FakeShell shell;
  testsupport::ScopedShell scopedShell{&shell};
  CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock(), "NVLDS");
  for (auto& r : CalDataMainChannel()[kUnit]) r = MakeDefaultCalDataMainChannel();
  const std::string txt = dir / "cal.txt";
  ui.ExpectSave(txt);
  ExportCalTables(SessionCalibrationContext(), target);
  ASSERT_TRUE(std::filesystem::exists(txt));
  EXPECT_EQ(shell.opened, Lines{txt});

  // Edit one constant in the file, then import into the PC copy.
  std::string bytes = dir.Write("edited.txt", "");
  {
    std::ifstream in(txt, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string line = "V gain 10V pos                      14.33";
  const size_t at = bytes.find(line);
  ASSERT_NE(at, std::string::npos);
  // The value gets one character shorter, which the import accepts. 14.5 is exact in a float, so
  // the check below can use plain equality.
  bytes.replace(at, line.size(), "V gain 10V pos                      14.5");
  const std::string edited = dir.Write("edited.txt", bytes);
  ui.ExpectOpen({edited}).ExpectMsg("Please note : This version of Galvora will only IMPORT unit and main channel constants");
  ImportCalTables(SessionCalibrationContext(), target);
  EXPECT_EQ(CalDataMainChannel()[kUnit][0].Single("V_gain_10V_pos"), 14.5f);
  EXPECT_EQ(progress, Lines{"Table Imported"});

  // A bad line: named, and nothing stored.
  const auto unitBefore = CalDataUnit()[kUnit];
  const auto mainBefore = CalDataMainChannel()[kUnit];
  std::string bad = bytes;
  bad.replace(bad.find("14.5"), 4, "oops");
  ui.ExpectOpen({dir.Write("bad.txt", bad)}).ExpectMsg("Please note").ExpectMsg("line 26");
  ImportCalTables(SessionCalibrationContext(), target);
  EXPECT_EQ(CalDataUnit()[kUnit], unitBefore);
  EXPECT_EQ(CalDataMainChannel()[kUnit], mainBefore);
  // Still the single line of the first import: a failed one adds none.
  EXPECT_EQ(progress.size(), 1u);

  // Cancel: the export says so, the import says nothing.
  ui.ExpectSave("").ExpectMsg("Error : Cancel was selected.");
  ExportCalTables(SessionCalibrationContext(), target);
  ui.ExpectOpen({});
  ImportCalTables(SessionCalibrationContext(), target);
}

// Without a desktop program for text files, the exported table opens in the
// main window's own text viewer, as reports and the log do; with no viewer
// either, the export says the editor could not be started.
TEST_F(CalCommands, AnExportedTableFallsBackToTheProgramsTextViewer) {
  struct Viewer : app::MainFrame {
    std::vector<std::pair<std::string, std::string>> shown;
    void ShowTextFile(const std::string& path, const std::string& title) override { shown.emplace_back(path, title); }
  } viewer;
  testsupport::FakeShell shell;
  // The shell reports that it could not open the file, which is what sends the export on to the
  // viewer.
  shell.openResult = false;
  testsupport::ScopedShell scopedShell{&shell};
  CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock(), "NVLDS");
  const std::string txt = dir / "cal.txt";

  {
    app::ScopedService<app::MainFrame> frame(&viewer);
    ui.ExpectSave(txt);
    ExportCalTables(SessionCalibrationContext(), target);
  }
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].first, txt);
  EXPECT_EQ(viewer.shown[0].second, "Calibration Tables");

  CalibrationContext noViewer = SessionCalibrationContext();
  // The context is a copy, so taking the viewer out here leaves the session's own services as they
  // are.
  noViewer.showTextFile = nullptr;
  ui.ExpectSave(txt).ExpectMsg("Error : The text editor could not be started on " + txt);
  ExportCalTables(noViewer, target);
}

// Before any table file was chosen, every table file dialog (the save's
// four, the load's four, the export's and the import's) starts in the data
// folder, never in the program's working folder; afterwards each starts in
// the folder of the table file last chosen.
TEST_F(CalCommands, TableFileDialogsStartInTheDataFolderUntilAFileIsChosen) {
  CalDataUnit()[kUnit] = MakeDefaultCalDataUnit(platform::clock(), "NVLDS");
  // With the flag set, the save goes to its dialogs without the question about unread flash.
  TableRetrieved() = true;
  const std::string data = dir / "data";
  CalibrationContext cx = SessionCalibrationContext();
  cx.dataFolder = [&] { return data; };
  const std::string chosenDir = dir / "tables";
  std::filesystem::create_directories(chosenDir);
  const struct {
    const char* name;
    std::string last;  // the table file last chosen
    std::string start;
  } cases[] = {{"none chosen", "", data}, {"one chosen", chosenDir + "/unit1.ftb", chosenDir}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui.fileDialogs.clear();
    LastTableFile() = c.last;
    ui.ExpectSave("").ExpectSave("").ExpectSave("").ExpectSave("");
    SaveCalTableFiles(cx, target);
    ui.ExpectOpen({}).ExpectOpen({}).ExpectOpen({}).ExpectOpen({});
    LoadCalTableFiles(cx, target);
    // Set again before each command, so that each starts from the same last file whatever the one
    // before left there.
    LastTableFile() = c.last;
    ui.ExpectSave("").ExpectMsg("Error : Cancel was selected.");
    ExportCalTables(cx, target);
    LastTableFile() = c.last;
    ui.ExpectOpen({});
    ImportCalTables(cx, target);
    ASSERT_FALSE(ui.fileDialogs.empty());
    for (const platform::FileDialogOptions& d : ui.fileDialogs) EXPECT_EQ(d.initialDir, c.start) << d.title;
  }
}

TEST_F(CalCommands, RefusalsWithoutAUnitWhileBusyAndForAUnitARunHolds) {
  CalCommandTarget none = target;
  none.unit = -1;
  ui.ExpectMsg("There is no unit to use.");
  CreateDefaultCalTables(SessionCalibrationContext(), none);

  // Set by hand to stand for a running command. The refusal comes before the question, as no
  // overwrite box is queued, and the test clears the flag itself afterwards.
  CalTableCommandInProgress() = true;
  ui.ExpectMsg("Another calibration table command or calibration script is running.");
  RetrieveCalTables(SessionCalibrationContext(), target);
  CalTableCommandInProgress() = false;

  TheSystem().UnitAt(kUnit).MainChannelAt(3).SetStatus(2);  // a run holds channel 4
  // The running experiment is only reported after the question is answered, but before anything is
  // sent.
  ui.ExpectMsg(kSendQ, MsgResult::OK).ExpectMsg("Norvane 7350E is running an experiment.");
  SendCalTables(SessionCalibrationContext(), target);
  EXPECT_TRUE(path.sent.empty());
  // The flag must be down after a refusal too, or later commands would be refused in turn.
  EXPECT_FALSE(CalTableCommandInProgress());
}

// A command works on the calibration state it is handed: its refusal
// follows that state's flag, its tables change, and the session's stay.
TEST_F(CalCommands, ACommandWorksOnTheStateItIsHandedAlone) {
  auto own = std::make_unique<CalibrationState>();
  // cx refers to the state in own rather than copying it: the flags changed below through own take
  // effect in the same cx. own must outlive it.
  const CalibrationContext cx{*own, TheSystem(), ProgramCommandHost(), platform::ui, [] { return GetPathMyData(); }};
  own->CalTableCommandInProgress = true;
  ui.ExpectMsg("Another calibration table command or calibration script is running.");
  CreateDefaultCalTables(cx, target);
  ui.VerifyAllShown();
  EXPECT_TRUE(progress.empty());

  own->CalTableCommandInProgress = false;
  own->TableRetrieved = true;
  // Both flags start true, so clearing the wrong one would show in the last check.
  TableRetrieved() = true;
  ui.ExpectMsg("Do you want to create defaults for the unit and main channels?", MsgResult::Yes);
  CreateDefaultCalTables(cx, target);
  ui.VerifyAllShown();
  EXPECT_EQ(own->CalDataUnit[kUnit].ID(), "7350CALNVLDS");
  EXPECT_FALSE(own->TableRetrieved);
  EXPECT_EQ(CalDataUnit()[kUnit], CalDataUnitType{});
  EXPECT_TRUE(TableRetrieved());
}

}  // namespace
