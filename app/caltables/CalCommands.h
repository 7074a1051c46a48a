#pragma once
// The table commands of the calibration window, each a sequence over the
// command path, the Ui service and the PC copy: retrieve a unit's tables,
// write them back with verification, create defaults, save and load the
// table files, export and import the text file. The window only wires its
// buttons to these; progress lines go to the window's list through
// `addText`.
#include <functional>
#include <string>

// Window state kept for the whole program run (the current session's,
// CalibrationState.h): whether the PC copy came from a unit (every table
// read at the last retrieval), the file last chosen in a table-file
// dialog, and the name the window's file dialog offers next.
bool& TableRetrieved();
std::string& LastTableFile();
std::string& CalDialogFileName();

// True while a table command or a calibration script runs: the others are
// refused until it ends.
bool& CalTableCommandInProgress();

struct CalCommandTarget {
  int unit = -1;              // hardware-list slot of the chosen unit; -1 when the list is empty
  std::string place;          // the calibration place text ("LAB01 : ...")
  std::function<void(const std::string&)> addText;  // the window's progress list
};

// Every command refuses, with a box, while another runs or when no unit
// is chosen; the commands that talk to the unit also refuse a unit that a
// running experiment holds, naming it.
void RetrieveCalTables(const CalCommandTarget& target);   // "Get 7350 table into PC"
void SendCalTables(const CalCommandTarget& target);       // "Put PC table into 7350"
void CreateDefaultCalTables(const CalCommandTarget& target);
void SaveCalTableFiles(const CalCommandTarget& target);
void LoadCalTableFiles(const CalCommandTarget& target);
void ExportCalTables(const CalCommandTarget& target);
void ImportCalTables(const CalCommandTarget& target);

// The text of the hardware-list unit for the unit list: name, comment and
// its IP address (network) or GPIB card and address.
std::string CalUnitListText(int slot);
