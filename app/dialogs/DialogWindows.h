#pragma once
// Registers the application dialogs with the program's window list.
namespace app {
class WindowRegistry;
}

void RegisterDialogWindows(app::WindowRegistry& registry);
