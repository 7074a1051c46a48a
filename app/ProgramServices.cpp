#include "program/ProgramServices.h"

#include "graph/GraphServices.h"
#include "hardwareeditor/HardwareCommands.h"
#include "run/ExperimentRun.h"
#include "run/RunSeams.h"
#include "shared/FrameServices.h"
#include "shared/TemperatureControl.h"
#include "shared/WindowRegistry.h"

std::vector<app::RequiredService> ProgramRequiredServices() {
  return {
      app::Required<app::ProjectTreeService>(),        // the project window
      app::Required<app::RunService>(),                // run control
      app::Required<graph::GraphRedrawService>(),      // run control's graph update timer
      app::Required<run::LiveGraphWindows>(),          // run control's live graph windows
      app::Required<run::RunFraService>(),             // the analyser sequencer
      app::Required<graph::GraphDataService>(),        // historic graph loading
      app::Required<graph::GraphSetupService>(),       // the graph set-up dialog
      app::Required<hwedit::FraGpibService>(),         // the hardware editor's analyser calls
      app::Required<app::TemperatureControlService>(), // the chamber driver
      app::Required<app::ChamberService>(),            // the chamber driver at shut-down
  };
}

ProgramEnvironment::ProgramEnvironment() : settings_(platform::IniSettings::DefaultPath()) {
  platform::SetSettings(&settings_);
  platform::SetUi(&ui_);
  platform::SetTimerService(&timers_);
  platform::SetAppTitle("Galvora");
  RegisterProgramWindows(app::Windows());
}

ProgramEnvironment::~ProgramEnvironment() {
  platform::SetTimerService(nullptr);
  platform::SetUi(nullptr);
  platform::SetSettings(nullptr);
}
