#pragma once
// The experiment editor's context from the current session.
#include "experimenteditor/ExperimentEditorWindowsContext.h"

ExperimentEditorWindowsContext ProgramExperimenteditorWindowsContext();
