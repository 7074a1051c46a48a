#pragma once
// What the program hands the instrument link's windows
// (contexts/ProgramLinkWindows.h): the link's context, with the hardware
// list, the run owner, the command path, the engine's slot and the status
// grid's place in the program.
#include "link/LinkContext.h"

namespace app {
class WindowRegistry;
}

struct LinkWindowsContext {
  LinkContext link;
};

// Registers the instrument link's windows and commands: the status grid,
// the raw command window, the FRA job queue, the address dialog, the
// listener search and the engine's host. The registry shows them; the
// windows never call back.
void RegisterLinkWindows(app::WindowRegistry& registry, const LinkWindowsContext& context);
