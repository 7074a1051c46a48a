#pragma once
// The calibration script interpreter: one state kept for the program run,
// ExecuteCommand for one line and the run loop over a script's lines. What
// a command needs of the world outside (the progress list, boxes, the unit's
// command path and tables, the calibration station, the test run, waits) it
// asks of a ScriptHost, so the language is tested headless.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/MsgBoxTypes.h"
#include "shared/Resources.h"

namespace platform {
class Ui;
}

struct CalibrationState;

namespace calscripts {

// A run-time error of a script line: the line takes the error path (beep,
// progress line, box, stop) with this description.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One logged result of a channel and test.
struct ScriptResultType {
  bool Logged = false;
  bool Passed = false;
  float Value = 0;
};

// Logged results: channel index 0-31 by test index 0 to Tests()-1.
class ResultTable {
 public:
  static constexpr int kChannels = 32;
  ResultTable() { Reset(); }
  // One empty test column, as a newly loaded window has it.
  void Reset();
  int Tests() const { return static_cast<int>(cols_.size()); }
  // Makes sure test number n (1-based) has a column, keeping every record.
  void EnsureTest(int n);
  ScriptResultType& At(int channelIndex, int testIndex);
  const ScriptResultType& At(int channelIndex, int testIndex) const;
  // The highest test number holding a logged record; 0 when none.
  int HighestLoggedTest() const;

 private:
  std::vector<std::array<ScriptResultType, kChannels>> cols_;
};

// The reference resistors; a value the resistor file did not give is unset.
struct ResistorValues {
  std::optional<float> R01, R1, R10, R100, R1K, R10K;
};

// The test step that RUN starts (codes of the schedule model's step).
struct CalTestStep {
  int16_t channel = 0;  // main channel 1-8
  bool gstatMode = false;
  float level = 0;
  float duration = 0;
  int16_t rate = 0;
  int16_t voltageRange = 0;
  int16_t currentRange = 0;
  int16_t bandwidth = 0;
  bool outputA = false, outputB = false, outputC = false;
};

// The last result but one of the test run, for the unit and channel.
struct CalRunResult {
  float voltage = 0, current = 0, auxVoltage = 0, auxTemperature = 0;
};

// How a run of the test step could not be started.
enum class RunStart { Started, NoSlot, Failed };

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // The window's progress list: AddText scrolls to the line, AppendLine not.
  virtual void AddText(const std::string& line) = 0;
  virtual void AppendLine(const std::string& line) { AddText(line); }
  virtual void Beep() {}
  virtual platform::MsgResult MsgBox(const std::string& prompt, platform::MsgButtons buttons,
                                     platform::MsgIcon icon) = 0;
  virtual std::optional<std::string> InputBox(const std::string& prompt) = 0;
  virtual void Trace(const std::string& line) = 0;
  // Processes what the window has pending and returns.
  virtual void DoEvents() {}
  // Waits ms milliseconds, serving the window meanwhile.
  virtual void WaitDelay(int64_t ms) = 0;
  virtual int64_t NowMs() = 0;
  // Days since 30 December 1899, for table date stamps.
  virtual double OleNow() = 0;
  // The prompt port the calibration tables' own boxes go to (a bad table
  // location).
  virtual platform::Ui& Prompts() = 0;

  // The unit's command path: true when the unit took the command.
  virtual bool SendCommand(int16_t unit, const std::string& command) = 0;
  // Table n (0-32) of the unit as its packed bytes; false when the read
  // failed (its box has been shown).
  virtual bool ReadTable(int16_t unit, int table, std::string& packed) = 0;
  virtual bool WriteTable(int16_t unit, int table, const std::string& packed) = 0;

  // The station: one request, its reply. Throws ScriptError with the
  // message to abort with (no link, no reply in time, stopped).
  virtual std::string SendDDE(const std::string& request) = 0;

  // Writes the test step's schedule and experiment and starts them in a
  // free slot (cal.tsc, cal.exp, cal.dat in the application-data folder).
  virtual RunStart RunSchedule(const CalTestStep& step, int16_t unit) = 0;
  // Whether the calibration run still goes (the program-wide flag).
  virtual bool CalibrationRunInProgress() = 0;
  virtual void SetCalibrationRunInProgress(bool on) = 0;
  // Reads the last result but one of cal.dat for the unit (1-based) and
  // channel; false when there is none.
  virtual bool ReadLastResult(int unitNumber, int channel, CalRunResult& result) = 0;
  virtual void BringToFront() {}

