// The calibration script language and its commands against a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "caltables/CalRecords.h"
#include "calscripts/CalScript.h"
#include "calscripts/CalScriptFiles.h"
#include "calscripts/CalStart.h"
#include "calscripts/StationLink.h"
#include "support/FakeDde.h"
#include "support/TempDir.h"

using namespace calscripts;
using platform::MsgResult;

namespace {

class RecordingHost : public ScriptHost {
 public:
  void AddText(const std::string& line) override { lines.push_back(line); }
  void Beep() override { ++beeps; }
  MsgResult MsgBox(const std::string& prompt, platform::MsgButtons, platform::MsgIcon) override {
    boxes.push_back(prompt);
    return answerYes ? MsgResult::Yes : MsgResult::No;
  }
  std::optional<std::string> InputBox(const std::string& prompt) override {
    boxes.push_back(prompt);
    if (inputs.empty()) return std::nullopt;
    std::string v = inputs.front();
    inputs.erase(inputs.begin());
    return v;
  }
  void Trace(const std::string& line) override { traces.push_back(line); }
  void DoEvents() override {
    ++yields;
    if (stopAfterYields > 0 && yields >= stopAfterYields && stopFlag) *stopFlag = true;
  }
  void WaitDelay(int64_t ms) override {
    waited.push_back(ms);
    now += ms;
    if (onWait) onWait();
  }
  int64_t NowMs() override { return now; }
  double OleNow() override { return 46000.5; }
  bool SendCommand(int16_t unit, const std::string& command) override {
    commands.push_back(std::to_string(unit) + ":" + command);
    return !failing.count(command.substr(0, 2)) && !failing.count(command);
  }
  bool ReadTable(int16_t, int table, std::string& packed) override {
    tablesRead.push_back(table);
    if (failRead) return false;
    packed = unitTables[table];
    return true;
  }
  bool WriteTable(int16_t, int table, const std::string& packed) override {
    if (failWrite) return false;
    unitTables[table] = corruptOnWrite ? std::string(packed).replace(4, 1, "\x7f") : packed;
    return true;
  }
  std::string SendDDE(const std::string& request) override {
    static const bool never = false;
    return calscripts::SendDDE(dde, *this, stopFlag ? *stopFlag : never, 10000, request);
  }
  RunStart RunSchedule(const CalTestStep& step, int16_t) override {
    steps.push_back(step);
    return runStart;
  }
  bool CalibrationRunInProgress() override { return runFlag; }
  void SetCalibrationRunInProgress(bool on) override { runFlag = on; }
  bool ReadLastResult(int unitNumber, int channel, CalRunResult& r) override {
    resultAsked = {unitNumber, channel};
    if (!hasResult) return false;
    r = result;
    return true;
  }

  int16_t OptionCard(int16_t) override { return optionCard; }
  // Answered Yes, the defaults mark the unit table as calibrated.
  void CreateDefaults(int16_t unit) override {
    ++defaults;
    if (answerYes) CalDataUnit()[static_cast<size_t>(unit)].SetID("7350CALLAB01");
  }
  void ClearProgress() override { lines.clear(); }

  std::vector<std::string> lines, boxes, traces, commands, inputs;
  int16_t optionCard = 0;
  int defaults = 0;
  std::vector<int64_t> waited;
  std::vector<CalTestStep> steps;
  std::map<int, std::string> unitTables;
  std::set<std::string> failing;  // mnemonics or whole commands the unit refuses
  std::vector<int> tablesRead;
  std::function<void()> onWait;
  testsupport::FakeDde dde;
  bool* stopFlag = nullptr;
  int stopAfterYields = 0;
  bool answerYes = true, failRead = false, failWrite = false, corruptOnWrite = false;
  bool runFlag = false, hasResult = true;
  RunStart runStart = RunStart::Started;
  CalRunResult result;
  std::pair<int, int> resultAsked;
  int beeps = 0, yields = 0;
  int64_t now = 0;
};

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCalData();
    st.Unit = 0;
    host.stopFlag = &st.StopScript;
  }
  void Run(const std::string& text) { Interpreter(st, host).RunScript(SplitLines(text)); }
  void Line(std::string line) { Interpreter(st, host).ExecuteCommand(line); }
  // Start's inputs: serial A1 on unit 0, the script cal.txt and a whole
  // resistor.dat, all in `dir`.
  static StartInputs StartIn(testsupport::TempDir& dir) {
    dir.Write("resistor.dat", "R\nR0.1:0.1\nR1:1\nR10:10\nR100:100\nR1K:1000\nR10K:10000\n");
    StartInputs in;
    in.serial = "A1";
    in.serialPath = dir.Path();
    in.scriptFile = dir / "cal.txt";
    in.unit = 0;
    in.appDataFolder = dir.Path();
    return in;
  }
  ScriptState st;
  RecordingHost host;
};

}  // namespace

