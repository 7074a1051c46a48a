#include "contexts/ProgramRunWindows.h"

#include "contexts/ProgramLinkContext.h"
#include "contexts/ProgramRunContext.h"
#include "datafiles/SessionDataFiles.h"
#include "experiment/SessionProject.h"
#include "link/LinkEngine.h"
#include "mainwindow/DataCollection.h"
#include "session/SessionWindows.h"

RunWindowsContext ProgramRunWindowsContext() {
  app::Session& session = app::CurrentSession();
  return {.run = run::ProgramRunContext,
          .start = run::MainWindowStartControls(),
          .timers = run::SessionTimers(),
          .services = session.State<run::RunWindowServicesState>().services,
          .graphs = session.State<run::RunGraphWindowsState>().windows,
          // A reader told to free a file a run holds shuts data collection
          // down as the main window's Tools menu does.
          .offerRunServices = [](run::ProgramRunService& services) {
            app::InstallService<app::RunService>(&services);
            app::InstallService<graph::GraphRedrawService>(&services);
            datafiles::dataFileHooks().ShutDownDataCollection = [] {
              app::Windows().Call(mainwindow::kShutDownDataCollection);
            };
            // Whether a file is a run's is asked of the engine, which knows
            // the files its experiments write and those waiting for the disk.
            datafiles::dataFileHooks().IsFileOpenForRun = [](const std::string& path) {
              LinkEngine* engine = SessionLinkEngine().Installed();
              return engine && engine->DataFileInUse(path);
            };
            // A copy taken into the project folder never replaces a run's file.
            Project().SetHeldByRun([](const std::string& path) {
              return datafiles::FileOpenForRun(&datafiles::dataFileHooks(), path);
            });
          },
          .offerGraphWindows = [](run::LiveGraphWindows& windows) {
            app::InstallService<run::LiveGraphWindows>(&windows);
          }};
}
