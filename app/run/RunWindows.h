#pragma once
// What the run control's windows library offers the program: the start
// dialog (frmGo), the run services and the status line's alert colour.
namespace app {
class WindowRegistry;
}
namespace run {
class StartCommandControls;
// The main window's Start button (normal or grey picture) and Start menu
// item; nothing while there is no main window.
StartCommandControls& MainWindowStartControls();
}  // namespace run

void RegisterRunWindows(app::WindowRegistry& registry);
