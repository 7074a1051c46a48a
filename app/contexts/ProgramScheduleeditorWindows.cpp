#include "contexts/ProgramScheduleeditorWindows.h"

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "session/CurrentSettings.h"
#include "session/SessionBoosters.h"
#include "session/SessionOptions.h"
#include "session/SessionServices.h"
#include "session/SessionWindows.h"
#include "shared/FrameServices.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "platform/Clock.h"

namespace {

// The program's project, prompt options and booster list, the user's units
// and the hardware list's communication mode; a schedule filed in the
// project shows in the project window's tree when that is open.
sched::ScheduleEditorContext ProgramEditorContext() {
  return {.ui = platform::ui(),
          .clock = []() -> platform::Clock& { return platform::clock(); },
          .project = Project(),
          .prompts = PromptOptions(),
          .boosters = PowerBoosterTable(),
          .units = [] { return stepforms::UserUnits{UserDecimalChar(), TemperatureUnitOption()}; },
          .gpib = [] { return TheSystem().CommsMode() == 1; },
          .scheduleFiled =
              [] {
                if (app::Windows().Loaded("frmProject")) app::Service<app::ProjectTreeService>().RefreshProject();
              },
          .dataFolder = [] { return GetPathMyData(); }};
}

}  // namespace

ScheduleEditorWindowsContext ProgramScheduleeditorWindowsContext() {
  return {.editor = ProgramEditorContext, .view = ViewOptions()};
}
