#pragma once
// The command path's host of the current program session, for the callers
// that are not handed it (the entry points, the windows' registration, the
// tests' fixtures).
#include "shared/InstrumentCommand.h"

// The current session's command host; its failure boxes follow the
// session's instrument option "show comms errors".
CommandHost& ProgramCommandHost();
