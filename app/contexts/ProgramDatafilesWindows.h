#pragma once
// The repair wizard's context from the current session.
#include "datafiles/RepairWindowsContext.h"

RepairWindowsContext ProgramDatafilesWindowsContext();
