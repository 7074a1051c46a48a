#pragma once
// The current session's diagnostics trace and the flag that tells whether
// the diagnostics window is loaded (set by the trace while it is open).
#include "shared/Diagnostics.h"

// The program's trace (the diagnostics window opens and closes it).
DebugTrace& Diagnostics();
bool& DebugWindowLoaded();
