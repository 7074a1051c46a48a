#pragma once
#include <QWidget>

// Registers the instrument link's windows and commands: the status grid,
// the raw command window, the FRA job queue, the address dialog and the
// listener search.
namespace app {
class WindowRegistry;
}
void RegisterLinkWindows(app::WindowRegistry& registry);

// Shows a window as a child of the main window's document area (a
// fixed dialog frame when `dialogFrame`), or on its own where there is no
// main window; the window is deleted when it closes.
void ShowInFrame(QWidget* window, bool dialogFrame);
