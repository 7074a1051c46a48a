#include "contexts/ProgramFirmwareWindows.h"

#include "session/Session.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"

FirmwareWindowsContext ProgramFirmwareWindowsContext() {
  return {.window = app::CurrentSession().State<FirmwareWindowsState>().window,
          .runs = Runs(),
          .frame = []() -> app::MainFrame& { return app::Service<app::MainFrame>(); }};
}
