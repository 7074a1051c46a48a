/*
 * Runs calibration scripts line by line. RunScript hands each line to ExecuteCommand, which splits
 * off the first word and offers it to four groups of commands until one takes it. The commands
 * work on one shared state, s_: set-up words fill the test step, RUN starts it, WAITFORTESTEND
 * fetches its readings, and the CHECK words compare a reading with the limits and leave the pass
 * flag for IFPASS and IFFAIL. A failing command calls Abort or throws ScriptError; both end in
 * StopScript, which ends the loop. Messages, waits and instrument commands go through host_.
 */
#include "calscripts/CalScript.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "caltables/CaliFunc.h"
#include "caltables/CalRecords.h"
#include "calscripts/CalScriptFiles.h"
#include "platform/binio.h"
#include "platform/MsgBoxTypes.h"

namespace calscripts {

using platform::MsgButtons;
using platform::MsgIcon;

// Leaves one blank test, not none, so test index 0 is valid right after a reset.
void ResultTable::Reset() { cols_.assign(1, {}); }

// Only grows: a smaller n keeps the tests already there. A reference got from At should not be
// kept across this call, as growing may move the columns.
void ResultTable::EnsureTest(int n) {
  if (n > Tests()) cols_.resize(static_cast<size_t>(n));
}

// Both indexes count from 0, while test numbers count from 1: test 3 is testIndex 2. A bad index
// throws ScriptError, so it ends the script with a message.
ScriptResultType& ResultTable::At(int channelIndex, int testIndex) {
  if (channelIndex < 0 || channelIndex >= kChannels || testIndex < 0 || testIndex >= Tests())
    throw ScriptError("Subscript out of range");
  return cols_[static_cast<size_t>(testIndex)][static_cast<size_t>(channelIndex)];
}

const ScriptResultType& ResultTable::At(int channelIndex, int testIndex) const {
  // The cast only shares the range check; the other At changes nothing itself.
  return const_cast<ResultTable*>(this)->At(channelIndex, testIndex);
}

// Searches from the last test back and returns its number counted from 1. One logged channel is
// enough for a test to count; 0 means nothing is logged.
int ResultTable::HighestLoggedTest() const {
  for (int t = Tests(); t > 0; --t)
    for (const auto& r : cols_[static_cast<size_t>(t - 1)])
      if (r.Logged) return t;
  return 0;
}

std::string NumberText(float v) {
  // Negative zero equals 0 too, so it does not print as "-0".
  if (v == 0) return "0";
  char buf[32];
  // Seven significant digits hide the noise of single precision: 0.1f prints as 0.1. Longer values
  // turn to exponent form, 12345678 to 1.234568E+07.
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
  return buf;
}

// Strips blanks at both ends and demands that the whole of what is left is one number. Empty text
// throws as well, so a missing argument never counts as 0.
double ParseNumber(const std::string& text) {
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) throw ScriptError("Type mismatch: no number given");
  std::string t = text.substr(b, e - b + 1);
  // Only decimal forms: no hexadecimal, infinity or not-a-number words.
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
      throw ScriptError("Type mismatch: '" + t + "' is no number");
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would be
  // taken for an overflow.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // "1-2" passes the character test above, but strtod stops after the 1, so the end pointer gives
  // it away.
  if (end != t.c_str() + t.size()) throw ScriptError("Type mismatch: '" + t + "' is no number");
  if (errno == ERANGE || !std::isfinite(v)) throw ScriptError("Overflow: '" + t + "'");
  return v;
}

// Rounds to the nearest whole number, ties to the even one: "2.5" gives 2 and "3.5" gives 4.
// nearbyint follows the current rounding mode, which is why that is set first.
int16_t ParseInt16(const std::string& text) {
  double v = ParseNumber(text);
  std::fesetround(FE_TONEAREST);
  double r = std::nearbyint(v);
  // Tested after rounding: 32767.4 still fits as 32767, while 32767.5 becomes 32768 and throws.
  if (r < -32768 || r > 32767) throw ScriptError("Overflow: '" + text + "' is out of range");
  return static_cast<int16_t>(r);
}

// Converting a double beyond the range of float is undefined in C++, so it is refused before the
// cast: 1e39 throws.
float ToSingle(double v) {
  if (!std::isfinite(v) || std::fabs(v) > 3.4028234663852886e38) throw ScriptError("Overflow");
  return static_cast<float>(v);
}

