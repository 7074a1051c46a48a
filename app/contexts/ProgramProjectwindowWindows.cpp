/*
 * Builds the project windows' context from the current session. The project, runs, options, window
 * and tree are taken at the call, while the run service, main frame and project tree service are
 * looked up at use. The project windows provide the tree service themselves: offerProjectTree
 * installs it, and projectTree then finds it.
 */
#include "contexts/ProgramProjectwindowWindows.h"

#include "datafiles/SessionDataFiles.h"
#include "experiment/SessionProject.h"
#include "projectwindow/WindowTree.h"
#include "session/CurrentSettings.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/MainFrame.h"

ProjectWindowsContext ProgramProjectwindowWindowsContext() {
  // One session reference serves both the window and the tree state, so the two belong together.
  // Because the services are reached through functions, this context can be built before they are
  // installed.
  app::Session& session = app::CurrentSession();
  return {.windows = app::Windows(),
          .project = Project(),
          .runs = Runs(),
          .view = ViewOptions(),
          .prompt = PromptOptions(),
          .dataFileHooks = datafiles::dataFileHooks(),
          .newProjectPending = app::NewProjectPending(),
          .window = session.State<ProjectWindowsState>().window,
          .tree = session.State<ProjectTreeState>().tree,
          .decimalChar = UserDecimalChar,
          .dataFolder = [] { return GetPathMyData(); },
          .runService = []() -> app::RunService& { return app::Service<app::RunService>(); },
          .mainFrame = []() -> app::MainFrame& { return app::Service<app::MainFrame>(); },
          .projectTree = []() -> app::ProjectTreeService& { return app::Service<app::ProjectTreeService>(); },
          .offerProjectTree = [](app::ProjectTreeService* tree) { app::InstallService<app::ProjectTreeService>(tree); }};
}
