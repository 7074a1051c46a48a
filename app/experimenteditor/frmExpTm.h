#pragma once
// Temperature Control: the chamber set points (temperature and humidity
// lists kept in step), ramp-rate limit and return temperature. The form
// keeps numbers; the list texts are for display.
#include <QDialog>
#include <functional>

#include "experimenteditor/ExpSafety.h"
#include "experimenteditor/ExpSetPoints.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QListWidget;

class frmExpTm : public QDialog {
  Q_OBJECT
 public:
  // Numbers are shown and read in `units` as they are at each use.
  frmExpTm(const expedit::SetPointForm& form, std::function<expedit::UserUnits()> units, QWidget* parent = nullptr);

  const expedit::SetPointForm& Form() const { return form_; }
  bool OkPressed() const { return okPressed_; }
  // Adds a set point when the checks allow it (message otherwise).
  bool AddSetPoint(float temperature, float humidity);
  // Add >>: the point typed into the entry boxes, when the checks allow it.
  void btnAddTemp_Click();
  // Removes the selected set point and selects the one now in its place
  // (the last when it was last).
  void RemoveSelected();
  // Moves the selected set point one place (-1 up, +1 down), keeping it
  // selected.
  void MoveSelected(int step);
  void btnOK_Click();

  QCheckBox* chkUsingTemperatureControl = nullptr;
  QCheckBox* chkUsingHumidityControl = nullptr;
  QCheckBox* chkUseRampRate = nullptr;
  QCheckBox* chkUseReturnTemp = nullptr;
  QLabel* lblRepeat = nullptr;
  QLineEdit* txtSetPoint = nullptr;
  QLineEdit* txtSetPointHum = nullptr;
  QLabel* lblHumUnit = nullptr;
  QPushButton* btnAddTemp = nullptr;
  QPushButton* btnRemoveTemp = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QListWidget* lstSetPoints = nullptr;
  QListWidget* lstSetPointsHum = nullptr;
  QLineEdit* txtRampRate = nullptr;
  QLineEdit* txtReturnTemp = nullptr;
  QLabel* lblRampRateUnit = nullptr;
  QLabel* lblReturnTempUnit = nullptr;

 private:
  // The constructor's parts.
  void MakeControls();
  void ShowForm(const expedit::SetPointForm& form);
  void ConnectControls();
  void LayOut();
  void ShowLists(int selected = -1);
  void ShowEnabled();
  expedit::SetPointForm form_;
  std::function<expedit::UserUnits()> units_;
  bool okPressed_ = false;
};
