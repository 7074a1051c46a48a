#pragma once
// The historic loading's context from the current session.
#include "graphload/GraphLoadWindowsContext.h"

GraphLoadWindowsContext ProgramGraphloadWindowsContext();
