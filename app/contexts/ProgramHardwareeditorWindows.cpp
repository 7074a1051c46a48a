#include "contexts/ProgramHardwareeditorWindows.h"

#include "caltables/CalRecords.h"
#include "caltables/SessionCalibration.h"
#include "contexts/ProgramLinkContext.h"
#include "fra/FraFunc.h"
#include "hardwareeditor/HardwareCommands.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "link/LinkState.h"
#include "link/Winsock.h"
#include "platform/CurrentUi.h"
#include "session/Session.h"
#include "session/SessionBoosters.h"
#include "session/SessionCommands.h"
#include "session/SessionOptions.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/InstrumentOptions.h"
#include "shared/Options.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "shared/TemperatureControl.h"
#include "shared/ViewOptions.h"

namespace sessionparts {
// The editor's analyser commands (Get Info of a GPIB analyser) through the
// program's analyser driver.
class ProgramFraGpib : public hwedit::FraGpibService {
 public:
  bool FraInitialise(int16_t slot) override { return FraFunctions::FraInitialise({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, slot); }
  std::string FraGetCal(int16_t slot) override { return FraFunctions::FraGetCal({ProgramCommandHost(), TheSystem(), ProgramGpibPorts()}, slot); }
};

// The type last stored with OK in the new-hardware dialog, the program
// session's.
struct NewHardwareChoice {
  int16_t LastHardwareType = 0;
};
}  // namespace sessionparts

namespace hwedit {

HardwareEngine& ProgramEngine() {
  hwedit::HostEngine& engine = app::SessionPart(&app::SessionParts::hardwareEngine);
  engine.commands = &ProgramCommandHost();
  return engine;
}

int16_t& LastHardwareType() {
  return app::SessionPart(&app::SessionParts::newHardwareChoice).LastHardwareType;
}

HardwareEditorContext ProgramEditorContext() {
  return {.ui = platform::ui(),
          .prompts = PromptOptions(),
          .runs = Runs(),
          .fraGpib = []() -> FraGpibService& { return app::Service<FraGpibService>(); },
          .lastHardwareType = LastHardwareType(),
          .boosterModels = PowerBoosterTable(),
          .calUnits = CalDataUnit(),
          .instrument = InstrumentOptions(),
          .saveOptions = [] { SaveOptions(); },
          .temperature = []() -> app::TemperatureControlService& {
            return app::Service<app::TemperatureControlService>();
          }};
}

}  // namespace hwedit

HardwareWindowsContext ProgramHardwareeditorWindowsContext() {
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .engine = []() -> hwedit::HardwareEngine& { return hwedit::ProgramEngine(); },
          .sockets = app::CurrentSession().State<LinkState>().sockets,
          .open = app::SessionPart(&app::SessionParts::hardwareWindow),
          .editor = hwedit::ProgramEditorContext,
          .view = ViewOptions(),
          .dataFolder = [] { return GetPathMyData(); },
          .fraGpib = app::SessionPart(&app::SessionParts::fraGpib),
          .offerFraGpib =
              [](hwedit::FraGpibService* gpib) { app::InstallService<hwedit::FraGpibService>(gpib); }};
}
