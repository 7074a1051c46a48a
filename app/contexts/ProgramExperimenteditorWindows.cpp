#include "contexts/ProgramExperimenteditorWindows.h"

#include "experiment/Project.h"
#include "experiment/SessionProject.h"
#include "hardware/SessionSystem.h"
#include "hardware/System.h"
#include "platform/CurrentUi.h"
#include "session/CurrentSettings.h"
#include "session/SessionOptions.h"
#include "session/SessionWindows.h"
#include "shared/PromptOptions.h"
#include "shared/ViewOptions.h"
#include "shared/WindowRegistry.h"
#include "platform/Clock.h"

namespace {

// The program's hardware list, project, project window and prompt options.
expedit::ExpEditorContext ProgramEditorContext() {
  return {.ui = platform::ui(),
          .clock = []() -> platform::Clock& { return platform::clock(); },
          .system = TheSystem(),
          .project = Project(),
          .windows = projectWindows(),
          .prompts = PromptOptions(),
          .dataFolder = [] { return GetPathMyData(); }};
}

// The user's decimal character and temperature unit as the session holds
// them at the moment of the call.
expedit::UserUnits ProgramUserUnits() { return {UserDecimalChar(), ViewOptions().TemperatureUnit}; }

}  // namespace

ExperimentEditorWindowsContext ProgramExperimenteditorWindowsContext() {
  // A closed editor ticks the getting-started guide's experiment step,
  // through the command its welcome window registers in the registry of
  // the session current when it closes.
  return {.editor = ProgramEditorContext,
          .units = ProgramUserUnits,
          .view = ViewOptions(),
          .editorClosed = [] { app::Windows().Run("frmWelcome.ExperimentEditorClosed"); }};
}
