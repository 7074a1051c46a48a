#pragma once
// The run windows' context from the current session.
#include "run/RunWindowsContext.h"

RunWindowsContext ProgramRunWindowsContext();
