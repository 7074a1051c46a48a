// Offers the historic loading of graph windows to the program.
#include "graphload/GraphLoadWindowsContext.h"
#include "shared/WindowRegistry.h"

void RegisterGraphLoadWindows(app::WindowRegistry&, const GraphLoadWindowsContext& cx) { cx.offer(&cx.loader); }
