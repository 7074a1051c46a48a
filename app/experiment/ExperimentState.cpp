/*
 * Ties a project to the windows that show it and to the session's services. The project receives
 * one forwarding window object for its whole life, and each call through it looks up the pointer
 * held in the state, so windows can come and go without the project being told. In the other
 * direction, the services ask the project for its folder through a callback that lasts as long as
 * the state.
 */
#include "experiment/ExperimentState.h"

#include "platform/ServiceSet.h"
#include "session/Session.h"
#include "session/SessionState.h"
#include "shared/Options.h"
#include "platform/ProgramEnd.h"

namespace {

// The project's windows: whichever the state has installed at the time of
// each call.
class InstalledProjectWindows : public ProjectWindows {
 public:
  explicit InstalledProjectWindows(ProjectWindows*& installed) : installed_(installed) {}
  bool IsLoaded(ProjectWindow w) const override { return Now().IsLoaded(w); }
  WindowPlacement Placement(ProjectWindow w) const override { return Now().Placement(w); }
  void Restore(ProjectWindow w, int16_t width, int16_t height, int16_t top, int16_t left) override {
    Now().Restore(w, width, height, top, left);
  }
  void RefreshProject() override { Now().RefreshProject(); }
  void SetTopMostTreeItem() override { Now().SetTopMostTreeItem(); }
  void FocusMainWindow() override { Now().FocusMainWindow(); }
  double ScreenWidthTwips() const override { return Now().ScreenWidthTwips(); }
  double ScreenHeightTwips() const override { return Now().ScreenHeightTwips(); }

 private:
  ProjectWindows& Now() const { return installed_ ? *installed_ : NoProjectWindows(); }
  // A reference to the pointer itself: a copy would stay at the null it held during construction.
  ProjectWindows*& installed_;
};

}  // namespace

ExperimentState::ExperimentState(const PromptOptionsType& prompts, RecentFileList& recentFiles,
                                 platform::Services& services)
    : windows(std::make_unique<InstalledProjectWindows>(installedWindows)),
      project(ProjectSurroundings(*windows, prompts, &recentFiles, &services)),
      services_(services) {
  // Captures this, so the folder is worked out afresh at each call, following a load or Save As.
  services.projectFolder = [this] { return project.ProjectFolder(); };
}

// Relative paths are read against no project folder once the project goes.
ExperimentState::~ExperimentState() {
  const platform::InDestructor inDestructor;
  // Runs before the members are destroyed, so the callback never reaches a dead project.
  services_.projectFolder = nullptr;
}

ExperimentState& ComposeExperimentState(app::Session& session) {
  // Options and state are dereferenced here, so the session must already have both.
  return session.Compose<ExperimentState>(*session.options, session.state->recentFiles, session.services);
}
