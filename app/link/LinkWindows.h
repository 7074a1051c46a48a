#pragma once
// Registers the instrument link's windows and commands: the status grid,
// the raw command window, the FRA job queue, the address dialog, the
// listener search and the engine's host. The registry shows them; the windows never call back.
namespace app {
class WindowRegistry;
}
void RegisterLinkWindows(app::WindowRegistry& registry);