// Cuts at the first blank only, so rest keeps its further blanks. Without a blank, head takes the
// whole text, rest is emptied and the result is false. s must not be the same string as head,
// which is written before rest is cut from s.
bool SplitFirst(const std::string& s, std::string& head, std::string& rest) {
  size_t p = s.find(' ');
  if (p == std::string::npos) {
    head = s;
    rest.clear();
    return false;
  }
  head = s.substr(0, p);
  rest = s.substr(p + 1);
  return true;
}

namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Spellings must match exactly, case included: "100KHz" is listed, "100khz" is not and would abort
// the script.
const std::map<std::string, int16_t>& BandwidthCodes() {
  static const std::map<std::string, int16_t> m{
      {"1M", 1},    {"1MHz", 1},   {"1000000", 1}, {"100k", 2},   {"100K", 2},  {"100kHz", 2}, {"100KHz", 2},
      {"100000", 2}, {"10k", 3},   {"10K", 3},     {"10kHz", 3},  {"10KHz", 3}, {"10000", 3},  {"1k", 4},
      {"1K", 4},    {"1kHz", 4},   {"1KHz", 4},    {"1000", 4},   {"100", 5},   {"100Hz", 5},  {"10", 6},
      {"10Hz", 6}};
  return m;
}
// The codes do not run on evenly: 10 Hz is 3 but 100 Hz is 6. They have to be looked up, not
// counted from the decade.
const std::map<std::string, int16_t>& RateCodes() {
  static const std::map<std::string, int16_t> m{
      {"0.01", 0}, {"0.01Hz", 0}, {"0.1", 1},   {"0.1Hz", 1},    {"1", 2},     {"1Hz", 2},    {"10", 3},
      {"10Hz", 3}, {"100", 6},    {"100Hz", 6}, {"1000", 7},     {"1000Hz", 7}, {"1kHz", 7},  {"1KHz", 7},
      {"10000", 8}, {"10000Hz", 8}, {"10kHz", 8}, {"10KHz", 8}};
  return m;
}
// A bare number is in amperes, so "0.05" and "50mA" give the same code, 3. The code rises as the
// range falls.
const std::map<std::string, int16_t>& CurrentRangeCodes() {
  static const std::map<std::string, int16_t> m{{"5", 1},      {"5A", 1},     {"0.5", 2},     {"500mA", 2},
                                                {"0.05", 3},   {"50mA", 3},   {"0.005", 4},   {"5mA", 4},
                                                {"0.0005", 5}, {"500uA", 5},  {"0.00005", 6}, {"50uA", 6}};
  return m;
}
const std::map<std::string, int16_t>& VoltageRangeCodes() {
  static const std::map<std::string, int16_t> m{{"10", 1}, {"10V", 1}, {"1", 2}, {"1V", 2}, {"0.1", 3}, {"100mV", 3}};
  return m;
}

}  // namespace

// Only sets the flag and returns, so a caller has to leave by itself, as the "return Abort(...)"
// lines do. The script ends when RunScript next tests StopScript.
void Interpreter::Abort(const std::string& message) {
  host_.AddText(message);
  s_.StopScript = true;
  host_.AddText("Tests aborted");
}

// Like Abort, but the reason goes to the trace and the text shows only that the tests were
// aborted.
void Interpreter::AbortTrace(const std::string& diagnostic) {
  host_.Trace(diagnostic);
  s_.StopScript = true;
  host_.AddText("Tests aborted");
}

// Trims the caller's string in place. Besides RunScript, the IF commands call it with the command
// that follows the condition.
void Interpreter::ExecuteCommand(std::string& sCommand) {
  sCommand = TrimBlanks(sCommand);
  if (sCommand.empty() || sCommand[0] == '\0') return;
  // A comment mark counts only at the start of the line; after a command it is part of the
  // argument.
  if (sCommand[0] == ';' || sCommand[0] == '\'' || sCommand.rfind("//", 0) == 0) return;
  std::string keyword, arg;
  SplitFirst(sCommand, keyword, arg);
  // Only ScriptError is caught here. An error in a command behind an IF is caught by the inner
  // call, so it is reported once and the outer call sees just StopScript.
  try {
    Dispatch(keyword, arg, sCommand);
  } catch (const ScriptError& e) {
    host_.Beep();
    host_.AddText("An error occurred whilst running script : " + sCommand + " - Error : " + e.what());
    host_.MsgBox("An error occurred whilst running script\r\n\r\n" + sCommand + "\r\n\r\nError : " + e.what(),
                 MsgButtons::OK, MsgIcon::None);
    s_.StopScript = true;
  }
}

