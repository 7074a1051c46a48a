#include "program/ProgramComposition.h"

#include "caltables/CaltablesState.h"
#include "contexts/ProgramCalscriptsWindows.h"
#include "contexts/ProgramCaltablesWindows.h"
#include "contexts/ProgramGraphloadWindows.h"
#include "experiment/ExperimentState.h"
#include "hardware/HardwareState.h"
#include "session/Session.h"

void ComposeProgramStates(app::Session& session) {
  // The session's own state (its tables, command host and window registry)
  // is made with it.
  ComposeHardwareState(session);
  ComposeExperimentState(session);
  ComposeCaltablesState(session);
  // The historic graphs' loader.
  ComposeGraphloadState(session);
  // The calibration window's slot and the script controls' state, late:
  // they go before the parts and states they work on.
  ComposeCaltablesWindowsState(session);
  ComposeCalscriptsWindowsState(session);
}
