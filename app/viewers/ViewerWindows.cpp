/*
 * Fetches the viewers' two state structs from the session and registers their windows in three
 * groups, all with the same context and so the same project, preset and dialog slot.
 */
#include "viewers/ViewerWindowsContext.h"

#include "session/Session.h"
#include "viewers/frmDataInfo.h"
#include "viewers/frmFileConv.h"
#include "viewers/frmTable.h"

ViewersState& ComposeViewersState(app::Session& session) { return session.Compose<ViewersState>(); }

ViewerWindowsState& ComposeViewerWindowsState(app::Session& session) {
  return session.Compose<ViewerWindowsState>();
}

void RegisterViewerWindows(app::WindowRegistry& registry, const ViewerWindowsContext& cx) {
  RegisterInfoWindows(registry, cx);
  RegisterFileConvWindows(registry, cx);
  RegisterTableWindows(registry, cx);
}
