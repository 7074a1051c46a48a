#include "viewers/ViewerWindows.h"

#include "shared/WindowRegistry.h"

void RegisterViewerWindows(app::WindowRegistry& registry) {
  (void)registry;
}
