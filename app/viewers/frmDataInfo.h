#pragma once
// "Data File Information": what one DC, decoded or impedance data file
// holds, and the door from it to the results tables, a new graph, the
// repair wizard, the CSV conversion and the decoding.
#include <optional>
#include <string>

#include <QDialog>

#include "viewers/DataInfo.h"
#include "viewers/ViewerWindowsContext.h"

class QGroupBox;
class QLabel;
class QListView;
class QPushButton;
class QStringListModel;

class frmDataInfo : public QDialog {
  Q_OBJECT

 public:
  explicit frmDataInfo(const ViewerWindowsContext& cx, QWidget* parent = nullptr);

  // Stores the path and fills the dialog from the file.
  void SetDataFilename(const std::string& path);
  const std::string& DataFilename() const { return path_; }
  const viewers::DataFileInfo& Info() const { return info_; }
  // The selected list row, if any.
  std::optional<int> SelectedRow() const;
  void SelectRow(int row);

  QGroupBox* fraOuter = nullptr;
  QLabel* lblTheFilename = nullptr;
  QLabel* lblFilename = nullptr;
  QLabel* lblTheDate = nullptr;
  QLabel* lblDate = nullptr;
  QLabel* lblUnitChan = nullptr;
  QListView* lstUsed = nullptr;
  QPushButton* btnTable = nullptr;
  QPushButton* btnTableFra = nullptr;
  QPushButton* btnGraph = nullptr;
  QPushButton* btnRepair = nullptr;
  QPushButton* btnConvert = nullptr;
  QPushButton* btnDecomp = nullptr;
  QPushButton* btnClose = nullptr;

  void btnTable_Click();
  void btnTableFra_Click();
  void btnGraph_Click();
  void btnRepair_Click();
  void btnConvert_Click();
  void btnDecomp_Click();
  void btnClose_Click();

 private:
  void GetInfo();
  // Hides the dialog, opens `form` on the file and closes the dialog.
  void HandOver(const char* form);

  ViewerWindowsContext cx_;
  std::string path_;
  viewers::DataFileInfo info_;
  QStringListModel* lines_ = nullptr;
};

// Registers the information dialog ("frmDataInfo", opened on a file) and
// the hex viewer ("frmRich", a new window each time it is shown).
void RegisterInfoWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx);
