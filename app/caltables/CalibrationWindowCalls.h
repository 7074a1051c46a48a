#pragma once
// The calibration window as the controls other windows add to it see it
// (the calibration scripts' Start and Stop, script file and station link),
// and the call through which the calibration scripts' windows add them to
// each new calibration window.
#include <string>

#include "caltables/CalibrationState.h"
#include "shared/WindowRegistry.h"

class QWidget;

class CalibrationWindowSide {
 public:
  virtual ~CalibrationWindowSide() = default;
  // What the window's commands work on.
  virtual const CalibrationContext& context() const = 0;
  // The slot of the chosen unit; -1 when the list is empty.
  virtual int SelectedUnit() const = 0;
  // The chosen place's text.
  virtual std::string SelectedPlace() const = 0;
  // Appends a line to the progress list and scrolls to it.
  virtual void AddText(const std::string& line) = 0;
  // Appends a line to the progress list where it is.
  virtual void AppendProgressLine(const std::string& line) = 0;
  virtual void ClearProgress() = 0;
  virtual void BringToFront() = 0;
  // The unit list and Close, which stay disabled while a script runs.
  virtual void EnableChoices(bool enabled) = 0;
};

namespace caltables {

// Adds controls to a new calibration window: `window` owns them (and they
// may watch its events), `area` is the place they go.
inline constexpr app::WindowCall<void(QWidget& window, QWidget& area, CalibrationWindowSide& side)>
    kAddScriptControls{"AddCalibrationScriptControls", "The calibration script controls"};

}  // namespace caltables
