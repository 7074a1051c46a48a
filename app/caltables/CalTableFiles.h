#pragma once
// Calibration table files: the packed records of one unit's tables, one
// file per group, with no header: .ftb the unit table and main channels 1-8
// (3220 bytes), .etm auxiliary temperature channels 1-8 (544), .ev1 and
// .ev2 auxiliary voltage channels 1-4 and 5-8 (560 each). The per-unit
// copies written at the start of a run use the same layouts.
#include <array>
#include <cstdint>
#include <string>

#include "platform/AtomicSave.h"

struct CalibrationState;

enum class CalFile { Ftb, Etm, Ev1, Ev2 };
inline constexpr std::array<CalFile, 4> kCalFiles = {CalFile::Ftb, CalFile::Etm, CalFile::Ev1, CalFile::Ev2};

// ".ftb", ".etm", ".ev1", ".ev2".
std::string CalFileExtension(CalFile f);
// A table file chosen for kind f without its own extension: the name the
// next kind's file is offered under ("unit 7.2.ftb" gives "unit 7.2", so
// its .etm is offered as "unit 7.2.etm", never the "unit 7.etm" of another
// table).
std::string CalFileBase(const std::string& chosen, CalFile f);
// 3220, 544, 560, 560.
size_t CalFileSize(CalFile f);

// The file's bytes made from unit u's PC copy in `cal`.
std::string CalFileBytes(const CalibrationState& cal, CalFile f, int u);
// Stores a file's bytes into unit u's PC copy in `cal`. A shorter text
// than the file's records stores nothing and returns false; bytes beyond
// them are ignored.
bool StoreCalFileBytes(CalibrationState& cal, CalFile f, int u, const std::string& bytes);

// Writes the file through a temporary file renamed over `path` when whole,
// so a failed save leaves an earlier file as it was. A link at `path` is
// followed for a name the user chose (the default) and replaced for one the
// program makes itself (a unit's own copy, UnitCalFilePath). Throws
// binio::IoError naming the file.
void SaveCalFile(const CalibrationState& cal, CalFile f, int u, const std::string& path,
                 binio::AtomicSave::AtLink atLink = binio::AtomicSave::AtLink::Follow);
// Reads the file into unit u's PC copy in `cal`, all records or none.
// Throws binio::IoError naming the file when it cannot be read or is
// shorter than its records.
void LoadCalFile(CalibrationState& cal, CalFile f, int u, const std::string& path);

// The name part of a unit's own table files: the trimmed unique id with
// path separators, "..", and control characters made harmless, so the
// files stay in the folder they are written to.
std::string CalFileStem(const std::string& uniqueId);
// <application-data folder>/<stem>_cal.ftb and so on.
std::string UnitCalFilePath(const std::string& uniqueId, CalFile f);
