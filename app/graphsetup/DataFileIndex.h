#pragma once
// What the graph set-up dialog learns from a trace's data file before the
// user picks a unit, channel and step: the summary and step lists of a DC
// data file (raw .dat or decoded .res) and the header maps and result keys
// of an impedance file (.fra), with the source lists built from them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/DataSummary.h"

namespace graphsetup {

inline constexpr const char* kMsgDamagedDataFile =
    "The selected data file is either damaged or not a valid data file";
inline constexpr const char* kMsgNotDcFile = "This is not a valid Galvora DC data file";
inline constexpr const char* kMsgNotFraFile = "This is not a valid Galvora impedance data file";
inline constexpr const char* kMsgNoUnits = "No active units were found in this file";

enum class IndexResult { Indexed, Missing, NotThisKind, Damaged };

// Index of a DC data file: its summary (step lists with 0 read as 1) and
// the experiment start as C time, read in the header's own form (4-byte C
// time in a raw file, 8-byte date in a decoded one).
struct DcFileIndex {
  SummaryArrayType summary;
  bool decoded = false;
  int64_t startTime = 0;
};

// Told of each step record taken into the index: record `done` of all
// `total` records of the file's step lists.
using StepProgress = std::function<void(int64_t done, int64_t total)>;

// Reads the file at `path` into `out`. Anything in the file that does not
// fit it (summary offset, step-list counts, units or channels, a missing
// trailer) gives Damaged and leaves `out` unchanged. The diagnostics trace
// notes the summary read and the record count of each step list.
IndexResult IndexDcFile(const std::string& path, DcFileIndex& out, const StepProgress& progress = {});

// One result record of an impedance file, as far as the source lists need it.
struct FraKey {
  int16_t Unit = 0;
  int16_t Channel = 0;
  int16_t Step = 0;
  int32_t StepRepeat = 0;
  int32_t ScheduleRepeat = 0;
  bool operator==(const FraKey&) const = default;
};

struct FraFileIndex {
  std::string version;
  // Per unit and auxiliary voltage input: linked main channel + 1, 0 none.
  std::array<std::array<int16_t, 16>, 12> auxVMap{};
  std::vector<FraKey> records;
};

// Reads the file at `path` into `out`: refuses (NotThisKind) anything but
// "Galvora_Fra" of version 3, 4 or 5, leaving `out` unchanged. Records of
// units outside 0..11 and a trailing part record are skipped.
IndexResult IndexFraFile(const std::string& path, FraFileIndex& out);

// ---- Source lists ----
struct ListEntry {
  std::string text;
  int32_t data = 0;
  bool operator==(const ListEntry&) const = default;
};

// The entry a stored value selects: for 0 (when zeroMeansFirst) or no
// match the first entry; -1 for an empty list.
int SelectByValue(const std::vector<ListEntry>& list, int32_t value, bool zeroMeansFirst = true);

// Unit numbers flagged in the summary / occurring in the file, in order.
std::vector<int32_t> DcUnits(const DcFileIndex& dc);
std::vector<int32_t> FraUnits(const FraFileIndex& fra);

// DC channels with a finishing time, texts 1..8.
std::vector<ListEntry> DcChannels(const DcFileIndex& dc, int unit);
// Voltage sources linked to a main channel: plain numbers then "Main - n",
// each group sorted as text.
std::vector<ListEntry> AuxSources(const std::array<int16_t, 16>& unitMap, int channel);
// Reads a voltage-source entry back: n, or -n for "Main - n".
int16_t AuxSourceValue(const std::string& text);
// Schedule repeats and steps of a unit's channel, each value once in file order.
std::vector<ListEntry> DcScheduleRepeats(const DcFileIndex& dc, int unit, int channel);
std::vector<ListEntry> DcSteps(const DcFileIndex& dc, int unit, int channel);
std::vector<ListEntry> DcStepRepeats(const DcFileIndex& dc, int unit, int channel, int32_t step);

// Impedance lists cover the whole file: main channels 1..8 ("Main channel
// n"), schedule repeats, steps and step loops.
std::vector<ListEntry> FraChannels(const FraFileIndex& fra);
std::vector<ListEntry> FraScheduleRepeats(const FraFileIndex& fra);
std::vector<ListEntry> FraSteps(const FraFileIndex& fra);
std::vector<ListEntry> FraStepRepeats(const FraFileIndex& fra);

}  // namespace graphsetup
