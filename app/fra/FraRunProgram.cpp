#include "FraRunProgram.h"

#include "FraFileNumbers.h"
#include "caltables/CalRecords.h"
#include "caltables/SessionCalibration.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "session/CurrentSettings.h"
#include "session/SessionOptions.h"

namespace fra {

namespace {

// The run services the session keeps for all its runs.
struct ProgramFraRunServices {
  FraRunServices services{ProgramFraRunContext()};
};

}  // namespace

FraRunContext ProgramFraRunContext() {
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .runs = Runs(),
          .prompts = PromptOptions(),
          .calibration = {CalDataMainChannel(), CalDataAuxVChannel()},
          .files = app::SessionPart<FraFiles>(app::PartSlot::FraFileNumbers),
          .frequencies = app::SessionPart<FraFrequencyLists>(app::PartSlot::FraFrequencyLists),
          .decimalChar = [] { return UserDecimalChar(); }};
}

}  // namespace fra

// The program installs the analyser services of its runs at start-up.
namespace app {
class WindowRegistry;
}
void RegisterFraSequencer(app::WindowRegistry&) {
  app::InstallService<run::RunFraService>(
      &app::SessionPart<fra::ProgramFraRunServices>(app::PartSlot::FraRunServices).services);
}
