#include "contexts/ProgramChamberWindows.h"

#include <memory>
#include <string>

#include "chamber/Tmpdrive.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "session/Session.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/FrameServices.h"
#include "shared/GraphOptions.h"
#include "shared/InstrumentOptions.h"
#include "shared/RunningExperiments.h"
#include "shared/TemperatureControl.h"
#include "shared/ViewOptions.h"

namespace sessionparts {
// The run control's side of the program's sweeps, one per session: a
// point's run starts through the program's run service.
struct ProgramSweeps {
  std::unique_ptr<chamber::SweepRuns> runs =
      chamber::MakeProgramSweepRuns(Runs(), [](int slot, const std::string& experimentFile) {
        return app::Service<app::RunService>().StartExperimentInSlot(slot, experimentFile);
      });
};

// The session's chamber control, bound to the driver library, whose
// drivers run on the real clock.
struct ProgramControl {
  ProgramControl() {
    control.SetDataFolderSource([] { return GetPathMyData(); });
  }
  platform::SystemClock clock;
  chamber::TemperatureControl control{chamber::MakeLibraryLoader(&clock)};
};
}  // namespace sessionparts

chamber::TemperatureControl& chamber::ProgramTemperatureControl() {
  return app::SessionPart(&app::SessionParts::temperatureControl).control;
}

ChamberWindowsContext ProgramChamberWindowsContext() {
  return {.control = chamber::ProgramTemperatureControl(),
          .sweeps = *app::SessionPart(&app::SessionParts::sweeps).runs,
          // The program's hardware list, options and decimal character.
          .sweep = []() -> chamber::SweepContext {
            return {.system = TheSystem(),
                    .project = Project(),
                    .view = ViewOptions(),
                    .graph = GraphOptions(),
                    .instrument = InstrumentOptions(),
                    .decimalChar = DecimalChar()};
          },
          .offer = [](chamber::TemperatureControl& control) {
            app::InstallService<app::TemperatureControlService>(&control);
            app::InstallService<app::ChamberService>(&control);
          }};
}