// StopScript is not cleared here: if it is still set from before, the run ends after its first
// line.
void Interpreter::RunScript(std::vector<std::string> lines) {
  s_.ScriptLines = std::move(lines);
  s_.ScriptPos = 0;
  while (s_.ScriptPos < s_.ScriptLines.size()) {
    // The position moves on before the line runs, so that a GOTO can set it and have it stay.
    // CurrentLine is a copy, so trimming it leaves ScriptLines as they were.
    s_.CurrentLine = s_.ScriptLines[s_.ScriptPos++];
    ExecuteCommand(s_.CurrentLine);
    // Let the window handle a Stop click between lines, so a GOTO loop can
    // always be ended.
    host_.DoEvents();
    // Tested after the events, so a stop asked for there takes effect before the next line.
    if (s_.StopScript) break;
  }
}

// Units count from 0 here; WaitForTestEnd adds 1 when it asks for a result. Throws rather than
// returning a number that is no unit.
int16_t Interpreter::RequireUnit() const {
  if (s_.Unit < 0 || s_.Unit >= kCalUnits) throw ScriptError("No unit is selected");
  return s_.Unit;
}

// Looks a script word up among the current readings. `found` tells an unknown word from a value
// that is really 0; it must not be null. CALCONST and the resistors are known only if the caller
// allows them.
float Interpreter::NamedValue(const std::string& name, bool resistors, bool calConst, bool* found) const {
  *found = true;
  if (name == "RESULT") return s_.FunctionResult;
  if (name == "7350V") return s_.Voltage7350;
  if (name == "7350I") return s_.Current7350;
  if (name == "7350A") return s_.AuxVoltage7350;
  if (name == "7350T") return s_.AuxTemperature7350;
  if (name == "DVM") return s_.DvmReading;
  if (name == "MAG") return s_.FraMagnitude;
  if (name == "PHASE") return s_.FraPhase;
  if (calConst && name == "CALCONST") return s_.CalConst;
  if (resistors) {
    const ResistorValues& r = s_.Resistors;
    const std::pair<const char*, const std::optional<float>*> table[] = {
        {"R01", &r.R01}, {"R1", &r.R1}, {"R10", &r.R10}, {"R100", &r.R100}, {"R1K", &r.R1K}, {"R10K", &r.R10K}};
    for (const auto& [n, v] : table)
      if (name == n) {
        // A known resistor without a value throws instead of reporting "not found", so the message
        // can name the real cause.
        if (!v->has_value()) throw ScriptError("The resistor value " + name + " was not read from the resistor file");
        return **v;
      }
  }
  *found = false;
  return 0;
}

// The first group that returns true ends the search. True means only that the word was known, even
// if the command then aborted; a group returning false must have done nothing.
void Interpreter::Dispatch(const std::string& keyword, const std::string& arg, const std::string& line) {
  if (FlowCommand(keyword, arg) || SetUpCommand(keyword, arg) || MeasurementCommand(keyword, arg) ||
      TableAndResultCommand(keyword, arg))
    return;
  host_.Beep();
  Abort("Unrecognised command : " + line);
}

