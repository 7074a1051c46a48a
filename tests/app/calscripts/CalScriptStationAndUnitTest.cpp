// The calibration script commands that reach the station and the unit:
// station requests and replies, the operator in manual mode, test runs,
// calibration tables and the start of a script, against a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CalScriptFixture.h"
#include "caltables/CalRecords.h"
#include "calscripts/CalScript.h"
#include "calscripts/CalStart.h"
#include "support/TempDir.h"

using namespace calscripts;
using calscripttest::Script;

TEST_F(Script, SendDdePollsUntilAReplyAndAcknowledges) {
  host.dde.Reply({"processing", "processing", "processing", "cal ok"});
  st.AutoMode = true;
  Line("CALV 1.5");
  EXPECT_FALSE(st.StopScript);
  EXPECT_EQ(st.DvmReading, 1.5f);
  EXPECT_EQ(host.dde.requests.size(), 4u);
  EXPECT_EQ(host.dde.requests[0], "labview|dde!read");
  ASSERT_EQ(host.dde.pokes.size(), 2u);
  EXPECT_EQ(host.dde.pokes[0].text, "caldcv 1.5");
  EXPECT_EQ(host.dde.pokes[0].item, "setup");
  EXPECT_EQ(host.dde.items["setup"], "null");
  EXPECT_EQ(host.now, 4000);
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "Polling DDE..."), 4);
  EXPECT_EQ(host.lines.back(), "DDE Receive : 'cal ok'");
}

