#pragma once
// The schedule editor in the program's window registry.
namespace app {
class WindowRegistry;
}
class frmSched;

// "frmSched": show opens a new empty editor; open(path) brings forward the
// editor already showing that file (by its caption) or opens a new one on it.
void RegisterScheduleEditorWindows(app::WindowRegistry& registry);
// A new editor in the main window's document area (a window of its own
// while there is no main window), not yet shown.
frmSched* NewScheduleEditor();
