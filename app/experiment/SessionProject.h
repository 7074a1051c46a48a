#pragma once
// The open project and the project windows of the current program session,
// for the callers that are not yet handed them (the entry points, the
// windows' registration, the tests' fixtures). The project model itself is
// handed its windows and prompt options (ProjectSurroundings).
#include "experiment/Project.h"
#include "experiment/ProjectWindows.h"

// The open project, created on first use with the session's windows and
// prompt options. Creating it makes it the source of the project folder
// for CreateAbsolutePath and CreateRelativePath, and the project whose
// last schedule file every schedule Load and Save sets.
ProjectClass& Project();

// The windows installed for the session's project, or ones of which none
// is loaded, on a screen of 1024 x 768 pixels.
ProjectWindows& projectWindows();
void SetProjectWindows(ProjectWindows* w);
