#include "calscripts/CalStart.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "caltables/CaliFunc.h"
#include "caltables/CalibrationState.h"
#include "calscripts/CalScriptFiles.h"
#include "platform/binio.h"
#include "platform/MsgBoxTypes.h"
#include "platform/ProgramEnd.h"

namespace calscripts {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// Marks the run for its whole length, also for the table commands.
class RunMark {
 public:
  explicit RunMark(const ScriptRunContext& cx) : cx_(cx) {
    cx_.run.running = cx_.calibration.CalTableCommandInProgress = true;
  }
  ~RunMark() {
    const platform::InDestructor inDestructor;
    cx_.run.running = cx_.calibration.CalTableCommandInProgress = false;
  }
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;

 private:
  const ScriptRunContext& cx_;
};

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  text = ss.str();
  return !f.bad();
}

// Selects table n on the unit and reads it into the PC copy; reports a
// failure with its diagnostic and "** Error **". False on any failure.
bool DownloadTable(CalibrationState& cal, ScriptHost& host, int16_t unit, int n) {
  if (!host.SendCommand(unit, "CH" + std::to_string(n) + ";")) {
    host.Trace(n == 0 ? "CH0 failed" : "CHx failed");
    host.AddText("** Error **");
    return false;
  }
  std::string bytes;
  if (!host.ReadTable(unit, n, bytes)) {
    host.Trace("Cal read failed");
    host.AddText("** Error **");
    return false;
  }
  StoreCalTableBytes(cal, unit, n, bytes);
  return true;
}
// What a start needs from the user: a serial number that names a file of
// its own and a unit of the hardware list.
bool StartInputsUsable(ScriptHost& host, const StartInputs& in) {
  if (in.serial.empty()) {
    host.MsgBox("You must enter the 7350 unit serial number", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  if (!SerialNameIsSafe(in.serial)) {
    host.MsgBox("The serial number must not hold \"/\", \"\\\" or control characters, nor be \".\" or \"..\"",
                MsgButtons::OK, MsgIcon::Exclamation);
    return false;
  }
  if (in.unit < 0 || in.unit >= kCalUnits) {
    host.MsgBox("There is no unit to calibrate. Add the unit to the hardware list first.", MsgButtons::OK,
                MsgIcon::Exclamation);
    return false;
  }
  return true;
}

// The calibration log's header; a folder that can't be written is traced
// and the run goes on.
void StartCalibrationLog(ScriptHost& host, const StartInputs& in) {
  std::string path = SerialFile(in.serialPath, in.serial, ".txt");
  const std::string header = "7350 Calibration Log\r\nSerial No. : " + in.serial + "\r\n\r\n";
  try {
    std::FILE* f = binio::OpenForAppend(path);
    const bool written = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    if (std::fclose(f) != 0 || !written) host.Trace("Calibration log not written: " + path);
  } catch (const binio::IoError& e) {
    host.Trace(std::string("Calibration log not written: ") + e.what());
  }
}

// Reference resistors: a value not read stays unset, so a line using it fails.
void ReadResistors(ScriptState& s, ScriptHost& host, const StartInputs& in) {
  std::string path = FindResistorFile(in.appDataFolder, in.programFolder);
  std::string text, err;
  if (path.empty() || !ReadWholeFile(path, text)) {
    s.Resistors = {};
    err = "the file resistor.dat is missing";
  } else {
    err = ReadResistorText(text, s.Resistors);
  }
  if (!err.empty())
    host.MsgBox("Error occured whilst reading the resistor table\r\nError : " + err, MsgButtons::OK,
                MsgIcon::Critical);
}

// This serial's earlier results, into a table cleared of any other serial's.
void ReadEarlierResults(ScriptState& s, ScriptHost& host, const StartInputs& in) {
  s.LoggedResults.Reset();
  std::string text;
  if (!ReadWholeFile(SerialFile(in.serialPath, in.serial, ".log"), text)) return;
  MergeResultsLog(text, s.LoggedResults, [&host](const std::string& line) { host.Trace(line); });
}

// The unit's tables into the PC copy, or defaults for an uncalibrated unit;
// false when no script may run on what there is.
bool TablesInPlace(CalibrationState& cal, ScriptHost& host, int16_t unit) {
  host.AddText("Checking to see if unit is calibrated...");
  // A unit table that could not be read would leave the check judging a
  // stale PC copy: no script runs on it.
  if (!DownloadTable(cal, host, unit, 0)) {
    host.AddText("Tests aborted");
    return false;
  }
  if (CalTablesPresent(cal.CalDataUnit[unit])) {
    host.AddText("Downloading cal tables...");
    const int16_t card = host.OptionCard(unit);
    const int last = card > 1 ? 24 : card > 0 ? 16 : 8;
    for (int n = 1; n <= last; ++n) {
      host.AddText("Channel " + std::to_string(n));
      DownloadTable(cal, host, unit, n);
    }
    return true;
  }
  host.MsgBox("Unit is not calibrated. Defaults will be used.", MsgButtons::OK, MsgIcon::Information);
  host.CreateDefaults(unit);
  // Declined defaults leave the unit and main-channel tables of the PC
  // copy as an earlier download or file left them, not this unit's: a
  // script would calibrate this unit from another unit's constants.
  if (!CalTablesPresent(cal.CalDataUnit[unit])) {
    host.AddText("No defaults made for an uncalibrated unit");
    host.AddText("Tests aborted");
    return false;
  }
  return true;
}

}  // namespace

void StartScript(const ScriptRunContext& cx, ScriptState& s, ScriptHost& host, const StartInputs& in) {
  if (cx.run.running || cx.calibration.CalTableCommandInProgress) {
    host.MsgBox("A calibration script or table command is running. Wait until it has ended.", MsgButtons::OK,
                MsgIcon::Exclamation);
    return;
  }
  RunMark mark(cx);
  s.StopScript = false;
  s.AutoMode = in.autoMode;
  // A test left running or given up by an earlier run is not this run's:
  // its WAITFORTESTEND waits only for a test its own RUN started.
  s.RunStartedByScript = false;
  host.ClearProgress();
  if (!StartInputsUsable(host, in)) return;
  s.Unit = in.unit;
  s.Serial = in.serial;
  s.SerialPath = in.serialPath;
  StartCalibrationLog(host, in);
  ReadResistors(s, host, in);
  ReadEarlierResults(s, host, in);
  if (!TablesInPlace(cx.calibration, host, in.unit)) return;

  host.AddText("Starting calibration process");
  host.AddText("Opening test script file : " + in.scriptFile);
  std::vector<std::string> lines;
  try {
    lines = ReadLines(in.scriptFile);
  } catch (const ScriptError&) {
    host.MsgBox("Script file not found!", MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  Interpreter(s, host, cx.calibration).RunScript(std::move(lines));
}

}  // namespace calscripts
