#pragma once
// The calibration window: an MDI child "Calibration" with the unit and
// place lists, the progress list and the table command buttons, each wired
// to its command in CalCommands. One window for the program run; the
// calibration scripts add their controls to scriptArea() through
// ScriptControlsHook. The window is handed the calibration context its
// commands work on.
#include <QWidget>
#include <functional>
#include <string>

#include "caltables/CalibrationState.h"

class QComboBox;
class QListWidget;
class QPushButton;

class frmCalib : public QWidget {
  Q_OBJECT
 public:
  explicit frmCalib(const CalibrationContext& cx, QWidget* parent = nullptr);
  ~frmCalib() override;

  // The one window, created on first use; nullptr while none is open.
  static frmCalib* Instance();
  // Shows the window (creating it in the MDI area, on `cx`) and brings it
  // to the front.
  static void ShowWindow(const CalibrationContext& cx);
  // Called with each new window, so the script runner can add its controls.
  static std::function<void(frmCalib&)>& ScriptControlsHook();

  // Brings the window to the front of the MDI area.
  void BringToFront();
  // What the window's commands work on.
  const CalibrationContext& context() const { return cx_; }

  // Appends a line to the progress list and scrolls to it.
  void AddText(const std::string& str);
  // Fills the unit list from the hardware list (named units, in slot order).
  void FillUnitList();
  // The slot of the chosen unit; -1 when the list is empty.
  int SelectedUnit() const;

  QComboBox* cboUnit() const { return cboUnit_; }
  QComboBox* cboPlace() const { return cboPlace_; }
  QListWidget* lstProgress() const { return lstProgress_; }
  QWidget* scriptArea() const { return scriptArea_; }
  QPushButton* button(const char* name) const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Run(void (*command)(const CalibrationContext&, const struct CalCommandTarget&));
  void UpdateButtons();

  CalibrationContext cx_;
  QComboBox* cboUnit_;
  QComboBox* cboPlace_;
  QListWidget* lstProgress_;
  QWidget* scriptArea_;
};

namespace app {
class WindowRegistry;
}
void RegisterCalibrationWindows(app::WindowRegistry& registry);
