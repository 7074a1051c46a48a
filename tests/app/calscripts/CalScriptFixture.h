/*
 * Lets the calibration script interpreter run with no instrument, station or window. A test sets
 * the host's answers and failure switches, runs lines through the fixture, then reads what the
 * host recorded. Each call builds a new interpreter, so whatever carries over from one line to the
 * next lives in the script state, the host and the session's calibration tables. Time is virtual:
 * it moves only when a wait is asked for, so long waits cost nothing. Host and script share one
 * stop flag, joined in SetUp before a line runs.
 */
#pragma once
// Shared by the calibration script tests: a host that records what the
// script shows, asks, sends and runs, and the fixture that runs script
// lines against it on unit 0 with empty calibration tables.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "caltables/SessionCalibration.h"
#include "calscripts/CalScript.h"
#include "calscripts/CalScriptFiles.h"
#include "calscripts/CalStart.h"
#include "calscripts/StationLink.h"
#include "shared/Resources.h"
#include "support/FakeDde.h"
#include "support/TempDir.h"
#include "platform/CurrentUi.h"
#include "platform/MsgBoxTypes.h"

namespace calscripttest {

class RecordingHost : public calscripts::ScriptHost {
 public:
  void AddText(const std::string& line) override { lines.push_back(line); }
  void Beep() override { ++beeps; }
  platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons, platform::MsgIcon) override {
    boxes.push_back(prompt);
    return answerYes ? platform::MsgResult::Yes : platform::MsgResult::No;
  }
  // Answers are handed out first in, first out; with none left the box counts as cancelled and
  // returns nullopt.
  std::optional<std::string> InputBox(const std::string& prompt) override {
    boxes.push_back(prompt);
    if (inputs.empty()) return std::nullopt;
    std::string v = inputs.front();
    inputs.erase(inputs.begin());
    return v;
  }
  void Trace(const std::string& line) override { traces.push_back(line); }
  // Ends scripts that would loop for ever: with stopAfterYields at 50 the flag goes up on the 50th
  // yield. Zero turns this off.
  void DoEvents() override {
    ++yields;
    if (stopAfterYields > 0 && yields >= stopAfterYields && stopFlag) *stopFlag = true;
  }
  // The clock moves before onWait is called, so a hook that compares `now` sees the time at the
  // end of the wait.
  void WaitDelay(int64_t ms) override {
    waited.push_back(ms);
    now += ms;
    if (onWait) onWait();
  }
  int64_t NowMs() override { return now; }
  double OleNow() override { return 46000.5; }
  platform::Ui& Prompts() override { return platform::ui(); }
  bool SendCommand(int16_t unit, const std::string& command) override {
    commands.push_back(std::to_string(unit) + ":" + command);
    // The command is recorded even when refused. A two-letter entry such as YP refuses YP1.02; and
    // any other command that begins with it, while CH3; refuses that one selection only.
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
    // Changes the byte at index 4, the fifth, so that a read back differs from what was sent. The
    // table must hold at least four bytes, or replace throws.
    unitTables[table] = corruptOnWrite ? std::string(packed).replace(4, 1, "\x7f") : packed;
    return true;
  }
  std::string SendDDE(const std::string& request) override {
    static const bool never = false;
    // The wait must see a stop raised while it polls, so the live flag is passed and not a copy
    // taken beforehand. The limit is 10000 ms on this host's virtual clock.
    return calscripts::SendDDE(dde, *this, stopFlag ? *stopFlag : never, 10000, request);
  }
  calscripts::RunStart RunSchedule(const calscripts::CalTestStep& step, int16_t) override {
    steps.push_back(step);
    return runStart;
  }
  bool CalibrationRunInProgress() override { return runFlag; }
  void SetCalibrationRunInProgress(bool on) override { runFlag = on; }
  bool ReadLastResult(int unitNumber, int channel, calscripts::CalRunResult& r) override {
    resultAsked = {unitNumber, channel};
    if (!hasResult) return false;
    r = result;
    return true;
  }

  int16_t OptionCard(int16_t) override { return optionCard; }
  // Answered Yes, the defaults mark the unit table as calibrated.
  void CreateDefaults(int16_t unit) override {
    ++defaults;
    // Only the session's copy gets the ID; unitTables keeps what the test put there.
    if (answerYes) CalDataUnit()[static_cast<size_t>(unit)].SetID("7350CALLAB01");
  }
  void ClearProgress() override { lines.clear(); }

  std::vector<std::string> lines, boxes, traces, commands, inputs;
  int16_t optionCard = 0;
  int defaults = 0;
  std::vector<int64_t> waited;
  std::vector<calscripts::CalTestStep> steps;
  std::map<int, std::string> unitTables;
  std::set<std::string> failing;  // mnemonics or whole commands the unit refuses
  std::vector<int> tablesRead;
  std::function<void()> onWait;
  testsupport::FakeDde dde;
  bool* stopFlag = nullptr;
  int stopAfterYields = 0;
  bool answerYes = true, failRead = false, failWrite = false, corruptOnWrite = false;
  bool runFlag = false, hasResult = true;
  calscripts::RunStart runStart = calscripts::RunStart::Started;
  calscripts::CalRunResult result;
  std::pair<int, int> resultAsked;
  int beeps = 0, yields = 0;
  int64_t now = 0;
};

class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tables belong to the session and not to the fixture, so values left by an earlier test
    // would otherwise be read by this one.
    ClearCalData();
    st.Unit = 0;
    host.stopFlag = &st.StopScript;
  }
  void Run(const std::string& text) {
    calscripts::Interpreter(st, host, Calibration()).RunScript(calscripts::SplitLines(text));
  }
  void Line(std::string line) { calscripts::Interpreter(st, host, Calibration()).ExecuteCommand(line); }
  // A start's calibration state (the test session's) and run flag.
  calscripts::ScriptRunContext RunContext() { return {Calibration(), run}; }
  // Start's inputs: serial A1 on unit 0, the script cal.txt and a whole
  // resistor.dat, all in `dir`.
  static calscripts::StartInputs StartIn(testsupport::TempDir& dir) {
    // The first line is a heading; the resistors follow in the fixed order in which the reader
    // expects them.
    dir.Write("resistor.dat", "R\nR0.1:0.1\nR1:1\nR10:10\nR100:100\nR1K:1000\nR10K:10000\n");
    calscripts::StartInputs in;
    in.serial = "A1";
    in.serialPath = dir.Path();
    in.scriptFile = dir / "cal.txt";
    in.unit = 0;
    in.appDataFolder = dir.Path();
    return in;
  }
  calscripts::ScriptState st;
  calscripts::ScriptRunState run;
  RecordingHost host;
};

}  // namespace calscripttest
