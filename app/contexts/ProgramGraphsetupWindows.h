#pragma once
// The graph set-up dialog's context from the current session.
#include "graphsetup/GraphSetupWindowsContext.h"

GraphSetupWindowsContext ProgramGraphsetupWindowsContext();