// Labels, jumps, conditions, questions, pauses and the end.
bool Interpreter::FlowCommand(const std::string& keyword, const std::string& arg) {
  // Nothing happens when a label is reached; it is only a target for Goto.
  if (keyword == "LABEL") return true;
  if (keyword == "GOTO") {
    Goto(arg);
    return true;
  }
  // The rest of the line is a command of its own: "IFFAIL GOTO end" runs "GOTO end" after a failed
  // check. Conditions can be chained, as in "IFPASS IFYES TEXT ok".
  if (keyword == "IFPASS" || keyword == "IFFAIL" || keyword == "IFYES" || keyword == "IFNO") {
    bool cond = keyword == "IFPASS" ? s_.TestPassed
                : keyword == "IFFAIL" ? !s_.TestPassed
                : keyword == "IFYES"  ? s_.DecisionYes
                                      : !s_.DecisionYes;
    if (cond) {
      std::string nested = arg;
      ExecuteCommand(nested);
    }
    return true;
  }
  if (keyword == "DECISION") {
    // Any answer other than Yes counts as no.
    s_.DecisionYes = host_.MsgBox(arg, MsgButtons::YesNo, MsgIcon::Question) == platform::MsgResult::Yes;
    return true;
  }
  // PROMPT shows in both modes, PROMPTMAN only when the script runs by hand.
  if (keyword == "PROMPT" || keyword == "PROMPTMAN") {
    if (keyword == "PROMPT" || !s_.AutoMode)
      host_.MsgBox(arg + "\r\n\r\nClick OK to continue", MsgButtons::OK, MsgIcon::Information);
    return true;
  }
  if (keyword == "DELAY") {
    // Rounded to whole seconds before use, so "2.5" waits 2 seconds; 32767 is the longest delay.
    int16_t n = ParseInt16(arg);
    host_.AddText("Delay for " + std::to_string(n) + " seconds");
    // A negative count waits nothing.
    if (n > 0) host_.WaitDelay(int64_t{n} * 1000);
    return true;
  }
  if (keyword == "TEXT") {
    host_.AddText(arg);
    return true;
  }
  if (keyword == "END") {
    host_.AddText("End of script file. Tests complete.");
    // A normal end uses the same flag as an abort; only the text tells them apart.
    s_.StopScript = true;
    return true;
  }
  return false;
}

// Returns true for a bad value as well, since the keyword was known; false would add an
// "Unrecognised command" to the abort. A bad value leaves the target as it was.
bool Interpreter::SetCode(const std::map<std::string, int16_t>& codes, int16_t& target, const std::string& arg,
                          const char* bad, const char* set) {
  auto it = codes.find(arg);
  if (it == codes.end()) {
    Abort(bad + arg);
    return true;
  }
  target = it->second;
  host_.AddText(set + arg);
  return true;
}

// Set-up of the channel and the test step.
bool Interpreter::SetUpCommand(const std::string& keyword, const std::string& arg) {
  if (keyword == "CHANNEL") {
    host_.AddText("Channel " + arg);
    int16_t c = ParseInt16(arg);
    // A number out of range leaves the former channel in force and the script goes on. RUN is
    // stricter and takes only 1 to 8.
    if (c < 0 || c > 32)
      host_.MsgBox("Invalid channel, must be between 0 and 32", MsgButtons::OK, MsgIcon::None);
    else
      s_.ScriptChannel = c;
    return true;
  }
  if (keyword == "LOCATION") {
    host_.AddText("Location set to " + arg);
    // The new location is stored before the value is fetched, so that the lookup can go by it.
    s_.TableLocation = ParseInt16(arg);
    s_.CalConst = GetChannelLocationValue();
    return true;
  }
  if (keyword == "BANDWIDTH")
    return SetCode(BandwidthCodes(), s_.StepBandwidth, arg, "Bad bandwidth : ", "Bandwidth set to ");
  if (keyword == "RATE") return SetCode(RateCodes(), s_.StepRate, arg, "Bad rate : ", "Rate set to ");
  if (keyword == "CURRENTRANGE")
    return SetCode(CurrentRangeCodes(), s_.StepCurrentRange, arg, "Bad current range : ", "Current range set to ");
  if (keyword == "VOLTAGERANGE")
    return SetCode(VoltageRangeCodes(), s_.StepVoltageRange, arg, "Bad voltage range : ", "Voltage range set to ");
  if (keyword == "CURRENT") {
    s_.GstatMode = true;
    host_.AddText("Gstat mode");
    return true;
  }
  if (keyword == "VOLTAGE") {
    host_.AddText("PStat mode");
    s_.GstatMode = false;
    return true;
  }
  if (keyword == "LEVEL") {
    host_.AddText("Level set to " + arg);
    s_.StepLevel = ToSingle(ParseNumber(arg));
    return true;
  }
  if (keyword == "DURATION") {
    s_.StepDuration = ToSingle(ParseNumber(arg));
    host_.AddText("Duration set to " + NumberText(s_.StepDuration) + " seconds");
    return true;
  }
  if (keyword == "EARTH") {
    host_.AddText("WE earthed");
    return true;
  }
  // Only the exact word ON sets an output; OFF, "on" or no word clears it. The setting is just
  // kept here and goes to the instrument's step with the next RUN.
  bool* output = keyword == "CTL_OUT_A"   ? &s_.ControlOutputA
                 : keyword == "CTL_OUT_B" ? &s_.ControlOutputB
                 : keyword == "CTL_OUT_C" ? &s_.ControlOutputC
                                          : nullptr;
  if (output) {
    *output = arg == "ON";
    return true;
  }
  if (keyword == "SEND") {
    host_.AddText("Sending command(s) " + arg);
    // Throws when no unit is selected, so nothing is sent without a target.
    int16_t unit = RequireUnit();
    std::string text = TrimBlanks(arg);
    if (!host_.SendCommand(unit, text)) AbortTrace("Command(s)" + text + " failed");
    return true;
  }
  return false;
}

