/*
 * Ties the analyser run procedures to the current session: the compose functions place their state
 * in it, and registration later builds the services over that state and installs them for run
 * control.
 */
#include "FraRunProgram.h"

#include "FraFileNumbers.h"
#include "caltables/CalRecords.h"
#include "caltables/SessionCalibration.h"
#include "hardware/System.h"
#include "hardware/SessionSystem.h"
#include "session/SessionBoosters.h"
#include "session/SessionCommands.h"
#include "session/SessionRuns.h"
#include "session/SessionServices.h"
#include "shared/PromptOptions.h"
#include "shared/RunningExperiments.h"
#include "session/Session.h"
#include "session/CurrentSettings.h"
#include "session/SessionOptions.h"
#include "platform/Clock.h"
#include "platform/CurrentUi.h"
#include "session/SessionGpibBus.h"

namespace fra {

FraRunContext ProgramFraRunContext() {
  // Has to be composed in the session beforehand; the context keeps references into it, so the
  // state must outlive every sequencer holding a copy of the context.
  FraState& state = app::CurrentSession().State<FraState>();
  // Members given as functions are looked up at each use and so follow a later replacement, while
  // the others are settled once, when the context is built.
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .runs = Runs(),
          .prompts = PromptOptions(),
          .calibration = {CalDataMainChannel(), CalDataAuxVChannel()},
          .files = state.files,
          .frequencies = state.frequencies,
          .decimalChar = [] { return UserDecimalChar(); },
          .boosters = PowerBoosterTable(),
          .commands = ProgramCommandHost(),
          .ui = []() -> platform::Ui& { return platform::ui(); },
          .clock = []() -> platform::Clock& { return platform::clock(); },
          .gpibBus = []() -> platform::gpib::GpibBus& { return app::SessionGpibBus(); }};
}

FraState& ComposeFraState(app::Session& session) { return session.Compose<FraState>(); }

FraRunState& ComposeFraRunState(app::Session& session) { return session.Compose<FraRunState>(); }

}  // namespace fra

// The program installs the analyser services of its runs at start-up.
namespace app {
class WindowRegistry;
}
void RegisterFraSequencer(app::WindowRegistry&) {
  fra::FraRunState& state = app::CurrentSession().State<fra::FraRunState>();
  // A repeated call keeps the existing services, because the sequencers they made hold a plain
  // pointer back to them that a replacement would leave dangling.
  if (!state.services) state.services = std::make_unique<fra::FraRunServices>(fra::ProgramFraRunContext());
  // Only a raw pointer is handed over; the session's state remains the owner.
  app::InstallService<run::RunFraService>(state.services.get());
}
