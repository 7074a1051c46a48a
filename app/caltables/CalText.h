#pragma once
// The calibration text file: every table of one unit as labelled lines
// (1285 lines: the unit table, main channels 1-8, auxiliary temperature
// channels 1-8, auxiliary voltage channels 1-16), each value at character
// 37 behind a 36-character label. Constants are written in the shortest
// form that reads back to the same single ("." as decimal separator, "E"
// for the exponent) and dates as "yyyy-mm-dd hh:mm:ss", so an export read
// back changes nothing whatever the user's regional settings. The import
// takes the unit table and the main-channel tables from lines 1 to 829 by
// position.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "caltables/CalRecords.h"

struct CalibrationState;

inline constexpr int kCalTextLines = 1285;
inline constexpr int kCalImportLines = 829;

// The lines of the export of unit u's PC copy in `cal`, UTF-8, without
// their ends.
std::vector<std::string> CalExportLines(const CalibrationState& cal, int u);
// The file: code page 1252, every line ended by CR LF.
std::string CalExportFileBytes(const CalibrationState& cal, int u);

std::string FormatCalSingle(float v);
std::string FormatCalDate(double oleDate);
// A single as written by the export, or in a regional form ("1,5"); no
// value for anything else or a number beyond a single's range.
std::optional<float> ParseCalSingle(std::string_view text);
// "yyyy-mm-dd hh:mm:ss" (time optional), or a regional day-first date
// ("dd/mm/yyyy", "dd.mm.yyyy") with an optional time.
std::optional<double> ParseCalDate(std::string_view text);

struct CalImport {
  CalDataUnitType unit;
  std::array<CalDataMainChannelType, kCalMainChannels> main;
};
struct CalImportError {
  int line = 0;  // 1-based
  std::string message;
};
// Reads the unit and main-channel tables from a file's bytes (code page
// 1252). Lines end at CR LF, LF or CR. The first bad or missing line is
// reported and nothing is returned.
std::variant<CalImport, CalImportError> ParseCalImport(std::string_view fileBytes);
