#pragma once
// The window registry of the current program session and its new-project
// flag, for the callers that are not handed them.
#include "shared/FrameServices.h"
#include "shared/WindowRegistry.h"

namespace app {

// The program's one registry.
WindowRegistry& Windows();

// Set by whoever opens the project-settings dialog for a new project; the
// dialog clears it.
bool& NewProjectPending();

// ShowNewProjectSettings with the current session's windows and flag.
void ShowNewProjectSettings();

}  // namespace app
