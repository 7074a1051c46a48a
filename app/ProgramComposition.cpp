#include "program/ProgramComposition.h"

#include "caltables/CaltablesState.h"
#include "dialogs/DialogWindowsContext.h"
#include "experiment/ExperimentState.h"
#include "hardware/HardwareState.h"
#include "session/Session.h"
#include "viewers/ViewerWindowsContext.h"

void ComposeProgramStates(app::Session& session) {
  // The session's own state (its tables, command host and window registry)
  // is made with it.
  ComposeHardwareState(session);
  ComposeExperimentState(session);
  ComposeCaltablesState(session);
  ComposeViewersState(session);
  // The window slots go last, so they are the first to go.
  ComposeViewerWindowsState(session);
  ComposeDialogWindowsState(session);
}
