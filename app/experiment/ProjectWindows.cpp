/*
 * Supplies a do-nothing set of windows, so that code holding a ProjectWindows reference needs no
 * null test; one static object, made on the first NoProjectWindows call, serves its callers.
 */
#include "experiment/ProjectWindows.h"

namespace {

// No windows: nothing is loaded, restored or refreshed.
class WithoutWindows : public ProjectWindows {
 public:
  bool IsLoaded(ProjectWindow) const override { return false; }
  WindowPlacement Placement(ProjectWindow) const override { return {}; }
  void Restore(ProjectWindow, int16_t, int16_t, int16_t, int16_t) override {}
  void RefreshProject() override {}
  void SetTopMostTreeItem() override {}
  void FocusMainWindow() override {}
  // 1024 pixels at 15 twips each give 15360.
  double ScreenWidthTwips() const override { return 1024 * 15; }
  double ScreenHeightTwips() const override { return 768 * 15; }
};

}  // namespace

ProjectWindows& NoProjectWindows() {
  static WithoutWindows none;
  return none;
}
