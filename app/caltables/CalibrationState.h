#pragma once
// What the calibration keeps for the whole program run, one per program
// session: the PC copy of every unit's tables and the table commands'
// window state. The names the code uses (CalDataUnit(), TableRetrieved() ...)
// are accessors of the current session's.
#include <string>

#include "caltables/CalRecords.h"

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

// The current session's calibration state.
CalibrationState& Calibration();
