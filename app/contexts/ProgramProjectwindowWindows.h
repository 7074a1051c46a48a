#pragma once
// The project windows' context from the current session.
#include "projectwindow/ProjectWindowsContext.h"

ProjectWindowsContext ProgramProjectwindowWindowsContext();
