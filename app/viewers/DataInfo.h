#pragma once
// What the data file information dialog shows of one data file: its kind
// by file id, the channel and step lines of a DC file's summary with the
// entry behind each line, the sweep lines of an impedance file, and the
// state of the dialog's buttons. No Qt: the dialog shows what this gives.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/DataSummary.h"
#include "viewers/ResultsTable.h"

class GraphConfigClass;

namespace viewers {

enum class InfoFileKind { Dc, DecodedDc, Fra, Other };

// By the file id of the common header, never by the extension.
InfoFileKind InfoKindOfId(const std::string& fileId);

// The list holds at most this many lines; further lines are dropped.
inline constexpr int32_t kMaxInfoLines = 32767;

// One per DC list line: what the line stands for. A channel line has -1
// for the step fields. Unit and Channel are 0-based indices.
struct UsedLineEntry {
  int16_t Unit = 0;
  int16_t Channel = 0;
  int32_t RunTime = 0;
  int32_t StepNumber = -1;
  int32_t StepRepeatNumber = -1;
  int32_t ScheduleRepeat = -1;
  bool operator==(const UsedLineEntry&) const = default;
};

struct InfoButtons {
  bool tableVisible = true;
  bool tableFraVisible = true;
  bool table = true;
  bool tableFra = true;
  bool graph = true;
  bool repair = true;
  bool convert = true;
  bool decomp = true;
  bool operator==(const InfoButtons&) const = default;
};

// Everything the dialog shows after reading a file.
struct DataFileInfo {
  InfoFileKind kind = InfoFileKind::Other;
  std::string fileName;  // without its folder; "" for a file refused
  std::string date;      // start date of an impedance file
  std::vector<std::string> lines;
  std::vector<UsedLineEntry> entries;  // DC files: entry i belongs to line i
  InfoButtons buttons;
  // The message box to show after filling ("" for none).
  std::string message;
};

inline constexpr const char* kInfoNotValidText = "This is not a valid Galvora DC or Impedance data file";
inline constexpr const char* kInfoIncompleteText =
    "This data file is incomplete. Please use the file repeair feature to rebuild the end-of-file summary "
    "table.";

// The channel and step lines of a DC summary, appended to `lines` and
// `entries` until the list is full. `experimentStart` (C time) stands in
// for the first step's start of a channel that recorded data but has no
// step records, so that channel still gets its line.
void AddStepsToList(const SummaryArrayType& Summary, int32_t experimentStart, std::vector<std::string>& lines,
                    std::vector<UsedLineEntry>& entries);

// The sweep lines of an impedance file's records (versions "4" and "5";
// any other version gives none). Only whole records are read: the end
// marker or a record cut short by the end of the file adds nothing.
// Throws binio::FormatError / std::runtime_error when the file cannot be read.
void AddSweepsToList(const std::string& path, std::string& date, std::vector<std::string>& lines);

// Reads the file and gives what the dialog shows. A file that cannot be
// read gives the program's load error text in `message` with the lines
// read so far.
DataFileInfo GetInfo(const std::string& path);

// The filter View Data hands to a new DC results table: 1-based unit and
// channel, step, step repeat and schedule repeat of the row (nullopt, or a
// row without entry: all, every field -1).
ResultFilter TableFilterFor(const std::vector<UsedLineEntry>& entries, std::optional<int> row);

// The filter the next DC results table opened on a file through the window
// registry starts with (the program keeps it with its viewer windows): the
// information dialog sets it before it opens "frmTable", the table's
// opening takes it once (all -1 afterwards).
ResultFilter TakePresetTableFilter(ResultFilter& preset);

// View Graph: sets up the traces of a new historic graph of the file at
// `path`, on a graph that holds the historic defaults. A DC file with no
// line selected gives one trace per channel line (the first eight), a
// selected channel line that channel and a selected step line that step
// alone; an impedance file gives a Bode plot of trace 0; any other file
// keeps the defaults.
void SetUpGraphOf(GraphConfigClass& graph, const std::string& path, const std::vector<UsedLineEntry>& entries,
                  std::optional<int> row);

// The message after a decoding that ended with an error.
std::string DecodeFailedText(const std::string& detail);

}  // namespace viewers
