#pragma once
// The result viewers' context from the current session.
#include "viewers/ViewerWindowsContext.h"

ViewerWindowsContext ProgramViewersWindowsContext();

namespace viewers {
// The filter the next DC results table opened through the registry starts
// with, in the current session (the tests preset it as the information
// dialog does).
ResultFilter& PresetTableFilter();
}  // namespace viewers
