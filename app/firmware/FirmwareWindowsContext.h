#pragma once
// What the firmware upgrade window works with, handed to its registration
// by the program (contexts/ProgramFirmwareWindows.h) and by the tests: the
// slot that keeps the loaded window, the run owner (the upgrade stops
// where it is once the program's shut-down has begun) and the main
// window's frame, whose text viewer shows the boot error log.
#include <QPointer>
#include <functional>

#include "shared/MainFrame.h"
#include "shared/RunningExperiments.h"

class frmProg;

namespace app {
class Session;
class WindowRegistry;
}  // namespace app

// The slot that keeps the loaded upgrade window, composed with the other
// window slots, after the states the window uses.
struct FirmwareWindowsState {
  QPointer<frmProg> window;
};

FirmwareWindowsState& ComposeFirmwareWindowsState(app::Session& session);

struct FirmwareWindowsContext {
  QPointer<frmProg>& window;
  std::function<app::MainFrame&()> frame;
};

// Registers "frmProg": Tools > Advanced Features > "Upgrade Firmware"
// opens it modally, loading it when it is not loaded.
void RegisterFirmwareWindows(app::WindowRegistry& registry, const FirmwareWindowsContext& cx);
