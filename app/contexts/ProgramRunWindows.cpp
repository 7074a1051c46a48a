#include "contexts/ProgramRunWindows.h"

#include "contexts/ProgramRunContext.h"
#include "datafiles/SessionDataFiles.h"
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
          },
          .offerGraphWindows = [](run::LiveGraphWindows& windows) {
            app::InstallService<run::LiveGraphWindows>(&windows);
          }};
}
