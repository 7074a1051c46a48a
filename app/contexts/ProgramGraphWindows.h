#pragma once
// The graph windows' context from the current session.
#include "graph/GraphWindowsContext.h"

GraphWindowsContext ProgramGraphWindowsContext();
