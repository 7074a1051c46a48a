// The hardware editor's windows in the program's window registry.
#include "HardwareCommands.h"
#include "HardwareWindows.h"
#include "fra/FraFunc.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "frmHardware.h"
#include "caltables/CalRecords.h"
#include "caltables/SessionCalibration.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/InstrumentOptions.h"
#include "shared/Options.h"
#include "session/SessionBoosters.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "shared/TemperatureControl.h"
#include "session/Session.h"
#include "shared/WindowRegistry.h"
#include "session/SessionOptions.h"

namespace sessionparts {
// The editor's analyser commands (Get Info of a GPIB analyser) through the
// program's analyser driver.
class ProgramFraGpib : public hwedit::FraGpibService {
 public:
  bool FraInitialise(int16_t slot) override { return FraFunctions::FraInitialise(ProgramCommandHost(), TheSystem(), slot); }
  std::string FraGetCal(int16_t slot) override { return FraFunctions::FraGetCal(ProgramCommandHost(), TheSystem(), slot); }
};

// The type last stored with OK in the new-hardware dialog, the program
// session's.
struct NewHardwareChoice {
  int16_t LastHardwareType = 0;
};
}  // namespace sessionparts
using sessionparts::ProgramFraGpib;
using sessionparts::NewHardwareChoice;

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
  return {.prompts = PromptOptions(),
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

void RegisterHardwareWindows(app::WindowRegistry& registry) {
  app::InstallService<hwedit::FraGpibService>(&app::SessionPart(&app::SessionParts::fraGpib));
  hwedit::RegisterHardwareForms(registry);
}
