// The calibration script language and its computations, the value store
// and the results files against a recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CalScriptFixture.h"
#include "caltables/CalRecords.h"
#include "calscripts/CalScript.h"
#include "calscripts/CalScriptFiles.h"
#include "support/TempDir.h"

using namespace calscripts;
using calscripttest::Script;

// One blank ends the command word and the rest is its argument as written, so TEXT followed by two
// blanks shows " two". Leading blanks are dropped but a leading tab is not, and it makes the
// command unknown.
TEST_F(Script, LinesAreTrimmedSplitAndMatchedExactly) {
  struct Case {
    const char* line;
    std::vector<std::string> progress;
    bool stops;
  };
  // The last two rows differ in how the argument is used: CHANNEL reads a number and tolerates the
  // extra blank, while BANDWIDTH looks its text up in a table, where " 1k" has no match.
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
    // A row that aborts leaves the flag set, and it has to be down again for the next row's check
    // to mean anything.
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
    // A pointer to member lets one table check commands that set different fields of the state.
    int16_t ScriptState::*field;
    int16_t code;
  };
  // Row order matters: the checks after the loop rely on the last current range (code 6) and the
  // last channel (4). The channel rows also show rounding of halves to the even neighbour: 2.5
  // gives 2 and 3.5 gives 4.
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
  // The range is matched as text, not as a number: 5 is in the table but 5.0 is not, so the 6 from
  // the 50uA row stays.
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
  // Only ON in capitals switches an output on; the lower-case form leaves B off without stopping
  // the script.
  EXPECT_TRUE(st.ControlOutputA);
  EXPECT_FALSE(st.ControlOutputB);
  Line("DURATION 0.5");
  EXPECT_EQ(host.lines.back(), "Duration set to 0.5 seconds");
  Line("CURRENT");
  Line("VOLTAGE");
  EXPECT_FALSE(st.GstatMode);
}

TEST_F(Script, ErrorPathBoxesTheLineAndStopsWithoutAbortLine) {
  // Each line fails while its arguments are taken: no number, a channel too large for 16 bits, a
  // store past the tenth, a missing value, two decimal points, and a number beyond floating-point
  // range. CHANNEL 40000 therefore stops the script, while CHANNEL 33 converts and only gets a
  // box.
  const char* bad[] = {"DELAY x", "CHANNEL 40000", "STORE 11 1", "STORE 3", "LEVEL 1.5.2", "DURATION 1e999"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    st.StopScript = false;
    host.lines.clear();
    host.boxes.clear();
    Line(line);
    EXPECT_TRUE(st.StopScript);
    ASSERT_FALSE(host.lines.empty());
    // A search with rfind at position 0 tests for a prefix, so the wording of the error after it
    // is left open.
    EXPECT_EQ(host.lines.back().rfind(std::string("An error occurred whilst running script : ") + line + " - Error : ", 0), 0u);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].rfind(std::string("An error occurred whilst running script\r\n\r\n") + line + "\r\n\r\nError : ", 0), 0u);
  }
}

TEST_F(Script, DelayRoundsHalvesToEvenAndWaitsServingTheWindow) {
  // A negative delay is still announced with its rounded number, but neither it nor zero reaches
  // WaitDelay.
  const std::pair<const char*, int64_t> cases[] = {{"2.5", 2}, {"3.5", 4}, {"-3", -3}, {"0", 0}};
  for (const auto& [arg, n] : cases) {
    host.lines.clear();
    host.waited.clear();
    Line(std::string("DELAY ") + arg);
    EXPECT_EQ(host.lines, std::vector<std::string>{"Delay for " + std::to_string(n) + " seconds"});
    // The whole delay goes to the host as a single wait in milliseconds: 2.5 rounds to 2 and gives
    // one entry of 2000.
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
  // The fourth script has two near misses, an extra blank inside and one at the end; labels are
  // compared untrimmed, so neither is found and the run aborts. In the fifth the label occurs
  // twice and the first from the top wins.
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
    // Strips the command word from expected entries written as whole TEXT lines; entries without
    // it are compared as they stand.
    for (const std::string& l : c.progress) expect.push_back(l.rfind("TEXT ", 0) == 0 ? l.substr(5) : l);
    EXPECT_EQ(host.lines, expect);
  }
}

