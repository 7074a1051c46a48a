#pragma once
// "Graph Configuration": the modal dialog in which the user edits one
// graph's plot type, traces, axes and view. A thin window over
// GraphSetupModel: every handler calls the model and shows its state again.
#include <array>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "graphsetup/GraphSetupModel.h"

class QFormLayout;
class QVBoxLayout;
namespace app {
class WindowRegistry;
}

class frmGraphConfiguration : public QDialog {
 public:
  // `windows` offers the trace style dialog and the data file information
  // window.
  frmGraphConfiguration(graphsetup::GraphSetupContext context, app::WindowRegistry& windows,
                        QWidget* parent = nullptr);

  graphsetup::GraphSetupModel& Model() { return model_; }
  // Fills every control from the working copy.
  void SetControls();
  // Shows the model's state in the controls.
  void Refresh();

  struct AxisWidgets {
    QComboBox* list = nullptr;
    QLineEdit* title = nullptr;
    QLineEdit* min = nullptr;
    QLineEdit* max = nullptr;
    QCheckBox* autoScale = nullptr;
    QRadioButton* linear = nullptr;
    QRadioButton* log = nullptr;
    QLabel* minLabel = nullptr;
    QLabel* maxLabel = nullptr;
  };

  QTabWidget* tabGraphConfiguration = nullptr;
  QRadioButton* optNormal = nullptr;
  QRadioButton* optBode = nullptr;
  QRadioButton* optComplexPlane = nullptr;
  // The plot types' pictures and captions; a click selects their option.
  QLabel* Image2 = nullptr;
  QLabel* Image4 = nullptr;
  QLabel* Image6 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label12 = nullptr;
  QSpinBox* spnTraceSelector = nullptr;
  QCheckBox* chkTraceEnabled = nullptr;
  QCheckBox* chkY2 = nullptr;
  QLineEdit* txtTraceLegendText = nullptr;
  QWidget* fra7350DataRange = nullptr;
  QWidget* fraFRADataRange = nullptr;
  QPushButton* btnTraceStyles = nullptr;
  QLabel* lblLegendText = nullptr;
  QComboBox* cboSelected7350DataFilename = nullptr;
  QComboBox* cboSelectedFraDataFilename = nullptr;
  QPushButton* btnSelect7350DataFile = nullptr;
  QPushButton* btnDisplay7350TraceInfo = nullptr;
  QPushButton* btnSelectFRADataFile = nullptr;
  QPushButton* btnDisplayFRATraceInfo = nullptr;
  QRadioButton* optDateTime = nullptr;
  // Source lists of the shown trace (both plot families share them).
  QGroupBox* fraSources = nullptr;
  QLabel* lblDataSource = nullptr;
  QLabel* lblPlot = nullptr;
  QLabel* lblCycle = nullptr;
  QLabel* lblStep = nullptr;
  QLabel* lblStepRepeat = nullptr;
  QComboBox* com7350UnitNumber = nullptr;
  QComboBox* cboMain = nullptr;
  QRadioButton* optMainData = nullptr;
  QRadioButton* optAuxVData = nullptr;
  QComboBox* cboAuxV = nullptr;
  QComboBox* com7350CycleNumber = nullptr;
  QComboBox* com7350StepNumber = nullptr;
  QComboBox* com7350StepRepeatNumber = nullptr;
  QRadioButton* optStep = nullptr;
  std::array<AxisWidgets, 3> axes{};
  QLineEdit* txtGraphTitle = nullptr;
  QPushButton* btnTitleHeaderFontSelect = nullptr;
  QCheckBox* chkGrid = nullptr;
  QCheckBox* chkGridMinorDivisions = nullptr;
  QCheckBox* chkDisplayMarkers = nullptr;
  QCheckBox* chkDisplayLegends = nullptr;
  QCheckBox* chkIsotropic = nullptr;
  QCheckBox* chkInvertY = nullptr;
  // Background, text and axes, cursor, grid.
  std::array<QPushButton*, 4> colourPanels{};
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnLoad = nullptr;
  QPushButton* btnSave = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QWidget* BuildPlotTypePage();
  QWidget* BuildTracePage();
  // The Trace Setup page's parts: selector, file boxes, source lists and
  // the page's connections.
  QFormLayout* BuildTraceSelector(QWidget* page);
  void BuildTraceFiles(QWidget* page, QVBoxLayout* v);
  QGroupBox* BuildTraceSources(QWidget* page);
  void ConnectTracePage();
  QWidget* BuildAxisPage(graphsetup::Axis a);
  QWidget* BuildViewPage();
  // Runs a model handler from a control and shows the result; errors go
  // to the program's error report.
  template <class F>
  void Handle(const char* procedure, F&& f);
  // The information button: the data-file information window on the
  // shown trace's file, with the buttons the model closes.
  void ShowTraceInfo();
  // Refresh, page by page.
  void RefreshTracePage();
  void RefreshSources();
  void RefreshAxisPage(graphsetup::Axis a);
  void RefreshViewPage();

  graphsetup::GraphSetupModel model_;
  app::WindowRegistry& windows_;
  bool refreshing_ = false;
};
