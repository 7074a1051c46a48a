// The calibration table commands through the real engine to a simulated
// unit on 127.0.0.1: retrieve, export, edit, import and put back with
// every table verified; a changed byte in a read back; byte values that
// must survive the code page; the table files; the hand-over to the
// engine's own table store.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../link_e2e/EngineE2e.h"
#include "platform/ErrorReport.h"
#include "caltables/CalCommands.h"
#include "caltables/CalTableFiles.h"
#include "caltables/CalText.h"
#include "caltables/CaliFunc.h"
#include "caltables/SessionCalibration.h"
#include "session/SessionCommands.h"
#include "hardware/SessionSystem.h"
#include "session/SessionDiagnostics.h"
#include "support/FakeShell.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"
#include "platform/Clock.h"

using platform::MsgResult;
using Lines = std::vector<std::string>;

namespace {

// Runs the commands on unit 0 against the simulated unit. The tables and flags reset here are
// reached through global functions and would otherwise carry over between tests. Progress lines
// and trace lines are collected separately, since the tests check what the user is told apart from
// what is logged.
class CalTablesE2e : public linktest::EngineE2e {
 protected:
  void SetUp() override {
    EngineE2e::SetUp();
    ClearCalData();
    TableRetrieved() = false;
    LastTableFile().clear();
    CalDialogFileName().clear();
    CalTableCommandInProgress() = false;
    // With option card 2 the commands handle 25 tables: the unit, 8 main channels, 8 aux T and 8
    // aux V. A test that needs fewer sets the card again.
    TheSystem().UnitAt(0).SetOptionCard(2);
    target.unit = 0;
    target.place = "NVLDS : Leeds, United Kingdom";
    target.addText = [this](const std::string& s) { progress.push_back(s); };
    DebugWindowLoaded() = true;
    platform::SetTraceSink([this](const std::string& l) { trace.push_back(l); });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be detached before the fixture goes away.
    platform::SetTraceSink(nullptr);
    DebugWindowLoaded() = false;
    ClearCalData();
    EngineE2e::TearDown();
  }
  // Counts whole lines that are equal, not lines that contain the text.
  size_t Count(const std::string& line) const { return static_cast<size_t>(std::count(progress.begin(), progress.end(), line)); }
  CalCommandTarget target;
  Lines progress;
  Lines trace;
  testsupport::FakeShell shell;  // the export's text editor
  // Declared after shell, so the shell exists when its address is taken and is destroyed after
  // this guard.
  testsupport::ScopedShell scopedShell{&shell};
};

std::string ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The steps build on each other: the retrieved tables are exported, one constant is edited in the
// text, the import puts it into the PC copy, and the send carries it to the unit. Each dialog
// answer is scripted before the command that asks for it.
TEST_F(CalTablesE2e, RetrieveExportEditImportAndPutBackVerifiesEveryTable) {
  ui.ExpectMsg("This will overwrite the current calibration table in memory.", MsgResult::OK);
  RetrieveCalTables(SessionCalibrationContext(), target);
  EXPECT_EQ(progress.back(), "Done");
  EXPECT_EQ(Count("** Error **"), 0u);
  EXPECT_TRUE(TableRetrieved());
  EXPECT_EQ(std::string(CalBytes(CalDataUnit()[0])), sim.CalTables().Table(0));
  // Table 0 is the unit record, tables 1 to 8 are the main channels, and table 24 is the eighth
  // aux V record.
  EXPECT_EQ(std::string(CalBytes(CalDataAuxVChannel()[0][7])), sim.CalTables().Table(24));

  const std::string txt = dir / "unit.txt";
  ui.ExpectSave(txt);
  ExportCalTables(SessionCalibrationContext(), target);
  EXPECT_EQ(shell.opened, Lines{txt});
  std::string text = ReadFile(txt);
  // Built with the same formatter as the export, so the search matches the digits in the file. The
  // first match belongs to channel index 0, as the check after the import confirms.
  const std::string old = "V gain 10V pos                      " + FormatCalSingle(CalDataMainChannel()[0][0].Single("V_gain_10V_pos"));
  const size_t at = text.find(old);
  // Fatal, because replace would throw on a position of npos.
  ASSERT_NE(at, std::string::npos);
  // 12.5 has an exact float value, so the later checks can compare for equality.
  text.replace(at, old.size(), "V gain 10V pos                      12.5");
  ui.ExpectOpen({dir.Write("edited.txt", text)}).ExpectMsg("Please note");
  ImportCalTables(SessionCalibrationContext(), target);
  ASSERT_EQ(CalDataMainChannel()[0][0].Single("V_gain_10V_pos"), 12.5f);

  // Drops the lines of the earlier commands so that the counts below belong to the send alone.
  progress.clear();
  ui.ExpectMsg("This will overwrite existing calibration constants.", MsgResult::OK);
  const auto start = std::chrono::steady_clock::now();
  SendCalTables(SessionCalibrationContext(), target);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("25 tables sent and verified in %.2f s\n", seconds);
  EXPECT_EQ(Count("Verified OK"), 25u);
  EXPECT_EQ(Count("** Error **") + Count("** Verify failed **"), 0u);
  EXPECT_EQ(progress.back(), "Done");
  // Taken from the simulated unit's own storage, not the PC copy, so it shows that the edit
  // arrived.
  const CalDataMainChannelType inUnit = CalRecordFromBytes<CalDataMainChannelType>(sim.CalTables().Table(1));
  EXPECT_EQ(inUnit.Single("V_gain_10V_pos"), 12.5f);
  // One write for each table, so none was sent twice.
  EXPECT_EQ(sim.CalTables().Writes(), 25);

  // Save writes the four files; load restores them into the PC copy.
  const auto saved = CalDataMainChannel()[0];
  // The answers must be queued in the order the command asks: ftb, etm, ev1, ev2.
  ui.ExpectSave(dir / "u.ftb").ExpectSave(dir / "u.etm").ExpectSave(dir / "u.ev1").ExpectSave(dir / "u.ev2");
  SaveCalTableFiles(SessionCalibrationContext(), target);
  const size_t sizes[] = {3220, 544, 560, 560};
  const char* ext[] = {"ftb", "etm", "ev1", "ev2"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::filesystem::file_size(dir / (std::string("u.") + ext[i])), sizes[i]);
  ClearCalData();
  ui.ExpectOpen({dir / "u.ftb"}).ExpectOpen({dir / "u.etm"}).ExpectOpen({dir / "u.ev1"}).ExpectOpen({dir / "u.ev2"});
  LoadCalTableFiles(SessionCalibrationContext(), target);
  EXPECT_EQ(CalDataMainChannel()[0], saved);
}

TEST_F(CalTablesE2e, AChangedByteInTheReadBackFailsThatTableAndNamesTheField) {
  // Without the option card there are 9 tables: the unit and 8 main channels.
  TheSystem().UnitAt(0).SetOptionCard(0);
  ui.ExpectMsg("This will overwrite the current calibration table in memory.", MsgResult::OK);
  RetrieveCalTables(SessionCalibrationContext(), target);
  // Set after the retrieve, so the PC copy holds the true values and the difference appears in the
  // read back of the send. Offset 12 follows V_gain_10V_pos, which takes bytes 8 to 11.
  sim.CalTables().ChangeReadByte(3, 12);  // V_gain_10V_neg of channel 3
  progress.clear();
  ui.ExpectMsg("This will overwrite existing calibration constants.", MsgResult::OK);
  SendCalTables(SessionCalibrationContext(), target);
  // Cuts out the lines from "Channel 3" up to, but without, "Channel 4", which are the result of
  // that one table.
  const Lines channel3(std::find(progress.begin(), progress.end(), "Channel 3"),
                       std::find(progress.begin(), progress.end(), "Channel 4"));
  EXPECT_EQ(channel3, (Lines{"Channel 3", "** Verify failed **"}));
  // Nine tables less the failed one: a failed verify doesn't stop the tables after it.
  EXPECT_EQ(Count("Verified OK"), 8u);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Cal tables are different @ V_gain_10V_neg"), 1);
}

TEST_F(CalTablesE2e, EveryAwkwardByteSurvivesTheEngineBothWays) {
  CalDataAuxVChannelType sent;
  // Among these are the ";" that separates parts of a command, a zero byte, a blank, and the
  // carriage return and line feed. Any of them could end or trim a text on its way.
  const unsigned char awkward[] = {0x00, 0x3B, 0xFF, 0x20, 0x0D, 0x0A};
  size_t i = 0;
  for (unsigned char b : awkward) sent.bytes[i++] = b;
  // In this range Windows-1252 differs from Latin-1, so a wrong conversion would show here.
  for (int b = 0x80; b <= 0x9F; ++b) sent.bytes[i++] = static_cast<unsigned char>(b);
  sent.bytes[139] = 0x3B;  // a ";" as the last byte too
  ASSERT_EQ(WriteCalTable(platform::ui(), ProgramCommandHost(), 20, sent, 0), CalTransfer::Ok);
  // Checking the stored bytes before reading back keeps two opposite conversion errors from
  // cancelling out.
  EXPECT_EQ(sim.CalTables().Table(20), std::string(CalBytes(sent)));
  CalDataAuxVChannelType back;
  ASSERT_EQ(ReadCalTable(platform::ui(), ProgramCommandHost(), 20, back, 0), CalTransfer::Ok);
  EXPECT_EQ(back, sent);
}

TEST_F(CalTablesE2e, HandOverReachesTheEnginesTableStore) {
  std::string reply, error;
  ASSERT_TRUE(SendInstrumentCommand(ProgramCommandHost(), "CH0;ID;", reply, 0, &error)) << error;  // the unit now exists in the engine
  CalDataUnit()[0] = MakeDefaultCalDataUnit(platform::clock());
  SendCalToActiveX(0);
  // rfind with position 0 tests whether the line starts with the text.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("Error sending cal", 0) == 0; }), 0);
  // The failure must end up as a trace line: an exception leaving this call would fail the test.
  SendCalToActiveX(5);  // no such instrument in the engine
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "Error sending cal to ActiveX = Instrument does not exist. ID (5)"), 1);
}

}  // namespace
