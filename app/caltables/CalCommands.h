#pragma once
// The table commands of the calibration window, each a sequence over the
// command path, the Ui service and the PC copy: retrieve a unit's tables,
// write them back with verification, create defaults, save and load the
// table files, export and import the text file. The window only wires its
// buttons to these; progress lines go to the window's list through
// `addText`. Each command is handed the calibration context it works on
// (CalibrationState.h): the PC copy, the window state kept for the whole
// program run (whether the PC copy came from a unit, every table read at
// the last retrieval; the file last chosen in a table-file dialog; the
// name the window's file dialog offers next; whether a table command or a
// calibration script runs, refusing the others until it ends) and the
// hardware list.
#include <functional>
#include <string>

struct CalibrationContext;
class SystemClass;

struct CalCommandTarget {
  int unit = -1;              // hardware-list slot of the chosen unit; -1 when the list is empty
  std::string place;          // the calibration place text ("LAB01 : ...")
  std::function<void(const std::string&)> addText;  // the window's progress list
};

// Every command refuses, with a box, while another runs or when no unit
// is chosen; the commands that talk to the unit also refuse a unit that a
// running experiment holds, naming it.
void RetrieveCalTables(const CalibrationContext& cx, const CalCommandTarget& target);  // "Get 7350 table into PC"
void SendCalTables(const CalibrationContext& cx, const CalCommandTarget& target);      // "Put PC table into 7350"
void CreateDefaultCalTables(const CalibrationContext& cx, const CalCommandTarget& target);
void SaveCalTableFiles(const CalibrationContext& cx, const CalCommandTarget& target);
void LoadCalTableFiles(const CalibrationContext& cx, const CalCommandTarget& target);
void ExportCalTables(const CalibrationContext& cx, const CalCommandTarget& target);
void ImportCalTables(const CalibrationContext& cx, const CalCommandTarget& target);

// The text of the hardware-list unit for the unit list: name, comment and
// its IP address (network) or GPIB card and address.
std::string CalUnitListText(SystemClass& system, int slot);
