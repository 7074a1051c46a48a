#include "calscripts/CalStart.h"

#include <fstream>
#include <sstream>

#include "caltables/CalCommands.h"
#include "caltables/CalRecords.h"
#include "calscripts/CalScriptFiles.h"

namespace calscripts {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {
bool running = false;

// Marks the run for its whole length, also for the table commands.
class RunMark {
 public:
  RunMark() { running = CalTableCommandInProgress = true; }
  ~RunMark() { running = CalTableCommandInProgress = false; }
  RunMark(const RunMark&) = delete;
  RunMark& operator=(const RunMark&) = delete;
};

void TraceSink(const std::string&);
ScriptHost* traceHost = nullptr;
void TraceSink(const std::string& line) {
  if (traceHost) traceHost->Trace(line);
}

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
bool DownloadTable(ScriptHost& host, int16_t unit, int n) {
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
  if (n == 0)
    CalDataUnit[unit] = CalRecordFromBytes<CalDataUnitType>(bytes);
  else if (n <= 8)
    CalDataMainChannel[unit][n - 1] = CalRecordFromBytes<CalDataMainChannelType>(bytes);
  else if (n <= 16)
    CalDataAuxTChannel[unit][n - 9] = CalRecordFromBytes<CalDataAuxTChannelType>(bytes);
  else
    CalDataAuxVChannel[unit][n - 17] = CalRecordFromBytes<CalDataAuxVChannelType>(bytes);
  return true;
}
}  // namespace

bool ScriptRunning() { return running; }

void StartScript(ScriptState& s, ScriptHost& host, const StartInputs& in) {
  if (running || CalTableCommandInProgress) {
    host.MsgBox("A calibration script or table command is running. Wait until it has ended.", MsgButtons::OK,
                MsgIcon::Exclamation);
    return;
  }
  RunMark mark;
  s.StopScript = false;
  s.AutoMode = in.autoMode;
  // A test left running or given up by an earlier run is not this run's:
  // its WAITFORTESTEND waits only for a test its own RUN started.
  s.RunStartedByScript = false;
  host.ClearProgress();
  if (in.serial.empty()) {
    host.MsgBox("You must enter the 7350 unit serial number", MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  if (!SerialNameIsSafe(in.serial)) {
    host.MsgBox("The serial number must not hold \"/\", \"\\\" or control characters, nor be \".\" or \"..\"",
                MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  if (in.unit < 0 || in.unit >= kCalUnits) {
    host.MsgBox("There is no unit to calibrate. Add the unit to the hardware list first.", MsgButtons::OK,
                MsgIcon::Exclamation);
    return;
  }
  s.Unit = in.unit;
  s.Serial = in.serial;
  s.SerialPath = in.serialPath;

  // The calibration log's header; a folder that can't be written is traced
  // and the run goes on.
  {
    std::string path = SerialFile(in.serialPath, in.serial, ".txt");
    std::ofstream f(path, std::ios::binary | std::ios::app);
    if (f) f << "7350 Calibration Log\r\nSerial No. : " << in.serial << "\r\n\r\n";
    if (!f) host.Trace("Calibration log not written: " + path);
  }

  // Reference resistors: a value not read stays unset, so a line using it fails.
  {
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
  s.LoggedResults.Reset();
  {
    std::string text;
    if (ReadWholeFile(SerialFile(in.serialPath, in.serial, ".log"), text)) {
      traceHost = &host;
      MergeResultsLog(text, s.LoggedResults, TraceSink);
      traceHost = nullptr;
    }
  }

  host.AddText("Checking to see if unit is calibrated...");
  // A unit table that could not be read would leave the check judging a
  // stale PC copy: no script runs on it.
  if (!DownloadTable(host, in.unit, 0)) {
    host.AddText("Tests aborted");
    return;
  }
  if (!CalTablesPresent(CalDataUnit[in.unit])) {
    host.MsgBox("Unit is not calibrated. Defaults will be used.", MsgButtons::OK, MsgIcon::Information);
    host.CreateDefaults(in.unit);
    // Declined defaults leave the unit and main-channel tables of the PC
    // copy as an earlier download or file left them, not this unit's: a
    // script would calibrate this unit from another unit's constants.
    if (!CalTablesPresent(CalDataUnit[in.unit])) {
      host.AddText("No defaults made for an uncalibrated unit");
      host.AddText("Tests aborted");
      return;
    }
  } else {
    host.AddText("Downloading cal tables...");
    const int16_t card = host.OptionCard(in.unit);
    const int last = card > 1 ? 24 : card > 0 ? 16 : 8;
    for (int n = 1; n <= last; ++n) {
      host.AddText("Channel " + std::to_string(n));
      DownloadTable(host, in.unit, n);
    }
  }

  host.AddText("Starting calibration process");
  host.AddText("Opening test script file : " + in.scriptFile);
  std::vector<std::string> lines;
  try {
    lines = ReadLines(in.scriptFile);
  } catch (const ScriptError&) {
    host.MsgBox("Script file not found!", MsgButtons::OK, MsgIcon::Exclamation);
    return;
  }
  Interpreter(s, host).RunScript(std::move(lines));
}

}  // namespace calscripts
