#pragma once
// "Results data": the DC results table window (frmTable), one page of a
// .dat or .res file's results in a grid, paged with Previous Block, Next
// Block and Go To Block. Also the grid model and the closing rule that the
// impedance results table (frmTableFra) shares.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QWidget>

#include "viewers/ResultsTable.h"
#include "viewers/ViewerWindowsContext.h"

class QLabel;
class QPushButton;
class QScrollBar;
class QTableView;

namespace app {
class WindowRegistry;
}

// A results grid's rows, formatted when the view asks for them: every
// column centred, headings included.
class ResultsGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using Cell = std::function<std::string(int row, int column)>;
  explicit ResultsGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetHeadings(std::vector<std::string> headings);
  // Shows `rows` result rows whose texts come from `cell`.
  void SetRows(int rows, Cell cell);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<std::string> headings_;
  int rows_ = 0;
  Cell cell_;
};

// What both results tables share: the grid, the close button, and closing
// while a page is read, which stops the read and closes the window once
// the read has let go of it.
class ResultsTableWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ResultsTableWindow(viewers::PagedTable& table, QWidget* parent = nullptr);

  QTableView* grdData = nullptr;
  QPushButton* btnClose = nullptr;
  QPushButton* btnPrint = nullptr;  // hidden and disabled
  QLabel* imgIcon = nullptr;

  void btnClose_Click() { CloseWindow(); }
  // True once a close was asked for during a read; the window closes when
  // the read returns.
  bool ClosePending() const { return closePending_; }

 protected:
  // Puts a window made by Open in the frame's document area (or on its
  // own without one) and shows it.
  static void Present(std::unique_ptr<ResultsTableWindow> window);
  // After a page read: the grid shows the table's rows; a close asked for
  // meanwhile is carried out. False when the window is closing.
  bool AfterRead(int rows, ResultsGridModel::Cell cell);
  void CloseWindow();
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void FitColumns();
  // A button with a theme icon and a caption, of the tables' button size.
  static QPushButton* PictureButton(const char* caption, const char* icon, QWidget* parent);
  // Column widths as fractions of the grid's width.
  virtual std::vector<double> ColumnShares() const = 0;

  ResultsGridModel* model_ = nullptr;

 private:
  viewers::PagedTable& table_;
  bool closePending_ = false;
};

class frmTable : public ResultsTableWindow {
  Q_OBJECT

 public:
  explicit frmTable(const ViewerWindowsContext& cx, QWidget* parent = nullptr);
  ~frmTable() override;

  // A new table window of the file in the frame's document area, showing
  // its first page. The data file information dialog passes the filter: -1
  // everywhere for the whole file, the 1-based unit and channel for one
  // channel, and the step, step repeat and schedule repeat too for one
  // step. The window lives until the user closes it.
  static frmTable* Open(const std::string& path, const ViewerWindowsContext& cx, const viewers::ResultFilter& filter = {});

  void AutoLoadFile(const std::string& sFilename, int16_t iUnit, int16_t iChan, int32_t lStepNumber,
                    int32_t lStepRepeatNumber, int32_t lScheduleRepeatNumber);
  void btnPrevious_Click();
  void btnNext_Click();
  void btnGo_Click();

  const viewers::ResultsTable& Table() const { return table_; }

  QPushButton* btnPrevious = nullptr;
  QPushButton* btnNext = nullptr;
  QPushButton* btnGo = nullptr;
  QLabel* lblStart = nullptr;
  QScrollBar* hscStart = nullptr;
  QLabel* lblStartNum = nullptr;
  QLabel* lblSpan = nullptr;
  QScrollBar* hscSpan = nullptr;
  QLabel* lblSpanNum = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  std::vector<double> ColumnShares() const override;

 private:
  // Shows the page read and the buttons' states after it.
  void Paged(bool selectFirstRow);

  ViewerWindowsContext cx_;
  viewers::ResultsTable table_{cx_.ui(), cx_.tableText(), cx_.readerOptions()};
};

// Registers "frmTable" and "frmTableFra": Open(form, path) shows a new
// table of the file; a DC table takes the filter preset in the context's
// `preset` (the whole file when none was set).
void RegisterTableWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx);
