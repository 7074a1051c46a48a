/*
 * Builds the firmware upgrade context: the window from the session's state, the main frame looked
 * up when asked for.
 */
#include "contexts/ProgramFirmwareWindows.h"

#include "session/Session.h"
#include "session/SessionServices.h"

FirmwareWindowsContext ProgramFirmwareWindowsContext() {
  return {.window = app::CurrentSession().State<FirmwareWindowsState>().window,
          .frame = []() -> app::MainFrame& { return app::Service<app::MainFrame>(); }};
}
