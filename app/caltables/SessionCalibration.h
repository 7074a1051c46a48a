#pragma once
// The calibration state of the current program session, under the names
// the code uses, for the callers that are not yet handed it (the entry
// points, the windows, the run's calibration check, the analyser's
// corrections). The calibration code itself receives its state and
// hardware list (CalibrationState.h).
#include <cstdint>
#include <string>

#include "caltables/CalTableFiles.h"
#include "caltables/CalibrationState.h"

class CalTableEngine;

CalibrationState& Calibration();
// The current session's calibration state and hardware list.
CalibrationContext SessionCalibrationContext();
// The engine the tables go to: the installed one, else the program's call
// on the current session's command host.
CalTableEngine& SessionCalTableEngine();

CalDataUnitTables& CalDataUnit();
CalDataMainChannelTables& CalDataMainChannel();
CalDataAuxTChannelTables& CalDataAuxTChannel();
CalDataAuxVChannelTables& CalDataAuxVChannel();
bool& TableRetrieved();
std::string& LastTableFile();
std::string& CalDialogFileName();
bool& CalTableCommandInProgress();

// Every table of every unit of the current session back to zero.
void ClearCalData();
// A table file of unit u's PC copy in the current session.
void SaveCalFile(CalFile f, int u, const std::string& path);
// Unit iUnit's tables of the current session to the engine the program
// hosts (or the double a test installed).
void SendCalToActiveX(int16_t iUnit);
