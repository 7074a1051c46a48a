#pragma once
// The hardware list of the current program session, for the callers that
// are not yet handed it (the entry points, the windows' registration, the
// tests' fixtures). The hardware model itself is handed its list.
#include "hardware/System.h"

// The program's one hardware list: the current program session's.
SystemClass& TheSystem();
// Replaces the session's list by a new, empty one.
void ResetTheSystem();
