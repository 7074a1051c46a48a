#include "experiment/ProjectWindows.h"

#include "shared/Session.h"

namespace {

// No windows: nothing is loaded, restored or refreshed.
class NoProjectWindows : public ProjectWindows {
 public:
  bool IsLoaded(ProjectWindow) const override { return false; }
  WindowPlacement Placement(ProjectWindow) const override { return {}; }
  void Restore(ProjectWindow, int16_t, int16_t, int16_t, int16_t) override {}
  void RefreshProject() override {}
  void SetTopMostTreeItem() override {}
  void FocusMainWindow() override {}
  double ScreenWidthTwips() const override { return 1024 * 15; }
  double ScreenHeightTwips() const override { return 768 * 15; }
};

// The windows the session's project shows in; none until they are set.
struct ProjectWindowsSlot {
  NoProjectWindows none;
  ProjectWindows* windows = nullptr;
};

}  // namespace

ProjectWindows& projectWindows() {
  ProjectWindowsSlot& slot = app::SessionPart<ProjectWindowsSlot>(app::PartSlot::ProjectWindows);
  return slot.windows ? *slot.windows : slot.none;
}

void SetProjectWindows(ProjectWindows* w) { app::SessionPart<ProjectWindowsSlot>(app::PartSlot::ProjectWindows).windows = w; }
