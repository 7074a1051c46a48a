#pragma once
// The schedule editor in the program's window registry.
#include "scheduleeditor/ScheduleEditorWindowsContext.h"

class frmSched;

// A new editor on `cx` in the main window's document area (a window of its
// own while there is no main window), not yet shown; its step dialogs are
// those `windows` offers.
frmSched* NewScheduleEditor(app::WindowRegistry& windows, const ScheduleEditorWindowsContext& cx);
