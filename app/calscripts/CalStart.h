#pragma once
// Start of a calibration script run: the checks, the calibration log's
// header, the reference resistors, the serial's earlier results, the unit's
// calibration check and table download, then the script line by line.
#include <string>

#include "calscripts/CalScript.h"

struct CalibrationState;

namespace calscripts {

struct StartInputs {
  std::string serial;      // as typed
  std::string serialPath;  // the log folder
  std::string scriptFile;
  bool autoMode = true;
  int16_t unit = -1;       // hardware-list index of the chosen unit; -1 none
  std::string appDataFolder, programFolder;  // where resistor.dat is sought
};

// Whether a script runs (a second Start is refused meanwhile), kept for
// the program run.
struct ScriptRunState {
  bool running = false;
};

// What a run works on beside the window's script state, handed in by its
// starter: the calibration state (the PC copy of the tables, and whether
// a table command runs) and whether a script runs.
struct ScriptRunContext {
  CalibrationState& calibration;
  ScriptRunState& run;
};

// Runs Start to its end. Refused with a box while a script or a table
// command runs, with no unit, an empty serial or one that cannot name a file.
void StartScript(const ScriptRunContext& cx, ScriptState& state, ScriptHost& host, const StartInputs& in);

}  // namespace calscripts
