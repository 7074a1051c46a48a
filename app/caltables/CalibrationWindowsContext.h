#pragma once
// What the calibration window works with, handed to its registration by
// the program (contexts/ProgramCaltablesWindows.h) and by the tests: the
// calibration context of each newly opened window (the hardware list may
// be replaced between two openings, so it is taken when the window opens)
// and the slot that keeps the one open window.
#include <QPointer>
#include <functional>

#include "caltables/CalibrationState.h"

class frmCalib;

namespace app {
class WindowRegistry;
}

namespace sessionparts {
// The open window, kept by the program session.
struct CalibWindow {
  QPointer<frmCalib> window;
};
}  // namespace sessionparts

struct CalibrationWindowsContext {
  std::function<CalibrationContext()> calibration;
  sessionparts::CalibWindow& open;
};

// Registers "frmCalib": shown on `cx`, with the script controls the
// registry's calls add.
void RegisterCalibrationWindows(app::WindowRegistry& registry, const CalibrationWindowsContext& cx);
