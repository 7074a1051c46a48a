#pragma once
// What the run control's windows library offers the program: the start
// dialog (frmGo), the run services and the status line's alert colour.
namespace app {
class WindowRegistry;
}

void RegisterRunWindows(app::WindowRegistry& registry);
