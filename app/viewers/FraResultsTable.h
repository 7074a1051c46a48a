#pragma once
// The impedance results table (frmTableFra) without its window: pages of
// at most 1000 measured points of a .fra file, each page read with a
// reader of its own that is closed when the page is done; the texts of
// every cell; the paging buttons' rules and states. Result numbers count
// every record of the file in 32 bits.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/ResultClass.h"
#include "viewers/TablePaging.h"

namespace viewers {

struct FraRowForm {
  double ExperimentStart = 0;
  int16_t CsvTime = 0;  // the time column's form
  char DecimalChar = '.';
};

struct FraTableRow {
  int32_t Number = 0;  // record number in the whole file
  ResultClass Result;
};

inline constexpr int kFraTableColumns = 23;
inline constexpr int32_t kFraPageRows = 1000;

// The heading row (the last column has none).
std::array<std::string, kFraTableColumns> FraTableHeadings();
// The time column of an impedance point: whole seconds since the start
// date as "hh:mm:ss" (csvTime 0), seconds with two decimals (1), or
// "d:hh:mm:ss" (any other value).
std::string FraTimeText(double dateTime, double experimentStart, int16_t csvTime, char decimalChar);
// The text of one cell of a point's row (column 0 to 22). Throws the
// program's errors (a value beyond a 32-bit float is an overflow).
std::string FraCellText(const FraTableRow& row, int column, const FraRowForm& form);
// A point takes a row when it was stimulated and measured: a frequency
// above 0 and the status bit 0x10.
bool FraPointShown(const ResultClass& r);

class FraResultsTable : public PagedTable {
 public:
  FraResultsTable(platform::Ui& ui, const TableTextSettings& text) : PagedTable(ui), text_(text) {}
  PageRead AutoLoadFile(const std::string& sFilename);
  // The page after this one: from the record after the last one read.
  PageRead Next() { return ShowPage(Move::Forward, kFraPageRows, NextStart()); }
  // The page before, from its kept start.
  PageRead Previous() { return ShowPage(Move::Back, kFraPageRows, 0); }

  const std::vector<FraTableRow>& Rows() const { return rows_; }
  const FraRowForm& Form() const { return form_; }
  std::string CellText(int row, int column) const { return FraCellText(rows_.at(row), column, form_); }

 private:
  const char* Module() const override { return "frmTableFra"; }
  Outcome ReadPage(int32_t lStartPoint, int32_t lSpan, int32_t limit) override;

  TableTextSettings text_;
  std::vector<FraTableRow> rows_;
  FraRowForm form_;
};

}  // namespace viewers
