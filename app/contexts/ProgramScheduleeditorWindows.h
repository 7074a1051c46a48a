#pragma once
// The schedule editor's context from the current session.
#include "scheduleeditor/ScheduleEditorWindowsContext.h"

ScheduleEditorWindowsContext ProgramScheduleeditorWindowsContext();
