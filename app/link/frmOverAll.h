#pragma once
// The "System Status Grid" window: one row per main channel of every named
// unit with its live state, the stop, pause/resume and skip cells that
// control a running channel, and a page of time-stamped messages. While it
// is loaded it is the program's StatusGridService.
#include <QPointer>
#include <QWidget>

#include "link/StatusGridModel.h"
#include "shared/StatusGridService.h"

class QListWidget;
class QTabWidget;
class QFont;
class QLabel;
class QString;
class QTableWidget;
class QTimer;

class frmOverAll : public QWidget, public app::StatusGridService, private statusgrid::StatusGridModel::ClickMessages {
  Q_OBJECT
 public:
  // The grid of the context's hardware list and runs.
  explicit frmOverAll(const LinkContext& link, QWidget* parent = nullptr);
  ~frmOverAll() override;

  // The one instance, loaded on first use; nullptr while not loaded.
  static frmOverAll* Instance();
  // Loads the window when it is not loaded and shows it.
  static frmOverAll& ShowGrid(const LinkContext& link);

  // StatusGridService
  bool Loaded() const override { return loaded_; }
  void DrawGrid() override;
  void RefreshGrid() override;
  void ShowWarning(const std::string& sMsg) override;
  void ShowMessage(const std::string& sMsg) override;

  // Stored values the window does not show.
  float TempNow = 0, TempTarget = 0, HumNow = 0, HumTarget = 0;

  statusgrid::StatusGridModel& Model() { return model_; }
  // The grid row and column a click acts on (row 0 is the heading row).
  void grdResults_Click(int row, int col);

  QTabWidget* tabOptions = nullptr;
  QTableWidget* grdResults = nullptr;
  QListWidget* lstStatus = nullptr;
  QTimer* tmrUpdate = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Writes the model's rows into the grid; `redrawn`: the rows were built
  // anew, so spans, sizes and fonts are laid out again.
  void Paint(bool redrawn);
  void Layout();
  // The font points of the grid's cells and the height of each row, so
  // that every word and line of every cell shows.
  void FitRows(int n);
  // Pixels the widest word of a column's cells takes in font `f`.
  int WidestWord(const QFont& f, int column) const;
  // A cell's font at `points`, smaller where a word would not fit.
  QFont CellFont(int row, int column, int points) const;
  // Pixels of height a row's cells need at `points`.
  int RowHeightNeeded(int row, int points) const;
  // Pixels of height the text takes in the column, its words wrapped.
  int TextHeight(const QFont& f, const QString& text, int column) const;
  // Pixels a cell needs to show `text` on one line in font `f`.
  int CellWidth(const QFont& f, const QString& text) const;
  // Draws each control picture at the size its cell holds.
  void SizePictures(int n);
  void SetPicture(QLabel* label, statusgrid::Picture picture) const;
  void AddLine(const std::string& line);

  LinkContext link_;
  statusgrid::StatusGridModel model_;
  bool loaded_ = false;
  int pictureSide_ = 40;  // px: the control pictures as their cells hold them
  bool laying_ = false;  // a layout is under way (it may resize the grid's viewport)
  static QPointer<frmOverAll> instance_;
};