// Measurements and the checks of what they read.
bool Interpreter::MeasurementCommand(const std::string& keyword, const std::string& arg) {
  if (keyword == "CALI" || keyword == "CALV" || keyword == "READDVMAC" || keyword == "READDVMDC" ||
      keyword == "READFRA") {
    Station(keyword, arg);
    return true;
  }
  // Accepted without effect, so a script that holds these words does not end as unrecognised.
  if (keyword == "SWITCHDVM" || keyword == "SWITCHCAL") return true;
  if (keyword == "RUN") {
    Run();
    return true;
  }
  if (keyword == "WAITFORTESTEND") {
    WaitForTestEnd();
    return true;
  }
  if (keyword == "LIMITLOWER" || keyword == "LIMITUPPER") {
    const bool lower = keyword == "LIMITLOWER";
    (lower ? s_.LowerLimit : s_.UpperLimit) = ToSingle(ParseNumber(arg));
    host_.AddText((lower ? "Lower limit = " : "Upper limit = ") + arg);
    return true;
  }
  // Entry i here belongs to entry i of checkWords below, so a new check goes at the same place in
  // both. The values are copied as they stand when the command runs.
  const std::pair<const char*, float> checks[] = {{"7350 Voltage = ", s_.Voltage7350},
                                                  {"7350 Current = ", s_.Current7350},
                                                  {"7350 Aux Voltage = ", s_.AuxVoltage7350},
                                                  {"7350 Aux Temperature  = ", s_.AuxTemperature7350},
                                                  {"DVM reading = ", s_.DvmReading},
                                                  {"FRA magnitude = ", s_.FraMagnitude},
                                                  {"FRA phase = ", s_.FraPhase}};
  const char* const checkWords[] = {"CHECK7350V", "CHECK7350I", "CHECK7350A", "CHECK7350T",
                                    "CHECKDVM",   "CHECKMAG",   "CHECKPHASE"};
  for (size_t i = 0; i < std::size(checkWords); ++i) {
    if (keyword != checkWords[i]) continue;
    Check(checks[i].first, checks[i].second);
    return true;
  }
  return false;
}

// Calibration tables, the value store and the results.
bool Interpreter::TableAndResultCommand(const std::string& keyword, const std::string& arg) {
  using Plain = void (Interpreter::*)();
  // These commands take no argument; words after them are ignored.
  const std::pair<const char*, Plain> tables[] = {{"VIEW", &Interpreter::View},
                                                  {"WRITETABLE", &Interpreter::WriteTable},
                                                  {"WRITEFLASH", &Interpreter::WriteFlash},
                                                  {"READFLASH", &Interpreter::ReadFlash},
                                                  {"WRITERAM", &Interpreter::WriteRam},
                                                  {"WRITELOG", &Interpreter::WriteLog}};
  for (const auto& [word, run] : tables)
    if (keyword == word) {
      (this->*run)();
      return true;
    }
  if (keyword == "STORE") {
    Store(arg);
    return true;
  }
  if (keyword == "FUNCTION") {
    host_.AddText("Calling function " + arg);
    // An unknown function is reported and the script goes on. A computation that fails aborts
    // inside RunFunction, which still returns true.
    if (!RunFunction(arg)) host_.AddText("Function not found");
    return true;
  }
  if (keyword == "GETCONST") {
    host_.AddText("GETCONST not implemented yet");
    return true;
  }
  if (keyword == "TESTNUMBER") {
    int16_t n = ParseInt16(arg);
    // Makes room up to this test: number 3 makes testIndex 2 valid. Zero or less adds no room but
    // is stored all the same.
    if (n > 0) s_.LoggedResults.EnsureTest(n);
    s_.TestNumber = n;
    return true;
  }
  if (keyword == "LOGRESULT") {
    LogResult(arg);
    return true;
  }
  if (keyword == "WRITETOFILE") {
    WriteToFile(arg);
    return true;
  }
  return false;
}

