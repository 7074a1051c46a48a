#pragma once
// What the temperature-chamber windows work with, handed to their
// registration by the program (contexts/ProgramChamberWindows.h) and by
// the tests: the program's chamber driver binding (offered as the hardware
// editor's and the shut-down's chamber services), the run control's side
// of the sweeps, and the sweep context of each new sweep (taken as the
// sweep opens: the hardware list may have been made anew).
#include <functional>

#include "chamber/TemperatureSweep.h"

namespace app {
class WindowRegistry;
}

struct ChamberWindowsContext {
  chamber::TemperatureControl& control;
  chamber::SweepRuns& sweeps;
  std::function<chamber::SweepContext()> sweep;
  // Installs the binding as the temperature-control and chamber services.
  std::function<void(chamber::TemperatureControl&)> offer;
};

// Registers "frmTempMan" (open: a sweep of the experiment file) and puts
// the program's chamber driver binding in place of the null services.
void RegisterChamberWindows(app::WindowRegistry& registry, const ChamberWindowsContext& cx);