TEST_F(Script, StationRepliesAreTakenExactly) {
  st.AutoMode = true;
  struct Case {
    const char* line;
    std::vector<std::string> replies;
    bool stops;
  };
  const Case cases[] = {
      {"CALI 0.5", {"Cal ok"}, true},
      {"CALI 0.5", {" cal ok"}, true},
      {"CALI abc", {"cal ok"}, true},
      {"READDVMDC", {"", "PROCESSING"}, true},
      {"READDVMDC", {"dvm dc 1.2345"}, false},
      {"READFRA 1 2", {"mag 1 phase 2"}, true},
      {"READFRA 1000 10 p 1", {"mag 0.5 phase -12.5"}, false},
      {"READFRA 1000 10 1", {"mag 0.5 phas -12.5"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    st.StopScript = false;
    host.dde = {};
    host.dde.Reply(c.replies);
    Line(c.line);
    EXPECT_EQ(st.StopScript, c.stops);
  }
  // The three-word request and the numbers read from the reply.
  EXPECT_EQ(st.FraMagnitude, 0.5f);
  EXPECT_EQ(st.FraPhase, -12.5f);
  host.dde = {};
  host.dde.Reply({"dvm dc 1.2345"});
  Line("READDVMDC");
  EXPECT_EQ(st.DvmReading, 1.2345f);
  // CALI with no number asks nothing of the station.
  host.dde = {};
  Line("CALI abc");
  EXPECT_TRUE(host.dde.pokes.empty());
}

TEST_F(Script, StationWaitEndsOnNoLinkTimeLimitAndStop) {
  st.AutoMode = true;
  host.dde.unreachable = true;
  Line("CALV 1");
  EXPECT_TRUE(st.StopScript);
  EXPECT_TRUE(host.waited.empty());
  EXPECT_EQ(host.lines.back(), "Tests aborted");

  st.StopScript = false;
  host.dde = {};
  host.dde.Reply({"processing"});
  Line("READDVMAC");
  EXPECT_TRUE(st.StopScript);
  EXPECT_EQ(host.dde.requests.size(), 10u);  // the 10 s limit of the host

  st.StopScript = false;
  host.dde = {};
  host.dde.Reply({"processing"});
  host.onWait = [&] {
    if (host.dde.requests.size() == 2) st.StopScript = true;
  };
  Line("READDVMAC");
  EXPECT_EQ(host.dde.requests.size(), 2u);
  EXPECT_EQ(host.lines[host.lines.size() - 2], "Stopped while waiting for the calibration station");
}

TEST_F(Script, ManualModeAsksTheOperator) {
  st.AutoMode = false;
  Line("CALV 1.5");
  EXPECT_EQ(host.boxes.back(), "Please set the calibrator to 1.5 V");
  EXPECT_EQ(st.DvmReading, 1.5f);
  host.inputs = {"0.75", "-3"};
  Line("READFRA 1 2 3");
  EXPECT_EQ(st.FraMagnitude, 0.75f);
  EXPECT_EQ(st.FraPhase, -3.0f);
  Line("READDVMDC");  // Cancel: no number
  EXPECT_TRUE(st.StopScript);
  EXPECT_TRUE(host.dde.pokes.empty());
}

TEST_F(Script, RunStartsTheStepAndEveryExitClearsTheWait) {
  Run("CHANNEL 3\nCURRENT\nLEVEL 0.1\nCURRENTRANGE 500mA\nRATE 10\nDURATION 5\nRUN");
  ASSERT_EQ(host.steps.size(), 1u);
  const CalTestStep& s = host.steps[0];
  EXPECT_EQ(s.channel, 3);
  EXPECT_TRUE(s.gstatMode);
  EXPECT_FLOAT_EQ(s.level, 0.1f);
  EXPECT_EQ(s.currentRange, 2);
  EXPECT_EQ(s.rate, 3);
  EXPECT_EQ(s.duration, 5.0f);
  EXPECT_TRUE(host.runFlag);

  // RUN while that run goes aborts and starts nothing.
  Line("RUN");
  EXPECT_TRUE(st.StopScript);
  EXPECT_EQ(host.steps.size(), 1u);

  // The run ends: WAITFORTESTEND reads the unit's last result but one.
  st.StopScript = false;
  host.onWait = [&] {
    if (host.now > 3000) host.runFlag = false;
  };
  host.result = {4.5f, 0.1f, 0.25f, 298.0f};
  Line("WAITFORTESTEND");
  EXPECT_FALSE(st.StopScript);
  EXPECT_EQ(host.resultAsked, (std::pair<int, int>{1, 3}));
  EXPECT_EQ(st.Voltage7350, 4.5f);
  EXPECT_EQ(host.lines.back(), "Result read ok from file");

  // A second wait has no run of its own: it never reads an old cal.dat.
  host.resultAsked = {};
  Line("WAITFORTESTEND");
  EXPECT_TRUE(st.StopScript);
  EXPECT_EQ(host.resultAsked, (std::pair<int, int>{}));

  // Runs that start nothing clear the flag and abort.
  struct Case {
    int16_t channel;
    RunStart start;
  };
  const Case cases[] = {{3, RunStart::NoSlot}, {3, RunStart::Failed}, {0, RunStart::Started}, {9, RunStart::Started}};
  for (const Case& c : cases) {
    st.StopScript = false;
    st.ScriptChannel = c.channel;
    host.runStart = c.start;
    host.runFlag = false;
    Line("RUN");
    EXPECT_TRUE(st.StopScript);
    EXPECT_FALSE(host.runFlag);
    st.StopScript = false;
    Line("WAITFORTESTEND");
    EXPECT_TRUE(st.StopScript);
  }
}

TEST_F(Script, WaitForTestEndEndsOnStopAndAfterTheStepsTime) {
  st.ScriptChannel = 1;
  st.StepDuration = 10;
  host.runStart = RunStart::Started;
  Line("RUN");
  host.onWait = [&] {
    if (host.now >= 1000) st.StopScript = true;
  };
  Line("WAITFORTESTEND");
  EXPECT_EQ(host.lines[host.lines.size() - 2], "Stopped while waiting for the test to end");
  EXPECT_EQ(host.now, 1000);

  host.runFlag = false;
  host.now = 0;
  st.StopScript = false;
  host.onWait = nullptr;
  Line("RUN");
  Line("WAITFORTESTEND");
  EXPECT_TRUE(st.StopScript);
  EXPECT_EQ(host.lines[host.lines.size() - 2], "The calibration test did not end in time");
  EXPECT_GT(host.now, 10000 + st.RunEndMarginMs);
  EXPECT_LT(host.now, 10000 + st.RunEndMarginMs + 100);
}

TEST_F(Script, TableCommandsMoveConstantsBetweenScriptPcCopyAndUnit) {
  st.ScriptChannel = 2;
  st.TableLocation = 8;
  st.FunctionResult = 1.02f;
  Line("WRITETABLE");
  EXPECT_EQ(CalDataMainChannel()[0][1].Single(8), 1.02f);
  EXPECT_EQ(host.lines.back(), "Value 1.02 written to channel table at location 8");
  Line("VIEW");
  EXPECT_EQ(host.lines.back(), "Value held in channel 2 table at location 8 = 1.02");
  EXPECT_TRUE(host.commands.empty());

  Line("WRITEFLASH");
  EXPECT_EQ(host.commands, std::vector<std::string>{"0:CH2;"});
  EXPECT_EQ(host.unitTables[2], std::string(CalBytes(CalDataMainChannel()[0][1])));
  EXPECT_EQ(host.lines.back(), "Verified OK");

  host.corruptOnWrite = true;
  Line("WRITEFLASH");
  EXPECT_EQ(host.lines.back(), "Verify failed");
  EXPECT_EQ(host.traces.back(), "Received cal data differs from the transmitted one at byte 5");
  EXPECT_FALSE(st.StopScript);

  // READFLASH of channel 11 replaces auxiliary temperature table 2 only.
  CalDataAuxTChannelType t;
  t.SetSingle(64, 3.5f);
  host.unitTables[11] = std::string(CalBytes(t));
  st.ScriptChannel = 11;
  Line("READFLASH");
  EXPECT_EQ(CalDataAuxTChannel()[0][2].Single(64), 3.5f);
  EXPECT_EQ(CalDataAuxTChannel()[0][1].Single(64), 0.0f);

  host.commands.clear();
  st.ScriptChannel = 0;
  Line("WRITERAM");
  EXPECT_EQ(host.boxes.back(), "WRITERAM can only be used on main channels");
  EXPECT_TRUE(host.commands.empty());
  st.ScriptChannel = 20;
  Line("WRITERAM");
  EXPECT_EQ(host.commands, (std::vector<std::string>{"0:CH20;", "0:YV8;", "0:YP1.02;"}));

  host.failing = {"YP"};
  Line("WRITERAM");
  EXPECT_EQ(host.traces.back(), "Command YP failed");
  EXPECT_TRUE(st.StopScript);

  // The unit table's date is stamped even when the write fails.
  st.StopScript = false;
  st.ScriptChannel = 0;
  host.failWrite = true;
  host.failing.clear();
  Line("WRITEFLASH");
  EXPECT_EQ(CalDataUnit()[0].Date(), 46000.5);
  EXPECT_EQ(host.traces.back(), "Unit cal write failed");
  EXPECT_TRUE(st.StopScript);

  // No unit chosen: the error path.
  st.StopScript = false;
  st.Unit = -1;
  Line("WRITEFLASH");
  EXPECT_TRUE(st.StopScript);
}

TEST_F(Script, StartChecksWritesTheHeaderDownloadsAndRuns) {
  testsupport::TempDir dir;
  StartInputs in = StartIn(dir);
  dir.Write("A1.log", "head\r\n2, Pass 1.0000E+0, , , , , , , \r\n");
  dir.Write("cal.txt", "TEXT running\r\nSTORE 1 R1K\r\nEND\r\nTEXT after\r\n");

  // Refusals: nothing written, nothing sent.
  const std::pair<std::string, int16_t> refused[] = {{"", 0}, {"../A1", 0}, {"a/b", 0}, {"A1", -1}};
  for (const auto& [serial, unit] : refused) {
    StartInputs bad = in;
    bad.serial = serial;
    bad.unit = unit;
    host.boxes.clear();
    StartScript(RunContext(), st, host, bad);
    EXPECT_EQ(host.boxes.size(), 1u) << serial;
    EXPECT_TRUE(host.commands.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "A1.txt"));

  // A calibrated unit with one option card: CH0 to CH16, then the script to END.
  CalDataUnitType id;
  id.SetID("7350CALLAB01");
  host.unitTables[0] = std::string(CalBytes(id));
  host.optionCard = 1;
  st.LoggedResults.EnsureTest(5);
  st.LoggedResults.At(0, 4).Logged = true;  // another serial's result
  host.boxes.clear();
  StartScript(RunContext(), st, host, in);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.commands.size(), 17u);
  EXPECT_EQ(host.commands.back(), "0:CH16;");
  EXPECT_EQ(host.lines.back(), "End of script file. Tests complete.");
  EXPECT_EQ(st.ValueStore[0], 1000.0f);
  EXPECT_EQ(st.LoggedResults.HighestLoggedTest(), 2);
  EXPECT_FALSE(run.running);
  std::ifstream txt(dir / "A1.txt", std::ios::binary);
  std::stringstream ss;
  ss << txt.rdbuf();
  EXPECT_EQ(ss.str(), "7350 Calibration Log\r\nSerial No. : A1\r\n\r\n");

  // The unit table cannot be read: no script runs on a stale PC copy.
  host.commands.clear();
  host.failRead = true;
  StartScript(RunContext(), st, host, in);
  EXPECT_EQ(host.lines.back(), "Tests aborted");
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "running"), 0);

  // An uncalibrated unit gets the defaults questions; a missing script its box.
  host.failRead = false;
  host.unitTables[0] = std::string(84, '\0');
  in.scriptFile = dir / "missing.txt";
  host.boxes.clear();
  StartScript(RunContext(), st, host, in);
  EXPECT_EQ(host.defaults, 1);
  EXPECT_EQ(host.boxes, (std::vector<std::string>{"Unit is not calibrated. Defaults will be used.", "Script file not found!"}));

  // resistor.dat missing: the box, and every resistor unset.
  std::filesystem::remove(dir / "resistor.dat");
  host.boxes.clear();
  StartScript(RunContext(), st, host, in);
  EXPECT_EQ(host.boxes[0].rfind("Error occured whilst reading the resistor table\r\nError : ", 0), 0u);
  EXPECT_FALSE(st.Resistors.R1K.has_value());
}