TEST_F(Script, LinesAreTrimmedSplitAndMatchedExactly) {
  struct Case {
    const char* line;
    std::vector<std::string> progress;
    bool stops;
  };
  const Case cases[] = {
      {"   TEXT hello world  ", {"hello world"}, false},
      {"TEXT", {""}, false},
      {"TEXT  two", {" two"}, false},
      {"", {}, false},
      {"; comment", {}, false},
      {"' comment", {}, false},
      {"// comment", {}, false},
      {"/ single", {"Unrecognised command : / single", "Tests aborted"}, true},
      {"\tTEXT tab", {"Unrecognised command : \tTEXT tab", "Tests aborted"}, true},
      {"text lower", {"Unrecognised command : text lower", "Tests aborted"}, true},
      {"SWITCHDVM anything", {}, false},
      {"GETCONST x", {"GETCONST not implemented yet"}, false},
      {"EARTH", {"WE earthed"}, false},
      {"END", {"End of script file. Tests complete."}, true},
      {"CHANNEL  3", {"Channel  3"}, false},
      {"BANDWIDTH  1k", {"Bad bandwidth :  1k", "Tests aborted"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    st.StopScript = false;
    host.lines.clear();
    Line(c.line);
    EXPECT_EQ(host.lines, c.progress);
    EXPECT_EQ(st.StopScript, c.stops);
  }
}

TEST_F(Script, SetUpCommandsTakeTheirTableCodes) {
  struct Case {
    const char* line;
    int16_t ScriptState::*field;
    int16_t code;
  };
  const Case cases[] = {
      {"BANDWIDTH 1000", &ScriptState::StepBandwidth, 4}, {"RATE 1000", &ScriptState::StepRate, 7},
      {"BANDWIDTH 10", &ScriptState::StepBandwidth, 6},   {"RATE 10", &ScriptState::StepRate, 3},
      {"RATE 100Hz", &ScriptState::StepRate, 6},          {"CURRENTRANGE 5", &ScriptState::StepCurrentRange, 1},
      {"CURRENTRANGE 5A", &ScriptState::StepCurrentRange, 1}, {"CURRENTRANGE 50uA", &ScriptState::StepCurrentRange, 6},
      {"VOLTAGERANGE 100mV", &ScriptState::StepVoltageRange, 3}, {"CHANNEL 2.5", &ScriptState::ScriptChannel, 2},
      {"CHANNEL 3.5", &ScriptState::ScriptChannel, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Line(c.line);
    EXPECT_EQ(st.*c.field, c.code);
    EXPECT_FALSE(st.StopScript);
  }
  // Not in the table: the code stays and the run aborts.
  Line("CURRENTRANGE 5.0");
  EXPECT_EQ(st.StepCurrentRange, 6);
  EXPECT_EQ(host.lines.back(), "Tests aborted");
  EXPECT_EQ(host.lines[host.lines.size() - 2], "Bad current range : 5.0");
  // A channel out of range keeps the last one, with a box, and goes on.
  st.StopScript = false;
  Line("CHANNEL 33");
  EXPECT_EQ(st.ScriptChannel, 4);
  EXPECT_EQ(host.boxes.back(), "Invalid channel, must be between 0 and 32");
  EXPECT_FALSE(st.StopScript);
  Line("CTL_OUT_A ON");
  Line("CTL_OUT_B on");
  EXPECT_TRUE(st.ControlOutputA);
  EXPECT_FALSE(st.ControlOutputB);
  Line("DURATION 0.5");
  EXPECT_EQ(host.lines.back(), "Duration set to 0.5 seconds");
  Line("CURRENT");
  Line("VOLTAGE");
  EXPECT_FALSE(st.GstatMode);
}

TEST_F(Script, ErrorPathBoxesTheLineAndStopsWithoutAbortLine) {
  const char* bad[] = {"DELAY x", "CHANNEL 40000", "STORE 11 1", "STORE 3", "LEVEL 1.5.2", "DURATION 1e999"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    st.StopScript = false;
    host.lines.clear();
    host.boxes.clear();
    Line(line);
    EXPECT_TRUE(st.StopScript);
    ASSERT_FALSE(host.lines.empty());
    EXPECT_EQ(host.lines.back().rfind(std::string("An error occurred whilst running script : ") + line + " - Error : ", 0), 0u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].rfind(std::string("An error occurred whilst running script\r\n\r\n") + line + "\r\n\r\nError : ", 0), 0u);
  }
}

TEST_F(Script, DelayRoundsHalvesToEvenAndWaitsServingTheWindow) {
  const std::pair<const char*, int64_t> cases[] = {{"2.5", 2}, {"3.5", 4}, {"-3", -3}, {"0", 0}};
  for (const auto& [arg, n] : cases) {
    host.lines.clear();
    host.waited.clear();
    Line(std::string("DELAY ") + arg);
    EXPECT_EQ(host.lines, std::vector<std::string>{"Delay for " + std::to_string(n) + " seconds"});
    if (n > 0)
      EXPECT_EQ(host.waited, std::vector<int64_t>{n * 1000});
    else
      EXPECT_TRUE(host.waited.empty());
  }
}

TEST_F(Script, GotoSearchesFromTheTopForTheExactLabelLine) {
  struct Case {
    std::string script;
    std::vector<std::string> progress;
  };
  const Case cases[] = {
      {"GOTO b\nTEXT skipped\nLABEL b\nTEXT after", {"Go to b", "TEXT after"}},
      {"TEXT one\nGOTO last\nTEXT skipped\nLABEL last", {"one", "Go to last"}},
      {"GOTO x y\nLABEL x y\nTEXT in", {"Go to x y", "in"}},
      {"GOTO b\nLABEL  b\nLABEL b \n TEXT end", {"Go to b", "Label 'b' not found", "Tests aborted"}},
      {"GOTO b\nLABEL b\nTEXT first\nEND\nLABEL b\nTEXT second", {"Go to b", "first", "End of script file. Tests complete."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    host.lines.clear();
    st.StopScript = false;
    // Written TEXT lines show their text; keep "TEXT after" readable in the table.
    std::string script = c.script;
    Run(script);
    std::vector<std::string> expect;
    for (const std::string& l : c.progress) expect.push_back(l.rfind("TEXT ", 0) == 0 ? l.substr(5) : l);
    EXPECT_EQ(host.lines, expect);
  }
}

TEST_F(Script, StopEndsAGotoLoopBetweenLines) {
  host.stopAfterYields = 50;
  Run("LABEL top\nGOTO top");
  EXPECT_TRUE(st.StopScript);
  EXPECT_EQ(host.yields, 50);
}

TEST_F(Script, NestedIfsRunTheRestOfTheLineOnlyWhenEveryConditionHolds) {
  struct Case {
    bool passed, yes;
    const char* line;
    bool shown;
  };
  const Case cases[] = {
      {true, true, "IFYES IFPASS TEXT both", true},   {true, false, "IFYES IFPASS TEXT both", false},
      {false, true, "IFYES IFPASS TEXT both", false}, {false, false, "IFNO IFFAIL TEXT both", true},
      {true, true, "IFPASS   TEXT both", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host.lines.clear();
    st.TestPassed = c.passed;
    st.DecisionYes = c.yes;
    Line(c.line);
    EXPECT_EQ(host.lines.size(), c.shown ? 1u : 0u);
  }
  // An IFPASS holding a GOTO does nothing after a failed check; IFFAIL jumps.
  host.lines.clear();
  st.TestPassed = false;
  Run("IFPASS GOTO end\nIFFAIL GOTO end\nTEXT skipped\nLABEL end\nTEXT done");
  EXPECT_EQ(host.lines, (std::vector<std::string>{"Go to end", "done"}));
}

TEST_F(Script, ChecksAreStrictOnBothLimits) {
  Line("LIMITLOWER 1");
  Line("LIMITUPPER 2");
  const std::pair<float, bool> cases[] = {{1.5f, true}, {1.0f, false}, {2.0f, false}};
  for (const auto& [v, pass] : cases) {
    st.DvmReading = v;
    Line("CHECKDVM");
    EXPECT_EQ(st.TestPassed, pass) << v;
  }
  EXPECT_EQ(host.lines.back(), "DVM reading = 2");
  st.AuxTemperature7350 = 298.15f;
  Line("CHECK7350T extra");
  EXPECT_EQ(host.lines.back(), "7350 Aux Temperature  = 298.15");
}

TEST(NumberTexts, GeneralFormWithSevenDigits) {
  const std::pair<float, const char*> cases[] = {{0.5f, "0.5"},     {2.f, "2"},       {-1.25f, "-1.25"},
                                                 {1.2345678f, "1.234568"}, {0.f, "0"}, {1e-5f, "1E-05"},
                                                 {12345678.f, "1.234568E+07"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(NumberText(v), text);
  const std::pair<float, const char*> logCases[] = {{1.2345f, "1.2345E+0"}, {0.2f, "2.0000E-1"}, {-12345.f, "-1.2345E+4"}};
  for (const auto& [v, text] : logCases) EXPECT_EQ(LogValueText(v), text);
}

TEST_F(Script, FunctionsComputeFromTheStoreAndTheOldConstant) {
  st.ScriptChannel = 1;
  st.TableLocation = 8;
  CalDataMainChannel()[0][0].SetSingle(8, 2.0f);
  struct Case {
    const char* name;
    std::array<float, 6> store;
    float result;
  };
  const Case cases[] = {
      {"CAL_GAIN", {3, 1, 2, 1}, 4.0f},  // (3-1)*2/(2-1)
      {"P_OFFSET", {0.5f}, 2.5f},
      {"G_OFFSET", {1, 4}, 2.25f},
      {"V_SIG_GAIN", {5, 1, 2}, 2.0f},
      {"V_REJ_SIG_GAIN", {1, 2, 5, 4}, 2.0f},
      {"V_REJ_OFFSET", {1, 2, 5, 4}, -3.0f},
      {"V_REJ_DAC_GAIN_POS", {1.2f, 0.4f}, 2.0f},
      {"V_REJ_DAC_GAIN_NEG", {1.2f, 0.4f}, -2.0f},
      {"V_REJ_DAC_GAIN", {3, 1, 2, 1, 2, 3}, 1.0f},
      {"PHASE_CORRECTION", {1, 5, 3}, 3.0f},
      {"HF_PHASE", {2, 45, 1, 0}, static_cast<float>(2 * std::tan(45 * 3.141592 / 180) / 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(c.store.begin(), c.store.end(), st.ValueStore.begin());
    host.lines.clear();
    Line(std::string("FUNCTION ") + c.name);
    EXPECT_FLOAT_EQ(st.FunctionResult, c.result);
    EXPECT_EQ(host.lines.front(), std::string("Calling function ") + c.name);
    EXPECT_EQ(host.lines.back(), "Result = " + NumberText(st.FunctionResult));
  }
  host.lines.clear();
  std::array<float, 6> s{3, 1, 2, 1};
  std::copy(s.begin(), s.end(), st.ValueStore.begin());
  Line("FUNCTION CAL_GAIN");
  EXPECT_EQ(host.lines[2], "Value retrieved from table location 8 : Old Gain = 2");
  Line("FUNCTION cal_gain");
  EXPECT_EQ(host.lines.back(), "Function not found");
  EXPECT_FALSE(st.StopScript);
}

TEST_F(Script, ZeroDivisorsAndOverflowAbortAndKeepTheLastResult) {
  st.ScriptChannel = 1;
  st.TableLocation = 8;
  CalDataMainChannel()[0][0].SetSingle(8, 1.0f);
  struct Case {
    const char* name;
    std::array<float, 6> store;
  };
  const Case cases[] = {
      {"CAL_GAIN", {1, 0, 2, 2}},     {"G_OFFSET", {1, 0}},           {"V_SIG_GAIN", {1, 0, 0}},
      {"V_REJ_SIG_GAIN", {1, 2, 3, 2}}, {"V_REJ_OFFSET", {1, 2, 3, 2}}, {"V_REJ_DAC_GAIN", {1, 0, 0, 0, 1, 0}},
      {"HF_PHASE", {1, 10, 0, 0}},    {"V_SIG_GAIN", {3e38f, -3e38f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    st.FunctionResult = 7.0f;
    st.StopScript = false;
    host.lines.clear();
    std::copy(c.store.begin(), c.store.end(), st.ValueStore.begin());
    Line(std::string("FUNCTION ") + c.name);
    EXPECT_EQ(st.FunctionResult, 7.0f);
    EXPECT_TRUE(st.StopScript);
    EXPECT_NE(host.lines[host.lines.size() - 2].find(c.name), std::string::npos);
    EXPECT_EQ(host.lines.back(), "Tests aborted");
  }
}

TEST_F(Script, StoreTakesNamesNumbersAndResistors) {
  st.DvmReading = 1.25f;
  Line("STORE 3 DVM");
  EXPECT_EQ(host.lines.back(), "DVM result placed into store 3");
  EXPECT_EQ(st.ValueStore[2], 1.25f);
  Line("STORE 1 1.5");
  EXPECT_EQ(host.lines.back(), "Value 1.5 placed into store 1");
  st.Resistors.R1K = 1000.5f;
  Line("STORE 10 R1K");
  EXPECT_EQ(host.lines.back(), "R1K value placed into store 10");
  EXPECT_EQ(st.ValueStore[9], 1000.5f);
  // A resistor the file did not give is no value to compute with.
  Line("STORE 2 R10");
  EXPECT_TRUE(st.StopScript);
  EXPECT_NE(host.lines.back().find("R10"), std::string::npos);
}

TEST_F(Script, ResultsLogHasEveryLoggedTestAndReadsBack) {
  testsupport::TempDir dir;
  st.SerialPath = dir.Path();
  st.Serial = "A1";
  // A fresh table: LOGRESULT before TESTNUMBER is an error; WRITELOG writes the header alone.
  st.ScriptChannel = 1;
  Line("WRITELOG");
  const std::string header =
      "Test Number, Channel 1, Channel 2, Channel 3, Channel 4, Channel 5, Channel 6, Channel 7, Channel 8\r\n";
  auto read = [&](const char* ext) {
    std::ifstream f(dir / (std::string("A1") + ext), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(read(".log"), header);
  Line("LOGRESULT 1");
  EXPECT_TRUE(st.StopScript);
  st.StopScript = false;

  Line("TESTNUMBER 1");
  st.TestPassed = true;
  Line("LOGRESULT 1.2345");
  Line("WRITELOG");
  EXPECT_EQ(read(".log"), header + "1, Pass 1.2345E+0, , , , , , , \r\n");

  Line("TESTNUMBER 3");
  st.DvmReading = 0.2f;
  Line("LOGRESULT DVM");
  st.ScriptChannel = 2;
  st.TestPassed = false;
  st.FunctionResult = -2;
  Line("LOGRESULT RESULT");
  st.ScriptChannel = 12;
  Line("LOGRESULT 5");
  Line("WRITELOG");
  const std::string log = read(".log");
  EXPECT_EQ(log, header + "1, Pass 1.2345E+0, , , , , , , \r\n2, , , , , , , , \r\n" +
                     "3, Pass 2.0000E-1, Fail -2.0000E+0, , , , , , \r\n");
  EXPECT_FALSE(st.StopScript);

  // Read back into a new table: the same log again.
  ResultTable back;
  std::vector<std::string> traced;
  static std::vector<std::string>* sink;
  sink = &traced;
  MergeResultsLog(log + "0, Pass 1.0E+0\r\n40000, Pass 1\r\n", back, [](const std::string& t) { sink->push_back(t); });
  EXPECT_EQ(ResultsLogText(back), log);
  EXPECT_EQ(traced.size(), 2u);
  EXPECT_TRUE(back.At(0, 0).Passed);
  EXPECT_FLOAT_EQ(back.At(1, 2).Value, -2.0f);

  // WRITETOFILE: named values as number texts, CALCONST and text as written.
  st.Resistors.R1K = 1000.25f;
  Line("WRITETOFILE R1K");
  Line("WRITETOFILE CALCONST");
  Line("WRITETOFILE free text");
  EXPECT_EQ(read(".txt"), "1000.25\r\nCALCONST\r\nfree text\r\n");
}

TEST(SerialNames, OnlyNamesThatStayInTheFolder) {
  const std::pair<const char*, bool> cases[] = {{"A1", true},  {"7350-0042 b", true}, {"", false},   {".", false},
                                                {"..", false}, {"../x", false},       {"a/b", false}, {"a\\b", false},
                                                {"a\nb", false}, {"a\tb", false}};
  for (const auto& [s, ok] : cases) EXPECT_EQ(SerialNameIsSafe(s), ok) << s;
}

TEST(ResistorFile, ValuesByLinePositionAndUnsetWhenNotRead) {
  ResistorValues v;
  EXPECT_EQ(ReadResistorText("heading\r\nR0.1:0.10002\r\nR1:1.0001\r\nR10:10\nR100:100.2\r\nR1K:999.9\r\nR10K:10001.5\r\n", v), "");
  EXPECT_FLOAT_EQ(*v.R01, 0.10002f);
  EXPECT_FLOAT_EQ(*v.R10K, 10001.5f);
  std::string err = ReadResistorText("heading\nR0.1:0.1\nR1\nR10:10\n", v);
  EXPECT_NE(err, "");
  EXPECT_FLOAT_EQ(*v.R01, 0.1f);
  EXPECT_FALSE(v.R1 && v.R10);
  EXPECT_FALSE(v.R10.has_value());
  EXPECT_EQ(ReadResistorText("heading\nR0.1:0.1\n", v), "the file ended early");
  EXPECT_FALSE(v.R1.has_value());
}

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
    StartScript(st, host, bad);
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
  StartScript(st, host, in);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.commands.size(), 17u);
  EXPECT_EQ(host.commands.back(), "0:CH16;");
  EXPECT_EQ(host.lines.back(), "End of script file. Tests complete.");
  EXPECT_EQ(st.ValueStore[0], 1000.0f);
  EXPECT_EQ(st.LoggedResults.HighestLoggedTest(), 2);
  EXPECT_FALSE(ScriptRunning());
  std::ifstream txt(dir / "A1.txt", std::ios::binary);
  std::stringstream ss;
  ss << txt.rdbuf();
  EXPECT_EQ(ss.str(), "7350 Calibration Log\r\nSerial No. : A1\r\n\r\n");

  // The unit table cannot be read: no script runs on a stale PC copy.
  host.commands.clear();
  host.failRead = true;
  StartScript(st, host, in);
  EXPECT_EQ(host.lines.back(), "Tests aborted");
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "running"), 0);

  // An uncalibrated unit gets the defaults questions; a missing script its box.
  host.failRead = false;
  host.unitTables[0] = std::string(84, '\0');
  in.scriptFile = dir / "missing.txt";
  host.boxes.clear();
  StartScript(st, host, in);
  EXPECT_EQ(host.defaults, 1);
  EXPECT_EQ(host.boxes, (std::vector<std::string>{"Unit is not calibrated. Defaults will be used.", "Script file not found!"}));

  // resistor.dat missing: the box, and every resistor unset.
  std::filesystem::remove(dir / "resistor.dat");
  host.boxes.clear();
  StartScript(st, host, in);
  EXPECT_EQ(host.boxes[0].rfind("Error occured whilst reading the resistor table\r\nError : ", 0), 0u);
  EXPECT_FALSE(st.Resistors.R1K.has_value());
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

  StartScript(st, host, in);

  EXPECT_EQ(host.tablesRead, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8}));
  EXPECT_EQ(host.traces, std::vector<std::string>{"CHx failed"});
  EXPECT_EQ(std::count(host.lines.begin(), host.lines.end(), "** Error **"), 1);
  // The download and the run go on; the table not read is not replaced.
  EXPECT_EQ(host.lines.back(), "End of script file. Tests complete.");
  EXPECT_EQ(CalDataMainChannel()[0][2].Single(8), 3.0f);
}

TEST_F(Script, ResultFilesAreNeverWrittenOutsideTheLogFolder) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir / "logs");
  st.SerialPath = dir / "logs";
  st.Resistors.R1 = 1;
  for (const char* serial : {"../A1", "a/b", ""}) {
    for (const char* line : {"WRITELOG", "WRITETOFILE R1", "WRITETOFILE note"}) {
      SCOPED_TRACE(std::string(serial) + " " + line);
      st.Serial = serial;
      st.StopScript = false;
      Line(line);
      EXPECT_TRUE(st.StopScript);
      EXPECT_EQ(host.lines.back().rfind("An error occurred whilst running script : ", 0), 0u);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "logs"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}
