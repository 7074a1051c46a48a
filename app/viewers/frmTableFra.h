#pragma once
// "Results data": the impedance results table window (frmTableFra), the
// measured points of a .fra file 1000 rows a page, paged with Previous
// Block and Next Block.
#include <string>

#include "viewers/FraResultsTable.h"
#include "viewers/frmTable.h"

class frmTableFra : public ResultsTableWindow {
  Q_OBJECT

 public:
  explicit frmTableFra(const ViewerWindowsContext& cx, QWidget* parent = nullptr);

  // A new table window of the file in the frame's document area, showing
  // its first page; it lives until the user closes it.
  static frmTableFra* Open(const std::string& path, const ViewerWindowsContext& cx);

  void AutoLoadFile(const std::string& sFilename);
  void btnPrevious_Click();
  void btnNext_Click();

  const viewers::FraResultsTable& Table() const { return table_; }

  QPushButton* btnPrevious = nullptr;
  QPushButton* btnNext = nullptr;

 protected:
  std::vector<double> ColumnShares() const override;

 private:
  void Paged(bool selectFirstRow);

  viewers::FraResultsTable table_;
};
