#pragma once
// "File Conversion to CSV": choose DC or impedance data files and a target,
// optionally the values of each step's last measurement, and convert them
// behind the transfer window. The dialog is kept (hidden) after a run that
// ended well, so the next opening shows the same choice.
#include <string>
#include <vector>

#include <QDialog>

#include "viewers/CsvExport.h"
#include "viewers/ViewerWindowsContext.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
class QTreeView;

class frmFileConv : public QDialog {
  Q_OBJECT

 public:
  explicit frmFileConv(const ViewerWindowsContext& cx, QWidget* parent = nullptr);

  // Presets one source and its target (full paths) before the dialog is shown.
  void Setup(const std::string& Source, const std::string& target);

  QLabel* lblSource = nullptr;
  QLineEdit* txtSource = nullptr;
  QToolButton* btnSource = nullptr;
  QLabel* lblTarget = nullptr;
  QLineEdit* txtTarget = nullptr;
  QToolButton* btnTarget = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QCheckBox* chkFilterResults = nullptr;
  QLabel* labFilter = nullptr;
  QTreeView* grdFilter = nullptr;
  QStandardItemModel* filterModel = nullptr;

  void btnSource_Click();
  void btnTarget_Click();
  void chkFilterResults_Click();
  void grdFilter_AfterEdit(QStandardItem* item);
  void btnOK_Click();
  void btnCancel_Click();

  const std::vector<std::string>& SourceSelection() const { return sourceSelection_; }
  const ExportFiltersType& ExportFilters() const { return exportFilters_; }

 private:
  void FormLoad();
  void PopulateFilterGrid();
  void ShowFilter(bool shown);

  CsvExportHooks ExportHooks() const;

  ViewerWindowsContext cx_;
  std::vector<std::string> sourceSelection_;
  ExportFiltersType exportFilters_;
  bool populating_ = false;
};

// Registers "frmFileConv": show (the Tools menu) and open (a data file's
// information dialog presets its source).
void RegisterFileConvWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx);
