/*
 * Assembles what the instrument link works with and composes its state into a session.
 * SessionLinkContext does the assembling for a given engine slot, and ProgramLinkContext calls it
 * with the session's own slot. The GPIB bus and Ui come from ProgramGpibPorts, which run control
 * also uses.
 */
#include "contexts/ProgramLinkContext.h"

#include "platform/CurrentUi.h"
#include "session/SessionGpibBus.h"

LinkEngineSlot& SessionLinkEngine() { return app::CurrentSession().State<LinkState>().engine; }

LinkContext SessionLinkContext(LinkEngineSlot& engine) {
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .runs = Runs(),
          .view = ViewOptions(),
          .decimalChar = DecimalChar(),
          .engine = engine,
          .commands = ProgramCommandHost(),
          .statusGrid = []() -> app::StatusGridService& { return app::StatusGrid(); },
          .runService = []() -> app::RunService& { return app::Service<app::RunService>(); },
          .installStatusGrid = [](app::StatusGridService* grid) { app::InstallService<app::StatusGridService>(grid); },
          .withdrawStatusGrid =
              [](const app::StatusGridService* grid) {
                // The installed test must come first, since the grid is fetched only if there is
                // one. Comparing addresses then protects a successor: if grid B has replaced grid
                // A, withdrawing A leaves B installed.
                if (app::ServiceInstalled<app::StatusGridService>() && &app::StatusGrid() == grid)
                  app::InstallService<app::StatusGridService>(nullptr);
              },
          .ui = ProgramGpibPorts().ui,
          .gpibBus = ProgramGpibPorts().bus};
}

GpibFunctions::GpibPorts ProgramGpibPorts() {
  return {.bus = []() -> platform::gpib::GpibBus& { return app::SessionGpibBus(); },
          .ui = []() -> platform::Ui& { return platform::ui(); }};
}

LinkContext ProgramLinkContext() { return SessionLinkContext(SessionLinkEngine()); }

LinkState& ComposeLinkState(app::Session& session) { return session.Compose<LinkState>(); }
