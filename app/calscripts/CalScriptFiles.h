#pragma once
// The per-serial files of a calibration (the results log "<serial>.log"
// and the text log "<serial>.txt" in the log folder), the reference
// resistor file and the script file's lines.
#include <functional>
#include <string>
#include <vector>

#include "calscripts/CalScript.h"

namespace calscripts {

// A serial number may name files only when it stays inside the log
// folder: not empty, no "/" or "\", not "." or "..", no control character.
bool SerialNameIsSafe(const std::string& serial);
// folder + "/" + serial + ext.
std::string SerialFile(const std::string& folder, const std::string& serial, const std::string& ext);

// The lines of a text (LF or CR LF); a last line end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text);
// The lines of a file; throws ScriptError when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

// The results log text: the header and the lines of tests 1 to the
// highest test holding a logged result (header alone when none).
std::string ResultsLogText(const ResultTable& table);
// Merges a results log into the table (the first line skipped). Lines whose
// test number is outside 1-32767 are skipped, each with a trace line through
// `trace`.
void MergeResultsLog(const std::string& text, ResultTable& table,
                     const std::function<void(const std::string&)>& trace = nullptr);

// Reads resistor.dat (heading, then R0.1, R1, R10, R100, R1K, R10K by line
// position, each "label:value"). Every value not read is unset. Returns an
// empty text, or the description of the failure.
std::string ReadResistorText(const std::string& text, ResistorValues& values);
// The resistor file: in the application-data folder, then the program's.
std::string FindResistorFile(const std::string& appDataFolder, const std::string& programFolder);

// The results-log value pattern: one digit, four decimals, "E", the
// exponent's sign and digits without leading zeros ("1.2345E+0").
std::string LogValueText(float v);

}  // namespace calscripts
