#pragma once
// The calibration window: an MDI child "Calibration" with the unit and
// place lists, the progress list and the table command buttons, each wired
// to its command in CalCommands. One window for the program run; the
// calibration scripts add their controls to scriptArea() through the
// window registry it is shown by (caltables/CalibrationWindowCalls.h). The
// window is handed the calibration context its commands work on.
#include <QWidget>
#include <functional>
#include <string>

#include "caltables/CalibrationState.h"
#include "caltables/CalibrationWindowCalls.h"
#include "caltables/CalibrationWindowsContext.h"

class QComboBox;
class QListWidget;
class QPushButton;

class frmCalib : public QWidget, public CalibrationWindowSide {
  Q_OBJECT
 public:
  // `windows`: the registry whose script controls (kAddScriptControls)
  // the window gets; none without it.
  explicit frmCalib(const CalibrationContext& cx, QWidget* parent = nullptr,
                    const app::WindowRegistry* windows = nullptr);
  ~frmCalib() override;

  // The one window of `cx`, created on first use; nullptr while none is
  // open.
  static frmCalib* Instance(const CalibrationWindowsContext& cx);
  // Shows the window (creating it in the MDI area, on the calibration
  // context `cx` gives, with the script controls of `windows`) and brings
  // it to the front.
  static void ShowWindow(const CalibrationWindowsContext& cx, const app::WindowRegistry* windows = nullptr);

  // Brings the window to the front of the MDI area.
  void BringToFront() override;
  // What the window's commands work on.
  const CalibrationContext& context() const override { return cx_; }

  // Appends a line to the progress list and scrolls to it.
  void AddText(const std::string& str) override;
  void AppendProgressLine(const std::string& line) override;
  void ClearProgress() override;
  std::string SelectedPlace() const override;
  void EnableChoices(bool enabled) override;
  // Fills the unit list from the hardware list (named units, in slot order).
  void FillUnitList();
  // The slot of the chosen unit; -1 when the list is empty.
  int SelectedUnit() const override;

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
