#pragma once
// What the calibration keeps for the whole program run, one per program
// session: the PC copy of every unit's tables and the table commands'
// window state. The session holds it; the calibration code is handed it.
#include <functional>
#include <string>

#include "caltables/CalRecords.h"
#include "shared/InstrumentCommand.h"

class SystemClass;
namespace platform {
class Ui;
}

struct CalibrationState {
  CalDataUnitTables CalDataUnit{};
  CalDataMainChannelTables CalDataMainChannel{};
  CalDataAuxTChannelTables CalDataAuxTChannel{};
  CalDataAuxVChannelTables CalDataAuxVChannel{};
  bool TableRetrieved = false;
  std::string LastTableFile;
  std::string CalDialogFileName;
  bool CalTableCommandInProgress = false;
};

// Every table of every unit back to zero; the window state stays.
inline void ClearCalData(CalibrationState& cal) {
  cal.CalDataUnit = {};
  cal.CalDataMainChannel = {};
  cal.CalDataAuxTChannel = {};
  cal.CalDataAuxVChannel = {};
}

// What the table commands work on, handed in by their caller: the
// calibration state, the hardware list (its units, and the command path's
// unit cursor that a table transfer moves), and the prompt port their
// questions, file dialogs and failure boxes go to.
struct CalibrationContext {
  CalibrationState& state;
  SystemClass& system;
  CommandHost& commands;  // the instrument command path's host
  std::function<platform::Ui&()> ui;  // asked for each time: it may be replaced
  // The data folder, where a table file dialog starts before any table
  // file was chosen.
  std::function<std::string()> dataFolder;
  // Shows a text file in the program's own text viewer: an exported table
  // goes there when the desktop has no program to open it with.
  std::function<void(const std::string& path)> showTextFile = {};
};
