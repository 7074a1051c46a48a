/*
 * Joins the hardware windows and the hardware editor to the current session. The outer context
 * holds the inner one as a function, so the editor's options, runs and units are gathered when an
 * editor asks for them. Engine, window and analyser come from separate states of the session.
 */
#include "contexts/ProgramHardwareeditorWindows.h"

#include "caltables/CalRecords.h"
#include "caltables/SessionCalibration.h"
#include "hardwareeditor/HardwareCommands.h"
#include "hardwareeditor/HardwareEditorState.h"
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

namespace hwedit {

HardwareEngine& ProgramEngine() { return app::CurrentSession().State<HardwareEditorEngineState>().engine; }

// Returns a reference into the window state, so a type stored through it is what a later caller in
// the same session reads.
int16_t& LastHardwareType() { return app::CurrentSession().State<HardwareEditorWindowState>().lastHardwareType; }

// Takes options, runs and calibration units at the call, but leaves the FRA GPIB and temperature
// services to be looked up at use.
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
            // Looked up here and not above, so the context can be built before a temperature
            // control service is installed.
            return app::Service<app::TemperatureControlService>();
          }};
}

}  // namespace hwedit

// The system and engine are functions that follow the current session, whereas sockets, open and
// fraGpib are taken from the session current now. The offerFraGpib callback installs the FRA GPIB
// service that other parts find through app::Service.
HardwareWindowsContext ProgramHardwareeditorWindowsContext() {
  return {.system = []() -> SystemClass& { return TheSystem(); },
          .engine = []() -> hwedit::HardwareEngine& { return hwedit::ProgramEngine(); },
          .sockets = app::CurrentSession().State<LinkState>().sockets,
          .open = app::CurrentSession().State<HardwareEditorWindowState>().open,
          .editor = hwedit::ProgramEditorContext,
          .view = ViewOptions(),
          .dataFolder = [] { return GetPathMyData(); },
          .fraGpib = app::CurrentSession().State<HardwareEditorAnalyserState>().fraGpib,
          .offerFraGpib =
              [](hwedit::FraGpibService* gpib) { app::InstallService<hwedit::FraGpibService>(gpib); }};
}
