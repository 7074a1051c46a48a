#pragma once
// "Data File Repair Wizard": leads the user through the repair of a data
// file that a run left incomplete, one page at a time.
#include <array>
#include <string>

#include <QDialog>

#include "datafiles/DataFileRepair.h"
#include "datafiles/RepairWindowsContext.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

class frmRepair : public QDialog {
  Q_OBJECT

 public:
  explicit frmRepair(const RepairWindowsContext& cx, QWidget* parent = nullptr);

  // The file the caller wants repaired ("" for none); the next opening of
  // the wizard starts on the file page with it selected, once.
  static std::string PresetFileToRepair;

  // Pages
  QStackedWidget* pages = nullptr;
  QWidget* picIntro = nullptr;
  QWidget* picFile = nullptr;
  QWidget* picAuxQ = nullptr;
  QWidget* picAuxMap = nullptr;
  QWidget* picPBQ = nullptr;
  QWidget* picPBMap = nullptr;
  QWidget* picProgress = nullptr;
  // Controls
  std::array<QPushButton*, 7> btnCancel{};
  QPushButton* btnIntroNext = nullptr;
  QRadioButton* optProj = nullptr;
  QListWidget* lstProjDats = nullptr;
  QRadioButton* optOther = nullptr;
  QLineEdit* txtOtherDat = nullptr;
  QPushButton* btnDatBrowse = nullptr;
  QCheckBox* chkBackup = nullptr;
  QPushButton* btnFileNext = nullptr;
  QRadioButton* optMainOnly = nullptr;
  QRadioButton* optAux = nullptr;
  QLabel* lblHardware = nullptr;
  QRadioButton* optHardware = nullptr;
  QRadioButton* optManual = nullptr;
  QPushButton* btnAuxQNext = nullptr;
  std::array<QComboBox*, 8> cboThermoType{};
  std::array<QComboBox*, 16> cboAuxVmain{};
  QPushButton* btnAuxMapNext = nullptr;
  QRadioButton* optNoPB = nullptr;
  QRadioButton* optPB = nullptr;
  QLabel* lblPBHardware = nullptr;
  QRadioButton* optPBHardware = nullptr;
  QRadioButton* optPBManual = nullptr;
  QPushButton* btnPBQNext = nullptr;
  std::array<QComboBox*, 8> cboPBModel{};
  QPushButton* btnPBMapNext = nullptr;
  QListWidget* lstProgress = nullptr;
  QPushButton* btnFinish = nullptr;

  // Handlers
  void Form_Load();
  void btnIntroNext_Click();
  void btnDatBrowse_Click();
  void btnFileNext_Click();
  void optAux_Click(bool aux);
  void btnAuxQNext_Click();
  void btnAuxMapNext_Click();
  void optPB_Click(bool pb);
  void btnPBQNext_Click();
  void btnPBMapNext_Click();
  void btnFinish_Click();
  void btnCancel_Click(int index);

  const std::string& FileToRepair() const { return fileToRepair_; }
  // The choices the pages hold now.
  datafiles::RepairChoices Choices();
  datafiles::RepairResult LastResult() const { return lastResult_; }

 protected:
  void done(int r) override;

 private:
  // The wizard's pages, built in turn by the constructor.
  QVBoxLayout* MakePage(int index, double headingPoints, QWidget*& page);
  static void PageBottom(QVBoxLayout* v, QPushButton* cancel, QPushButton* next);
  void BuildIntroPage();
  void BuildFilePage();
  void BuildAuxQuestionPage();
  void BuildAuxMapPage();
  void BuildBoosterQuestionPage();
  void BuildBoosterMapPage();
  void BuildProgressPage();
  void ShowPage(QWidget* page);
  void RunRepairDC();
  datafiles::RepairProgress Progress();

  std::string fileToRepair_;
  RepairWindowsContext cx_;
  bool cancelFlag_ = false;
  datafiles::RepairResult lastResult_ = datafiles::RepairResult::Refused;
};
