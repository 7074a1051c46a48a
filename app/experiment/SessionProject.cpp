#include "experiment/SessionProject.h"

#include <cstdint>

#include "schedule/Schedule.h"
#include "session/SessionRecentFiles.h"
#include "shared/ProjectPaths.h"
#include "shared/PromptOptions.h"
#include "session/Session.h"
#include "session/SessionOptions.h"

namespace sessionparts {
// The windows the session's project shows in; none until they are set.
struct ProjectWindowsSlot {
  ProjectWindows* windows = nullptr;
};
}  // namespace sessionparts
using sessionparts::ProjectWindowsSlot;

namespace {

// The open project's windows: whatever the session has installed at the
// time of each call.
class InstalledProjectWindows : public ProjectWindows {
 public:
  bool IsLoaded(ProjectWindow w) const override { return projectWindows().IsLoaded(w); }
  WindowPlacement Placement(ProjectWindow w) const override { return projectWindows().Placement(w); }
  void Restore(ProjectWindow w, int16_t width, int16_t height, int16_t top, int16_t left) override {
    projectWindows().Restore(w, width, height, top, left);
  }
  void RefreshProject() override { projectWindows().RefreshProject(); }
  void SetTopMostTreeItem() override { projectWindows().SetTopMostTreeItem(); }
  void FocusMainWindow() override { projectWindows().FocusMainWindow(); }
  double ScreenWidthTwips() const override { return projectWindows().ScreenWidthTwips(); }
  double ScreenHeightTwips() const override { return projectWindows().ScreenHeightTwips(); }
};

}  // namespace

namespace sessionparts {
// The program session's open project; it is the project folder's source
// from the start.
struct OpenProject {
  InstalledProjectWindows windows;
  ProjectClass project{ProjectSurroundings(windows, PromptOptions(), &RecentFiles()), true};
  OpenProject() {
    SetProjectFolderProvider([] { return Project().ProjectFolder(); });
  }
};
}  // namespace sessionparts
using sessionparts::OpenProject;

ProjectClass& Project() { return app::SessionPart(&app::SessionParts::openProject).project; }

ProjectWindows& projectWindows() {
  ProjectWindowsSlot& slot = app::SessionPart(&app::SessionParts::projectWindows);
  return slot.windows ? *slot.windows : NoProjectWindows();
}

void SetProjectWindows(ProjectWindows* w) { app::SessionPart(&app::SessionParts::projectWindows).windows = w; }
