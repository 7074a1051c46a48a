#pragma once
// The rules of the CSV export dialog (frmFileConv): the targets derived
// from the sources, the step filter built from a DC data file's summary,
// the ticks, and the run that converts the sources one by one.
#include <cstdint>
#include <string>
#include <vector>

#include "viewers/CsvExport.h"

inline constexpr const char* kPlaceholderSources = "\\*.dat";
inline constexpr const char* kPlaceholderTarget = "\\*.csv";
inline constexpr const char* kPlaceholderSumTarget = "\\*_sum.csv";

inline constexpr const char* kNoMeasurementsText = "Please select the Mesaurements to export";
inline constexpr const char* kNotDcOrFraText =
    "The file you have selected is not a valid DC data (DAT) or Impedance data (FRA) file.";
inline constexpr const char* kNotDcText = "The file you have selected is not a valid DC data (DAT or RES) file.";
inline constexpr const char* kFraNotFilteredText =
    "Impedance data (FRA) files are not supported when the 'Last Measurement' option is selected.";
inline constexpr const char* kSameExperimentText =
    "Please ensure all data files are from the same experiment when the 'Last Measurement' option is selected.";
inline constexpr const char* kConversionAbortedText = "Conversion aborted!";
inline constexpr const char* kConversionErrorText = "An error occurred during the file conversion";

bool IsTargetPlaceholder(const std::string& targetText);

// The target box after a single source was chosen (sourceText as the box
// shows it): a box that is empty or holds a placeholder gets the source's
// path without its own extension (the one of its kind by its file id:
// ".dat", ".res", ".fra"; a file of no known kind loses what follows the
// last "." of its name) with "_dat.csv", "_res.csv", "_fra.csv" or ".csv"
// by the source's file id; any other text stays.
std::string TargetAfterSourceChoice(const std::string& targetText, const std::string& sourceText);

// The target the data file information window's Convert proposes: the
// data file without its own extension, then ".csv" ("cell 18.12.dat" gives
// "cell 18.12.csv", never the "cell 18.csv" of "cell 18.13.dat").
std::string ConvertTargetFor(const std::string& dataFile);

// The target box after the filter box was ticked or unticked: only the
// placeholders "\*.csv" and "\*_sum.csv" swap.
std::string TargetAfterFilterSwitch(const std::string& targetText, bool ticked);

// The target of each source (full paths) for a run. One source: the target
// box as a full path (its own derived target when the box holds a
// placeholder). Several: the box's folder, each source's name without its
// own extension and "_sum" when the filter is ticked, then ".csv". Sources
// that would share one target are refused: the message says which, and no
// targets are returned.
// A target is the program's own name (ProgramNamed) when the program made
// it from its source (a placeholder or an empty box, a box holding the
// source's proposed target, or one of several sources): a link there is
// replaced, never written through. A name the user typed or chose is the
// user's: a link there leads to the file written.
struct ConversionTargets {
  std::vector<std::string> Targets;
  bool ProgramNamed = false;
  std::string Refusal;
};
ConversionTargets TargetsForRun(const std::vector<std::string>& files, const std::string& targetText,
                                bool filterTicked);

// Why the targets may not be written: one is a source itself (by the file,
// whatever its spelling or a link to it) or a file a run records into
// (as the hooks answer); empty when none is.
std::string TargetRefusal(const std::vector<std::string>& sources, const std::vector<std::string>& targets,
                          const datafiles::DataFileHooks* hooks);

// Sizes and names the steps of every unit and channel that the DC data
// file's summary lists, as the step outline shows them ("Step 2, Repeat 3,
// Loop 4"). A file without a summary gives no steps; a damaged summary
// keeps the channels named before the damage (and says so in the trace).
void GetSteps(const std::string& sFilename, ExportFiltersType& filters);

// Rows of the step outline: unit rows (level 0), channel rows (level 1)
// and step rows (level 2, with their unit, channel and step index).
struct FilterRow {
  int Level = 0;
  std::string Text;
  int Unit = -1, Channel = -1, Step = -1;  // 0-based; step rows only
};
std::vector<FilterRow> FilterRows(const ExportFiltersType& filters);

// Sets one value of one step: key "Time", "Voltage", "Current" or
// "Charge"; any other key or a row without a step changes nothing.
void SetFilterTick(ExportFiltersType& filters, int unit, int channel, int step, const std::string& key, bool ticked);

// "" when any step has a tick, else the message that asks for one.
std::string CheckFilter(const ExportFiltersType& filters);

// What the step outline is built from for the sources: the messages to
// show first and whether the first file's steps are read.
struct FilterSource {
  std::vector<std::string> Informations;  // information icon
  std::vector<std::string> Warnings;      // exclamation icon
  bool ReadSteps = false;
};
FilterSource FilterSourceFor(const std::vector<std::string>& files);

// One conversion run over the sources in order. Targets that TargetsForRun
// or TargetRefusal refuse stop it before anything is written; otherwise it
// stops at the first source that is not converted, and files converted
// before stay written.
struct ConversionOutcome {
  int16_t Result = 0;      // 0 done, 1 cancelled, 2 failed
  std::string Message;     // the message to show for a result of 1 or 2
  std::string Title;       // its title ("" = the application title)
  bool Information = false;
};
ConversionOutcome RunConversion(const std::vector<std::string>& files, const std::string& targetText,
                                bool filterTicked, const ExportFiltersType& filters,
                                const CsvExportHooks& hooks);
