#pragma once
// The temperature-chamber windows' context from the current session, and
// the session's chamber driver binding.
#include "chamber/ChamberWindowsContext.h"

ChamberWindowsContext ProgramChamberWindowsContext();

namespace chamber {
// The program's binding: installed as the hardware editor's and the main
// window's chamber service by the chamber windows' registration.
TemperatureControl& ProgramTemperatureControl();
}  // namespace chamber
