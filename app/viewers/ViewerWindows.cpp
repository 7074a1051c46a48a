#include "viewers/ViewerWindows.h"

#include "shared/WindowRegistry.h"
#include "viewers/frmDataInfo.h"
#include "viewers/frmFileConv.h"
#include "viewers/frmTable.h"

void RegisterViewerWindows(app::WindowRegistry& registry) {
  (void)registry;
  RegisterInfoWindows(registry);
  RegisterFileConvWindows(registry);
  RegisterTableWindows(registry);
}