  // Start's needs: empty the progress list, the unit's option card (which
  // auxiliary tables it has), and the table command that fills the PC copy
  // with default tables (it asks its own questions).
  virtual void ClearProgress() {}
  virtual int16_t OptionCard(int16_t unit) = 0;
  virtual void CreateDefaults(int16_t unit) = 0;
};

// The interpreter state: all of it lives as long as the program.
struct ScriptState {
  bool AutoMode = false;
  bool StopScript = false;
  std::vector<std::string> ScriptLines;  // the script, one entry a line
  size_t ScriptPos = 0;                  // the next line to read
  std::string CurrentLine;
  int16_t ScriptChannel = 0;
  int16_t TableLocation = 0;
  int16_t StepBandwidth = 0, StepRate = 0, StepVoltageRange = 0, StepCurrentRange = 0;
  bool GstatMode = false;
  float StepLevel = 0, StepDuration = 0;
  bool ControlOutputA = false, ControlOutputB = false, ControlOutputC = false;
  float DvmReading = 0, FraMagnitude = 0, FraPhase = 0;
  float Voltage7350 = 0, Current7350 = 0, AuxVoltage7350 = 0, AuxTemperature7350 = 0;
  float LowerLimit = 0, UpperLimit = 0;
  bool TestPassed = false, DecisionYes = false;
  float FunctionResult = 0, CalConst = 0;
  std::array<float, 10> ValueStore{};
  ResistorValues Resistors;
  int16_t TestNumber = 0;
  ResultTable LoggedResults;
  // The unit chosen in the window (hardware-list index); -1 none.
  int16_t Unit = -1;
  // The per-serial files: the log folder and the serial number.
  std::string SerialPath, Serial;
  // This script started a calibration run and has not yet read its result.
  bool RunStartedByScript = false;
  // When WAITFORTESTEND gives the run up: the step's duration and a margin
  // after RUN started it.
  int64_t RunEndDeadlineMs = 0;
  // Milliseconds WAITFORTESTEND waits beyond the step's duration.
  int64_t RunEndMarginMs = 60000;
};

// The number text of a 32-bit float: at most seven significant digits.
std::string NumberText(float v);
// A number argument (blanks around it ignored); throws ScriptError.
double ParseNumber(const std::string& text);
// A 16-bit integer argument, halves rounded to even; throws ScriptError.
int16_t ParseInt16(const std::string& text);
// A 32-bit float of a script number; throws ScriptError past its range.
float ToSingle(double v);
// Splits at the first space: the text before it and all the text after it;
// false when there is no space.
bool SplitFirst(const std::string& s, std::string& head, std::string& rest);

class Interpreter {
 public:
  // `cal` holds the PC copy of the tables the script reads and writes.
  Interpreter(ScriptState& state, ScriptHost& host, CalibrationState& cal) : s_(state), host_(host), cal_(cal) {}

  // Executes one script line (trimmed in place).
  void ExecuteCommand(std::string& sCommand);
  // Runs the lines from the top: each line, a yield to the window, and the
  // stop flag looked at after it.
  void RunScript(std::vector<std::string> lines);

  // Abort with a message: the message, "Tests aborted", and stop.
  void Abort(const std::string& message);
  // Abort with a diagnostic line.
  void AbortTrace(const std::string& diagnostic);

  // The PC-copy constant at TableLocation of ScriptChannel's table.
  float GetChannelLocationValue();
  // Runs the constant computation of that name; false when there is none.
  bool RunFunction(const std::string& name);

 private:
  void Dispatch(const std::string& keyword, const std::string& arg, const std::string& line);
  // The commands by kind; each returns false for a keyword not of its kind.
  bool FlowCommand(const std::string& keyword, const std::string& arg);
  bool SetUpCommand(const std::string& keyword, const std::string& arg);
  bool SetCode(const std::map<std::string, int16_t>& codes, int16_t& target, const std::string& arg, const char* bad,
               const char* set);
  bool MeasurementCommand(const std::string& keyword, const std::string& arg);
  bool TableAndResultCommand(const std::string& keyword, const std::string& arg);
  void Goto(const std::string& name);
  void Check(const char* label, float value);
  void Station(const std::string& keyword, const std::string& arg);
  void Run();
  void WaitForTestEnd();
  void View();
  void WriteTable();
  void WriteFlash();
  void ReadFlash();
  void WriteRam();
  void Store(const std::string& arg);
  void LogResult(const std::string& arg);
  void WriteLog();
  void WriteToFile(const std::string& arg);
  int16_t RequireUnit() const;
  float NamedValue(const std::string& name, bool resistors, bool calConst, bool* found) const;

  ScriptState& s_;
  ScriptHost& host_;
  CalibrationState& cal_;
};

}  // namespace calscripts