// A link planted at the calibration log's name, to a file there or not
// yet, is never written through: the log's header is not written (traced
// with the file's name) and WRITETOFILE stops the script naming the file.
TEST_F(Script, ALinkAtTheCalibrationLogsNameIsNeverWrittenThrough) {
  for (const bool victimThere : {true, false}) {
    SCOPED_TRACE(victimThere ? "link to a file" : "dangling link");
    testsupport::TempDir dir;
    const StartInputs in = StartIn(dir);
    dir.Write("cal.txt", "WRITETOFILE through the link\r\nTEXT after\r\nEND\r\n");
    CalDataUnitType id;
    id.SetID("7350CALLAB01");
    host.unitTables[0] = std::string(CalBytes(id));
    std::filesystem::create_directories(dir / "private");
    const std::string victim = dir / "private/victim.txt";
    if (victimThere) dir.Write("private/victim.txt", "precious");
    const std::string log = dir / "A1.txt";
    std::filesystem::create_symlink(victim, log);
    host.boxes.clear();
    host.traces.clear();
    host.lines.clear();

    StartScript(RunContext(), st, host, in);

    ASSERT_EQ(host.traces.size(), 1u);
    EXPECT_EQ(host.traces[0].rfind("Calibration log not written: cannot write to file " + log + ": the name is a link", 0),
              0u)
        << host.traces[0];
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].find("Path/File access error: " + log), std::string::npos) << host.boxes[0];
    EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "after"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(log));
    if (victimThere)
      EXPECT_EQ(testsupport::TempDir::Read(victim), "precious");
    else
      EXPECT_FALSE(std::filesystem::exists(victim));
  }
}

TEST_F(Script, TheDownloadSkipsTheReadOfATableWhoseSelectionFailed) {
  testsupport::TempDir dir;
  const StartInputs in = StartIn(dir);
  dir.Write("cal.txt", "TEXT running\nEND\n");
  CalDataUnitType id;
  id.SetID("7350CALLAB01");
  host.unitTables[0] = std::string(CalBytes(id));
  CalDataMainChannelType stale;
  stale.SetSingle(8, 3.0f);
  CalDataMainChannel()[0][2] = stale;
  host.failing = {"CH3;"};

  StartScript(RunContext(), st, host, in);

  EXPECT_EQ(host.tablesRead, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(host.traces, std::vector<std::string>{"CHx failed"});
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "** Error **"), 1);
  // The download and the run go on; the table not read is not replaced.
  EXPECT_EQ(host.lines.back(), "End of script file. Tests complete.");
  EXPECT_EQ(CalDataMainChannel()[0][2].Single(8), 3.0f);
}
