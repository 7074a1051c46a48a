#pragma once
// The DC results table (frmTable) without its window: one page of the
// results of a .dat or .res file at a time, read through the table's own
// reader, which stays open from the first page until the table goes; the
// texts of every cell; the paging buttons' rules and states.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/DataFileCodes.h"
#include "datafiles/ResultClass.h"
#include "viewers/TablePaging.h"

class DataReaderClass;

namespace viewers {

// Which results a table shows; -1 in a field lets every value through.
// Unit and channel are 1-based.
struct ResultFilter {
  int16_t Unit = -1;
  int16_t Channel = -1;
  int32_t Step = -1;
  int32_t StepRepeat = -1;
  int32_t ScheduleRepeat = -1;

  bool Passes(const ResultClass& r) const;
  // A one-step table ends its read at the first result of the same unit,
  // channel and repeats whose step number is higher: its step is over.
  bool StepIsOver(const ResultClass& r) const;
};

// The text forms a page was read with, taken when the read starts.
struct DcRowForm {
  double ExperimentStart = 0;
  int16_t CsvTime = 0;          // the time column's form
  int16_t TemperatureUnit = 0;  // 0 'C, 1 'F, 2 K
  char DecimalChar = '.';
};

struct DcTableRow {
  int32_t Number = 0;  // result number in the whole file
  ResultClass Result;
};

inline constexpr int kDcTableColumns = 18;
inline constexpr int32_t kDcDefaultSpan = 1000;
inline constexpr int32_t kDcMaxSpan = 10000;

// The heading row; the temperature column names the unit text.
std::array<std::string, kDcTableColumns> DcTableHeadings(int16_t temperatureUnit);
// The text of one cell of a result row (column 0 to 17). Channels above 8
// leave columns 8 to 14 empty. Throws the program's errors (a time beyond
// 32 bits of seconds is an overflow).
std::string DcCellText(const DcTableRow& row, int column, const DcRowForm& form);

class ResultsTable : public PagedTable {
 public:
  ResultsTable(platform::Ui& ui, const TableTextSettings& text, datafiles::DataFileOptions options);
  ~ResultsTable() override;
  ResultsTable(const ResultsTable&) = delete;
  ResultsTable& operator=(const ResultsTable&) = delete;

  // The first page of the file from result number 1, with the filter kept
  // for every later page.
  PageRead AutoLoadFile(const std::string& sFilename, const ResultFilter& filter, int32_t span = kDcDefaultSpan);
  // The page after this one: from the result after the last one read.
  PageRead Next(int32_t span) { return ShowPage(Move::Forward, span, NextStart()); }
  // The page before: from its kept start, or for a page reached by Go To
  // Block the span of shown results before it.
  PageRead Previous(int32_t span) { return ShowPage(Move::Back, span, 0); }
  // The page from result startThousands x 1000 (from 1 for 0).
  PageRead GoTo(int32_t startThousands, int32_t span) {
    return ShowPage(Move::Jump, span, startThousands <= 0 ? 1 : startThousands * 1000);
  }
  // Closes the reader and its file.
  void Close();

  const ResultFilter& Filter() const { return filter_; }
  // The highest Start value (thousands of results of the filtered channel).
  int32_t StartMaximum() const { return startMaximum_; }

  const std::vector<DcTableRow>& Rows() const { return rows_; }
  const DcRowForm& Form() const { return form_; }
  std::string CellText(int row, int column) const { return DcCellText(rows_.at(row), column, form_); }

 private:
  const char* Module() const override { return "frmTable"; }
  Outcome ReadPage(int32_t lStartPoint, int32_t lSpan, int32_t limit) override;
  int32_t SpanBefore(int32_t before, int32_t span) override;
  DataReaderClass& Reader();

  TableTextSettings text_;
  datafiles::DataFileOptions options_;
  std::unique_ptr<DataReaderClass> reader_;
  ResultFilter filter_;
  std::vector<DcTableRow> rows_;
  DcRowForm form_;
  int32_t startMaximum_ = 1000;
};

}  // namespace viewers