// Searches from the top, so it can jump both ways, and the first of several equal labels wins.
void Interpreter::Goto(const std::string& name) {
  host_.AddText("Go to " + name);
  s_.ScriptPos = 0;
  const auto& lines = s_.ScriptLines;
  while (s_.ScriptPos < lines.size()) {
    // Overwrites the line being run; the name survives because ExecuteCommand split it into a
    // string of its own. On a match the position already points past the label, where the script
    // goes on.
    s_.CurrentLine = lines[s_.ScriptPos++];
    std::string head, rest;
    // Lines are compared untrimmed: the label must start its line, with one blank before the name.
    if (SplitFirst(s_.CurrentLine, head, rest) && head == "LABEL" && rest == name) return;
    if (s_.ScriptPos >= lines.size()) return Abort("Label '" + name + "' not found");
  }
}

void Interpreter::Check(const char* label, float value) {
  host_.AddText(label + NumberText(value));
  // Both limits are exclusive: between 1 and 2, a reading of 1.5 passes and 2 fails.
  s_.TestPassed = value > s_.LowerLimit && value < s_.UpperLimit;
}

// Each reading comes one of two ways: by hand, the user is asked through a box; in automatic mode
// the station is asked through SendDDE. A ScriptError from SendDDE becomes an Abort here, so it
// gives text only, without the beep and box of ExecuteCommand.
void Interpreter::Station(const std::string& keyword, const std::string& arg) {
  const bool cal = keyword == "CALI" || keyword == "CALV";
  if (cal) {
    // The argument must be a number before the calibrator is asked to take it.
    float value = ToSingle(ParseNumber(arg));
    const bool current = keyword == "CALI";
    if (!s_.AutoMode) {
      host_.MsgBox("Please set the calibrator to " + arg + (current ? " A" : " V"), MsgButtons::OK, MsgIcon::None);
      // The value the user is asked to set is taken as the DVM reading, so CHECKDVM can follow at
      // once.
      s_.DvmReading = value;
      return;
    }
    host_.AddText(std::string(current ? "Set calibrator current to " : "Set calibrator voltage to ") + arg);
    std::string reply;
    try {
      reply = host_.SendDDE((current ? "caldci " : "caldcv ") + arg);
    } catch (const ScriptError& e) {
      return Abort(e.what());
    }
    if (reply != "cal ok") return Abort("Bad calibrator response : " + reply);
    // Stored only after "cal ok", so a refused setting leaves the former reading.
    s_.DvmReading = value;
    return;
  }
  if (keyword == "READDVMAC" || keyword == "READDVMDC") {
    if (!s_.AutoMode) {
      // A box that returns nothing gives empty text, which ParseNumber refuses; the script ends
      // instead of going on with 0.
      s_.DvmReading = ToSingle(ParseNumber(host_.InputBox("Please enter the DVM reading...").value_or("")));
      return;
    }
    std::string reply;
    try {
      reply = host_.SendDDE(keyword == "READDVMAC" ? "dvm ac" : "dvm dc");
    } catch (const ScriptError& e) {
      return Abort(e.what());
    }
    // The number is read from the eighth character on. A reply of seven characters or fewer gives
    // empty text and so a type mismatch.
    s_.DvmReading = ToSingle(ParseNumber(reply.size() > 7 ? reply.substr(7) : std::string()));
    host_.AddText((keyword == "READDVMAC" ? "DVM AC = " : "DVM DC = ") + NumberText(s_.DvmReading));
    return;
  }
  // READFRA a b c
  if (!s_.AutoMode) {
    s_.FraMagnitude = ToSingle(ParseNumber(host_.InputBox("Please enter the FRA magnitude...").value_or("")));
    s_.FraPhase = ToSingle(ParseNumber(host_.InputBox("Please enter the FRA phase...").value_or("")));
    return;
  }
  // "10 1 2" becomes the request "fra 10 1 am2", with no blank after "am". Words beyond the third
  // stay in c and are sent along.
  std::string a, rest, b, c;
  if (!SplitFirst(arg, a, rest) || !SplitFirst(rest, b, c))
    throw ScriptError("READFRA needs three settings separated by spaces");
  std::string request = "fra " + a + " " + b + " am" + c;
  host_.Trace("DDE string : " + request);
  std::string reply;
  try {
    reply = host_.SendDDE(request);
  } catch (const ScriptError& e) {
    return Abort(e.what());
  }
  host_.AddText("FRA response = " + reply);
  size_t p = reply.find("phase");
  if (p == std::string::npos) throw ScriptError("The analyser reply holds no phase");
  // In "mag 0.5 phase -30", p is 8: characters 4 to 7 give "0.5 " and those from 14 on give "-30".
  // The length tests keep p - 4 from wrapping round and substr from throwing out_of_range, which
  // ExecuteCommand does not catch.
  std::string mag = p > 4 ? reply.substr(4, p - 4) : std::string();
  std::string ph = reply.size() > p + 6 ? reply.substr(p + 6) : std::string();
  // Both numbers are parsed before either is stored, so a bad phase does not leave a new magnitude
  // beside an old phase.
  float m = ToSingle(ParseNumber(mag));
  float f = ToSingle(ParseNumber(ph));
  s_.FraMagnitude = m;
  s_.FraPhase = f;
}

