// The hardware editor's windows in the program's window registry.
#include "HardwareWindowsContext.h"
#include "frmHardware.h"

void RegisterHardwareWindows(app::WindowRegistry& registry, const HardwareWindowsContext& cx) {
  cx.offerFraGpib(&cx.fraGpib);
  hwedit::RegisterHardwareForms(registry, cx);
}
