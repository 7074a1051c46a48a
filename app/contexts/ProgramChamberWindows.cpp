/*
 * Ties the chamber windows to the current session's driver binding, sweep runs and options. The
 * binding and the runs are looked up when the context is built, while the sweep lambda collects
 * the rest at each call, which happens once for each sweep window opened from the context.
 */
#include "contexts/ProgramChamberWindows.h"

#include <memory>
#include <string>

#include "chamber/ChamberStates.h"
#include "chamber/Tmpdrive.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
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

chamber::TemperatureControl& chamber::ProgramTemperatureControl() {
  return app::CurrentSession().State<ChamberControlState>().control;
}

ChamberWindowsContext ProgramChamberWindowsContext() {
  // The runs pointer is dereferenced here, so SweepsState must already hold its run control.
  return {.control = chamber::ProgramTemperatureControl(),
          .sweeps = *app::CurrentSession().State<chamber::SweepsState>().runs,
          // The program's hardware list, options and decimal character.
          .sweep = []() -> chamber::SweepContext {
            return {.system = TheSystem(),
                    .project = Project(),
                    .view = ViewOptions(),
                    .graph = GraphOptions(),
                    .instrument = InstrumentOptions(),
                    .decimalChar = DecimalChar(),
                    .ui = []() -> platform::Ui& { return platform::ui(); },
                    .clock = []() -> platform::Clock& { return platform::clock(); }};
          },
          .offer = [](chamber::TemperatureControl& control) {
            // One object serves under both interfaces, so a driver loaded through one also counts
            // as loaded through the other.
            app::InstallService<app::TemperatureControlService>(&control);
            app::InstallService<app::ChamberService>(&control);
          }};
}
