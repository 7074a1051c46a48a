#include "program/ProgramServices.h"

#include "graph/GraphServices.h"
#include "hardwareeditor/HardwareCommands.h"
#include "platform/qt/QtStartup.h"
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

ProgramEnvironment::QtPrepared::QtPrepared() {
  platform::PrepareQtRuntimeDir();
  platform::InstallQtMessageFilter();
}

ProgramEnvironment::Dressed::Dressed(const char* version) { platform::DressProgramApplication(version); }

ProgramEnvironment::ProgramEnvironment(int& argc, char** argv, const char* version)
    : app_(argc, argv), dressed_(version), settings_(platform::IniSettings::DefaultPath()) {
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
