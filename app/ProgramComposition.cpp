#include "program/ProgramComposition.h"

#include "caltables/CaltablesState.h"
#include "experiment/ExperimentState.h"
#include "graphsetup/GraphSetupState.h"
#include "hardware/HardwareState.h"
#include "hardwareeditor/HardwareEditorState.h"
#include "session/Session.h"

void ComposeProgramStates(app::Session& session) {
  // The session's own state (its tables, command host and window registry)
  // is made with it.
  ComposeHardwareState(session);
  ComposeExperimentState(session);
  ComposeCaltablesState(session);
  // The engine slots.
  ComposeHardwareEditorEngineState(session);
  // What the runs use.
  ComposeHardwareEditorAnalyserState(session);
  ComposeGraphSetupState(session);
  // The windows' state.
  ComposeHardwareEditorWindowState(session);
}