TEST_F(Script, StopEndsAGotoLoopBetweenLines) {
  // This script has no end of its own. The host raises the stop flag at the 50th yield, and the
  // exact count below shows that the interpreter does not yield again after it.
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
  // Conditions nest from left to right, and a failed one drops the rest of the line without any
  // progress text. The last row shows that extra blanks before the nested command do no harm.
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
  // Limits and readings are exactly representable as floats, so 1 and 2 fail because they equal a
  // limit and not through rounding.
  const std::pair<float, bool> cases[] = {{1.5f, true}, {1.0f, false}, {2.0f, false}};
  for (const auto& [v, pass] : cases) {
    st.DvmReading = v;
    Line("CHECKDVM");
    EXPECT_EQ(st.TestPassed, pass) << v;
  }
  EXPECT_EQ(host.lines.back(), "DVM reading = 2");
  st.AuxTemperature7350 = 298.15f;
  Line("CHECK7350T extra");
  // Text after the command is ignored. The float nearest 298.15 is slightly off, which the
  // seven-digit number text hides.
  EXPECT_EQ(host.lines.back(), "7350 Aux Temperature  = 298.15");
}

TEST(NumberTexts, GeneralFormWithSevenDigits) {
  // Seven significant digits, rounded: 1.2345678 becomes 1.234568. Very small and very large
  // values change to an exponent of at least two digits, and trailing zeros are dropped.
  const std::pair<float, const char*> cases[] = {{0.5f, "0.5"},     {2.f, "2"},       {-1.25f, "-1.25"},
                                                 {1.2345678f, "1.234568"}, {0.f, "0"}, {1e-5f, "1E-05"},
                                                 {12345678.f, "1.234568E+07"}};
  for (const auto& [v, text] : cases) EXPECT_EQ(NumberText(v), text);
  // The results log uses a fixed form instead: four decimals and an exponent with a sign but no
  // padding, so 0.2 becomes 2.0000E-1.
  const std::pair<float, const char*> logCases[] = {{1.2345f, "1.2345E+0"}, {0.2f, "2.0000E-1"}, {-12345.f, "-1.2345E+4"}};
  for (const auto& [v, text] : logCases) EXPECT_EQ(LogValueText(v), text);
}

