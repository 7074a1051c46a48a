#pragma once
// The assembled program: what every windows library registers, and the
// services the program cannot run without.
#include <vector>

#include "shared/AppServices.h"

namespace app {
class WindowRegistry;
}

// Made by the build: registers what every windows library offers; each
// library installs the services it owns as it registers.
void RegisterProgramWindows(app::WindowRegistry& registry);

// The services the program needs, in the order start-up names them when
// missing. A service optional by design is not among them.
std::vector<app::RequiredService> ProgramRequiredServices();
