// The hardware editor's windows in the program's window registry.
#include "frmHardware.h"
#include "shared/WindowRegistry.h"

void RegisterHardwareWindows(app::WindowRegistry& registry) { hwedit::RegisterHardwareForms(registry); }
