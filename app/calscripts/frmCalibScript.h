#pragma once
// The script side of the calibration window: the script file, serial
// number, log folder and mode, Start and Stop, and the station's message
// box. Added to each calibration window through the window registry
// (caltables/CalibrationWindowCalls.h), with whether a script runs and the
// run owner a script's test runs in.
#include <QObject>

#include "calscripts/CalStart.h"
#include "calscripts/CalibrationScriptWindowsContext.h"

class CalibrationWindowSide;
class QWidget;
class RunControl;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmCalibScript : public QObject {
  Q_OBJECT
 public:
  // `window` owns the controls, which go into `area`; `side` is what they
  // use of the calibration window, `cx` what they use of the program.
  frmCalibScript(QWidget& window, QWidget& area, CalibrationWindowSide& side, const CalibrationScriptWindowsContext& cx);

  void btnStart_Click();
  void btnStop_Click();
  // The single transfers with the station: poke the message text into
  // "setup", request "read" into the message text.
  void btnSend_Click();
  void btnReceive_Click();
  void btnScript_Click();
  void btnSerialPath_Click();

  QLineEdit* txtScript = nullptr;
  QLineEdit* txtSerial = nullptr;
  QLineEdit* txtSerialPath = nullptr;
  QLineEdit* txtClient = nullptr;
  QRadioButton* optAuto = nullptr;
  QRadioButton* optManual = nullptr;
  QPushButton* btnStart = nullptr;
  QPushButton* btnStop = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SaveSettings() const;
  QWidget& window_;
  CalibrationWindowSide& side_;
  CalibrationScriptWindowsContext cx_;
  calscripts::ScriptRunState& run_;
  RunControl& runs_;
};