// Starts the test and returns without waiting; WaitForTestEnd picks up the result. The settings
// come from the shared state and carry over from one RUN to the next until a command changes them.
void Interpreter::Run() {
  host_.AddText("Starting cal test");
  // A second RUN while the last one goes would overwrite the cal.dat it
  // is recording.
  if (host_.CalibrationRunInProgress()) return Abort("The last calibration test is still running");
  int16_t unit = RequireUnit();
  if (s_.ScriptChannel < 1 || s_.ScriptChannel > 8)
    return Abort("RUN needs a main channel 1-8, not channel " + std::to_string(s_.ScriptChannel));
  CalTestStep step;
  step.channel = s_.ScriptChannel;
  step.gstatMode = s_.GstatMode;
  step.level = s_.StepLevel;
  step.duration = s_.StepDuration;
  step.rate = s_.StepRate;
  step.voltageRange = s_.StepVoltageRange;
  step.currentRange = s_.StepCurrentRange;
  step.bandwidth = s_.StepBandwidth;
  step.outputA = s_.ControlOutputA;
  step.outputB = s_.ControlOutputB;
  step.outputC = s_.ControlOutputC;
  // Set only after the unit and channel checks; a failure there would otherwise leave the flag up
  // with no test behind it, and a later RUN would be refused.
  host_.SetCalibrationRunInProgress(true);
  // Cleared first, so that WAITFORTESTEND after a failed start does not wait for an earlier test.
  s_.RunStartedByScript = false;
  RunStart r = host_.RunSchedule(step, unit);
  if (r != RunStart::Started) {
    // Nothing runs that could clear the flag: clear it here.
    host_.SetCalibrationRunInProgress(false);
    return Abort(r == RunStart::NoSlot ? "No free slot for the calibration test" : "The calibration test did not start");
  }
  s_.RunStartedByScript = true;
  // The duration is rounded up to whole milliseconds: 2.5 seconds started at 10000 give 12500,
  // plus the margin.
  s_.RunEndDeadlineMs = host_.NowMs() + static_cast<int64_t>(std::ceil(double{s_.StepDuration} * 1000)) + s_.RunEndMarginMs;
}

// Polls the run flag until the test ends, the script is stopped or the deadline set by Run has
// passed. Giving up leaves the run flag alone, as it stands for the test itself.
void Interpreter::WaitForTestEnd() {
  host_.AddText("Waiting for test to end");
  if (!s_.RunStartedByScript) return Abort("No calibration test was started");
  while (host_.CalibrationRunInProgress()) {
    host_.WaitDelay(50);
    if (s_.StopScript) return Abort("Stopped while waiting for the test to end");
    if (host_.NowMs() > s_.RunEndDeadlineMs) return Abort("The calibration test did not end in time");
  }
  // A second WAITFORTESTEND without a new RUN then aborts instead of taking the same result again.
  s_.RunStartedByScript = false;
  host_.WaitDelay(2000);
  CalRunResult r;
  // Reads for the channel set now, so CHANNEL must not change between RUN and here. The readings
  // are replaced only when the whole result was read.
  if (!host_.ReadLastResult(RequireUnit() + 1, s_.ScriptChannel, r)) return Abort("Could not get result from file");
  host_.AddText("Result read ok from file");
  s_.Voltage7350 = r.voltage;
  s_.Current7350 = r.current;
  s_.AuxVoltage7350 = r.auxVoltage;
  s_.AuxTemperature7350 = r.auxTemperature;
  host_.BringToFront();
}

}  // namespace calscripts