TEST_F(Script, FunctionsComputeFromTheStoreAndTheOldConstant) {
  st.ScriptChannel = 1;
  st.TableLocation = 8;
  // Channel 1 is index 0 here. The old constant of 2 enters some of the results: CAL_GAIN gives
  // (3-1)*2/(2-1) = 4, and G_OFFSET gives 2 + 1/4 = 2.25.
  CalDataMainChannel()[0][0].SetSingle(8, 2.0f);
  struct Case {
    const char* name;
    // Values a row leaves out become zero, so copying all six also wipes what the previous row
    // left in those stores.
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
  // Function names are case-sensitive. An unknown one is reported but, unlike an unknown command,
  // does not stop the script.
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
  // Most rows make a divisor zero, as CAL_GAIN does with 2-2. The last overflows instead: 3e38
  // minus -3e38 is 6e38, above the largest float of about 3.4e38.
  const Case cases[] = {
      {"CAL_GAIN", {1, 0, 2, 2}},     {"G_OFFSET", {1, 0}},           {"V_SIG_GAIN", {1, 0, 0}},
      {"V_REJ_SIG_GAIN", {1, 2, 3, 2}}, {"V_REJ_OFFSET", {1, 2, 3, 2}}, {"V_REJ_DAC_GAIN", {1, 0, 0, 0, 1, 0}},
      {"HF_PHASE", {1, 10, 0, 0}},    {"V_SIG_GAIN", {3e38f, -3e38f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Seven is a marker: it must survive the failed function, so that a later WRITETABLE or
    // LOGRESULT cannot pick up an infinity or a half-made value.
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
  // Scripts count stores from 1 and the array from 0, so store 3 is index 2.
  EXPECT_EQ(st.ValueStore[2], 1.25f);
  Line("STORE 1 1.5");
  EXPECT_EQ(host.lines.back(), "Value 1.5 placed into store 1");
  st.Resistors.R1K = 1000.5f;
  Line("STORE 10 R1K");
  EXPECT_EQ(host.lines.back(), "R1K value placed into store 10");
  EXPECT_EQ(st.ValueStore[9], 1000.5f);
  // A resistor the file did not give is no value to compute with.
  Line("STORE 2 R10");
  // R10 was never set in this state, so its optional is empty and the line takes the error path
  // instead of storing a zero.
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
    // Binary mode keeps the CR LF pairs, which the comparisons below spell out.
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
  // WRITELOG replaces the file rather than adding to it: the header appears once although the log
  // was already written above. The seven channels without a result leave empty fields.
  EXPECT_EQ(read(".log"), header + "1, Pass 1.2345E+0, , , , , , , \r\n");

  Line("TESTNUMBER 3");
  st.DvmReading = 0.2f;
  Line("LOGRESULT DVM");
  st.ScriptChannel = 2;
  st.TestPassed = false;
  st.FunctionResult = -2;
  Line("LOGRESULT RESULT");
  // The log has eight channel columns, so a result for channel 12 appears nowhere in it, and the
  // script is not stopped.
  st.ScriptChannel = 12;
  Line("LOGRESULT 5");
  Line("WRITELOG");
  const std::string log = read(".log");
  // Rows run without gaps up to the highest logged test, which is why test 2 has a row of empty
  // fields.
  EXPECT_EQ(log, header + "1, Pass 1.2345E+0, , , , , , , \r\n2, , , , , , , , \r\n" +
                     "3, Pass 2.0000E-1, Fail -2.0000E+0, , , , , , \r\n");
  EXPECT_FALSE(st.StopScript);

  // Read back into a new table: the same log again.
  ResultTable back;
  std::vector<std::string> traced;
  // Static, so that the lambda below can reach it without a capture.
  static std::vector<std::string>* sink;
  sink = &traced;
  // The two added rows carry test numbers outside the accepted range, 0 and 40000. Each is traced
  // and skipped, so the table still gives back the original log.
  MergeResultsLog(log + "0, Pass 1.0E+0\r\n40000, Pass 1\r\n", back, [](const std::string& t) { sink->push_back(t); });
  EXPECT_EQ(ResultsLogText(back), log);
  EXPECT_EQ(traced.size(), 2u);
  EXPECT_TRUE(back.At(0, 0).Passed);
  // Both indexes count from 0, channel first: this is channel 2 in test 3, logged above as Fail
  // -2.0000E+0.
  EXPECT_FLOAT_EQ(back.At(1, 2).Value, -2.0f);

  // WRITETOFILE: named values as number texts, CALCONST and text as written.
  st.Resistors.R1K = 1000.25f;
  Line("WRITETOFILE R1K");
  Line("WRITETOFILE CALCONST");
  Line("WRITETOFILE free text");
  // Unlike the log, this file grows by one line with each WRITETOFILE.
  EXPECT_EQ(read(".txt"), "1000.25\r\nCALCONST\r\nfree text\r\n");
}

TEST(SerialNames, OnlyNamesThatStayInTheFolder) {
  // Blanks and hyphens are allowed. Refused are an empty name, the two dot names, either kind of
  // slash, and control characters such as tab and newline.
  const std::pair<const char*, bool> cases[] = {{"A1", true},  {"7350-0042 b", true}, {"", false},   {".", false},
                                                {"..", false}, {"../x", false},       {"a/b", false}, {"a\\b", false},
                                                {"a\nb", false}, {"a\tb", false}};
  for (const auto& [s, ok] : cases) EXPECT_EQ(SerialNameIsSafe(s), ok) << s;
}

TEST(ResistorFile, ValuesByLinePositionAndUnsetWhenNotRead) {
  ResistorValues v;
  // An empty return means success. Line ends with and without CR are mixed on purpose, and the
  // heading is skipped whatever it says.
  EXPECT_EQ(ReadResistorText("heading\r\nR0.1:0.10002\r\nR1:1.0001\r\nR10:10\nR100:100.2\r\nR1K:999.9\r\nR10K:10001.5\r\n", v), "");
  EXPECT_FLOAT_EQ(*v.R01, 0.10002f);
  EXPECT_FLOAT_EQ(*v.R10K, 10001.5f);
  std::string err = ReadResistorText("heading\nR0.1:0.1\nR1\nR10:10\n", v);
  EXPECT_NE(err, "");
  EXPECT_FLOAT_EQ(*v.R01, 0.1f);
  EXPECT_FALSE(v.R1 && v.R10);
  // The same v was filled completely above, so this shows that old values are cleared: R10 stays
  // unset after the bad R1 line, even though its own line is well formed.
  EXPECT_FALSE(v.R10.has_value());
  EXPECT_EQ(ReadResistorText("heading\nR0.1:0.1\n", v), "the file ended early");
  EXPECT_FALSE(v.R1.has_value());
}

TEST_F(Script, ResultFilesAreNeverWrittenOutsideTheLogFolder) {
  testsupport::TempDir dir;
  // The log folder sits one level down, so a file written through ../A1 would land in the
  // temporary folder, where the last check would count it.
  std::filesystem::create_directory(dir / "logs");
  st.SerialPath = dir / "logs";
  // With R1 set, WRITETOFILE R1 can fail only over the serial and not for want of a value.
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
  // The one entry allowed is the logs folder itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}
