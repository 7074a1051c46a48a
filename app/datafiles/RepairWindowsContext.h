#pragma once
// What the repair wizard works with, handed to its registration by the
// program (contexts/ProgramDatafilesWindows.h) and by the tests: the
// project whose data files it offers, the hardware list its auxiliary and
// booster maps come from (reached when used: the list may be made anew),
// the data-file hooks that say whether a run records a file, and the
// user's decimal character for the figures it reports.
#include <functional>

#include "datafiles/DataFileCodes.h"

class ProjectClass;
class SystemClass;

namespace app {
class WindowRegistry;
}

struct RepairWindowsContext {
  ProjectClass& project;
  std::function<SystemClass&()> system;
  const datafiles::DataFileHooks& hooks;
  std::function<char()> decimalChar;
};

// Registers the repair wizard ("frmRepair") with the program's windows.
void RegisterDataFileWindows(app::WindowRegistry& registry, const RepairWindowsContext& cx);
