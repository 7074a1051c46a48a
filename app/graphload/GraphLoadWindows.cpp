// Offers the historic loading of graph windows to the program.
#include "graphload/GraphDataLoader.h"
#include "shared/AppServices.h"
#include "shared/WindowRegistry.h"

void RegisterGraphLoadWindows(app::WindowRegistry&) {
  app::InstallService<graph::GraphDataService>(&graphload::ProgramGraphDataLoader());
}
