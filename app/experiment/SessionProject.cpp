#include "experiment/SessionProject.h"

#include "experiment/ExperimentState.h"
#include "session/Session.h"

namespace {
ExperimentState& State() { return app::CurrentSession().State<ExperimentState>(); }
}  // namespace

ProjectClass& Project() { return State().project; }

ProjectWindows& projectWindows() {
  ProjectWindows* installed = State().installedWindows;
  return installed ? *installed : NoProjectWindows();
}

void SetProjectWindows(ProjectWindows* w) { State().installedWindows = w; }
