#pragma once
// CSV exports of recorded data files: the full export of a DC data file
// (.dat or its decoded copy .res), its last-measurement summary per step,
// and the export of an impedance data file (.fra). Each writes a temporary
// file beside the target that replaces the target only when complete, so
// a cancelled or failed export leaves an earlier file whole.
//
// Result code of every export: 0 written, 1 cancelled by the user (the
// hooks' Cancelled), 2 ended by an error (a source the reader refuses
// included).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "platform/AtomicSave.h"
#include "datafiles/DecodedResult.h"

struct FileOptionsType;
namespace platform {
class Ui;
}

// The values of one step that the summary exports from its last measurement.
struct ExportFilterType {
  std::string StepName;  // the step's row text in the dialog's step outline
  bool Time = false;
  bool Voltage = false;
  bool Current = false;
  bool Charge = false;
  int Ticks() const { return int(Time) + int(Voltage) + int(Current) + int(Charge); }
};

// The steps of one unit and channel: element s - 1 belongs to step s;
// empty for a unit and channel without results.
struct ExportFilterArrayType {
  std::vector<ExportFilterType> Steps;
};

// By unit index 0-11 and channel index 0-7.
using ExportFiltersType = std::array<std::array<ExportFilterArrayType, 8>, 12>;

int16_t GetNumberOfSteps(const ExportFilterArrayType& FilterArray);

// How numbers and times are written: the field separator, the decimal
// character, the time column's form (0 h:m:s, 1 seconds, other days) and
// whether unstimulated impedance results are written.
struct CsvFormat {
  char Sep = ';';
  char Decimal = '.';
  int16_t CsvTime = 0;
  bool CsvUnstim = true;
  // The user's file options (SepChar, CsvTime, CsvUnstim) and decimal
  // character.
  static CsvFormat From(const FileOptionsType& file, const std::string& decimalChar);
};

// What an export is handed by its caller; the program's (the transfer
// window's cancel, the format of its options, the finished file opened and
// filed in the project) are built by the export dialog.
struct CsvExportHooks {
  explicit CsvExportHooks(platform::Ui& prompt) : ui(prompt) {}
  // Where the status line is cleared once a target opened in the shell
  // is complete.
  platform::Ui& ui;
  // Polled as results are written; true stops the export (result 1).
  // Empty: never cancelled.
  std::function<bool()> Cancelled;
  // Called with the target once it is complete. Empty: the target is
  // opened in the shell (unless bDontShell).
  std::function<void(const std::string& target)> Finished;
  // Empty: CsvFormat's own defaults.
  std::optional<CsvFormat> Format;
  // The options a DC source is read with (the program's: the user's file
  // options, datafiles::ReaderOptions).
  datafiles::DataFileOptions Reader;
  // Receives the description of a failure (result 2).
  std::string* Error = nullptr;
  // What a link at the target stands for: the user's file for a name the
  // user chose (followed), nothing of the export's for a name the program
  // made from its source (replaced, never written through).
  binio::AtomicSave::AtLink TargetAtLink = binio::AtomicSave::AtLink::Follow;
};

int16_t ConvertDataFileToCSV(const std::string& sSourceFilename, const std::string& sTargetFilename,
                             bool bDontShell, const CsvExportHooks& hooks);
// The summary of the ticks in filters.
int16_t FilterDataFileToCSV(const std::string& sSourceFilename, const std::string& sTargetFilename,
                            const ExportFiltersType& filters, bool bDontShell,
                            const CsvExportHooks& hooks);
int16_t ConvertFraFileToCSV(const std::string& sSourceFilename, const std::string& sTargetFilename,
                            bool bDontShell, const CsvExportHooks& hooks);

// The summary line that ends with Result (the last result of a step), or ""
// when the line goes on: the line ends at the end of the data (NextResult
// null) or when the step repeat or schedule repeat changes. The ticked
// values of Result's step are stored in aParameters first; a step outside
// Filter stores nothing.
std::string ProcessFilterResult(const DecodedResultType& Result, const DecodedResultType* NextResult,
                                const std::vector<ExportFilterType>& Filter, std::vector<std::string>& aParameters,
                                double ExperimentStartDate, const CsvFormat& format);

// The time column of an impedance result: whole seconds in the 0 and days
// forms, the seconds with 4 decimals in the 1 form.
std::string FraCsvTimeString(double dateTime, double experimentStart, int16_t csvTime, char decimalChar);
